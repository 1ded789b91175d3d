// Terminal tab fixture.
#include "TerminalFixture.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "sim/SimModemRegistry.h"
#include "terminal/RichEditCtrlEx.h"
#include "terminal/Terminal.h"
#include "terminal/TerminalDlg.h"

// QTextCursor::charFormat gives the format of the character just before the cursor, so the cursor
// is put at position + 1. For position 0, it reads the first character.
QColor ColourAt(CRichEditCtrlEx* pane, int position) {
    QTextCursor cursor(pane->document());
    cursor.setPosition(position + 1);
    return cursor.charFormat().foreground().color();
}

// The modem stays registered under the name for as long as this object lives, so a sim: port of
// that name can be opened only during that time.
CSimModemRegistration::CSimModemRegistration(std::string name, std::shared_ptr<CSimModem> modem)
    : name_(std::move(name)) {
    RegisterSimModem(name_, std::move(modem));
}

CSimModemRegistration::~CSimModemRegistration() {
    UnregisterSimModem(name_);
}

// The harness lists one port named after the path, and that port is selected before the Terminal
// tab is shown. Echo is also set before the switch. processEvents lets the tab change, which opens
// the port, finish before the test goes on.
CTerminalTab::CTerminalTab(const std::string& port, bool echoOff)
    : harness_(std::make_unique<CMainWindowHarness>(
          std::vector<std::string>{"Test port (" + port + ")"})) {
    harness_->PcSettings().SelectPort(0);
    harness_->Window().Terminal().SetEchoOff(echoOff);
    harness_->Window().Tabs()->setCurrentIndex(kTabTerminal);
    QApplication::processEvents();
}

// Leaving the Terminal tab closes the port before the harness and its window are destroyed.
CTerminalTab::~CTerminalTab() {
    harness_->Window().Tabs()->setCurrentIndex(kTabPcSettings);
}

CTerminalDlg& CTerminalTab::Page() {
    return *harness_->Window().TerminalPage();
}

CTerminal& CTerminalTab::Terminal() {
    return harness_->Window().Terminal();
}

QPushButton* CTerminalTab::Button(const char* name) {
    return Page().findChild<QPushButton*>(QString::fromLatin1(name));
}

QCheckBox* CTerminalTab::Box(const char* name) {
    return Page().findChild<QCheckBox*>(QString::fromLatin1(name));
}

// The indicator rectangle comes from the box's style, in the box's own coordinates, and the click
// lands at its centre.
void CTerminalTab::Click(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect tick = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, tick.center());
}

// A label without the lit property yields an invalid QVariant, which reads as false.
bool CTerminalTab::Lamp(const char* name) {
    return Page().findChild<QLabel*>(QString::fromLatin1(name))->property("lit").toBool();
}

QString CTerminalTab::Text() {
    return Page().TextPane()->toPlainText();
}

QString CTerminalTab::Hex() {
    return Page().HexPane()->toPlainText();
}

QString CTerminalTab::StatusLine() {
    return harness_->Window().StatusLabel()->text();
}

bool CTerminalTab::WaitFor(const std::function<bool()>& done, const char* what, int timeoutMs) {
    const bool ok = QTest::qWaitFor(done, timeoutMs);
    if (!ok)
        ADD_FAILURE() << "timed out waiting for " << what;
    return ok;
}

// All three conditions must hold: the counter has reached the count, no received bytes wait to be
// drawn, and the status line ends with that exact count.
bool CTerminalTab::WaitForCount(int count) {
    return WaitFor(
        [&] {
            return Terminal().RxCount() >= count && Terminal().PendingBytes() == 0 &&
                   StatusLine().endsWith(QStringLiteral("Rx: %1 bytes").arg(count));
        },
        "the received bytes to be shown");
}

bool CTerminalTab::WaitForLamps(bool cts, bool dsr, bool cd) {
    return WaitFor(
        [&] { return Lamp("ctsLamp") == cts && Lamp("dsrLamp") == dsr && Lamp("cdLamp") == cd; },
        "the lamps");
}
