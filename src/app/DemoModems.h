// Simulated modems for trying Korvane without hardware: registered as "sim:" ports and
// listed with the machine's serial ports.
#pragma once

#include <string>
#include <vector>

// Registers the demo modems (once) and returns their port list entries.
std::vector<std::string> RegisterDemoModems();
