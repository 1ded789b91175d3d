// Bitwise-table CRCs, most significant bit first.
#include "firmware/Crc16.h"

#include <array>

namespace {

// Each entry is the CRC register after the index byte is shifted in from the top through eight
// steps, with the polynomial XOR-ed in whenever the bit shifted out is set; both tables are built
// at compile time.
constexpr std::array<std::uint16_t, 256> MakeTable(std::uint16_t polynomial) {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ polynomial : crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr auto kBuypassTable = MakeTable(0x8005);
constexpr auto kXmodemTable = MakeTable(0x1021);

// Works one byte at a time: the register's top byte XOR the input byte picks a table entry, which
// is XOR-ed into the register shifted left by eight. An empty span gives 0.
std::uint16_t Crc(const std::array<std::uint16_t, 256>& table,
                  std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^ table[((crc >> 8) ^ b) & 0xFF]);
    return crc;
}

}  // namespace

std::uint16_t Crc16Buypass(std::span<const std::uint8_t> bytes) {
    return Crc(kBuypassTable, bytes);
}

std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes) {
    return Crc(kXmodemTable, bytes);
}
