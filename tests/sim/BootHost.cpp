// Packets and blocks for talking to the simulated bootloaders in tests.
#include "BootHost.h"

#include <chrono>
#include <random>

#include "common/Text.h"
#include "firmware/FirmwareTables.h"
#include "sim/SimCrc.h"

// Only the rate is set, and every other field of SPortSettings keeps its default. The port's
// result is returned, false when the rate is not applied.
bool SetHostRate(CSimHost& host, std::uint32_t baud) {
    SPortSettings settings;
    settings.baudRate = baud;
    return host.Port().ApplySettings(settings);
}

// Only the low 16 bits of the serial count. The modulo keeps the code below 0x4000, so it prints
// as at most four uppercase hex digits without leading zeros.
std::string AccessCodeFor(std::uint32_t serialLow) {
    return Format("%X",
                  static_cast<unsigned>(((serialLow & 0xFFFF) + kAccessCodeConstant) % 0x4000));
}

ByteString PagePacket(PacketKind kind, std::uint32_t number, const ByteString& data,
                      std::uint8_t damage) {
    ByteString packet{'P'};
    // CRC packets carry the page number low byte first, then the raw data, then a CRC-16 over the
    // data alone, low byte first. Here damage shifts the CRC instead of a check byte.
    if (kind == PacketKind::Crc) {
        packet.push_back(static_cast<std::uint8_t>(number & 0xFF));
        packet.push_back(static_cast<std::uint8_t>(number >> 8));
        packet.insert(packet.end(), data.begin(), data.end());
        const std::uint16_t crc = static_cast<std::uint16_t>(sim::CrcBuypass(data) + damage);
        packet.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        packet.push_back(static_cast<std::uint8_t>(crc >> 8));
        return packet;
    }
    unsigned sum = 0;
    for (std::uint8_t b : data)
        sum += b;
    // Arithmetic wraps modulo 256. For a 32-byte page whose bytes sum to 0x1234, the
    // ones'-complement form gives 0xCB and the two's-complement form 0xCC. Subtracting the length
    // 32 below leaves 0xAB and 0xAC.
    const auto checksum = static_cast<std::uint8_t>(
        kind == PacketKind::FirstGeneration ? 0x100 - (sum & 0xFF) : ~sum);
    const auto check = static_cast<std::uint8_t>(checksum - data.size() + damage);
    if (kind == PacketKind::New) {
        packet.push_back(static_cast<std::uint8_t>(number));
        packet.insert(packet.end(), data.begin(), data.end());
        packet.push_back(check);
        return packet;
    }
    // Both old kinds pass the number, each data byte minus its index, and the check byte through
    // PayloadTransform. Only the checksum form differs between them.
    packet.push_back(PayloadTransform(static_cast<std::uint8_t>(number)));
    for (std::size_t i = 0; i < data.size(); ++i)
        packet.push_back(PayloadTransform(static_cast<std::uint8_t>(data[i] - i)));
    packet.push_back(PayloadTransform(check));
    return packet;
}

ByteString XmodemBlock(std::uint8_t number, const ByteString& data) {
    ByteString payload = data;
    // Shorter data is padded with 0x1A to 128 bytes, and longer data is cut to 128. The CRC covers
    // the padded payload only, not the three header bytes.
    payload.resize(128, 0x1A);
    ByteString block{0x01, number, static_cast<std::uint8_t>(0xFF - number)};
    block.insert(block.end(), payload.begin(), payload.end());
    const std::uint16_t crc = sim::CrcXmodem(payload);
    block.push_back(static_cast<std::uint8_t>(crc >> 8));
    block.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return block;
}

ByteString SomeBytes(std::size_t count, unsigned seed) {
    // mt19937 is fully specified by the standard, so a seed gives the same bytes on every
    // platform. Each byte is the low 8 bits of one 32-bit draw.
    std::mt19937 random(seed);
    ByteString bytes(count);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

std::string ReadUntil(CSimHost& host, const std::string& ending, int timeoutMs) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // An empty ending stops the loop at once and returns empty text. Otherwise bytes are read one
    // at a time, each read given only the time left. The text so far is returned on time-out or
    // when a read yields nothing.
    while (text.size() < ending.size() ||
           text.compare(text.size() - ending.size(), ending.size(), ending) != 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        const ByteString b = host.ReadBytes(1, static_cast<int>(left));
        if (b.empty())
            break;
        text += static_cast<char>(b[0]);
    }
    return text;
}
