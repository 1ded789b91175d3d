// The range test's fixture: recording view and simulated modem.
#include "rangetest/RangeTestFixture.h"

#include <gtest/gtest.h>

// Every report takes the mutex and wakes WaitFor, so a waiting test checks its condition again at
// once.
void CRecordingView::AppendOutput(const std::string& text, Colour colour) {
    std::lock_guard lock(mutex_);
    lines_.push_back({text, colour});
    changed_.notify_all();
}

void CRecordingView::ClearOutput() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    changed_.notify_all();
}

// Unlike the other reports there is no notify here. A waiter sees the new count on its next poll
// of at most 5 ms.
void CRecordingView::ShowReceivePage() {
    std::lock_guard lock(mutex_);
    ++receivePages_;
}

void CRecordingView::ShowMessage(const std::string& text, const std::string& caption) {
    std::lock_guard lock(mutex_);
    messages_.emplace_back(text, caption);
    changed_.notify_all();
}

void CRecordingView::ShowNotice(const std::string& text) {
    std::lock_guard lock(mutex_);
    notices_.push_back(text);
}

void CRecordingView::RunEnded() {
    std::lock_guard lock(mutex_);
    ++ends_;
    changed_.notify_all();
}

// The condition runs with the mutex released, because conditions call this view's own accessors,
// such as Output and Ends. Those lock the same non-recursive mutex and would block otherwise.
bool CRecordingView::WaitFor(const std::function<bool()>& condition,
                             std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::unique_lock lock(mutex_);
    while (true) {
        lock.unlock();
        const bool done = condition();
        lock.lock();
        if (done)
            return true;
        // Counters change without a report; look again every few milliseconds.
        if (changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                             std::chrono::milliseconds(5))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

bool CRecordingView::WaitForEnd(std::chrono::milliseconds bound) {
    return WaitFor([this] { return Ends() > 0; }, bound);
}

// Returns a copy taken under the lock, so a test can scan it while the run's worker keeps
// appending.
std::vector<SOutputLine> CRecordingView::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::pair<std::string, std::string>> CRecordingView::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> CRecordingView::Notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
}

// Joins the texts of all lines and drops their colours.
std::string CRecordingView::Output() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const SOutputLine& line : lines_)
        text += line.text;
    return text;
}

int CRecordingView::Ends() const {
    std::lock_guard lock(mutex_);
    return ends_;
}

int CRecordingView::ReceivePages() const {
    std::lock_guard lock(mutex_);
    return receivePages_;
}

// The 50 ms guard time matches the 50 ms guard times the rig gives the radio below.
SSimConfig SRangeRig::Config() {
    SSimConfig config;
    config.guardTimeMs = 50;
    config.pacing = false;
    return config;
}

SRangeRig::SRangeRig(SSimConfig config) {
    modem = std::make_shared<CSimModem>(std::move(config));
    server = std::make_unique<CPtyServer>(modem);
    // The test expects a false result from Start. Any other result fails the test, but the rig is
    // still built.
    EXPECT_FALSE(server->Start());
    // The radio opens the slave side of the pty that the server runs the simulated modem on.
    radio.SetPortName(server->SlavePath());
    radio.SetBaudRate(9600);
    radio.SetGuardTimes(50, 50, '+');
    // The range test is given the radio and the stats, and this rig owns both. The view is passed
    // as a pointer.
    test = std::make_unique<CRangeTest>(radio, stats);
    test->SetView(&view);
}

SRangeRig::~SRangeRig() {
    // The range test is destroyed first, while the pty server still runs, and only then is the
    // server stopped.
    test.reset();
    server->Stop();
}

// The rig keeps its own share of the link, so tests can read the link's packet count after the
// run.
void SRangeRig::Link(SSimLinkConfig config) {
    link = std::make_shared<CSimRemoteLink>(std::move(config));
    modem->SetRemoteLink(link);
}

void SRangeRig::RunToEnd(const SRangeSettings& settings, const SRangePacket& packet) {
    // An ASSERT here leaves only RunToEnd, not the calling test. On a timeout the message adds the
    // output so far and the simulator's record.
    ASSERT_TRUE(test->Start(settings, packet));
    ASSERT_TRUE(view.WaitForEnd(kRunBound)) << "the run did not end; output so far:\n"
                                            << view.Output() << "\nsimulator:\n"
                                            << modem->Record().Describe();
}
