// Splits a descriptor byte stream into its bracketed tokens: a token runs from "[" to the
// next "]"; bytes outside brackets carry no meaning and are skipped.
#pragma once

#include <streambuf>
#include <string>

class CDescriptorTokenizer {
  public:
    // The stream is read through its own buffer, never one system call per byte.
    explicit CDescriptorTokenizer(std::streambuf* stream) : stream_(stream) {}

    // The next whole token; false at the end of the stream. A token left open by the end
    // of the stream is dropped and noted.
    bool Next(std::string& token);

    bool EndedInsideToken() const { return endedInsideToken_; }

  private:
    std::streambuf* stream_;
    bool endedInsideToken_ = false;
};
