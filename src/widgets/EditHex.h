// A multi-line edit for the set-string dialog: typed characters pass a filter (hexadecimal
// characters only, for hexadecimal strings) and can be turned to upper case.
#pragma once

#include <QPlainTextEdit>
#include <functional>

class CEditHex : public QPlainTextEdit {
    Q_OBJECT

  public:
    // True when a typed character may go into the edit.
    using CharacterFilter = std::function<bool(char)>;

    explicit CEditHex(QWidget* parent = nullptr);

    void SetCharacterFilter(CharacterFilter filter) { filter_ = std::move(filter); }
    // Typed and pasted letters become upper case.
    void SetUpperCase(bool upper) { upper_ = upper; }
    bool UpperCase() const { return upper_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    CharacterFilter filter_;
    bool upper_ = false;
};
