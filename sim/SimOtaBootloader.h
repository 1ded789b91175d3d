// The bootloader a mesh node runs while its firmware is replaced over the air: it takes the
// query, numbered 64-byte pages and the end of the image relayed by an updater, answers each
// with a status message, and starts the new image once it is whole.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "sim/SimFlash.h"

// What the bootloader does with the next page instead of taking it.
enum class SimOtaFault {
    RefusePage,  // answers 0x40 and drops the page
    LoseAck,     // takes the page, its acknowledge is lost on the way back
};

struct SSimOtaStatus {
    std::uint8_t type = 0;
    std::uint8_t block = 0;
};

class CSimOtaBootloader {
  public:
    static constexpr std::uint8_t kPacket = 0x01;
    static constexpr std::uint8_t kQuery = 0x51;
    static constexpr std::uint8_t kEndOfImage = 0x04;
    static constexpr std::uint8_t kAck = 0x06;
    static constexpr std::uint8_t kReady = 0x52;
    static constexpr std::uint8_t kRefused = 0x40;
    static constexpr std::uint16_t kPageSize = 64;

    CSimOtaBootloader();

    // The remote updater was activated with the right access code: the application stops.
    void Activate();
    bool Active() const { return active_; }
    // One payload relayed to the node; the status message it answers with, if any.
    std::optional<SSimOtaStatus> Receive(std::span<const std::uint8_t> payload);

    // The count pages after the next afterPages new ones meet the fault (after any queued).
    void AddFaults(SimOtaFault fault, int count, int afterPages = 0);
    // The bootloader never answers a query (a target that cannot be reached this way).
    void SetDeafToQuery(bool deaf) { deafToQuery_ = deaf; }

    // The image the node runs: the pages of the last complete transfer, in order.
    std::vector<std::uint8_t> Image() const;
    // The version word of the running image, nothing before a first update.
    std::optional<std::uint16_t> ImageVersion() const;
    int CompletedUpdates() const { return completed_; }
    // Pages written in the current transfer.
    std::uint32_t PagesReceived() const { return received_; }

  private:
    bool active_ = false;
    std::uint8_t expected_ = 1;
    std::uint32_t received_ = 0;
    sim::CSimFlash staging_;
    std::optional<sim::CSimFlash> image_;
    std::uint32_t imagePages_ = 0;
    int completed_ = 0;
    std::deque<std::optional<SimOtaFault>> faults_;
    bool deafToQuery_ = false;
};
