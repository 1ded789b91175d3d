// The simulated modem's line handling: input dispatch by mode, the escape into command mode,
// modem lines, power, paced output and its timing thread.
#include "sim/SimModem.h"

#include <algorithm>

#include "common/Text.h"
#include "serial/SerialDevice.h"
#include "sim/LineRate.h"
#include "sim/ParamCodec.h"

namespace {

// Changes a parameter's factory default only when the config gives a value. An empty optional, or
// a name FindParam does not find, leaves the table as it was.
void OverrideDefault(ParamTable& table, const char* name, std::optional<std::uint64_t> value) {
    if (!value)
        return;
    if (SParamDef* def = FindParam(table, name))
        def->defaultValue = SParamValue::Number(*value);
}

// Starts from the config's own table and lets each config field that is set override the matching
// default. The 64-bit serial number is split across two parameters: for 0x0000000100000002, SH
// gets 1 and SL gets 2. The same rssi value seeds both DB and RS.
ParamTable FactoryTable(const SSimConfig& config) {
    ParamTable table = config.params;
    OverrideDefault(table, "AP", config.apiMode);
    OverrideDefault(table, "GT", config.guardTimeMs);
    OverrideDefault(table, "CC", config.commandChar);
    OverrideDefault(table, "CT", config.commandTimeout);
    OverrideDefault(table, "BD", config.rateIndex);
    OverrideDefault(table, "VR", config.firmwareVersion);
    OverrideDefault(table, "HV", config.hardwareVersion);
    OverrideDefault(table, "SH", config.serialNumber >> 32);
    OverrideDefault(table, "SL", config.serialNumber & 0xFFFFFFFF);
    OverrideDefault(table, "DB", config.rssi);
    OverrideDefault(table, "RS", config.rssi);
    return table;
}

// Reads only the number field of the current value, and falls back when the store has no current
// value under that name.
std::uint64_t NumberOr(const CParamStore& store, const char* name, std::uint64_t fallback) {
    std::optional<SParamValue> v = store.Current(name);
    return v ? v->number : fallback;
}

// The Ember kind always uses that class's fixed page size, and the config's pageSize counts only
// for the other kinds.
std::uint16_t FlashPageSize(const SSimBootConfig& boot) {
    return boot.kind == SimBootloaderKind::Ember ? sim::CSimEmberBootloader::kPageSize
                                                 : boot.pageSize;
}

}  // namespace

// Members are initialised in their header order, and config_ comes before store_ and flash_.
// FactoryTable and FlashPageSize therefore read the moved-in config_, not the moved-from
// parameter.
CSimModem::CSimModem(SSimConfig config)
    : config_(std::move(config)),
      store_(FactoryTable(config_)),
      flash_(FlashPageSize(config_.boot), config_.boot.pageCount) {
    // The factory image: all the flash tells about it is its version word.
    flash_.WriteVersionWord(static_cast<std::uint16_t>(config_.firmwareVersion));
    // The loaders must exist before PowerOn, because PowerOnLocked checks ownLoader_ and
    // emberLoader_ and may start into a bootloader.
    CreateLoaders();
    rssi_ = config_.rssi;
    escapeEnabled_ = config_.escapeSequence;
    echo_ = config_.echo;
    pacing_ = config_.pacing;
    latency_ = config_.replyLatency;
    wifiAssociated_ = config_.wifi && config_.wifi->associated;
    // Power-up runs before the worker exists, so the worker's first pass already sees the powered
    // state, the line rate and any break-at-power-on command mode.
    PowerOn();
    // The worker does all the timed work: guard-time expiry, command time-out, boot steps, mesh
    // frames and delivering paced output. It runs until the destructor sets quit_.
    worker_ = std::thread([this] { WorkerBody(); });
}

// quit_ is set under mutex_, so the worker cannot check it and then miss the notify while going to
// sleep. The join ensures the thread has ended before any member is destroyed.
CSimModem::~CSimModem() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

// A second host is refused rather than replacing the first sink. sinkMutex_ is separate from
// mutex_, so the worker can call the sink after releasing the modem's lock.
bool CSimModem::Connect(OutputSink sink) {
    std::lock_guard lock(sinkMutex_);
    if (sink_)
        return false;
    sink_ = std::move(sink);
    return true;
}

// The sink is cleared under its own lock, then the line state under mutex_, and the two locks are
// never held together here. The reset values match the member defaults.
void CSimModem::Disconnect() {
    {
        std::lock_guard lock(sinkMutex_);
        sink_ = nullptr;
    }
    // A line without a host floats to the idle levels.
    std::lock_guard lock(mutex_);
    hostFraming_.reset();
    outLine_.reset();
    // Cleared so that the next host at a wrong rate gets a fresh RateMismatch event.
    mismatchReported_ = false;
    rts_ = true;
    dtr_ = true;
    break_ = false;
    cts_ = true;
}

bool CSimModem::Connected() const {
    std::lock_guard lock(sinkMutex_);
    return static_cast<bool>(sink_);
}

void CSimModem::Receive(std::string_view bytes, SimTime arrival) {
    Receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), arrival);
}

// The raw chunk is recorded before any rate translation, so the record shows exactly what the host
// sent.
void CSimModem::Receive(const std::uint8_t* bytes, std::size_t count, SimTime arrival) {
    record_.AddReceived(bytes, count, arrival);
    {
        std::lock_guard lock(mutex_);
        // A rate change that is due by now decides how these bytes are heard.
        RunDueBootSteps(arrival);
        std::string arrived(reinterpret_cast<const char*>(bytes), count);
        // Reports a mismatch once per run of mismatched chunks. The flag stays set until a chunk
        // arrives at matching rates or SetHostFraming is called.
        if (RatesDiffer()) {
            if (!mismatchReported_)
                AddEvent(SimEventKind::RateMismatch, {}, {},
                         Format("host %u baud, modem %u baud", hostFraming_->baudRate, lineRate_));
            mismatchReported_ = true;
            // The host's own pacing is not modelled: what one write brings went out back to
            // back, and the modem's UART takes it all at once.
            arrived = CarryAcrossRates(arrived, *hostFraming_, ModemFraming());
        } else {
            mismatchReported_ = false;
        }
        // Data bytes from the whole chunk are gathered first, so RadioDataSent runs once and the
        // far end answers the chunk as one piece.
        std::string radioData;
        for (char c : arrived)
            ProcessByte(static_cast<std::uint8_t>(c), arrival, radioData);
        RadioDataSent(radioData);
    }
    // The worker is woken to recompute its deadlines. NotifyStored must run after the lock is
    // released, because it takes mutex_ itself and calls the handler outside it; an ATWR in this
    // chunk is reported here.
    wake_.notify_all();
    NotifyStored();
}

// The order of the checks sets precedence: bootloader, then binary commands, then command mode,
// then data with or without escape detection. For example, 0xB6 with RTS inactive becomes
// BinaryCommand(0x36) even in command mode.
void CSimModem::ProcessByte(std::uint8_t byte, SimTime arrival, std::string& radioData) {
    // With the line held in break or the modem off, no character is framed.
    if (!powered_ || break_)
        return;
    if (loader_) {
        LoaderInput(byte, arrival);
        return;
    }
    if (!rts_ && (byte & 0x80)) {
        detector_.NoteActivity(arrival);
        BinaryCommand(byte & 0x7F);
        return;
    }
    if (commandMode_) {
        detector_.NoteActivity(arrival);
        CommandByte(byte, arrival);
        return;
    }
    if (!escapeEnabled_) {
        detector_.NoteActivity(arrival);
        DataByte(byte, radioData);
        return;
    }
    // Before the new byte is judged, an escape whose trailing guard time has passed by its arrival
    // is settled. If that escape was accepted, this byte is already a command byte.
    Settle(detector_.Expire(arrival, guardTime_), arrival, radioData);
    if (commandMode_) {
        detector_.NoteActivity(arrival);
        CommandByte(byte, arrival);
        return;
    }
    // Otherwise the detector either holds the byte back as a possible part of an escape, or passes
    // it (and any held bytes) on as data.
    Settle(detector_.OnByte(byte, arrival, guardTime_, commandChar_), arrival, radioData);
}

void CSimModem::Settle(const SEscapeOutcome& outcome, SimTime when, std::string& radioData) {
    for (char c : outcome.passOn)
        DataByte(static_cast<std::uint8_t>(c), radioData);
    if (!outcome.verdict)
        return;
    SSimEvent event;
    event.time = when;
    event.silenceBefore = outcome.verdict->silenceBefore;
    event.silenceAfter = outcome.verdict->silenceAfter;
    if (!outcome.verdict->accepted) {
        event.kind = SimEventKind::EscapeRejected;
        event.detail = outcome.verdict->reason;
        record_.AddEvent(event);
        return;
    }
    event.kind = SimEventKind::EscapeAccepted;
    event.reply = "OK\r";
    event.detail = Reply("OK\r");
    record_.AddEvent(event);
    EnterCommandMode(when, "escape sequence");
}

// With apiMode_ 0, each byte joins radioData. Otherwise bytes go to the frame reader, and only a
// whole frame acts. A bad checksum records the frame data as hex: bytes 08 01 give "08 01", after
// TrimRight drops the trailing space.
void CSimModem::DataByte(std::uint8_t byte, std::string& radioData) {
    if (apiMode_ == 0) {
        radioData += static_cast<char>(byte);
        return;
    }
    switch (frameReader_.Feed(byte)) {
        case sim::CApiFrameReader::Result::Frame:
            ExecuteApiFrame(frameReader_.Data());
            break;
        case sim::CApiFrameReader::Result::BadChecksum: {
            std::string hex;
            for (std::uint8_t b : frameReader_.Data())
                hex += Format("%02X ", b);
            AddEvent(SimEventKind::ApiBadChecksum, TrimRight(hex));
            break;
        }
        default:
            break;
    }
}

// An empty run does nothing. With a remote link, each delivered packet updates the RSSI in rssi_,
// DB and RS, and its echo returns after the reply latency plus the link delay; undelivered packets
// change nothing. Without a link, Echo returns the run, Scripted sends the responder's answer
// unless it is empty, and Silent sends nothing.
void CSimModem::RadioDataSent(const std::string& radioData) {
    if (radioData.empty())
        return;
    record_.AddRadioData(radioData);
    if (remote_) {
        for (const SLinkOutcome& outcome : remote_->CarryData(radioData)) {
            if (!outcome.delivered)
                continue;
            rssi_ = outcome.rssi;
            store_.SetCurrent("DB", SParamValue::Number(rssi_));
            store_.SetCurrent("RS", SParamValue::Number(rssi_));
            Enqueue(outcome.echo, latency_ + outcome.delay);
        }
    } else if (dataMode_ == SimDataMode::Echo)
        Enqueue(radioData, latency_);
    else if (dataMode_ == SimDataMode::Scripted && responder_)
        if (std::string answer = responder_(radioData); !answer.empty())
            Enqueue(answer, latency_);
}

// Each entry starts a fresh line and a deadline CommandTimeout after when; the worker leaves
// command mode once that deadline passes.
void CSimModem::EnterCommandMode(SimTime when, const std::string& cause) {
    commandMode_ = true;
    commandLine_.clear();
    commandDeadline_ = when + CommandTimeout();
    AddEvent(SimEventKind::ModeChanged, cause, {}, "command");
}

// The frame reader is reset so that a partial API frame from before command mode is not continued
// afterwards.
void CSimModem::LeaveCommandMode(const std::string& cause) {
    commandMode_ = false;
    commandLine_.clear();
    commandDeadline_.reset();
    frameReader_.Reset();
    AddEvent(SimEventKind::ModeChanged, cause, {}, apiMode_ ? "api" : "transparent");
}

void CSimModem::CommandByte(std::uint8_t byte, SimTime arrival) {
    // Bytes beyond 256 are dropped, while the line keeps collecting until CR.
    constexpr std::size_t kMaxLine = 256;
    // The echo goes out with zero delay, ahead of the reply latency, even for bytes that are later
    // dropped.
    if (echo_)
        Enqueue(std::string(1, static_cast<char>(byte)), SimDuration::zero());
    // Only an LF arriving with an empty line is skipped; an LF in the middle of a line becomes
    // part of it.
    if (byte == '\n' && commandLine_.empty())
        return;  // the LF of a CR LF
    if (byte != '\r') {
        if (commandLine_.size() < kMaxLine)
            commandLine_ += static_cast<char>(byte);
        return;
    }
    std::string line;
    line.swap(commandLine_);
    // Every CR restarts the command time-out, even one that ends an empty line.
    commandDeadline_ = arrival + CommandTimeout();
    if (line.empty())
        return;
    bool leave = false;
    // The reply is queued before UpdateLineRate runs, so a rate change made by this line affects
    // only output queued after the reply.
    std::string reply = ExecuteAt(line, leave);
    std::string fault = Reply(reply);
    AddEvent(SimEventKind::AtCommand, line, reply, fault);
    UpdateLineRate();
    if (leave)
        LeaveCommandMode("ATCN");
    AfterReply(arrival);
}

// Only the two known codes answer, as a 16-bit value sent low byte first. With rssi_ 40,
// kBinaryRssi sends 28 00 and kBinaryRssiScaled sends A0 00 (160). An unknown code leaves CTS
// alone and sends nothing.
void CSimModem::BinaryCommand(std::uint8_t code) {
    unsigned value = 0;
    if (code == kBinaryRssi) {
        value = rssi_;
    } else if (code == kBinaryRssiScaled) {
        value = rssi_ * 4u;
    } else {
        AddEvent(SimEventKind::BinaryCommand, Format("%02X", code), {}, "unknown");
        return;
    }
    cts_ = !cts_;
    std::string answer{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    Enqueue(answer, latency_);
    AddEvent(SimEventKind::BinaryCommand, Format("%02X", code),
             Format("%02X %02X", value & 0xFF, value >> 8));
}

void CSimModem::ApplyPending() {
    store_.Apply();
    RefreshSettings();
}

// storedToNotify_ holds a snapshot that NotifyStored delivers outside the lock. A second store
// before delivery replaces it, so the handler sees the latest values.
void CSimModem::StoreValues() {
    ApplyPending();
    store_.Store();
    storedToNotify_ = store_.StoredValues();
    AddEvent(SimEventKind::Stored, {});
}

// Caches the current values, falling back to GT 1000 ms, CC '+' and CT 0x64. The frame reader's
// escaping changes only when AP changes, with 2 meaning escaped. A running command deadline
// restarts from now.
void CSimModem::RefreshSettings() {
    guardTime_ = std::chrono::milliseconds(NumberOr(store_, "GT", 1000));
    commandChar_ = static_cast<std::uint8_t>(NumberOr(store_, "CC", '+'));
    commandTimeoutUnits_ = NumberOr(store_, "CT", 0x64);
    std::uint64_t api = NumberOr(store_, "AP", 0);
    if (api != apiMode_) {
        apiMode_ = api;
        frameReader_.SetEscaped(api == 2);
    }
    if (commandMode_ && commandDeadline_)
        commandDeadline_ = SimClock::now() + CommandTimeout();
}

// A BD index for which BaudForRateIndex returns 0 leaves the rate unchanged. An unset BD falls
// back to index 3.
void CSimModem::UpdateLineRate() {
    if (loader_)
        return;  // the bootloader keeps its own rate
    std::uint32_t baud = BaudForRateIndex(NumberOr(store_, "BD", 3));
    if (baud)
        lineRate_ = baud;
}

// CT counts in 100 ms units: 0x64 is 100, which gives 10000 ms.
SimDuration CSimModem::CommandTimeout() const {
    return std::chrono::milliseconds(commandTimeoutUnits_ * 100);
}

// Silencing takes precedence over garbling. A silenced reply uses up one count and leaves garbage_
// waiting for a later reply, and garbling replaces one reply's bytes only once.
std::string CSimModem::Reply(std::string bytes) {
    if (silentReplies_ > 0) {
        --silentReplies_;
        return "silenced";
    }
    std::string fault;
    if (garbage_) {
        bytes = *garbage_;
        garbage_.reset();
        fault = "garbled";
    }
    Enqueue(bytes, latency_);
    return fault;
}

// Bytes are scheduled back to back from the later of now plus delay and the end of earlier output.
// Each byte is due at the end of its character time. With a 1 ms character time and a free line,
// three bytes with no delay fall due at now+1, +2 and +3 ms; without pacing, all three are due at
// once.
void CSimModem::Enqueue(const std::string& bytes, SimDuration delay) {
    const SimTime now = SimClock::now();
    const SPortSettings framing = ModemFraming();
    SimTime start = std::max(now + delay, lineFreeAt_);
    const SimDuration each =
        pacing_ ? CharacterTime(lineRate_, BitsPerCharacter(framing)) : SimDuration::zero();
    // A host at another rate gets what its UART makes of the waveform, as the bits go by;
    // that takes the line's time even without pacing.
    const bool carried = RatesDiffer();
    // A new outLine_ starts only when there is none or it has gone idle, so bits still on the wire
    // are not cut off. Its ticks count from outOrigin_.
    if (carried && (!outLine_ || outLine_->Idle(LineTick(now)))) {
        outLine_.emplace(*hostFraming_);
        outOrigin_ = now;
    }
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (carried)
            outLine_->Send(byte, framing, LineTick(start));
        // start is advanced before the push, so each due time marks the end of that byte's
        // character.
        start += each;
        output_.push_back({byte, start, carried});
    }
    // Later Enqueue calls, even with zero delay, queue behind this output, which keeps output_ in
    // due order.
    lineFreeAt_ = start;
    wake_.notify_all();
}

// While the host framing is unknown, the modem uses a default SPortSettings at its own rate.
SPortSettings CSimModem::ModemFraming() const {
    SPortSettings framing = hostFraming_.value_or(SPortSettings{});
    framing.baudRate = lineRate_;
    return framing;
}

// Unknown host framing counts as matching, so bytes pass through unchanged.
bool CSimModem::RatesDiffer() const {
    return hostFraming_ && hostFraming_->baudRate != lineRate_;
}

sim::CUartLine::Tick CSimModem::LineTick(SimTime t) const {
    return sim::CUartLine::TicksIn(t - outOrigin_);
}

// Stamps the event with now. Events that need the arrival time, such as those in Settle and at
// power-on, are built by their callers.
void CSimModem::AddEvent(SimEventKind kind, std::string text, std::string reply,
                         std::string detail) {
    SSimEvent event;
    event.kind = kind;
    event.time = SimClock::now();
    event.text = std::move(text);
    event.reply = std::move(reply);
    event.detail = std::move(detail);
    record_.AddEvent(std::move(event));
}

// Must run without mutex_ held. It takes the pending snapshot and a copy of the handler under the
// lock, then calls the handler outside it, so each snapshot is delivered at most once.
void CSimModem::NotifyStored() {
    std::optional<ParamValues> values;
    std::function<void(const ParamValues&)> handler;
    {
        std::lock_guard lock(mutex_);
        values.swap(storedToNotify_);
        handler = storeHandler_;
    }
    if (values && handler)
        handler(*values);
}

// Each pass runs under mutex_. The lock is released only while output goes to the record and the
// sink, and while notifying. After that the loop restarts, because state may have changed
// meanwhile.
void CSimModem::WorkerBody() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        const SimTime now = SimClock::now();
        RunDueBootSteps(now);
        SendMeshFrames(now);
        // The guard time after an escape can end with no further byte, so it is settled here under
        // the same conditions ProcessByte uses.
        if (powered_ && !commandMode_ && escapeEnabled_ && !loader_) {
            std::string radioData;
            Settle(detector_.Expire(now, guardTime_), now, radioData);
            RadioDataSent(radioData);
        }
        if (powered_ && commandMode_ && commandDeadline_ && now >= *commandDeadline_) {
            // Changes not applied by then are dropped.
            store_.DropPending();
            LeaveCommandMode("time-out");
        }

        // The record has what the modem sent, each byte at the end of its character time;
        // the host gets what its UART makes of it.
        std::vector<STimedByte> sent;
        std::string delivered;
        // Due times never decrease along output_, so stopping at the first byte not yet due leaves
        // nothing due behind it.
        while (!output_.empty() && output_.front().due <= now) {
            const SOutByte& out = output_.front();
            sent.push_back({out.byte, out.due});
            // A carried byte is recorded as sent, but it reaches the host only through
            // outLine_->Receive.
            if (!out.carried)
                delivered += static_cast<char>(out.byte);
            output_.pop_front();
        }
        if (outLine_)
            delivered += outLine_->Receive(LineTick(now));
        // After delivering, the loop looks again instead of waiting, because new work may have
        // fallen due.
        if (!sent.empty() || !delivered.empty()) {
            lock.unlock();
            if (!sent.empty())
                record_.AddSent(sent);
            if (!delivered.empty()) {
                std::lock_guard sinkLock(sinkMutex_);
                if (sink_)
                    sink_(reinterpret_cast<const std::uint8_t*>(delivered.data()),
                          delivered.size());
            }
            lock.lock();
            continue;
        }
        if (storedToNotify_) {
            lock.unlock();
            NotifyStored();
            lock.lock();
            continue;
        }

        // The worker waits until the earliest pending deadline. With none, it sleeps until some
        // call notifies wake_.
        std::optional<SimTime> next;
        auto consider = [&next](std::optional<SimTime> t) {
            if (t && (!next || *t < *next))
                next = t;
        };
        if (powered_ && !commandMode_ && escapeEnabled_ && !loader_)
            consider(detector_.Deadline(guardTime_));
        ConsiderBootDeadlines(consider);
        if (powered_ && commandMode_)
            consider(commandDeadline_);
        if (!output_.empty())
            consider(output_.front().due);
        if (mesh_)
            consider(mesh_->NextDue());
        // outLine_ reports a tick, which is turned back into clock time from outOrigin_.
        if (outLine_)
            if (std::optional<sim::CUartLine::Tick> at = outLine_->NextByteAt())
                consider(outOrigin_ + sim::CUartLine::DurationOf(*at));
        if (next)
            wake_.wait_until(lock, *next);
        else
            wake_.wait(lock);
    }
}

// mismatchReported_ is cleared even when the settings are unchanged. Identical settings record no
// event.
void CSimModem::SetHostFraming(const SPortSettings& settings) {
    {
        std::lock_guard lock(mutex_);
        mismatchReported_ = false;
        if (hostFraming_ == settings)
            return;
        hostFraming_ = settings;
        // The host's UART takes what is still on the line at its new rate.
        if (outLine_)
            outLine_->SetReceiver(settings);
        AddEvent(SimEventKind::HostSettings, {}, {}, sim::FramingText(settings));
    }
    wake_.notify_all();
}

// Dropping the host framing also drops the bit-level line, so later output is no longer carried.
void CSimModem::ClearHostFraming() {
    std::lock_guard lock(mutex_);
    if (!hostFraming_)
        return;
    hostFraming_.reset();
    outLine_.reset();
    AddEvent(SimEventKind::HostSettings, {}, {}, "unknown");
}

// Raising RTS restores CTS, since it ends a binary-command exchange. A call that changes nothing
// records nothing.
void CSimModem::SetRts(bool active) {
    std::lock_guard lock(mutex_);
    if (active == rts_)
        return;
    rts_ = active;
    if (active)
        cts_ = true;  // the binary-command exchange is over
    AddEvent(SimEventKind::LineChanged, {}, {}, active ? "RTS on" : "RTS off");
}

void CSimModem::SetDtr(bool active) {
    std::lock_guard lock(mutex_);
    if (active == dtr_)
        return;
    dtr_ = active;
    AddEvent(SimEventKind::LineChanged, {}, {}, active ? "DTR on" : "DTR off");
}

// breakSince_ marks the start of the break, for the break-off event and for a power-on during the
// break. On at t and off 250 ms later gives "250 ms".
void CSimModem::SetBreak(bool on) {
    std::lock_guard lock(mutex_);
    if (on == break_)
        return;
    break_ = on;
    const SimTime now = SimClock::now();
    if (on) {
        breakSince_ = now;
        AddEvent(SimEventKind::LineChanged, {}, {}, "break on");
    } else {
        AddEvent(SimEventKind::LineChanged, Format("%lld ms", ToMs(now - breakSince_)), {},
                 "break off");
    }
}

bool CSimModem::BreakActive() const {
    std::lock_guard lock(mutex_);
    return break_;
}

// A modem that is off shows no lines. NullModem maps RTS to CTS, and DTR to DSR and CD. Manual is
// masked to the three bits. Modem keeps DSR and CD on, with CTS following cts_.
unsigned CSimModem::LineStatus() const {
    std::lock_guard lock(mutex_);
    if (!powered_)
        return 0;
    switch (lineModel_) {
        case SimLineModel::NullModem:
            return (rts_ ? kStatusCts : 0u) | (dtr_ ? kStatusDsr | kStatusCd : 0u);
        case SimLineModel::Manual:
            return manualLines_ & (kStatusCts | kStatusDsr | kStatusCd);
        case SimLineModel::Modem:
            break;
    }
    return (cts_ ? kStatusCts : 0u) | kStatusDsr | kStatusCd;
}

void CSimModem::SetLineModel(SimLineModel model) {
    std::lock_guard lock(mutex_);
    lineModel_ = model;
}

// This switches to Manual, and only SetLineModel switches back.
void CSimModem::SetManualLines(unsigned status) {
    std::lock_guard lock(mutex_);
    lineModel_ = SimLineModel::Manual;
    manualLines_ = status;
    AddEvent(SimEventKind::LineChanged, {}, {}, Format("lines set to %02X", status));
}

void CSimModem::SetDataMode(SimDataMode mode) {
    std::lock_guard lock(mutex_);
    dataMode_ = mode;
}

// Setting a responder also switches to Scripted mode.
void CSimModem::SetDataResponder(std::function<std::string(const std::string&)> responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
    dataMode_ = SimDataMode::Scripted;
}

void CSimModem::SetRemoteLink(std::shared_ptr<CSimRemoteLink> link) {
    std::lock_guard lock(mutex_);
    remote_ = std::move(link);
}

// Far-end data is dropped while the modem is off or in the bootloader. Otherwise it is queued with
// no latency, but still behind pending output.
void CSimModem::SendData(std::string_view bytes) {
    {
        std::lock_guard lock(mutex_);
        if (!powered_ || loader_)
            return;
        Enqueue(std::string(bytes), SimDuration::zero());
    }
    wake_.notify_all();
}

void CSimModem::PowerOff() {
    {
        std::lock_guard lock(mutex_);
        PowerOffLocked();
    }
    wake_.notify_all();
}

// The caller holds mutex_. This clears command state, queued output, the bit-level line and the
// boot timers. break_, rts_ and dtr_ are kept, so a held break lasts through a reset.
void CSimModem::PowerOffLocked() {
    if (!powered_)
        return;
    powered_ = false;
    commandMode_ = false;
    commandLine_.clear();
    commandDeadline_.reset();
    output_.clear();
    outLine_.reset();
    loader_ = nullptr;
    loaderInput_.clear();
    restartAt_.reset();
    rateChange_.reset();
    applicationAt_.reset();
    AddEvent(SimEventKind::Power, {}, {}, "off");
}

void CSimModem::PowerOn() {
    {
        std::lock_guard lock(mutex_);
        PowerOnLocked(SimClock::now());
    }
    wake_.notify_all();
}

// The caller holds mutex_. PowerUp runs before RefreshSettings so the caches read the loaded
// values, and UpdateLineRate runs before any OK so that reply is paced at the new rate.
void CSimModem::PowerOnLocked(SimTime now) {
    if (powered_)
        return;
    store_.PowerUp();
    RefreshSettings();
    UpdateLineRate();
    // Forced here because RefreshSettings changes the escaping only when AP changes, and a power
    // cycle with the same AP would otherwise skip it.
    frameReader_.SetEscaped(apiMode_ == 2);
    // The detector is reset so that guard-time silence counts from power-on.
    detector_.Reset(now);
    lineFreeAt_ = now;
    cts_ = true;
    powered_ = true;
    AddEvent(SimEventKind::Power, {}, {}, "on");
    // The bootloader checks come first. A break with DTR active and RTS inactive starts the
    // loader, while a break with RTS active falls through to command mode.
    if (ownLoader_ || emberLoader_) {
        // DIN low with DTR active and RTS inactive asks for the bootloader; a flash
        // without a whole image leaves nothing else to run.
        if (break_ && dtr_ && !rts_) {
            EnterLoader(now, "break at power-on");
            return;
        }
        if (!appValid_) {
            EnterLoader(now, "no valid image");
            return;
        }
    }
    SetVersionFromFlash();
    if (break_) {
        // DIN held low while the modem starts up: command mode at once, at its own rate.
        SSimEvent event;
        event.kind = SimEventKind::BreakAtPowerOn;
        event.time = now;
        event.text = Format("%lld ms", ToMs(now - breakSince_));
        event.reply = "OK\r";
        event.detail = Reply("OK\r");
        record_.AddEvent(event);
        EnterCommandMode(now, "break at power-on");
    }
}

// The two steps lock separately, so the worker may run between off and on.
void CSimModem::Reset() {
    PowerOff();
    PowerOn();
}

bool CSimModem::Powered() const {
    std::lock_guard lock(mutex_);
    return powered_;
}

// The bootloader takes precedence over command mode, and command mode over the data modes.
SimMode CSimModem::Mode() const {
    std::lock_guard lock(mutex_);
    if (loader_)
        return SimMode::Bootloader;
    if (commandMode_)
        return SimMode::Command;
    return apiMode_ ? SimMode::Api : SimMode::Transparent;
}

std::uint32_t CSimModem::LineRate() const {
    std::lock_guard lock(mutex_);
    return lineRate_;
}

std::optional<SParamValue> CSimModem::Value(ParamLayer layer, std::string_view name) const {
    std::lock_guard lock(mutex_);
    switch (layer) {
        case ParamLayer::Stored:
            return store_.Stored(name);
        case ParamLayer::Current:
            return store_.Current(name);
        case ParamLayer::Queried:
            return store_.Queried(name);
    }
    return std::nullopt;
}

// Only the Current layer refreshes the cached settings and the line rate. Stored values wait for
// the next power-on, and a Queried set counts as done only when it returns SetStatus::Ok.
bool CSimModem::SetValue(ParamLayer layer, std::string_view name, const SParamValue& value) {
    bool done = false;
    {
        std::lock_guard lock(mutex_);
        switch (layer) {
            case ParamLayer::Stored:
                done = store_.SetStored(name, value);
                break;
            case ParamLayer::Current:
                done = store_.SetCurrent(name, value);
                if (done) {
                    RefreshSettings();
                    UpdateLineRate();
                }
                break;
            case ParamLayer::Queried:
                done = store_.SetPending(name, value) == SetStatus::Ok;
                break;
        }
    }
    wake_.notify_all();
    return done;
}

ParamValues CSimModem::StoredValues() const {
    std::lock_guard lock(mutex_);
    return store_.StoredValues();
}

std::vector<std::string> CSimModem::LoadStoredValues(const ParamValues& values) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ignored;
    for (const auto& [name, value] : values)
        if (!store_.SetStored(name, value))
            ignored.push_back(name);
    return ignored;
}

void CSimModem::SetStoreHandler(std::function<void(const ParamValues&)> handler) {
    std::lock_guard lock(mutex_);
    storeHandler_ = std::move(handler);
}

// Updates DB and RS in the same way as a delivered packet from the remote link.
void CSimModem::SetRssi(std::uint8_t rssi) {
    std::lock_guard lock(mutex_);
    rssi_ = rssi;
    store_.SetCurrent("DB", SParamValue::Number(rssi));
    store_.SetCurrent("RS", SParamValue::Number(rssi));
}

// The count replaces any remaining one, and a count of 0 or less silences nothing.
void CSimModem::SilenceNextReplies(int count) {
    std::lock_guard lock(mutex_);
    silentReplies_ = count;
}

void CSimModem::GarbleNextReply(std::string garbage) {
    std::lock_guard lock(mutex_);
    garbage_ = std::move(garbage);
}

void CSimModem::CorruptNextApiChecksum() {
    std::lock_guard lock(mutex_);
    corruptChecksum_ = true;
}

// Names are stored upper-cased, so "db" and "DB" are the same entry.
void CSimModem::RefuseParameter(std::string_view name, bool refuse) {
    std::lock_guard lock(mutex_);
    if (refuse)
        refused_.insert(ToUpper(name));
    else
        refused_.erase(ToUpper(name));
}

// Either way, bytes held as a possible escape are released as ordinary data so that they are not
// lost.
void CSimModem::SetEscapeSequenceEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    escapeEnabled_ = enabled;
    std::string radioData;
    for (char c : detector_.Abandon())
        DataByte(static_cast<std::uint8_t>(c), radioData);
    RadioDataSent(radioData);
}

void CSimModem::SetEcho(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

// Due times are fixed when bytes are queued, so a change applies only to later output.
void CSimModem::SetPacing(bool pacing) {
    std::lock_guard lock(mutex_);
    pacing_ = pacing;
}

void CSimModem::SetReplyLatency(std::chrono::milliseconds latency) {
    std::lock_guard lock(mutex_);
    latency_ = latency;
}
