// The PC settings port list: the entries shown to the user and the port name behind each.
#pragma once

#include <string>
#include <vector>

#include "serial/PortEnumerator.h"

// The program's baud rates, in the order the lists and menus show them.
inline constexpr unsigned kBaudRates[] = {1200,  2400,  4800,   9600,  19200,
                                          38400, 57600, 115200, 230400};

// List entries from the enumerated ports: printer ports are left out, long names of the
// maker's JIG-U boards are shortened so that the port stays visible.
std::vector<std::string> BuildPortList(const std::vector<SSerInfo>& ports);

// The port name of a list entry: the text inside its last parentheses, so
// "USB Serial Port (/dev/ttyUSB0)" gives "/dev/ttyUSB0". An entry without parentheses is a
// name of its own. "NONE" (no port) gives an empty name.
std::string PortNameFromEntry(const std::string& entry);
