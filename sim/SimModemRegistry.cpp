// The registry of named simulated modems.
#include "sim/SimModemRegistry.h"

#include <map>
#include <mutex>

#include "serial/DeviceRegistry.h"
#include "sim/SimDevice.h"

namespace {

// Keeps a process-wide map from modem name to shared modem, guarded by one mutex. Both are
// function-local statics built on first use. The first registration also installs, once per
// process, a device backend under the "sim:" prefix that creates CSimDevice objects. FindSimModem
// returns null for an unknown name.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::shared_ptr<CSimModem>>& Modems() {
    static std::map<std::string, std::shared_ptr<CSimModem>> modems;
    return modems;
}

}  // namespace

void RegisterSimModem(const std::string& name, std::shared_ptr<CSimModem> modem) {
    static std::once_flag backend;
    std::call_once(backend, [] {
        RegisterDeviceBackend(kSimPortPrefix, [] { return std::make_unique<CSimDevice>(); });
    });
    std::lock_guard lock(RegistryMutex());
    Modems()[name] = std::move(modem);
}

void UnregisterSimModem(const std::string& name) {
    std::lock_guard lock(RegistryMutex());
    Modems().erase(name);
}

std::shared_ptr<CSimModem> FindSimModem(const std::string& name) {
    std::lock_guard lock(RegistryMutex());
    auto it = Modems().find(name);
    return it == Modems().end() ? nullptr : it->second;
}
