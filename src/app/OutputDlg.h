// Output window: a rich-text pane that long operations write coloured lines to, and the
// place where help files are shown.
#pragma once

#include <QWidget>
#include <filesystem>

#include "common/Output.h"

class QTextEdit;

class COutputDlg : public QWidget, public COutput {
    Q_OBJECT

  public:
    // The pane is built by Create(); until then the window does not exist and Append,
    // Clear and help files do nothing, so owners can hand the object out early.
    explicit COutputDlg(QWidget* parent = nullptr);

    void Create();
    bool IsCreated() const { return edit_ != nullptr; }

    void Append(const std::string& text, Colour colour) override;
    void Clear() override;
    // Line breaks come back as "\r\n".
    std::string GetText() const override;

    // Optionally clears the pane, then inserts the file at the caret: HTML when Qt takes the
    // text for rich text, else plain text. When the file cannot be opened "Help not
    // available\r\n" is appended in red and the result is false.
    bool ShowHelpFile(const std::filesystem::path& file, bool clear);

    // Display lines of the pane and the one at its top (0-based).
    int LineCount() const;
    int FirstVisibleLine() const;

    QTextEdit* TextControl() const { return edit_; }

  private:
    void KeepEndVisible();

    QTextEdit* edit_ = nullptr;
};
