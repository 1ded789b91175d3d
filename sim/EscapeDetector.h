// Recognises the escape into command mode from arrival times: exactly three command
// characters, with at least the guard time of silence before the first and after the third.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/SimClock.h"

struct SEscapeVerdict {
    bool accepted = false;
    std::string reason;  // why a sequence was void
    SimDuration silenceBefore{};
    SimDuration silenceAfter{};
};

struct SEscapeOutcome {
    // Bytes that are no longer part of a possible sequence and go on as ordinary input.
    std::string passOn;
    std::optional<SEscapeVerdict> verdict;
};

class CEscapeDetector {
  public:
    // The line has been silent since silentSince; any held characters are dropped.
    void Reset(SimTime silentSince);
    // A byte that does not take part in recognition (command mode, binary commands) still
    // breaks the silence.
    void NoteActivity(SimTime arrival);

    // Call Expire(arrival) first so that a sequence whose silence has already passed is
    // settled before the next byte.
    SEscapeOutcome OnByte(std::uint8_t byte, SimTime arrival, SimDuration guardTime,
                          std::uint8_t commandChar);
    // Settles a held sequence whose guard time has passed by now.
    SEscapeOutcome Expire(SimTime now, SimDuration guardTime);
    // When Expire has something to settle, if anything is held.
    std::optional<SimTime> Deadline(SimDuration guardTime) const;

    // Gives up a held sequence without a verdict; returns the held characters.
    std::string Abandon();

    SimTime LastActivity() const { return last_; }

  private:
    SimTime last_{};
    int count_ = 0;
    std::string held_;
    SimDuration before_{};
    bool previousWasRejectedChar_ = false;
};
