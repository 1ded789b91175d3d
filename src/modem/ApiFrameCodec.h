// The API frame envelope (delimiter, big-endian length, frame data, checksum, optional
// escaping) and the conversions between parameter value texts and frame bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr std::uint8_t kApiDelimiter = 0x7E;
inline constexpr std::uint8_t kApiEscape = 0x7D;

// API identifiers of the frames the program builds and reads.
enum ApiId : std::uint8_t {
    kApiTx64 = 0x00,
    kApiTx16 = 0x01,
    kApiAtCommand = 0x08,
    kApiAtQueue = 0x09,
    kApiExplicit = 0x11,
    kApiRemoteAt = 0x17,
    kApiAtResponse = 0x88,
};

// How a parameter value travels: a number (hexadecimal text, big-endian bytes), a text
// (its characters), or hexadecimal bytes (pairs of hexadecimal characters).
enum class ValueFormat : int { Number = 0, Text = 1, Hex = 2 };

// 0xFF minus the low 8 bits of the sum of the frame data.
std::uint8_t ApiChecksum(std::span<const std::uint8_t> frameData);

// True for the bytes that escaping replaces: 0x7E, 0x7D, 0x11, 0x13.
bool NeedsApiEscape(std::uint8_t byte);

// The whole frame for the given frame data (API identifier first), escaped when asked.
std::vector<std::uint8_t> EncodeApiFrame(std::span<const std::uint8_t> frameData, bool escaping);

// Escapes every byte after the delimiter of an unescaped frame.
std::vector<std::uint8_t> EscapeApiFrame(std::span<const std::uint8_t> frame);

// The value bytes of a value text (empty text, no bytes): a number is read as hexadecimal
// pairs with a "0" put in front of an odd length; a text gives its characters; hexadecimal
// bytes are read as pairs from the start, a last single character standing alone.
std::vector<std::uint8_t> ApiValueBytes(const std::string& text, ValueFormat format);

// The value text of value bytes: a number as upper-case hexadecimal without leading zeros
// ("0" for zero or nothing; only the last 8 bytes of a longer value count); a text as its
// characters; hexadecimal bytes as two characters each, a first byte of 0 left out.
std::string FormatApiValue(std::span<const std::uint8_t> bytes, ValueFormat format);

// The two-letter API command of a command text: "ATVR" and "VR" both give "VR".
std::string ApiCommandName(const std::string& command);
