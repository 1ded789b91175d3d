// An Ember-style bootloader: a text menu at 115200 baud that takes the image by XMODEM-CRC,
// one 128-byte block per flash page, and runs it.
#pragma once

#include <cstdint>
#include <string>

#include "sim/SimFlash.h"
#include "sim/SimLoader.h"
#include "sim/XmodemReceiver.h"

namespace sim {

class CSimEmberBootloader : public CSimLoader {
  public:
    static constexpr std::uint32_t kBaud = 115200;
    static constexpr std::uint16_t kPageSize = CXmodemReceiver::kBlockData;
    // The menu; it ends in the prompt hosts look for.
    static const char* const kMenu;

    CSimEmberBootloader(CSimFlash& flash, ISimLoaderPort& port);

    void Enter(SimTime now) override;
    std::uint32_t StartRate() const override { return kBaud; }
    void Receive(std::uint8_t byte, SimTime at) override;
    void Tick(SimTime now) override;
    std::optional<SimTime> Deadline() const override;

    void FailNextBlocks(SimBlockFault fault, int count) { receiver_.FailNextBlocks(fault, count); }

  private:
    void MenuKey(std::uint8_t byte, SimTime at);
    void Transfer(const CXmodemReceiver::SStep& step);
    std::string Info() const;

    CSimFlash& flash_;
    ISimLoaderPort& port_;
    CXmodemReceiver receiver_;
    bool uploading_ = false;
};

}  // namespace sim
