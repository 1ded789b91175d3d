// Output pane for runs without a window: the text goes to a stream, colours are dropped.
#pragma once

#include <cstdio>

#include "common/Output.h"

class CConsoleOutput : public COutput {
  public:
    explicit CConsoleOutput(std::FILE* stream = stderr) : stream_(stream) {}

    void Append(const std::string& text, Colour colour) override;
    void Clear() override { text_.clear(); }
    std::string GetText() const override { return text_; }

  private:
    std::FILE* stream_;
    std::string text_;
};
