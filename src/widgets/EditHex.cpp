// Filtering edit of the set-string dialog.
#include "widgets/EditHex.h"

#include <QKeyEvent>
#include <QMimeData>

CEditHex::CEditHex(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
}

void CEditHex::keyPressEvent(QKeyEvent* event) {
    // Enter belongs to the dialog (its OK button), as in a single-line dialog edit.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    const QString typed = event->text();
    const bool printable = typed.size() == 1 && typed.at(0).isPrint();
    // Characters beyond one byte are offered to the filter as "?", a printable non-digit.
    const char16_t code = typed.isEmpty() ? 0 : typed.at(0).unicode();
    const char c = code <= 0xFF ? static_cast<char>(code) : '?';
    if (printable && filter_ && !filter_(c)) {
        event->accept();
        return;
    }
    if (printable && upper_ && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        insertPlainText(typed.toUpper());
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CEditHex::insertFromMimeData(const QMimeData* source) {
    if (upper_ && source->hasText()) {
        insertPlainText(source->text().toUpper());
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}
