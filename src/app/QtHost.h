// The host seam for runs with windows: Qt message boxes, event dispatch and the wait cursor.
// Every window it opens is a child of the window that takes input at that moment, so that a
// modal main window does not block it.
#pragma once

#include "common/Host.h"

class QWidget;

class CQtHost : public CHost {
  public:
    explicit CQtHost(QWidget* parent = nullptr) : parent_(parent) {}

    MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void DispatchEvents() override;
    void SetWaitCursor(bool on) override;
    std::unique_ptr<CMessageWindow> CreateMessageWindow(const std::string& title,
                                                        bool fullSize) override;

  private:
    // The window that takes input now: the topmost modal window, else the given parent.
    QWidget* Owner() const;

    QWidget* parent_;
    int waitDepth_ = 0;
};
