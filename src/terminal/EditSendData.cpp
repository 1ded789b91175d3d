// Packet composer edit field.
#include "terminal/EditSendData.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTextCursor>

#include "terminal/RichEditCtrlEx.h"

namespace {

// Text mode keeps CR as the line break the field shows.
std::string FieldToBytes(const QString& text) {
    // Converts the widget's text to the local 8-bit encoding, then turns each LF into CR, so an
    // Enter typed in the field is sent as a CR byte: "AB\nC" gives 'A', 'B', 0x0D, 'C'.
    std::string bytes = text.toLocal8Bit().toStdString();
    for (char& c : bytes)
        if (c == '\n')
            c = '\r';
    return bytes;
}

// Does the reverse of FieldToBytes for display: each CR becomes LF so the edit control shows a
// line break, and FieldToBytes turns it back into CR when the text is read again.
QString BytesToField(const std::string& bytes) {
    std::string shown = bytes;
    for (char& c : shown)
        if (c == '\r')
            c = '\n';
    return QString::fromLocal8Bit(shown.data(), static_cast<qsizetype>(shown.size()));
}

}  // namespace

CEditSendData::CEditSendData(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("sendData"));
    setUndoRedoEnabled(false);
    // Only text mode copies the control's text into entry_. In hexadecimal mode entry_ owns the
    // text and Refill writes it into the control, and refilling_ stops that setPlainText from
    // being fed straight back.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (refilling_ || entry_.HexMode())
            return;
        entry_.SetText(FieldToBytes(toPlainText()));
        ShowCount();
    });
}

void CEditSendData::Refill() {
    refilling_ = true;
    // Hexadecimal text holds only digits and blanks, so Latin-1 decoding is enough; text mode goes
    // through BytesToField so CR bytes show as line breaks.
    setPlainText(entry_.HexMode() ? QString::fromLatin1(entry_.Text().c_str())
                                  : BytesToField(entry_.Text()));
    // The cursor goes to the end because hexadecimal typing always appends to the end of entry_'s
    // text.
    moveCursor(QTextCursor::End);
    refilling_ = false;
    ShowCount();
}

void CEditSendData::ShowCount() {
    if (countLabel_)
        countLabel_->setText(QString::number(entry_.ByteCount()));
}

void CEditSendData::SetHexMode(bool hex) {
    if (hex == entry_.HexMode())
        return;
    entry_.SetHexMode(hex);
    Refill();
    setFocus();
}

void CEditSendData::ClearField() {
    entry_.Clear();
    Refill();
}

void CEditSendData::keyPressEvent(QKeyEvent* event) {
    if (!entry_.HexMode()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // In hexadecimal mode every key is consumed here and the control never edits its own text, so
    // what is shown stays in step with entry_'s digit-pair state.
    event->accept();
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    // Backspace goes to entry_. Any other key is reduced to a character code and passed with the
    // Ctrl flag, so entry_ can refuse Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z.
    bool changed;
    if (event->key() == Qt::Key_Backspace)
        changed = entry_.Backspace();
    else
        changed = entry_.Type(CRichEditCtrlEx::TypedCode(event),
                              event->modifiers() & Qt::ControlModifier);
    if (changed)
        Refill();
}

void CEditSendData::insertFromMimeData(const QMimeData* source) {
    if (!entry_.HexMode()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // In hexadecimal mode a paste replaces the whole field: entry_.Paste clears it, then types the
    // clipboard text one character at a time.
    entry_.Paste(source->text().toLocal8Bit().toStdString());
    Refill();
}
