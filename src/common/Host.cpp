// The process-wide host pointer and its console fallback.
#include "common/Host.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "common/ConsoleHost.h"

namespace {
// Atomic so that storing and reading the host from different threads never sees a torn pointer.
// Null means the console fallback is used.
std::atomic<CHost*> g_host{nullptr};

CHost& FallbackHost() {
    // Built on first use only, and it lives until program exit.
    static CConsoleHost console;
    return console;
}
}  // namespace

CHost& Host() {
    CHost* host = g_host.load();
    return host ? *host : FallbackHost();
}

void SetHost(CHost* host) {
    g_host.store(host);
}

void DispatchAndIdle() {
    Host().DispatchEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// exchange installs the new host and captures the old one in one step. Scopes must nest, since
// each destructor restores whatever host was current when it was built.
CHostScope::CHostScope(CHost& host) : previous_(g_host.exchange(&host)) {}

CHostScope::~CHostScope() {
    g_host.store(previous_);
}
