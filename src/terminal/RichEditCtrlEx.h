// The terminal's two panes: coloured append-only text with a bound on its lines, typing
// handed to the terminal logic, and scrolling that the other pane follows.
#pragma once

#include <QPlainTextEdit>
#include <functional>

#include "common/Output.h"

class CRichEditCtrlEx : public QPlainTextEdit {
    Q_OBJECT

  public:
    // Lines each pane keeps; older ones are dropped.
    static constexpr int kMaxLines = 100000;

    explicit CRichEditCtrlEx(QWidget* parent = nullptr);

    // The other pane, which scrolls with this one.
    void SetPartner(CRichEditCtrlEx* partner) { partner_ = partner; }
    // Gets every character typed into the pane, with whether Ctrl was held.
    void SetTypingHandler(std::function<void(int code, bool ctrl)> handler) {
        typing_ = std::move(handler);
    }

    void Append(const QString& text, Colour colour);
    void ClearPane();
    // Shows the end: the last 30 lines when the pane is that tall.
    void ScrollToEnd();
    int TopBlock() const;
    void ShowBlockAtTop(int block);

    // The character a key press types (Enter gives CR), or -1 for none.
    static int TypedCode(const QKeyEvent* event);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void Mirror(int firstLine);

    CRichEditCtrlEx* partner_ = nullptr;
    std::function<void(int, bool)> typing_;
    int wheelRest_ = 0;
};

// The hexadecimal pane: the same control; the terminal logic applies its own typing rules.
class CRichEditHexCtrl : public CRichEditCtrlEx {
    Q_OBJECT

  public:
    using CRichEditCtrlEx::CRichEditCtrlEx;
};
