// A range test against the simulated modem: the radio on a pty or an in-process port, a view
// that records what the run reports, and waits with bounds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modem/Radio.h"
#include "rangetest/RangeStats.h"
#include "rangetest/RangeTest.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"

struct SOutputLine {
    std::string text;
    Colour colour;
};

class CRecordingView : public CRangeTestView {
  public:
    void AppendOutput(const std::string& text, Colour colour) override;
    void ClearOutput() override;
    void ShowReceivePage() override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ShowNotice(const std::string& text) override;
    void RunEnded() override;

    // Waits until the condition holds (checked after every report); false after the bound.
    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound);
    bool WaitForEnd(std::chrono::milliseconds bound);

    std::vector<SOutputLine> Lines() const;
    std::vector<std::pair<std::string, std::string>> Messages() const;
    std::vector<std::string> Notices() const;
    std::string Output() const;
    int Ends() const;
    int ReceivePages() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SOutputLine> lines_;
    std::vector<std::pair<std::string, std::string>> messages_;
    std::vector<std::string> notices_;
    int ends_ = 0;
    int receivePages_ = 0;
};

// A modem on a pty with a remote link, and the range test on it.
struct SRangeRig {
    explicit SRangeRig(SSimConfig config = Config());
    ~SRangeRig();

    static SSimConfig Config();
    void Link(SSimLinkConfig link);
    // Starts the run and waits for its end.
    void RunToEnd(const SRangeSettings& settings, const SRangePacket& packet);

    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CPtyServer> server;
    std::shared_ptr<CSimRemoteLink> link;
    CRadio radio;
    CRangeStats stats;
    CRecordingView view;
    std::unique_ptr<CRangeTest> test;
};

inline constexpr std::chrono::seconds kRunBound{60};
