// Test double of the host seam: records every message and returns scripted answers.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/Host.h"

struct SRecordedMessage {
    std::string text;
    std::string caption;
    MsgButtons buttons;
};

class CScriptedHost : public CHost {
public:
    MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void DispatchEvents() override { ++dispatchCount; }
    void SetWaitCursor(bool on) override { waitCursor = on; }

    // Answers given in order; when they run out, OK for notices and Cancel otherwise.
    void Script(std::initializer_list<MsgAnswer> answers);
    std::vector<SRecordedMessage> Messages() const;

    std::atomic<int> dispatchCount{0};
    std::atomic<bool> waitCursor{false};

private:
    mutable std::mutex mutex_;
    std::deque<MsgAnswer> answers_;
    std::vector<SRecordedMessage> messages_;
};
