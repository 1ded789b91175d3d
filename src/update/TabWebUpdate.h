// Gives the Modem Configuration tab its web update: the archive restore that a missing
// descriptor tries first, and the update dialog of "Download new versions..." and of a Read.
#pragma once

#include <filesystem>
#include <string>

class CAdvancedConfigure;
class QWidget;

// The archive restore and the update dialog (a child of parent) over the FTP host setting.
void ConnectWebUpdate(CAdvancedConfigure& tab, const std::filesystem::path& home,
                      const std::string& server, QWidget* parent);
