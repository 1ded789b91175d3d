// Masked edit: typing, deleting and moving over the positions of the mask.
#include "widgets/mEdit.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <cctype>

CmEdit::CmEdit(QWidget* parent) : QLineEdit(parent) {}

// Rebuilds every position from the mask. A character outside brackets becomes a literal whose
// value and allowed set are that character. A bracket becomes one input position whose allowed set
// lists the bracketed characters, with each "x-y" expanded inclusively. For example "[0-9 A-F]:"
// gives an input accepting "0123456789ABCDEF", then a literal ':'. An unclosed bracket takes the
// rest of the mask as its set.
void CmEdit::SetMask(const std::string& mask) {
    positions_.clear();
    for (std::size_t i = 0; i < mask.size(); ++i) {
        CmEditChar p;
        if (mask[i] != '[') {
            p.input = false;
            p.value = mask[i];
            p.allowed = std::string(1, mask[i]);
            positions_.push_back(p);
            continue;
        }
        const std::size_t close = mask.find(']', i);
        const std::string set =
            mask.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
        for (std::size_t k = 0; k < set.size(); ++k) {
            if (set[k] == ' ')
                continue;
            // A range needs a character on both sides of the dash. So "a-" yields 'a' and '-' as
            // plain characters, and a reversed range such as "9-0" adds nothing.
            if (k + 2 < set.size() && set[k + 1] == '-') {
                for (int c = set[k]; c <= set[k + 2]; ++c)
                    p.allowed += static_cast<char>(c);
                k += 2;
            } else {
                p.allowed += set[k];
            }
        }
        positions_.push_back(p);
        // Landing on the ']' lets the loop's increment step past it; with no ']' the loop ends
        // here.
        i = close == std::string::npos ? mask.size() : close;
    }
    Redraw(FirstInput());
}

// An index past the end is ignored, so positions can only grow one at a time.
void CmEdit::SetChar(std::size_t index, const CmEditChar& position) {
    if (index == positions_.size())
        positions_.push_back(position);
    else if (index < positions_.size())
        positions_[index] = position;
    Redraw(cursorPosition());
}

void CmEdit::SetPromptChar(char c) {
    prompt_ = c;
    Redraw(cursorPosition());
}

void CmEdit::SetDisplayChar(char c) {
    display_ = c;
    Redraw(cursorPosition());
}

// Empty positions show the prompt character. Filled input positions show display_ instead of their
// value when display_ is set, and literals always show their own value.
void CmEdit::Redraw(int caret) {
    QString shown;
    for (const CmEditChar& p : positions_) {
        char c = p.value ? p.value : prompt_;
        if (p.input && p.value && display_)
            c = display_;
        shown += QChar(c);
    }
    // setText drops the selection, so it is read first and restored afterwards; the caret is used
    // only when nothing was selected.
    const bool selected = hasSelectedText();
    const int start = selectionStart();
    const int length = selectedText().size();
    setText(shown);
    if (selected)
        setSelection(start, length);
    else
        setCursorPosition(std::clamp(caret, 0, static_cast<int>(positions_.size())));
}

// Returns the number of positions when no input position lies at or after from; callers treat that
// as "past the end".
int CmEdit::NextInput(int from) const {
    for (int i = std::max(from, 0); i < static_cast<int>(positions_.size()); ++i)
        if (positions_[static_cast<std::size_t>(i)].input)
            return i;
    return static_cast<int>(positions_.size());
}

// Returns -1 when no input position lies at or before from.
int CmEdit::PreviousInput(int from) const {
    for (int i = std::min(from, static_cast<int>(positions_.size()) - 1); i >= 0; --i)
        if (positions_[static_cast<std::size_t>(i)].input)
            return i;
    return -1;
}

// Skips the rest of the run of input positions holding from, then finds the next input. With
// "[0-9][0-9]:[0-9][0-9]", NextGroup(0) moves past 0 and 1 and stops at 3.
int CmEdit::NextGroup(int from) const {
    int i = from;
    const int n = static_cast<int>(positions_.size());
    while (i < n && positions_[static_cast<std::size_t>(i)].input)
        ++i;
    return NextInput(i);
}

// With the mask above and the caret at 3, PreviousInput(2) is 1 and the walk back stops at 0. With
// the caret at 4 it stops at 3, the start of the caret's own group.
int CmEdit::PreviousGroup(int from) const {
    int i = PreviousInput(from - 1);
    // To the first position of the group before the caret's.
    while (i > 0 && positions_[static_cast<std::size_t>(i - 1)].input)
        --i;
    return i < 0 ? FirstInput() : i;
}

// One past the last input position; 0 when the mask has no input positions.
int CmEdit::EndOfLastGroup() const {
    return PreviousInput(static_cast<int>(positions_.size()) - 1) + 1;
}

// Writes at the first input position at or after the caret. Upper-casing runs after lower-casing,
// so it wins when both are set.
bool CmEdit::Type(char c) {
    int at = NextInput(cursorPosition());
    if (at >= static_cast<int>(positions_.size()))
        return false;
    if (forceLower_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (forceUpper_)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    CmEditChar& p = positions_[static_cast<std::size_t>(at)];
    // On a rejected character the caret moves to that input position without consuming it, so the
    // next character tries the same place.
    if (p.allowed.find(c) == std::string::npos) {
        Redraw(at);
        return false;
    }
    p.value = c;
    // Over the literals that follow, to the next input position.
    Redraw(NextInput(at + 1) < static_cast<int>(positions_.size()) ? NextInput(at + 1) : at + 1);
    return true;
}

// Literals are left untouched, and a range running past the end stops at the last position.
void CmEdit::EmptyRange(int from, int to) {
    for (int i = from; i < to && i < static_cast<int>(positions_.size()); ++i)
        if (positions_[static_cast<std::size_t>(i)].input)
            positions_[static_cast<std::size_t>(i)].value = 0;
}

void CmEdit::ClearInputs() {
    EmptyRange(0, static_cast<int>(positions_.size()));
    Redraw(FirstInput());
}

// Rejected characters are skipped without using up a position. Typing "12:34" into
// "[0-9][0-9]:[0-9][0-9]" places 1 and 2, rejects ':' at position 3 (the caret has already passed
// the literal), then places 3 and 4.
void CmEdit::SetMaskedText(const std::string& text) {
    EmptyRange(0, static_cast<int>(positions_.size()));
    Redraw(FirstInput());
    for (char c : text)
        Type(c);
    Redraw(FirstInput());
    emit maskedTextChanged();
}

// With the mask above holding 1, 2 and 3, this gives "12:3_" with prompts and "123" without;
// literals appear only with prompts.
std::string CmEdit::MaskedText(std::size_t first, std::size_t last) const {
    std::string text;
    for (std::size_t i = first; i < positions_.size() && i < last; ++i) {
        const CmEditChar& p = positions_[i];
        if (includePrompts_)
            text += p.value ? p.value : prompt_;
        else if (p.input && p.value)
            text += p.value;
    }
    return text;
}

// Pulls the selection's ends in to the first and last input positions inside it, so literals at
// either edge drop out; a selection holding no input position stays as it was.
void CmEdit::WidenSelection() {
    if (!hasSelectedText())
        return;
    int start = NextInput(selectionStart());
    int end = PreviousInput(selectionStart() + static_cast<int>(selectedText().size()) - 1) + 1;
    if (end > start)
        setSelection(start, end - start);
}

void CmEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Runs after the base handler so the caret lands on the first input, whatever the base chose.
    setCursorPosition(FirstInput());
}

void CmEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    // Trims the selection the base made by dragging.
    WidenSelection();
}

void CmEdit::keyPressEvent(QKeyEvent* event) {
    // Backspace, Delete and Enter are handled before modifiers are looked at, so they act the same
    // with Shift or Ctrl held.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int caret = cursorPosition();
    const bool selection = hasSelectedText();
    const int selStart = selectionStart();
    const int selEnd = selStart + static_cast<int>(selectedText().size());
    switch (event->key()) {
        case Qt::Key_Backspace: {
            if (selection) {
                EmptyRange(selStart, selEnd);
                deselect();
                Redraw(selStart);
            } else if (int at = PreviousInput(caret - 1); at >= 0) {
                positions_[static_cast<std::size_t>(at)].value = 0;
                Redraw(at);
            }
            emit maskedTextChanged();
            return;
        }
        case Qt::Key_Delete:
            if (selection) {
                EmptyRange(selStart, selEnd);
                deselect();
                Redraw(selStart);
            } else {
                // Deletes only the position under the caret, when it is an input, and the caret
                // stays put.
                EmptyRange(caret, caret + 1);
                Redraw(caret);
            }
            emit maskedTextChanged();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Past the last group, Enter hands focus to the next widget.
            const int next = NextGroup(caret);
            if (next >= static_cast<int>(positions_.size()))
                focusNextChild();
            else
                setCursorPosition(next);
            return;
        }
        default:
            break;
    }
    if (!shift) {
        switch (event->key()) {
            case Qt::Key_Home:
                setCursorPosition(FirstInput());
                return;
            case Qt::Key_End:
                setCursorPosition(EndOfLastGroup());
                return;
            case Qt::Key_Left:
                // Plain Left and Right step one position, literals included; with Ctrl they jump
                // by group.
                setCursorPosition(ctrl ? PreviousGroup(caret) : std::max(caret - 1, 0));
                return;
            case Qt::Key_Right:
                setCursorPosition(ctrl ? NextGroup(caret) : caret + 1);
                return;
            // Ctrl+PageUp and Ctrl+PageDown match Ctrl+Left and Ctrl+Right; without Ctrl they fall
            // through to the base.
            case Qt::Key_PageUp:
                if (ctrl) {
                    setCursorPosition(PreviousGroup(caret));
                    return;
                }
                break;
            case Qt::Key_PageDown:
                if (ctrl) {
                    setCursorPosition(NextGroup(caret));
                    return;
                }
                break;
            default:
                break;
        }
    }
    // A selection only moves the caret to its start; its values are not emptied before the
    // clipboard is typed over them. Only printable ASCII is typed, and the signal fires only if
    // some character was accepted.
    if (event->matches(QKeySequence::Paste)) {
        if (selection) {
            deselect();
            setCursorPosition(selStart);
        }
        bool changed = false;
        for (QChar c : QGuiApplication::clipboard()->text())
            if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
                changed = Type(static_cast<char>(c.unicode())) || changed;
        if (changed)
            emit maskedTextChanged();
        return;
    }
    // Anything else that would edit the text as a whole (cut, undo, redo) would break the mask.
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) ||
        event->matches(QKeySequence::Redo))
        return;
    const QString typed = event->text();
    // Typing over a selection writes from its start and leaves the other selected positions as
    // they were.
    if (typed.size() == 1 && typed[0].unicode() >= 0x20 && typed[0].unicode() < 0x7F) {
        if (selection) {
            deselect();
            setCursorPosition(selStart);
        }
        if (Type(static_cast<char>(typed[0].unicode())))
            emit maskedTextChanged();
        return;
    }
    // Shifted arrows and other keys go to the base, then the selection is trimmed to input
    // positions.
    QLineEdit::keyPressEvent(event);
    if (shift)
        WidenSelection();
}
