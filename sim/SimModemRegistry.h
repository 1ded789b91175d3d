// Named simulated modems that "sim:<name>" port names reach through the in-process backend.
#pragma once

#include <memory>
#include <string>

class CSimModem;

// Registers the modem under name (replacing any earlier one) and makes sure the "sim:"
// device backend is registered.
void RegisterSimModem(const std::string& name, std::shared_ptr<CSimModem> modem);
void UnregisterSimModem(const std::string& name);
std::shared_ptr<CSimModem> FindSimModem(const std::string& name);

constexpr const char* kSimPortPrefix = "sim:";
