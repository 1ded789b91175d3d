// The help pane of the Modem Configuration tab: one text that operations set, extend and
// prefix, shown by the window.
#pragma once

#include <string>

class CConfigView;

class CHelpPane {
  public:
    void SetView(CConfigView* view) { view_ = view; }

    const std::string& Text() const { return text_; }
    void Set(std::string text);
    void Append(const std::string& text);
    // Appends the text on a line of its own: a line break goes first when the pane's text
    // does not end with one.
    void AppendOnNewLine(const std::string& text);
    void Prepend(const std::string& text);
    void Clear() { Set({}); }

  private:
    void Changed();

    std::string text_;
    CConfigView* view_ = nullptr;
};
