// Watching the windows of a Test / Query run.
#include "TestQueryWatch.h"

#include <gtest/gtest.h>
#include <QApplication>

#include "app/MessageDlg.h"
#include "pcsettings/ModemTest.h"

namespace {
// The result window's text while the query runs.
constexpr const char* kQueryRunning = "Communicating with modem";
}  // namespace

// Every 20 ms, while any event loop runs (including the one inside the click), the watch scans the
// visible top-level message windows that are not yet marked closed. It takes a window with the
// test title as soon as its text is non-empty and no longer starts with the running text. Any
// other message window fails the test.
CTestQueryWatch::CTestQueryWatch(std::function<void(CMessageDlg*)> onVerdict) {
    QObject::connect(&poll_, &QTimer::timeout, [this, onVerdict = std::move(onVerdict)] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<CMessageDlg*>(top);
            // Setting closePressed is how a window is dismissed here. It also makes later ticks
            // skip that window, so each window is read once.
            if (!window || !window->isVisible() || window->closePressed)
                continue;
            const std::string title = window->windowTitle().toStdString();
            const std::string text = window->Text();
            if (title != kTestWindowTitle) {
                ADD_FAILURE() << "Test / Query opened a window that waits for a user: \"" << title
                              << "\": " << text.substr(0, text.find_first_of("\r\n"));
                window->closePressed = true;
            } else if (!text.empty() && text.rfind(kQueryRunning, 0) != 0) {
                verdict_ = text;
                title_ = title;
                if (onVerdict)
                    onVerdict(window);
                window->closePressed = true;
            }
        }
    });
    poll_.start(20);
}
