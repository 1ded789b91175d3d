// Input through the window system and the modal run of a window.
#include "UserInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

#include "app/MessageDlg.h"

namespace {

// The top-level window has a QWindow only once it has been shown. A null result records a
// non-fatal failure, and the callers then send nothing.
QWindow* WindowOf(QWidget* widget) {
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    EXPECT_NE(window, nullptr) << "the widget's window is not shown";
    return window;
}

}  // namespace

// QPoint(-1, -1) stands for the centre. The point is mapped from widget coordinates to the
// top-level window, and the click is delivered to that QWindow, so Qt picks the receiver as it
// would for a real click.
void ClickAsUser(QWidget* widget, QPoint pos) {
    if (pos == QPoint(-1, -1))
        pos = widget->rect().center();
    QWindow* window = WindowOf(widget);
    if (!window)
        return;
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, widget->mapTo(widget->window(), pos));
}

void KeyAsUser(QWidget* widget, int key) {
    if (QWindow* window = WindowOf(widget))
        QTest::keyClick(window, static_cast<Qt::Key>(key));
}

void TypeAsUser(QWidget* widget, const QString& text) {
    QWindow* window = WindowOf(widget);
    if (!window)
        return;
    // toLatin1 gives 0 for characters outside Latin-1, so only Latin-1 text is typed as written.
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// done_ is checked first, so step is never called again after it has returned true, even if a tick
// was already queued.
CWatcher::CWatcher(std::function<bool()> step) : step_(std::move(step)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (done_)
            return;
        done_ = step_();
        if (done_)
            timer_.stop();
    });
    timer_.start(10);
}

// On the first timeout the watchdog fails the test once. After that, every 200 ms it rejects the
// active message box and closes the visible message windows until the script returns. The single
// shot runs the script inside exec's loop, and hide then ends that loop.
void RunModal(QDialog& window, const std::function<void()>& script, int boundMs) {
    QTimer watchdog;
    bool late = false;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (!late)
            ADD_FAILURE() << "the modal run took longer than " << boundMs << " ms";
        late = true;
        watchdog.setInterval(200);
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* message = qobject_cast<CMessageDlg*>(top); message && message->isVisible())
                message->close();
    });
    watchdog.start(boundMs);
    QTimer::singleShot(0, &window, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        script();
        // Hiding ends the modal loop whatever the window would ask.
        window.hide();
    });
    window.exec();
}
