// Console host: one line per message on stderr.
#include "common/ConsoleHost.h"

#include <string>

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
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (caption.empty())
        std::fprintf(stream_, "korvane: %s\n", line.c_str());
    else
        std::fprintf(stream_, "korvane: %s: %s\n", caption.c_str(), line.c_str());
    std::fflush(stream_);
    return DefaultAnswer(buttons);
}
