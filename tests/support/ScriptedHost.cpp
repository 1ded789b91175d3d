// Scripted host.
#include "support/ScriptedHost.h"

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

void CScriptedHost::Script(std::initializer_list<MsgAnswer> answers) {
    std::lock_guard lock(mutex_);
    answers_.insert(answers_.end(), answers);
}

std::vector<SRecordedMessage> CScriptedHost::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}
