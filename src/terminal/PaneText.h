// What the terminal's text and hexadecimal panes show for bytes: the display rules of each
// pane, and a bound on the length of a line so that a flood without line breaks stays cheap
// to draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class PaneKind { Text, Hex };

class CPaneText {
  public:
    // Bytes after which a line without a carriage return is continued on a new line.
    static constexpr std::size_t kMaxLineBytes = 1024;

    explicit CPaneText(PaneKind kind) : kind_(kind) {}

    // The pane's text for the bytes; CR ends a line in both panes.
    std::string Render(const std::uint8_t* bytes, std::size_t count);
    // The pane starts empty again.
    void Clear() { column_ = 0; }

    // Text pane: "." for control codes other than CR and for bytes above 0x7F.
    static char TextChar(std::uint8_t byte);

  private:
    PaneKind kind_;
    std::size_t column_ = 0;  // bytes on the current line
};
