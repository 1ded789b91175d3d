// Scripted host.
#include "support/ScriptedHost.h"

#include <utility>

// Records every call, then answers with the oldest scripted answer. With none left, an Ok-only box
// gets Ok and any other button set gets Cancel.
MsgAnswer CScriptedHost::MessageBox(const std::string& text, const std::string& caption,
                                    MsgButtons buttons, MsgIcon) {
    std::lock_guard lock(mutex_);
    messages_.push_back({text, caption, buttons});
    if (!answers_.empty()) {
        MsgAnswer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
}

// Appends, so answers from several calls queue up in call order.
void CScriptedHost::Script(std::initializer_list<MsgAnswer> answers) {
    std::lock_guard lock(mutex_);
    answers_.insert(answers_.end(), answers);
}

std::vector<SRecordedMessage> CScriptedHost::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

namespace {

class CScriptedMessageWindow : public CMessageWindow {
  public:
    explicit CScriptedMessageWindow(std::shared_ptr<SScriptedWindow> state)
        : state_(std::move(state)) {}
    // Marks the shared state closed. The state stays in windows_, so a test can still read what
    // the window showed after it is gone.
    ~CScriptedMessageWindow() override { state_->open = false; }

    void SetTitle(const std::string& title) override { state_->title = title; }
    std::string Title() const override { return state_->title; }
    // texts keeps the whole history, while text holds only the latest.
    void SetText(const std::string& text) override {
        state_->text = text;
        state_->texts.push_back(text);
    }
    void ShowCancel(bool show) override { state_->cancelShown = show; }
    void ShowRetry(bool show) override { state_->retryShown = show; }
    void SetCancelText(const std::string& text) override { state_->cancelText = text; }
    bool RetryPressed() const override { return state_->retryPressed; }
    bool ClosePressed() const override { return state_->closePressed; }
    void ClearRetry() override { state_->retryPressed = false; }
    void ClearClose() override { state_->closePressed = false; }

  private:
    std::shared_ptr<SScriptedWindow> state_;
};

}  // namespace

// The hook runs without the mutex held, since it may call Windows(), which takes that mutex.
void CScriptedHost::DispatchEvents() {
    ++dispatchCount;
    if (onDispatch)
        onDispatch();
}

std::unique_ptr<CMessageWindow> CScriptedHost::CreateMessageWindow(const std::string& title,
                                                                   bool fullSize) {
    // The state is registered before the window is handed out, so a hook run at the next dispatch
    // already finds it. The window and the host share the same state.
    auto state = std::make_shared<SScriptedWindow>();
    state->title = title;
    state->fullSize = fullSize;
    {
        std::lock_guard lock(mutex_);
        windows_.push_back(state);
    }
    return std::make_unique<CScriptedMessageWindow>(state);
}

std::vector<std::shared_ptr<SScriptedWindow>> CScriptedHost::Windows() const {
    std::lock_guard lock(mutex_);
    return windows_;
}
