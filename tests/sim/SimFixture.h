// Fixture for end-to-end tests: a simulated modem reached by a host through the transport
// under test, with a short guard time and no pacing unless a test asks otherwise.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "SimHost.h"

constexpr std::chrono::milliseconds kGuard{50};

inline SSimConfig FastConfig() {
    SSimConfig config;
    config.guardTimeMs = kGuard.count();
    config.pacing = false;
    config.replyLatency = std::chrono::milliseconds(1);
    return config;
}

class SimModemTest : public ::testing::TestWithParam<SimTransport> {
  protected:
    void Start(const SSimConfig& config, const SPortSettings& settings = {}) {
        modem = std::make_shared<CSimModem>(config);
        link = std::make_unique<CSimLink>(modem, GetParam());
        ASSERT_FALSE(link->PortName().empty());
        ASSERT_TRUE(host.Open(link->PortName(), settings)) << host.Port().LastOpenError().message();
    }

    CSimRecord& Record() { return modem->Record(); }

    void TearDown() override {
        if (HasFailure() && modem)
            std::cerr << "modem log:\n" << Record().Describe();
    }

    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CSimLink> link;
    CSimHost host;
};

#define SIM_TRANSPORTS(Suite)                                                               \
    INSTANTIATE_TEST_SUITE_P(Transports, Suite,                                             \
                             ::testing::Values(SimTransport::Pty, SimTransport::InProcess), \
                             [](const auto& test) { return TransportName(test.param); })
