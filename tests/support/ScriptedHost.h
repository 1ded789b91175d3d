// Test double of the host seam: records every message and returns scripted answers.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Host.h"

struct SRecordedMessage {
    std::string text;
    std::string caption;
    MsgButtons buttons;
};

// What happened to one message window; it outlives the window so tests can look back.
struct SScriptedWindow {
    std::string title;
    bool fullSize = false;
    std::string text;
    std::vector<std::string> texts;  // every text it was given, in order
    bool cancelShown = true;
    bool retryShown = true;
    std::string cancelText = "Cancel";
    bool retryPressed = false;
    bool closePressed = false;
    bool open = true;
};

class CScriptedHost : public CHost {
  public:
    MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    // Runs the test's hook, which may look at the windows and press their buttons.
    void DispatchEvents() override;
    // Kept as a depth, as the window host does, so an unbalanced cursor shows in tests.
    void SetWaitCursor(bool on) override {
        if (on)
            ++waitDepth;
        else if (waitDepth > 0)
            --waitDepth;
    }
    std::unique_ptr<CMessageWindow> CreateMessageWindow(const std::string& title,
                                                        bool fullSize) override;

    // Every message window created so far, in order.
    std::vector<std::shared_ptr<SScriptedWindow>> Windows() const;
    std::function<void()> onDispatch;

    // Answers given in order; when they run out, OK for notices and Cancel otherwise.
    void Script(std::initializer_list<MsgAnswer> answers);
    std::vector<SRecordedMessage> Messages() const;

    std::atomic<int> dispatchCount{0};
    std::atomic<int> waitDepth{0};

  private:
    mutable std::mutex mutex_;
    std::deque<MsgAnswer> answers_;
    std::vector<SRecordedMessage> messages_;
    std::vector<std::shared_ptr<SScriptedWindow>> windows_;
};
