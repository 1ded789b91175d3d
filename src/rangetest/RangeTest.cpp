// The range test runs: preparation, the Loop Back, Tx and Rx steps, RSSI and stop rules.
#include "rangetest/RangeTest.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "common/Text.h"
#include "modem/ApiFrameCodec.h"
#include "modem/ApiFrameReader.h"
#include "modem/Radio.h"
#include "serial/PerformanceTimer.h"
#include "serial/RunThread.h"

namespace {

constexpr std::uint8_t kApiRx64 = 0x80;
constexpr std::uint8_t kApiRx16 = 0x81;
constexpr std::uint8_t kApiTxStatus = 0x89;
// The number of RSSI queries in a row that may fail before the test stops.
constexpr int kRssiFailureLimit = 10;
// The pause before each Tx line when no random delay is set.
constexpr std::uint32_t kTxPauseMs = 200;

}  // namespace

std::uint32_t ReadTimeoutMs(std::uint32_t baudRate, std::size_t packetLength,
                            std::uint32_t receiveTimeoutMs) {
    // For example, at 9600 baud the quotient 1.04 gives t = 2, so a 20-byte packet waits 40 ms
    // plus the receive timeout. At 115200 baud the quotient is below 1, so t = 1. A rate of 0
    // gives t = 2.
    const double quotient = baudRate ? 10000.0 / baudRate : 1.0;
    const std::uint32_t t = quotient < 1.0 ? 1 : static_cast<std::uint32_t>(quotient + 1);
    return t * static_cast<std::uint32_t>(packetLength) + receiveTimeoutMs;
}

CRangeTest::CRangeTest(CRadio& radio, CRangeStats& stats)
    : radio_(radio), stats_(stats), worker_(std::make_unique<CRunThread>(this)) {}

CRangeTest::~CRangeTest() {
    StopAndWait();
}

void CRangeTest::StopAndWait() {
    Stop();
    worker_.reset();
}

bool CRangeTest::Start(const SRangeSettings& settings, const SRangePacket& packet) {
    // exchange returns the previous value, so a Start while a run is active returns false and
    // leaves the settings untouched.
    if (running_.exchange(true))
        return false;
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
        packet_ = packet;
    }
    stop_ = false;
    // StopAndWait destroys the worker, so it is created again here.
    if (!worker_)
        worker_ = std::make_unique<CRunThread>(this);
    worker_->StartRun();
    return true;
}

void CRangeTest::Stop() {
    if (!running_.load())
        return;
    stop_ = true;
    // The port's abort flag is raised here. Prepare lowers it before opening the port, and Run
    // lowers it once the run ends.
    radio_.Port().SetAbortFlag(true);
}

int CRangeTest::Send(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written) {
    return radio_.Write(bytes, count, written);
}

void CRangeTest::Output(const std::string& text, Colour colour) {
    if (view_)
        view_->AppendOutput(text, colour);
}

void CRangeTest::Run() {
    const std::uint32_t savedTimeout = radio_.ResponseTimeout();
    if (Prepare())
        RunLoop();
    radio_.Port().SetAbortFlag(false);
    radio_.Close();
    radio_.SetResponseTimeout(savedTimeout);
    // running_ is cleared before RunEnded, so a Start issued from the view at that point is
    // accepted.
    running_ = false;
    if (view_)
        view_->RunEnded();
}

bool CRangeTest::Prepare() {
    std::lock_guard lock(mutex_);
    const bool api = radio_.ApiMode();
    wire_.clear();
    if (api) {
        // wire_ holds the bytes written on each Loop Back step: the encoded API frame, or the
        // packet text as it is.
        wire_ = EncodeApiFrame(packet_.frame.FrameData(), radio_.ApiEscaping());
    } else {
        wire_.assign(packet_.text.begin(), packet_.text.end());
    }
    stats_.Reset();
    // -500 clamps to -104, so the RSSI display starts at its lowest. The statistics were just
    // reset, so there is no record for it to attach to.
    stats_.SetRssi(-500);
    if (view_) {
        view_->ClearOutput();
        view_->ShowReceivePage();
    }
    buffer_.assign(wire_.size() + 1, 0);
    rssiFailures_ = 0;
    txCounter_ = 0;
    firstPacket_ = true;

    radio_.Port().SetAbortFlag(false);
    if (!radio_.Open()) {
        if (view_)
            view_->ShowMessage(kOpenPortFailedText, "Error");
        return false;
    }
    // Only transparent mode needs the radio prepared for RSSI queries. In API mode each received
    // frame carries its own RSSI.
    if (settings_.rssiEnabled && !api && !PrepareRssi())
        return false;
    if (view_)
        view_->ShowNotice("");
    radio_.Purge();
    const std::size_t length = api ? wire_.size() : packet_.text.size();
    readTimeoutMs_ =
        ReadTimeoutMs(radio_.PortSettings().baudRate, length, settings_.receiveTimeoutMs);
    radio_.SetResponseTimeout(readTimeoutMs_);
    // A Stop that arrived during preparation makes Run skip the loop.
    return !Stopping();
}

bool CRangeTest::PrepareRssi() {
    if (!radio_.EnterCommandMode(false))
        return false;
    std::string reply;
    radio_.QueryCommand("ATRT\r", reply);
    // A radio that answers ERROR to ATRT is left out of binary mode. Any other answer switches
    // binary mode on and requires ATRT1 to succeed.
    if (reply.find("ERROR") != std::string::npos) {
        radio_.SetBinaryMode(false);
    } else {
        if (view_)
            view_->ShowNotice(kBinaryNoticeText);
        radio_.SetBinaryMode(true);
        if (!radio_.SendCommand("ATRT1")) {
            if (view_) {
                view_->ShowNotice("");
                view_->ShowMessage(kBinaryFailedText, "Radio 1 Error");
            }
            return false;
        }
    }
    reply.clear();
    radio_.QueryCommand("ATDB\r", reply);
    // The ATDB answer decides which command the radio uses for later RSSI reads.
    radio_.SelectRssiCommand(reply.find("ERROR") == std::string::npos);
    radio_.ExitCommandMode();
    return true;
}

void CRangeTest::RunLoop() {
    std::minstd_rand random(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const SRangeSettings s = settings_;
    while (!Stopping()) {
        if (s.delayOn) {
            // Swapped bounds still give a valid range. With a minimum of 300 and a maximum of 100,
            // the pick is always 100.
            const std::uint32_t low = std::min(s.delayMinMs, s.delayMaxMs);
            std::uniform_int_distribution<std::uint32_t> pick(low, s.delayMaxMs);
            Pause(pick(random));
        } else if (s.mode == RangeMode::Tx) {
            Pause(kTxPauseMs);
        }
        if (Stopping())
            break;
        StepResult result = StepResult::Good;
        if (s.mode == RangeMode::LoopBack)
            result = LoopBackStep();
        else if (s.mode == RangeMode::Tx)
            result = TxStep();
        else
            RxStep();
        // An Rx step leaves result at Good, so in Rx mode only the sent-count rule or a stop from
        // inside the step can end the run.
        const bool bad = result == StepResult::Bad;
        if (s.stopAtOn) {
            // kStopAtFirstBad means the first bad packet stops the run. Any other stopAt stops it
            // once the sent count reaches that number.
            if (s.stopAt == kStopAtFirstBad ? bad : stats_.Display().sent >= s.stopAt)
                stop_ = true;
        }
        if (s.stopOnError && bad)
            stop_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CRangeTest::Pause(std::uint32_t ms) {
    PerformanceTimer timer;
    timer.Start();
    // Sleeping in slices of at most 10 ms notices a Stop within one slice. The inner min keeps ms
    // - elapsed from wrapping when the timer has already passed ms. For example, 25 ms sleeps 10,
    // 10, then 5.
    while (!Stopping() && timer.Elapsed() < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(
            std::min<std::uint64_t>(10, ms - std::min<std::uint64_t>(ms, timer.Elapsed()))));
}

void CRangeTest::PortFailed(int error) {
    // Only the first port error of a run shows a message. Once stopping, further errors are
    // silent.
    if (Stopping())
        return;
    stop_ = true;
    if (view_)
        view_->ShowMessage(
            Format("The Com Port stopped working (%s)\r\nStopping test", std::strerror(error)),
            "Error");
}

CRangeTest::StepResult CRangeTest::LoopBackStep() {
    // The packet is counted as sent before the write, so a failed write still counts.
    stats_.Sent();
    std::uint32_t written = 0;
    if (const int error =
            radio_.Write(wire_.data(), static_cast<std::uint32_t>(wire_.size()), &written)) {
        PortFailed(error);
        return StepResult::Stopped;
    }
    std::optional<SReply> reply = radio_.ApiMode() ? ReadApiReply() : ReadTransparentReply();
    // In API mode the payload is compared with the frame's data, not the encoded bytes sent.
    const std::string& expected = radio_.ApiMode() ? packet_.frame.data : packet_.text;
    const bool good = reply && reply->data == expected;
    if (reply && !good) {
        std::string shown = reply->data;
        if (shown.find('\n') == std::string::npos)
            shown += "\r\n";
        Output(shown, kRangeRed);
    }
    // After a missing reply, any partial data is dropped so it cannot merge with the next reply.
    if (!reply)
        radio_.Purge();
    // A reply cut short by Stop is not counted as good or bad.
    if (Stopping())
        return StepResult::Stopped;
    if (!reply) {
        Output(kTimeoutText, kRangeRed);
        if (firstPacket_) {
            // Not one packet came back: the link or the settings are wrong, not the range.
            if (view_)
                view_->ShowMessage(kNoReceiveText, "Error");
            stop_ = true;
        }
    } else {
        firstPacket_ = false;
    }
    if (good) {
        stats_.Good();
    } else {
        stats_.Bad();
        radio_.Purge();
    }
    // The RSSI is set after Good or Bad, so SetRssi stores it with this packet's record. An API
    // frame's RSSI byte is negated into dBm.
    if (reply && settings_.rssiEnabled) {
        if (radio_.ApiMode()) {
            if (reply->rssi)
                stats_.SetRssi(-static_cast<int>(*reply->rssi));
        } else {
            QueryRssi();
        }
    }
    return good ? StepResult::Good : StepResult::Bad;
}

void CRangeTest::QueryRssi() {
    // ReadRssi answers 0 and leaves the value as it was when command mode could not be
    // entered: that is no answer either, not the weakest signal.
    constexpr std::uint32_t kNoAnswer = 0xFFFFFFFF;
    std::uint32_t value = kNoAnswer;
    // One more failure in a row is counted here. When the count reaches kRssiFailureLimit the test
    // stops, and the counter starts again from 0.
    if (radio_.ReadRssi(value) < 0 || value == kNoAnswer) {
        if (++rssiFailures_ >= kRssiFailureLimit) {
            if (view_)
                view_->ShowMessage(kRssiFailedText, "Error");
            stop_ = true;
            rssiFailures_ = 0;
        }
        return;
    }
    // For example, 250 becomes 40, so SetRssi receives -40. Values up to 200 are negated as they
    // are.
    if (value > 200)
        value = 40;
    stats_.SetRssi(-static_cast<int>(value));
    // A success ends the run of failures.
    rssiFailures_ = 0;
}

std::optional<CRangeTest::SReply> CRangeTest::ReadTransparentReply() {
    const auto length = static_cast<std::uint32_t>(packet_.text.size());
    std::uint32_t got = 0;
    radio_.Port().SetTimeout(readTimeoutMs_);
    // One read asks for the full text length within readTimeoutMs_. Nothing read means no reply,
    // and a shorter reply is returned as it is and will not match the text.
    const int error = radio_.Read(buffer_.data(), length, &got);
    if (error) {
        PortFailed(error);
        return std::nullopt;
    }
    if (got == 0)
        return std::nullopt;
    return SReply{std::string(reinterpret_cast<const char*>(buffer_.data()), got), {}};
}

bool CRangeTest::ReadApiFrame(std::vector<std::uint8_t>& frameData) {
    // Room for the three bytes before the data, which starts at offset 3, plus up to 0xFFFF data
    // bytes.
    std::vector<std::uint8_t> frame(3 + 0xFFFF);
    CApiFrameReader reader(frame, radio_.ApiEscaping());
    PerformanceTimer timer;
    timer.Start();
    while (!Stopping()) {
        const std::uint64_t elapsed = timer.Elapsed();
        if (elapsed >= readTimeoutMs_)
            return false;
        // Each single-byte read waits only for the time left, so one whole frame takes at most
        // readTimeoutMs_. A fresh reader on each call drops any partial frame from an earlier
        // call.
        radio_.Port().SetTimeout(static_cast<std::uint32_t>(readTimeoutMs_ - elapsed));
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        if (const int error = radio_.Read(&byte, 1, &got)) {
            PortFailed(error);
            return false;
        }
        if (got == 1 && reader.Feed(byte)) {
            frameData.assign(frame.begin() + 3, frame.begin() + 3 + reader.DataLength());
            return true;
        }
    }
    return false;
}

std::optional<CRangeTest::SReply> CRangeTest::ReadApiReply() {
    const SApiTxFrame& sent = packet_.frame;
    std::vector<std::uint8_t> data;
    // Every call to ReadApiFrame gets a full timeout, so frames from other sources lengthen the
    // wait for the expected reply.
    while (ReadApiFrame(data)) {
        if (data.empty())
            continue;
        if (data[0] == kApiRx64 && data.size() >= 11) {
            std::uint64_t source = 0;
            // The 64-bit source is read big-endian from bytes 1 to 8. The RSSI is byte 9 and the
            // payload starts at byte 11.
            for (int i = 1; i <= 8; ++i)
                source = (source << 8) | data[static_cast<std::size_t>(i)];
            if (source == sent.destination64)
                return SReply{std::string(data.begin() + 11, data.end()), data[9]};
            Output(Format("Received unexpected data from: %2X%2X%2X%2X%2X%2X%2X%2X\r\n", data[1],
                          data[2], data[3], data[4], data[5], data[6], data[7], data[8]),
                   kRangeRed);
        } else if (data[0] == kApiRx16 && data.size() >= 5) {
            // The 16-bit source is bytes 1 and 2. The RSSI is byte 3 and the payload starts at
            // byte 5.
            const unsigned source = (data[1] << 8) | data[2];
            if (source == sent.destination16)
                return SReply{std::string(data.begin() + 5, data.end()), data[3]};
            Output(Format("Received unexpected data from: %4X\r\n", source), kRangeRed);
        } else if (data[0] == kApiTxStatus && data.size() >= 3) {
            // Statuses 1 to 3 record the failure and end the read with no reply, so LoopBackStep
            // counts a bad packet that takes that failure as its result. Any other status is
            // skipped and reading goes on.
            switch (data[2]) {
                case 1:
                    stats_.AckFailure();
                    return std::nullopt;
                case 2:
                    stats_.CcaFailure();
                    return std::nullopt;
                case 3:
                    stats_.Purged();
                    return std::nullopt;
                default:
                    break;
            }
        }
    }
    return std::nullopt;
}

CRangeTest::StepResult CRangeTest::TxStep() {
    // The counter is raised first, so the first line is "00000001\r": eight uppercase hex digits.
    const std::string line = Format("%.8X\r", ++txCounter_);
    std::uint32_t written = 0;
    if (const int error = radio_.Write(reinterpret_cast<const std::uint8_t*>(line.data()),
                                       static_cast<std::uint32_t>(line.size()), &written)) {
        PortFailed(error);
        return StepResult::Stopped;
    }
    stats_.Sent();
    // Tx mode gets no answer to judge, so every written line is counted good under its number.
    stats_.Good(txCounter_);
    return StepResult::Good;
}

bool CRangeTest::SkipToCarriageReturn() {
    while (!Stopping()) {
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        radio_.Port().SetTimeout(readTimeoutMs_);
        if (const int error = radio_.Read(&byte, 1, &got)) {
            PortFailed(error);
            return false;
        }
        // Bytes before the first carriage return are discarded, so the next number read starts at
        // a line boundary. A read that times out just tries again.
        if (got == 1 && byte == '\r')
            return true;
    }
    return false;
}

std::optional<std::uint32_t> CRangeTest::ReadNumberedLine() {
    std::string line;
    while (!Stopping()) {
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        radio_.Port().SetTimeout(readTimeoutMs_);
        if (const int error = radio_.Read(&byte, 1, &got)) {
            PortFailed(error);
            return std::nullopt;
        }
        if (got == 0)
            continue;
        if (byte == '\r')
            return static_cast<std::uint32_t>(std::strtoul(line.c_str(), nullptr, 16));
        // A ninth character starts the line over. For example, "123456789\r" parses as 9.
        if (line.size() == 8)
            line.clear();
        line += static_cast<char>(byte);
    }
    return std::nullopt;
}

void CRangeTest::RxStep() {
    while (!Stopping()) {
        if (!SkipToCarriageReturn())
            return;
        std::optional<std::uint32_t> first = ReadNumberedLine();
        if (!first)
            return;
        // The first number read only sets the baseline and is not counted.
        std::uint32_t highest = *first;
        bool resync = false;
        while (!Stopping() && !resync) {
            std::optional<std::uint32_t> number = ReadNumberedLine();
            if (!number)
                return;
            // A lower number resets the statistics and makes the outer loop skip to the next
            // carriage return for a new baseline.
            if (*number < highest) {
                Output(kOutOfOrderText, kRangeRed);
                stats_.Reset();
                resync = true;
                continue;
            }
            // A repeated number matches neither branch, so it is printed but not counted.
            if (*number == highest + 1) {
                stats_.Good(*number);
            } else if (*number > highest + 1) {
                stats_.Gap(*number, *number - highest);
                // A total of 0 right after Gap means the limit reset the counters, so the step
                // ends and RunLoop takes over.
                if (stats_.Display().total == 0)
                    return;
            }
            highest = *number;
            Output(Format("%08x\r\n", *number), kRangeBlack);
            if (settings_.rssiEnabled && !radio_.ApiMode())
                QueryRssi();
        }
    }
}
