// What happened on the simulated modem's line: bytes received and sent with their times, the
// radio data, and a log of recognised events. Thread-safe; tests wait on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimClock.h"

enum class SimEventKind {
    EscapeAccepted,  // silenceBefore, silenceAfter
    EscapeRejected,  // detail: reason; silenceBefore, silenceAfter as far as measured
    ModeChanged,     // detail: new mode ("command", "transparent", "api"); text: cause
    AtCommand,       // text: command line; reply: what the modem answered; detail: fault
    ApiFrame,        // text: frame data in hex; reply: response frame in hex; detail: fault
    ApiBadChecksum,  // text: frame data in hex
    BinaryCommand,   // text: code in hex; reply: answer bytes in hex
    Stored,          // ATWR or API "WR": the current values are in non-volatile memory
    LineChanged,     // detail: "RTS on", "DTR off", "break on", "break off"; text: break length
    RateMismatch,    // detail: host and modem rates
    HostSettings,    // detail: the host's rate and framing ("9600 baud 8N1"), or "unknown"
    Power,           // detail: "off" or "on"
    BreakAtPowerOn,  // text: how long the break was held; reply: "OK\r"; detail: fault
    BootCommand,     // text: bootloader command or step; reply: answer in hex; detail: outcome
};

const char* SimEventKindName(SimEventKind kind);

struct SSimEvent {
    SimEventKind kind = SimEventKind::ModeChanged;
    SimTime time{};
    std::string text;
    std::string reply;
    std::string detail;
    SimDuration silenceBefore{};
    SimDuration silenceAfter{};
};

struct STimedByte {
    std::uint8_t byte = 0;
    SimTime time{};
};

class CSimRecord {
  public:
    struct SView {
        const std::vector<STimedByte>& received;
        const std::vector<STimedByte>& sent;
        const std::string& radioData;
        const std::vector<SSimEvent>& events;
    };

    void AddReceived(const std::uint8_t* bytes, std::size_t count, SimTime arrival);
    void AddSent(const std::vector<STimedByte>& bytes);
    void AddRadioData(const std::string& bytes);
    void AddEvent(SSimEvent event);
    void Clear();

    // Each received byte at its arrival time.
    std::vector<STimedByte> Received() const;
    // Each sent byte at the time its character ended on the modem's line.
    std::vector<STimedByte> Sent() const;
    // Bytes the host sent as data (transparent mode), in order.
    std::string RadioData() const;
    std::vector<SSimEvent> Events() const;
    std::vector<SSimEvent> Events(SimEventKind kind) const;
    std::size_t EventCount(SimEventKind kind) const;

    // Waits until condition holds (it runs under the record's lock, so it must not call
    // back into the record) or the time-out passes; true when it holds.
    bool WaitUntil(const std::function<bool(const SView&)>& condition,
                   std::chrono::milliseconds timeout) const;
    // Waits for the event of this kind with index nth (0 is the first ever recorded).
    std::optional<SSimEvent> WaitForEvent(SimEventKind kind, std::chrono::milliseconds timeout,
                                          std::size_t nth = 0) const;
    // Waits until at least count bytes of radio data arrived.
    bool WaitForRadioData(std::size_t count, std::chrono::milliseconds timeout) const;

    // The log as text lines, for diagnostics.
    std::string Describe() const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<STimedByte> received_;
    std::vector<STimedByte> sent_;
    std::string radioData_;
    std::vector<SSimEvent> events_;
    SimTime origin_ = SimClock::now();
};
