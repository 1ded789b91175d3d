// The program's fixed firmware tables: the character decoding of scrambled text files (T),
// the payload transform of the old bootloader protocol and the script file (T2), and the
// constant of the bootloader access code.
#pragma once

#include <array>
#include <cstdint>

// Each table is a permutation of 0..15, so both transforms can be undone.
inline constexpr std::array<std::uint8_t, 16> kCharTable = {0x7, 0xC, 0x2, 0x9, 0xE, 0x0, 0x5, 0xB,
                                                            0x3, 0xF, 0x8, 0x1, 0xD, 0x6, 0xA, 0x4};
inline constexpr std::array<std::uint8_t, 16> kPayloadTable = {
    0xB, 0x4, 0xE, 0x1, 0x8, 0xD, 0x3, 0x6, 0xF, 0x0, 0xA, 0x5, 0xC, 0x7, 0x2, 0x9};

constexpr bool IsNibblePermutation(const std::array<std::uint8_t, 16>& table) {
    unsigned seen = 0;
    for (std::uint8_t v : table)
        seen |= v < 16 ? 1u << v : 0;
    return seen == 0xFFFF;
}
static_assert(IsNibblePermutation(kCharTable) && IsNibblePermutation(kPayloadTable));

// Added to the low 16 bits of the serial number to form the access code (a 17-bit number).
inline constexpr std::uint32_t kAccessCodeConstant = 0x1B3D5;

// Applies a table to both halves of a byte.
constexpr std::uint8_t MapNibbles(const std::array<std::uint8_t, 16>& table, std::uint8_t b) {
    return static_cast<std::uint8_t>((table[b >> 4] << 4) | table[b & 0x0F]);
}

// A character of a scrambled hex or S-record file as the reader sees it.
constexpr std::uint8_t DecodeChar(std::uint8_t c) {
    return MapNibbles(kCharTable, c);
}

// P(b): a byte as the old bootloader protocol and the script file carry it.
constexpr std::uint8_t PayloadTransform(std::uint8_t b) {
    return MapNibbles(kPayloadTable, b);
}
