// The archive restore as the fallback of the descriptor selection: a descriptor missing for a
// modem is looked for in the home folder's "archive" tree.
#pragma once

#include <filesystem>

class CDescriptorSelection;

void ConnectArchiveRestore(CDescriptorSelection& selection, const std::filesystem::path& home);
