// The modem's own bootloader: one-letter commands at 38400 baud, a faster rate on request,
// page packets checked by checksum or CRC into flash, and the image check.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/SimBootConfig.h"
#include "sim/SimFlash.h"
#include "sim/SimLoader.h"

// What the bootloader does with a page packet instead of writing it.
enum class SimPageFault {
    ProgramFailure,  // answers 0x13, the page is not written
    ChecksumError,   // answers 0x12, the page is not written
    NoReply,         // writes the page and says nothing
};

namespace sim {

class CSimBootloader : public CSimLoader {
  public:
    static constexpr std::uint32_t kBaud = 38400;
    static constexpr std::uint8_t kAccepted = 'U';
    static constexpr std::uint8_t kChecksumError = 0x12;
    static constexpr std::uint8_t kProgramFailure = 0x13;

    CSimBootloader(const SSimBootConfig& config, std::uint64_t serialNumber, CSimFlash& flash,
                   ISimLoaderPort& port);

    void Enter(SimTime now) override;
    std::uint32_t StartRate() const override { return kBaud; }
    void Receive(std::uint8_t byte, SimTime at) override;
    void Tick(SimTime now) override;
    std::optional<SimTime> Deadline() const override;

    // The next count page packets meet this fault (after any queued before).
    void FailNextPages(SimPageFault fault, int count);
    // The next image check fails.
    void FailNextVerify() { failVerify_ = true; }

    bool FirstGeneration() const { return firstGeneration_; }
    std::uint32_t Version() const { return version_; }

  private:
    void Command(std::uint8_t byte);
    void Reply(std::string bytes, const std::string& command, const std::string& detail = {});
    std::string HardwareReply() const;
    void PagePacket();
    // The page's data and number from the packet; false when its check does not match.
    bool DecodePage(std::uint32_t& number, std::vector<std::uint8_t>& data) const;
    bool ImageCheckPasses() const;

    SSimBootConfig config_;
    std::uint64_t serialNumber_;
    CSimFlash& flash_;
    ISimLoaderPort& port_;
    bool firstGeneration_ = false;
    std::uint32_t version_ = 0;

    bool initialized_ = false;  // "I" erased the flash for programming
    bool inPacket_ = false;
    std::vector<std::uint8_t> packet_;
    std::size_t packetLength_ = 0;
    SimTime lastByte_{};

    std::deque<SimPageFault> pageFaults_;
    bool failVerify_ = false;
};

}  // namespace sim
