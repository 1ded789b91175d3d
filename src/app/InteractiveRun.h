// The interactive run: splash picture, then the main window until the user closes it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class CAdvancedConfigure;
struct StartupOptions;

// True when a window can be shown (a display, or a Qt platform chosen explicitly).
bool DisplayAvailable();

// extraPorts are listed after the machine's ports (the demo modems). Returns the exit status.
int RunInteractive(const std::filesystem::path& home, const StartupOptions& options,
                   const std::vector<std::string>& extraPorts);

// The profile window of the configuration runs that show one (/I, /V): a QApplication with
// the Qt host for as long as the window is open.
void RunProfileWindow(CAdvancedConfigure& tab, const std::string& title, bool autoStart);
