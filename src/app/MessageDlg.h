// Modeless message window with "Retry" and "Cancel" buttons; the owner keeps running and
// polls the two flags while it dispatches events.
#pragma once

#include <QDialog>
#include <string>

#include "common/MessageWindow.h"

class QLabel;
class QPushButton;

class CMessageDlg : public QDialog, public CMessageWindow {
    Q_OBJECT

  public:
    // Unless fullSize is set the window has half the full height.
    explicit CMessageDlg(bool fullSize = false, QWidget* parent = nullptr);

    void SetTitle(const std::string& title) override;
    std::string Title() const override;
    // Line breaks may be "\r\n"; "&&" shows as "&" and a single "&" marks no shortcut.
    void SetText(const std::string& text) override;
    std::string Text() const { return text_; }
    void ShowCancel(bool show) override;
    void ShowRetry(bool show) override;
    // Relabels "Cancel", for instance as "OK".
    void SetCancelText(const std::string& text) override;

    bool RetryPressed() const override { return retryPressed; }
    bool ClosePressed() const override { return closePressed; }
    void ClearRetry() override { retryPressed = false; }
    void ClearClose() override { closePressed = false; }

    bool fullSize;
    bool retryPressed = false;
    bool closePressed = false;  // "Cancel" or the window was closed

    static constexpr int kFullWidth = 460;
    static constexpr int kFullHeight = 360;

  protected:
    void reject() override;

  private:
    std::string text_;
    QLabel* label_;
    QPushButton* retry_;
    QPushButton* cancel_;
};
