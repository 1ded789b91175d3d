// The simulated modem's bootloader hooks: entry by AT%P, ATFR and a start-up under a break,
// the running bootloader's paced input, output and timers, and the application it starts.
#include <algorithm>

#include "common/Text.h"
#include "firmware/FirmwareTables.h"
#include "sim/LineRate.h"
#include "sim/SimModem.h"

namespace {

// Connects the simulated modem to its bootloader model. CreateLoaders builds at most one loader of
// the configured kind, and a CLoaderPort through which that loader sends output, changes the line
// rate and starts the application. AT%P and ATFR only set flags, and AfterReply acts on them once
// the reply has gone out. While a loader runs, input bytes are queued at character-time pacing.
// RunDueBootSteps delivers those bytes, applies rate changes, ticks the loader and starts the
// application when due. ConsiderBootDeadlines reports the same times so the caller knows when to
// wake. The public flash and fault methods each take the modem's mutex.
const std::string kOk = "OK\r";
const std::string kError = "ERROR\r";

// Accepts one to eight hex digits with no prefix, so the result always fits in 32 bits. For
// example, "1A" gives 26.
bool ParseHex(const std::string& text, std::uint32_t& value) {
    if (text.empty() || text.size() > 8)
        return false;
    value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
}

}  // namespace

// What a bootloader reaches of the modem it runs on. Called under the modem's lock.
class CSimModem::CLoaderPort : public sim::ISimLoaderPort {
  public:
    explicit CLoaderPort(CSimModem& modem) : modem_(modem) {}

    void Send(const std::string& bytes) override { modem_.LoaderSend(bytes); }
    void ChangeRate(std::uint32_t baud) override {
        // The new rate takes effect only once the bytes already on the line have gone out at the
        // old rate.
        modem_.rateChange_ = std::make_pair(AfterOutput(), baud);
    }
    void SetApplicationValid(bool valid) override { modem_.appValid_ = valid; }
    bool ApplicationValid() const override { return modem_.appValid_; }
    void StartApplication() override { modem_.applicationAt_ = AfterOutput(); }
    void Log(const std::string& text, const std::string& reply,
             const std::string& detail) override {
        modem_.AddEvent(SimEventKind::BootCommand, text, reply, detail);
    }

  private:
    // The later of now and the time the line becomes free.
    SimTime AfterOutput() const { return std::max(SimClock::now(), modem_.lineFreeAt_); }

    CSimModem& modem_;
};

void CSimModem::CreateLoaders() {
    loaderPort_ = std::make_unique<CLoaderPort>(*this);
    // The Own kind receives the boot settings, serial number and flash, while Ember receives only
    // flash. Any other kind gets no loader, so AT%P answers ERROR and EnterBootloader returns
    // false.
    if (config_.boot.kind == SimBootloaderKind::Own)
        ownLoader_ = std::make_unique<sim::CSimBootloader>(config_.boot, config_.serialNumber,
                                                           flash_, *loaderPort_);
    else if (config_.boot.kind == SimBootloaderKind::Ember)
        emberLoader_ = std::make_unique<sim::CSimEmberBootloader>(flash_, *loaderPort_);
}

bool CSimModem::ExecuteBootAt(const std::string& name, const std::string& value,
                              std::string& reply) {
    if (name == "FR") {
        // Software reset, once the OK has gone out.
        restartAfterReply_ = value.empty();
        reply = value.empty() ? kOk : kError;
        return true;
    }
    if (name != "%P")
        return false;
    std::uint32_t code = 0;
    // Entry needs a loader, AT%P entry enabled in the configuration, and the access code matching
    // exactly.
    const bool entry = (ownLoader_ || emberLoader_) && config_.boot.percentPEntry &&
                       ParseHex(value, code) && code == AccessCode();
    enterLoaderAfterReply_ = entry;
    reply = entry ? kOk : kError;
    return true;
}

std::uint32_t CSimModem::AccessCode() const {
    std::optional<SParamValue> low = store_.Current("SL");
    // Uses the current SL value, falling back to the low 32 bits of the configured serial number.
    const std::uint64_t serialLow = low ? low->number : (config_.serialNumber & 0xFFFFFFFF);
    // Only the low 16 bits of the serial take part, and the result is always below 0x4000. A sum
    // of 0x4005 gives 0x0005.
    return static_cast<std::uint32_t>(((serialLow & 0xFFFF) + kAccessCodeConstant) % 0x4000);
}

void CSimModem::AfterReply(SimTime now) {
    if (restartAfterReply_) {
        restartAfterReply_ = false;
        // The reset begins only after pending output has drained, and then waits the configured
        // reset time.
        restartAt_ = std::max(now, lineFreeAt_) + config_.boot.resetTime;
    }
    if (enterLoaderAfterReply_) {
        enterLoaderAfterReply_ = false;
        EnterLoader(now, "AT%P");
    }
}

void CSimModem::EnterLoader(SimTime now, const std::string& cause) {
    // The own loader is preferred, although CreateLoaders never builds both.
    sim::CSimLoader* loader = ownLoader_ ? static_cast<sim::CSimLoader*>(ownLoader_.get())
                                         : static_cast<sim::CSimLoader*>(emberLoader_.get());
    if (!loader)
        return;
    // Command-mode and API framing state are dropped so that half-read input cannot carry into the
    // bootloader.
    commandMode_ = false;
    commandLine_.clear();
    commandDeadline_.reset();
    frameReader_.Reset();
    loader_ = loader;
    loader_->Enter(now);
    loaderInput_.clear();
    inputFreeAt_ = now;
    applicationAt_.reset();
    // What the application still has on the line goes out at its rate.
    const SimTime switchAt = std::max(now, lineFreeAt_);
    // Switch at once if the line is idle; otherwise schedule the switch for when it drains.
    if (switchAt <= now)
        lineRate_ = loader_->StartRate();
    else
        rateChange_ = std::make_pair(switchAt, loader_->StartRate());
    AddEvent(SimEventKind::ModeChanged, cause, {}, "bootloader");
}

void CSimModem::StartApplication(SimTime now) {
    loader_ = nullptr;
    loaderInput_.clear();
    rateChange_.reset();
    applicationAt_.reset();
    // The application starts as from power-up: stored values, its own line rate.
    store_.PowerUp();
    RefreshSettings();
    UpdateLineRate();
    // Escaping follows the AP value that RefreshSettings has just loaded from the stored values.
    frameReader_.SetEscaped(apiMode_ == 2);
    frameReader_.Reset();
    detector_.Reset(now);
    commandMode_ = false;
    cts_ = true;
    SetVersionFromFlash();
    AddEvent(SimEventKind::ModeChanged,
             Format("application started, version %04X", flash_.VersionWord()), {},
             apiMode_ ? "api" : "transparent");
}

void CSimModem::SetVersionFromFlash() {
    const SParamDef* def = store_.Find("VR");
    // Only a numeric VR parameter takes the flash version word.
    if (def && def->kind == ParamKind::Number)
        store_.SetCurrent("VR", SParamValue::Number(flash_.VersionWord()));
}

void CSimModem::LoaderInput(std::uint8_t byte, SimTime arrival) {
    // Without pacing, each byte reaches the loader at its arrival time.
    if (!pacing_) {
        loader_->Receive(byte, arrival);
        return;
    }
    // The host's UART sends at the line rate too: each byte reaches the bootloader when its
    // character has ended, after the ones before it.
    const SimDuration each = CharacterTime(lineRate_, BitsPerCharacter(ModemFraming()));
    // If one character takes 1 ms and two bytes arrive together at 0, they are delivered at 1 ms
    // and 2 ms.
    inputFreeAt_ = std::max(inputFreeAt_, arrival) + each;
    loaderInput_.push_back({byte, inputFreeAt_});
}

void CSimModem::LoaderSend(const std::string& bytes) {
    // While silenced, all bootloader output is dropped.
    if (bytes.empty() || bootSilent_)
        return;
    Reply(bytes);
}

void CSimModem::RunDueBootSteps(SimTime now) {
    // A software reset is carried out as a full power cycle.
    if (restartAt_ && *restartAt_ <= now) {
        restartAt_.reset();
        PowerOffLocked();
        PowerOnLocked(now);
    }
    auto changeRate = [this](SimTime at) {
        if (rateChange_ && rateChange_->first <= at) {
            lineRate_ = rateChange_->second;
            rateChange_.reset();
            AddEvent(SimEventKind::BootCommand, "rate", {}, Format("%u baud", lineRate_));
        }
    };
    changeRate(now);
    while (loader_ && !loaderInput_.empty() && loaderInput_.front().time <= now) {
        const STimedByte input = loaderInput_.front();
        loaderInput_.pop_front();
        // A rate change due by the byte's time is applied first, so the byte is received at the
        // rate in effect when it arrived.
        changeRate(input.time);
        loader_->Receive(input.byte, input.time);
    }
    if (loader_)
        loader_->Tick(now);
    // StartApplication clears loader_, so no further loader steps run after it.
    if (applicationAt_ && *applicationAt_ <= now)
        StartApplication(now);
}

void CSimModem::ConsiderBootDeadlines(
    const std::function<void(std::optional<SimTime>)>& consider) const {
    // restartAt_ and applicationAt_ are passed even when empty; consider receives them as
    // optionals.
    consider(restartAt_);
    if (rateChange_)
        consider(rateChange_->first);
    if (!loaderInput_.empty())
        consider(loaderInput_.front().time);
    if (loader_)
        consider(loader_->Deadline());
    consider(applicationAt_);
}

bool CSimModem::EnterBootloader() {
    {
        std::lock_guard lock(mutex_);
        // Fails when the modem is off or has no loader kind; returns true without re-entering if a
        // loader already runs.
        if (!powered_ || !(ownLoader_ || emberLoader_))
            return false;
        if (!loader_)
            EnterLoader(SimClock::now(), "application");
    }
    wake_.notify_all();
    return true;
}

sim::CSimFlash::Pages CSimModem::FlashPages() const {
    std::lock_guard lock(mutex_);
    return flash_.WrittenPages();
}

std::vector<std::uint8_t> CSimModem::ReadFlash(std::uint32_t address, std::size_t count) const {
    std::lock_guard lock(mutex_);
    return flash_.Read(address, count);
}

std::uint16_t CSimModem::FlashVersion() const {
    std::lock_guard lock(mutex_);
    return flash_.VersionWord();
}

bool CSimModem::ApplicationValid() const {
    std::lock_guard lock(mutex_);
    return appValid_;
}

void CSimModem::FailNextPages(SimPageFault fault, int count) {
    std::lock_guard lock(mutex_);
    // Each fault injector acts only on its own loader kind and is ignored otherwise.
    if (ownLoader_)
        ownLoader_->FailNextPages(fault, count);
}

void CSimModem::FailNextBlocks(SimBlockFault fault, int count) {
    std::lock_guard lock(mutex_);
    if (emberLoader_)
        emberLoader_->FailNextBlocks(fault, count);
}

void CSimModem::FailNextImageCheck() {
    std::lock_guard lock(mutex_);
    if (ownLoader_)
        ownLoader_->FailNextVerify();
}

void CSimModem::SilenceBootloader(bool silent) {
    std::lock_guard lock(mutex_);
    bootSilent_ = silent;
}
