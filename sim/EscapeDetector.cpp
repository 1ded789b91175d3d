// Escape-sequence recognition over arrival timestamps.
#include "sim/EscapeDetector.h"

// before_ is left as it is, because it is only read while count_ is non-zero, and starting a
// sequence sets it first.
void CEscapeDetector::Reset(SimTime silentSince) {
    last_ = silentSince;
    count_ = 0;
    held_.clear();
    previousWasRejectedChar_ = false;
}

// last_ only moves forward, so a timestamp earlier than the last one cannot shorten the silence. A
// held sequence is left untouched.
void CEscapeDetector::NoteActivity(SimTime arrival) {
    if (arrival > last_)
        last_ = arrival;
    previousWasRejectedChar_ = false;
}

// last_ and previousWasRejectedChar_ stay as they are, so the silence is still measured from the
// last byte that was held.
std::string CEscapeDetector::Abandon() {
    std::string held;
    held.swap(held_);
    count_ = 0;
    return held;
}

std::optional<SimTime> CEscapeDetector::Deadline(SimDuration guardTime) const {
    if (count_ == 0)
        return std::nullopt;
    return last_ + guardTime;
}

SEscapeOutcome CEscapeDetector::Expire(SimTime now, SimDuration guardTime) {
    SEscapeOutcome out;
    // While nothing is held, or the guard time has not yet passed since the last held byte, the
    // outcome is empty: no verdict and nothing to pass on.
    if (count_ == 0 || now < last_ + guardTime)
        return out;
    SEscapeVerdict verdict;
    verdict.silenceBefore = before_;
    // This is measured up to now, not up to the deadline, so it can be longer than the guard time
    // when Expire is called late.
    verdict.silenceAfter = now - last_;
    if (count_ == 3) {
        verdict.accepted = true;
    } else {
        // One or two characters and then silence: the sequence can no longer complete.
        verdict.reason = "incomplete";
        // The held characters go on as input. An accepted sequence passes nothing on, so its three
        // characters are consumed.
        out.passOn = held_;
    }
    out.verdict = verdict;
    count_ = 0;
    held_.clear();
    return out;
}

SEscapeOutcome CEscapeDetector::OnByte(std::uint8_t byte, SimTime arrival, SimDuration guardTime,
                                       std::uint8_t commandChar) {
    SEscapeOutcome out;
    // An arrival at or before last_ counts as no silence at all, so it can never start a sequence
    // unless the guard time is zero.
    SimDuration gap = arrival > last_ ? arrival - last_ : SimDuration::zero();
    if (arrival > last_)
        last_ = arrival;
    const char c = static_cast<char>(byte);

    if (count_ > 0) {
        // Expire ran first, so this byte came within the guard time of the last one held.
        if (byte == commandChar && count_ < 3) {
            held_ += c;
            ++count_;
            return out;
        }
        SEscapeVerdict verdict;
        verdict.silenceBefore = before_;
        if (count_ == 3) {
            verdict.reason =
                byte == commandChar ? "fourth character" : "byte within guard time after";
            verdict.silenceAfter = gap;
        } else {
            verdict.reason = "interrupted";
        }
        out.verdict = verdict;
        // The held characters and this byte go on in arrival order: "++" followed by 'A' gives
        // "++A".
        out.passOn = held_ + c;
        count_ = 0;
        held_.clear();
        previousWasRejectedChar_ = false;
        return out;
    }

    if (byte != commandChar) {
        previousWasRejectedChar_ = false;
        out.passOn = std::string(1, c);
        return out;
    }
    // Exactly the guard time is enough. With a 1 s guard and the last byte at 0 s, a command
    // character at 1 s starts a sequence.
    if (gap >= guardTime) {
        count_ = 1;
        held_ = std::string(1, c);
        before_ = gap;
        previousWasRejectedChar_ = false;
        return out;
    }
    // Too early. A run of such characters is reported once, at its first character.
    if (!previousWasRejectedChar_) {
        SEscapeVerdict verdict;
        verdict.reason = "too early";
        verdict.silenceBefore = gap;
        out.verdict = verdict;
    }
    // The flag stays set through the run, so every character of the run is passed on but only the
    // first one gets a verdict.
    previousWasRejectedChar_ = true;
    out.passOn = std::string(1, c);
    return out;
}
