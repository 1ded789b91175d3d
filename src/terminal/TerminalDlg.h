// The "Terminal" tab: draws CTerminal (panes, lamps, line boxes, status) and forwards the
// user's typing and button presses; hosts the packet composers and the XModem window.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "terminal/TerminalView.h"

class CFileTx;
class CRichEditCtrlEx;
class CRichEditHexCtrl;
class CSendDataDlg;
class CTerminal;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

class CTerminalDlg : public QWidget, public CTerminalView {
    Q_OBJECT

  public:
    explicit CTerminalDlg(CTerminal& terminal, QWidget* parent = nullptr);
    ~CTerminalDlg() override;

    // The main window shows or hides the tab.
    void SetActive(bool active);
    bool Active() const { return active_; }
    // Whether the main window's USB adapter button is shown (it then drives RTS and DTR).
    void SetUsbButtonShown(std::function<bool()> shown) { usbButtonShown_ = std::move(shown); }
    // The main window's status line; an empty text clears it.
    void SetStatusLine(std::function<void(const std::string&)> show) {
        statusLine_ = std::move(show);
    }
    // Adds "XModem..." to the Terminal menu before the given action.
    void AddMenuCommands(QMenu* menu, QAction* before);
    // Closes the port and reopens it after the pause (port or baud changed from the menus).
    void Reopen(int pauseMs);

    // CTerminalView.
    void Wake() override;
    void AppendToPane(PaneKind pane, const std::string& text, Colour colour) override;
    void ClearPanes() override;
    void ShowStatus(const std::string& text) override;
    void PortStateChanged() override;
    void LinesChanged() override;
    void WaitingForDevice(bool on) override;

    CTerminal& Terminal() { return terminal_; }
    CRichEditCtrlEx* TextPane() const;
    CRichEditCtrlEx* HexPane() const;
    const std::vector<CSendDataDlg*>& Composers() const { return composers_; }
    CFileTx* FileTx() const { return fileTx_; }

  public slots:
    void AssemblePacket();
    void ShowXModem();
    void SendFile();

  signals:
    void wakeRequested();

  private:
    void ToggleHex();
    void ComposerClosed(CSendDataDlg* composer);
    void PaintLamp(QLabel* label, QLabel* lamp, int which);

    CTerminal& terminal_;
    bool active_ = false;
    std::function<bool()> usbButtonShown_;
    std::function<void(const std::string&)> statusLine_;
    CRichEditCtrlEx* text_ = nullptr;
    CRichEditHexCtrl* hex_ = nullptr;
    QPushButton* portButton_ = nullptr;
    QPushButton* hexButton_ = nullptr;
    QCheckBox* rts_ = nullptr;
    QCheckBox* dtr_ = nullptr;
    QCheckBox* breakBox_ = nullptr;
    QLineEdit* breakMs_ = nullptr;
    QLabel* lineLabels_[3] = {};
    QLabel* lamps_[3] = {};
    int lampShown_[3] = {-1, -1, -1};  // the lamp states drawn, to restyle only on a change
    QTimer* drainTimer_ = nullptr;
    QTimer* retryTimer_ = nullptr;  // looks for a device that went away
    std::vector<CSendDataDlg*> composers_;
    CFileTx* fileTx_ = nullptr;
    bool fileTxWasVisible_ = false;
};
