// Help pane text.
#include "config/HelpPane.h"

#include "common/Text.h"
#include "config/ConfigView.h"

void CHelpPane::Set(std::string text) {
    text_ = std::move(text);
    Changed();
}

void CHelpPane::Append(const std::string& text) {
    text_ += text;
    Changed();
}

void CHelpPane::AppendOnNewLine(const std::string& text) {
    text_ = WithLineEnd(std::move(text_)) + text;
    Changed();
}

void CHelpPane::Prepend(const std::string& text) {
    text_.insert(0, text);
    Changed();
}

// Every mutator ends here, so the view always gets the whole text after a change; with no view set
// the text still changes.
void CHelpPane::Changed() {
    if (view_)
        view_->HelpTextChanged(text_);
}
