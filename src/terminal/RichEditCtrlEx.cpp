// Terminal panes.
#include "terminal/RichEditCtrlEx.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>
#include <algorithm>

namespace {

QFont PaneFont() {
    QFont font(QStringLiteral("Lucida Console"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(11);
    return font;
}

// Colour keeps red in its lowest byte, green in the next and blue in the third. For example,
// 0x336699 gives red 0x99, green 0x66 and blue 0x33.
QColor ToQColor(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace

CRichEditCtrlEx::CRichEditCtrlEx(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    setUndoRedoEnabled(false);
    // Once the document passes kMaxLines blocks, the oldest blocks are removed.
    setMaximumBlockCount(kMaxLines);
    setFont(PaneFont());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // WrapAnywhere lets a long run of characters with no spaces wrap at any character instead of
    // running past the pane's width.
    setWordWrapMode(QTextOption::WrapAnywhere);
    // Only the scroll bar's single-step arrows are mirrored here. Wheel scrolling calls Mirror
    // itself in wheelEvent.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderSingleStepAdd ||
            action == QAbstractSlider::SliderSingleStepSub)
            Mirror(verticalScrollBar()->sliderPosition());
    });
}

void CRichEditCtrlEx::Append(const QString& text, Colour colour) {
    // The cursor is built separately at the document's end, so the user's selection and cursor are
    // not moved. Font and colour are set on each insertion so that each piece of text keeps its
    // own colour.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setFont(PaneFont());
    format.setForeground(ToQColor(colour));
    cursor.insertText(text, format);
    ScrollToEnd();
}

void CRichEditCtrlEx::ClearPane() {
    clear();
    // Resets the character format so the next Append does not inherit the colour of the last text
    // removed.
    setCurrentCharFormat(QTextCharFormat());
    setFont(PaneFont());
}

void CRichEditCtrlEx::ScrollToEnd() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

int CRichEditCtrlEx::TopBlock() const {
    // The scroll bar's value is taken as a line number and mapped to the block that holds that
    // line.
    return document()->findBlockByLineNumber(verticalScrollBar()->value()).blockNumber();
}

void CRichEditCtrlEx::ShowBlockAtTop(int block) {
    const QTextBlock target = document()->findBlockByNumber(block);
    // If the partner has fewer blocks than the requested number, the pane scrolls to its end.
    verticalScrollBar()->setValue(target.isValid() ? target.firstLineNumber()
                                                   : verticalScrollBar()->maximum());
}

// The two panes wrap differently, so the top line is turned into a block number. The partner then
// shows that same block at its top.
void CRichEditCtrlEx::Mirror(int firstLine) {
    if (partner_)
        partner_->ShowBlockAtTop(document()->findBlockByLineNumber(firstLine).blockNumber());
}

int CRichEditCtrlEx::TypedCode(const QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    // Ctrl plus a letter gives the control code: Ctrl+A is 1 and Ctrl+C is 3.
    if (ctrl && key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 0x0D;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
            return 9;
        case Qt::Key_Escape:
            return 27;
        default:
            break;
    }
    // Any other key gives the first byte of its text in the local 8-bit encoding, or -1 when it
    // has no text, as with arrow keys.
    const QString text = event->text();
    if (text.isEmpty())
        return -1;
    const QByteArray bytes = text.toLocal8Bit();
    return bytes.isEmpty() ? -1 : static_cast<unsigned char>(bytes.at(0));
}

void CRichEditCtrlEx::keyPressEvent(QKeyEvent* event) {
    // Copying a selection is the one edit command the panes keep; nothing else edits them.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    const int code = TypedCode(event);
    // The pane is read-only, so typed characters reach the terminal logic only through the
    // handler. Without a handler they are swallowed.
    if (code >= 0 && typing_)
        typing_(code, event->modifiers() & Qt::ControlModifier);
    event->accept();
}

void CRichEditCtrlEx::wheelEvent(QWheelEvent* event) {
    // Wheel deltas add up in wheelRest_: 120 units scroll one line, and the remainder is kept, so
    // three deltas of 40 scroll one line. A positive delta lowers the value, which scrolls up, and
    // the value is clamped to the bar's range before the partner follows.
    wheelRest_ += event->angleDelta().y();
    const int lines = wheelRest_ / 120;
    wheelRest_ %= 120;
    if (lines != 0) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(std::clamp(bar->value() - lines, 0, bar->maximum()));
        Mirror(bar->value());
    }
    event->accept();
}
