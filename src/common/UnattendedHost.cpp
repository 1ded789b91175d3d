// Host for unattended runs with a window.
#include "common/UnattendedHost.h"

#include "common/ConsoleHost.h"

MsgAnswer CUnattendedHost::MessageBox(const std::string& text, const std::string& caption,
                                      MsgButtons buttons, MsgIcon icon) {
    if (show_)
        show_(text);
    CConsoleHost console(stream_);
    return console.MessageBox(text, caption, buttons, icon);
}

std::unique_ptr<CMessageWindow> CUnattendedHost::CreateMessageWindow(const std::string& title,
                                                                     bool fullSize) {
    // A message window waits for the user as well: the console's closes at once.
    CConsoleHost console(stream_);
    return console.CreateMessageWindow(title, fullSize);
}
