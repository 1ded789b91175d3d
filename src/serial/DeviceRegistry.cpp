// Backend registry keyed by port-name prefix.
#include "serial/DeviceRegistry.h"

#include <mutex>
#include <utility>
#include <vector>

#include "serial/TcpDevice.h"
#include "serial/TermiosDevice.h"

namespace {
// A prefix and the factory that builds a fresh device for each port name starting with it.
struct Backend {
    std::string prefix;
    DeviceFactory factory;
};

// Function-local statics, built on first use, so another file's static initializer can register a
// backend regardless of initialization order.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

std::vector<Backend>& Backends() {
    static std::vector<Backend> backends;
    return backends;
}
}  // namespace

// Registering a known prefix again replaces its factory in place; new prefixes are appended, and
// lookups try them in that order.
void RegisterDeviceBackend(const std::string& prefix, DeviceFactory factory) {
    std::lock_guard lock(RegistryMutex());
    for (Backend& b : Backends())
        if (b.prefix == prefix) {
            b.factory = std::move(factory);
            return;
        }
    Backends().push_back({prefix, std::move(factory)});
}

std::string DevicePathForPort(const std::string& portName) {
    if (portName.empty() || portName.find('/') != std::string::npos)
        return portName;
    return "/dev/" + portName;
}

std::unique_ptr<CSerialDevice> CreateSerialDevice(const std::string& portName, std::string& path) {
    {
        std::lock_guard lock(RegistryMutex());
        // Registered prefixes are tried before the built-in tcp: check, the first match winning;
        // the path is then the whole port name.
        for (const Backend& b : Backends())
            if (portName.rfind(b.prefix, 0) == 0) {
                path = portName;
                return b.factory();
            }
    }
    if (portName.rfind(kTcpPortPrefix, 0) == 0) {
        path = portName;
        return std::make_unique<CTcpDevice>();
    }
    path = DevicePathForPort(portName);
    return std::make_unique<CTermiosDevice>();
}
