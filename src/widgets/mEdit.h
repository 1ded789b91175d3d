// The masked edit: a line of fixed positions, each either a literal or an input position
// that accepts the characters of its allowed set, for fixed-format entries such as hardware
// addresses. Empty input positions show the prompt character.
#pragma once

#include <QLineEdit>
#include <string>
#include <vector>

struct CmEditChar {
    std::string allowed;  // the characters accepted at this position
    char value = 0;       // 0 while empty
    bool input = true;    // false for a literal, whose value is fixed
};

class CmEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit CmEdit(QWidget* parent = nullptr);

    // "[0-F a-f]-[0-9]...": a bracket is one input position with the listed characters and
    // ranges (blanks ignored), any other character a literal.
    void SetMask(const std::string& mask);
    // Appends when index is the number of positions, else replaces.
    void SetChar(std::size_t index, const CmEditChar& position);
    const std::vector<CmEditChar>& Positions() const { return positions_; }

    void SetPromptChar(char c);
    void SetDisplayChar(char c);
    void SetForceLower(bool on) { forceLower_ = on; }
    void SetForceUpper(bool on) { forceUpper_ = on; }
    void SetTextIncludesPrompts(bool on) { includePrompts_ = on; }

    // Empties the input positions and places the characters as if typed.
    void SetMaskedText(const std::string& text);
    // Positions first to last - 1: with prompts, every position's value or the prompt;
    // otherwise the values of the filled input positions only.
    std::string MaskedText(std::size_t first = 0, std::size_t last = std::string::npos) const;
    void ClearInputs();

  signals:
    void maskedTextChanged();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void Redraw(int caret);
    bool Type(char c);
    void EmptyRange(int from, int to);
    int NextInput(int from) const;
    int PreviousInput(int from) const;
    int NextGroup(int from) const;
    int PreviousGroup(int from) const;
    int FirstInput() const { return NextInput(0); }
    int EndOfLastGroup() const;
    void WidenSelection();

    std::vector<CmEditChar> positions_;
    char prompt_ = '_';
    char display_ = 0;
    bool forceLower_ = false;
    bool forceUpper_ = false;
    bool includePrompts_ = false;
};
