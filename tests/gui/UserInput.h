// Input as the window system delivers it, for tests of the main window's modal run: clicks
// and keys go through the widget's window, so a window that a modal one blocks does not get
// them; watchers act on windows that an operation opens while it runs.
#pragma once

#include <QPoint>
#include <QString>
#include <QTimer>
#include <functional>

class QDialog;
class QWidget;

// A left click on the widget (at its centre unless pos is given, in its coordinates).
void ClickAsUser(QWidget* widget, QPoint pos = QPoint(-1, -1));
// A key press and release to the focus widget of the widget's window.
void KeyAsUser(QWidget* widget, int key);
void TypeAsUser(QWidget* widget, const QString& text);

// Runs step every 10 ms while the event loop runs (also inside an operation's own loop),
// until it returns true.
class CWatcher {
  public:
    explicit CWatcher(std::function<bool()> step);
    bool Done() const { return done_; }

  private:
    QTimer timer_;
    std::function<bool()> step_;
    bool done_ = false;
};

// Runs the window modally, as the interactive run does, and the script inside its loop.
// The window is closed when the script returns. Past the bound the test fails, and every
// message window and message box is dismissed so that the script can end.
void RunModal(QDialog& window, const std::function<void()>& script, int boundMs = 60000);
