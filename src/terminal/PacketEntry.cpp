// Packet composer field rules.
#include "terminal/PacketEntry.h"

#include <cctype>

#include "common/Text.h"

void CPacketEntry::SetText(std::string text) {
    text_ = std::move(text);
    Recount();
}

// In hexadecimal mode the count only changes when no byte is half typed. After "41 " is followed
// by a "4", the count stays 1 until the second digit completes "41 42 ".
void CPacketEntry::Recount() {
    if (!hexMode_)
        count_ = static_cast<int>(text_.size());
    else if (expectHigh_)
        count_ = static_cast<int>(DecodeHex(text_).size());
}

bool CPacketEntry::Type(int code, bool ctrl) {
    if (!hexMode_ || code < 0 || code > 0x7F)
        return false;
    // Codes 3, 22, 24 and 26 with Ctrl are the copy, paste, cut and undo commands and are never
    // taken as typed digits.
    if (ctrl && (code == 3 || code == 22 || code == 24 || code == 26))
        return false;
    const char digit = static_cast<char>(std::toupper(code));
    if (HexDigitValue(digit) < 0)
        return false;
    // A high digit first adds the blank that Backspace may have removed (needBlank_). A low digit
    // appends itself and a blank, so typing 'a' then '1' gives "A1 ".
    if (expectHigh_) {
        if (needBlank_)
            text_ += ' ';
        text_ += digit;
        expectHigh_ = false;
        needBlank_ = false;
    } else {
        text_ += digit;
        text_ += ' ';
        expectHigh_ = true;
    }
    Recount();
    return true;
}

// Works out the typing state again from the text that remains. For "41 42 " one backspace leaves
// "41 42": its last two characters are digits, so the next digit needs a blank first. A second
// backspace leaves "41 4", where a blank comes before the last character, so a low digit is
// expected next.
bool CPacketEntry::Backspace() {
    if (!hexMode_ || text_.empty())
        return false;
    text_.pop_back();
    const std::size_t n = text_.size();
    if (n == 0) {
        expectHigh_ = true;
        needBlank_ = false;
    } else if (n == 1) {
        expectHigh_ = false;
    } else if (n == 2) {
        expectHigh_ = true;
        needBlank_ = true;
    } else if (text_[n - 1] == ' ') {
        expectHigh_ = true;
        needBlank_ = false;
    } else if (text_[n - 2] == ' ') {
        expectHigh_ = false;
    } else {
        expectHigh_ = true;
        needBlank_ = true;
    }
    Recount();
    return true;
}

// Clears the field first. Each character then goes through Type, which drops non-hex characters,
// blanks included. For example, "0a 1B" becomes "0A 1B ".
void CPacketEntry::Paste(const std::string& clipboard) {
    if (!hexMode_)
        return;
    Clear();
    for (char c : Trim(clipboard))
        Type(static_cast<unsigned char>(c), false);
}

void CPacketEntry::Clear() {
    text_.clear();
    expectHigh_ = true;
    needBlank_ = false;
    count_ = 0;
}

void CPacketEntry::SetHexMode(bool hex) {
    if (hex == hexMode_)
        return;
    if (hex) {
        // Each byte becomes two uppercase digits and a blank, so "Hi" becomes "48 69 ". The text
        // then ends on a blank, ready for a new high digit.
        std::string digits;
        for (unsigned char c : text_)
            digits += Format("%02X ", c);
        text_ = std::move(digits);
        expectHigh_ = true;
        needBlank_ = false;
    } else {
        // A trailing half-typed digit is removed before decoding, so it does not become a
        // character. The decoded bytes then become the text.
        if (!expectHigh_ && !text_.empty())
            text_.pop_back();
        const std::vector<std::uint8_t> bytes = DecodeHex(text_);
        text_.assign(bytes.begin(), bytes.end());
        expectHigh_ = true;
        needBlank_ = false;
    }
    hexMode_ = hex;
    Recount();
}

std::vector<std::uint8_t> CPacketEntry::GetBytes() const {
    if (hexMode_)
        return DecodeHex(text_);
    return std::vector<std::uint8_t>(text_.begin(), text_.end());
}

// A blank throws away a lone high digit, so "4 41" decodes to 0x41 alone. Other non-hex characters
// are skipped without ending the byte. A trailing lone digit is never pushed, so "414" gives just
// 0x41.
std::vector<std::uint8_t> CPacketEntry::DecodeHex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        if (c == '\r' || c == '\n')
            continue;
        if (c == ' ') {
            high = -1;
            continue;
        }
        const int value = HexDigitValue(c);
        if (value < 0)
            continue;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    return bytes;
}
