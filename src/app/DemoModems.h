// Simulated modems for trying Korvane without hardware: registered as "sim:" ports, listed
// with the machine's serial ports, and served from the bundled demo descriptors.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Fills the demo home's update folder from the bundled descriptors (once: a folder the user
// already has is left alone), registers the demo modems and returns their port list entries.
std::vector<std::string> RegisterDemoModems(const std::filesystem::path& demoHome);
