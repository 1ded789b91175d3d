// Console host: one line per message on stderr.
#include "common/ConsoleHost.h"

#include <string>
#include <utility>

namespace {

// Prints its text; nobody is there to press a button, so it reads as closed at once and
// a loop waiting on it ends instead of blocking.
class CConsoleMessageWindow : public CMessageWindow {
  public:
    CConsoleMessageWindow(std::FILE* stream, std::string title)
        : stream_(stream), title_(std::move(title)) {}

    void SetTitle(const std::string& title) override { title_ = title; }
    std::string Title() const override { return title_; }
    void SetText(const std::string& text) override {
        std::string clean;
        for (char c : text)
            if (c != '\r')
                clean += c;
        if (!clean.empty())
            std::fprintf(stream_, "korvane: %s: %s\n", title_.c_str(), clean.c_str());
    }
    void ShowCancel(bool) override {}
    void ShowRetry(bool) override {}
    void SetCancelText(const std::string&) override {}
    bool RetryPressed() const override { return false; }
    bool ClosePressed() const override { return true; }
    void ClearRetry() override {}
    void ClearClose() override {}

  private:
    std::FILE* stream_;
    std::string title_;
};

}  // namespace

std::unique_ptr<CMessageWindow> CConsoleHost::CreateMessageWindow(const std::string& title, bool) {
    return std::make_unique<CConsoleMessageWindow>(stream_, title);
}

MsgAnswer CConsoleHost::DefaultAnswer(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::Ok:
            return MsgAnswer::Ok;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
            return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
        case MsgButtons::OkCancel:
        case MsgButtons::RetryCancel:
            return MsgAnswer::Cancel;
    }
    return MsgAnswer::Cancel;
}

MsgAnswer CConsoleHost::MessageBox(const std::string& text, const std::string& caption,
                                   MsgButtons buttons, MsgIcon) {
    // Windows-era texts end in CR LF; a console line ends once.
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (caption.empty())
        std::fprintf(stream_, "korvane: %s\n", line.c_str());
    else
        std::fprintf(stream_, "korvane: %s: %s\n", caption.c_str(), line.c_str());
    std::fflush(stream_);
    return DefaultAnswer(buttons);
}
