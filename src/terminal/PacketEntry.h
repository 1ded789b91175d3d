// The packet composer's field without its window: text or hexadecimal mode, the typing,
// backspace and paste rules of hexadecimal mode, switching modes, the byte count and the
// bytes to send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPacketEntry {
  public:
    bool HexMode() const { return hexMode_; }
    // The field's text: characters in text mode, digit pairs each followed by a blank in
    // hexadecimal mode.
    const std::string& Text() const { return text_; }
    // Text mode: the edit control changed the text itself.
    void SetText(std::string text);

    // Hexadecimal mode: one typed character (ctrl: Ctrl held). True when the text changed.
    bool Type(int code, bool ctrl);
    // Hexadecimal mode: deletes the last character and works out what comes next.
    bool Backspace();
    // Hexadecimal mode: the clipboard text, trimmed, typed into an empty field.
    void Paste(const std::string& clipboard);
    void Clear();
    // Converts the field when the mode changes.
    void SetHexMode(bool hex);

    // The text itself, or the decoded digit pairs (a half-typed byte is not sent).
    std::vector<std::uint8_t> GetBytes() const;
    // Text mode: characters; hexadecimal mode: whole bytes, kept while a byte is half typed.
    int ByteCount() const { return count_; }
    bool ExpectHigh() const { return expectHigh_; }

    // Decodes digit pairs: CR and LF are skipped, a blank ends a byte, and only bytes with
    // both digits count.
    static std::vector<std::uint8_t> DecodeHex(const std::string& text);

  private:
    void Recount();

    std::string text_;
    bool hexMode_ = false;
    bool expectHigh_ = true;
    bool needBlank_ = false;
    int count_ = 0;
};
