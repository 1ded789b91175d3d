// API frame envelope and value conversions.
#include "modem/ApiFrameCodec.h"

#include <algorithm>

#include "common/Text.h"

namespace {
// A character that is not a hexadecimal digit counts as 0.
int HexDigit(char c) {
    return std::max(0, HexDigitValue(c));
}

std::uint8_t HexPair(char high, char low) {
    // Example: 'A' and '5' give 10 * 16 + 5 = 0xA5.
    return static_cast<std::uint8_t>(HexDigit(high) * 16 + HexDigit(low));
}
}  // namespace

// Example: frame data 0x08, 0x01, 'V' (0x56), 'R' (0x52) sums to 0xB1, giving 0xFF - 0xB1 = 0x4E.
// A receiver adding the data and this checksum gets 0xFF.
std::uint8_t ApiChecksum(std::span<const std::uint8_t> frameData) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : frameData)
        sum = static_cast<std::uint8_t>(sum + b);
    return static_cast<std::uint8_t>(0xFF - sum);
}

bool NeedsApiEscape(std::uint8_t b) {
    return b == 0x7E || b == 0x7D || b == 0x11 || b == 0x13;
}

std::vector<std::uint8_t> EscapeApiFrame(std::span<const std::uint8_t> frame) {
    std::vector<std::uint8_t> out;
    out.reserve(frame.size() + 8);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // Index 0 is the delimiter and stays raw so a reader can find the frame start. Every later
        // byte, length and checksum included, is escaped, so 0x7E becomes 0x7D 0x5E.
        if (i > 0 && NeedsApiEscape(frame[i])) {
            out.push_back(kApiEscape);
            out.push_back(static_cast<std::uint8_t>(frame[i] ^ 0x20));
        } else {
            out.push_back(frame[i]);
        }
    }
    return out;
}

std::vector<std::uint8_t> EncodeApiFrame(std::span<const std::uint8_t> frameData, bool escaping) {
    std::vector<std::uint8_t> frame;
    frame.reserve(frameData.size() + 4);
    frame.push_back(kApiDelimiter);
    // The length counts only the frame data, not delimiter, length or checksum. Both length and
    // checksum are taken from the unescaped data.
    frame.push_back(static_cast<std::uint8_t>(frameData.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(frameData.size()));
    frame.insert(frame.end(), frameData.begin(), frameData.end());
    frame.push_back(ApiChecksum(frameData));
    return escaping ? EscapeApiFrame(frame) : frame;
}

std::vector<std::uint8_t> ApiValueBytes(const std::string& text, ValueFormat format) {
    std::vector<std::uint8_t> bytes;
    switch (format) {
        case ValueFormat::Text:
            bytes.assign(text.begin(), text.end());
            break;
        case ValueFormat::Number: {
            // Example: "123" becomes "0123" and gives 0x01, 0x23; an empty text gives no bytes.
            std::string digits = text.size() % 2 ? "0" + text : text;
            for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
                bytes.push_back(HexPair(digits[i], digits[i + 1]));
            break;
        }
        case ValueFormat::Hex:
            // Unlike Number, an odd length is not padded in front: "123" gives 0x12, 0x03.
            for (std::size_t i = 0; i < text.size(); i += 2)
                bytes.push_back(i + 1 < text.size() ? HexPair(text[i], text[i + 1])
                                                    : static_cast<std::uint8_t>(HexDigit(text[i])));
            break;
    }
    return bytes;
}

std::string FormatApiValue(std::span<const std::uint8_t> bytes, ValueFormat format) {
    switch (format) {
        case ValueFormat::Number: {
            // Only the last 8 bytes fit the 64-bit value; the earlier ones are dropped.
            if (bytes.size() > 8)
                bytes = bytes.subspan(bytes.size() - 8);
            std::uint64_t value = 0;
            for (std::uint8_t b : bytes)
                value = (value << 8) | b;
            return Format("%llX", static_cast<unsigned long long>(value));
        }
        case ValueFormat::Text:
            return std::string(bytes.begin(), bytes.end());
        case ValueFormat::Hex: {
            std::string text;
            for (std::size_t i = 0; i < bytes.size(); ++i)
                if (i > 0 || bytes[i] != 0)
                    text += Format("%02X", bytes[i]);
            return text;
        }
    }
    // Reached only for a format value outside the enumeration, which gives an empty text.
    return {};
}

std::string ApiCommandName(const std::string& command) {
    // "ATVR\r" gives "VR". A text of two characters or fewer comes back unchanged, and a
    // three-character text gives its third character alone.
    return command.size() > 2 ? command.substr(2, 2) : command;
}
