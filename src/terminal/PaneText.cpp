// Display rules of the terminal panes.
#include "terminal/PaneText.h"

char CPaneText::TextChar(std::uint8_t byte) {
    if (byte == 0x0D)
        return '\n';
    if (byte < 0x20 || byte > 0x7F)
        return '.';
    return static_cast<char>(byte);
}

std::string CPaneText::Render(const std::uint8_t* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The hexadecimal pane needs three characters per byte and the text pane one. Each pane also
    // needs room for one forced line break per kMaxLineBytes bytes.
    out.reserve(kind_ == PaneKind::Hex ? count * 3 + count / kMaxLineBytes + 1
                                       : count + count / kMaxLineBytes + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        // column_ persists across calls, so the bound holds for data that arrives in many chunks.
        // The break goes in before the byte that would be the 1025th on the line.
        if (column_ == kMaxLineBytes) {
            out += '\n';
            column_ = 0;
        }
        if (kind_ == PaneKind::Hex) {
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
            // A CR byte shows as "0D" and then ends the line, just as CR does in the text pane.
            out += byte == 0x0D ? '\n' : ' ';
        } else {
            out += TextChar(byte);
        }
        // A CR starts a new line, so the count of bytes on the line restarts at zero.
        column_ = byte == 0x0D ? 0 : column_ + 1;
    }
    return out;
}
