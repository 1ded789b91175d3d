// Chooses the device backend for a port name. Port names with a registered prefix
// (such as "sim:") go to that backend, "tcp:HOST:PORT" to the TCP backend; everything else is a tty
// path, where a bare name like "ttyUSB0" means "/dev/ttyUSB0".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "serial/SerialDevice.h"

using DeviceFactory = std::function<std::unique_ptr<CSerialDevice>()>;

void RegisterDeviceBackend(const std::string& prefix, DeviceFactory factory);

// The backend for the port and, in path, what to open with it.
std::unique_ptr<CSerialDevice> CreateSerialDevice(const std::string& portName, std::string& path);

std::string DevicePathForPort(const std::string& portName);
