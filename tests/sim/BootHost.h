// Test helpers for the simulated bootloaders: the host's line rate, the access code, page
// packets of the own bootloader's protocols and XMODEM-CRC blocks, built from the protocol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SimHost.h"

using ByteString = std::vector<std::uint8_t>;

// Applies a new rate to the host's port (8N1).
bool SetHostRate(CSimHost& host, std::uint32_t baud);

// The access code AT%P takes, from the low 32 bits of the serial number, in hexadecimal.
std::string AccessCodeFor(std::uint32_t serialLow);

enum class PacketKind {
    FirstGeneration,  // old protocol, two's-complement checksum
    Old,              // old protocol, ones'-complement checksum
    New,              // plain bytes, ones'-complement checksum
    Crc,              // 16-bit page number and CRC-16, low bytes first
};

// "P" followed by the page in the given protocol; damage is added to the check byte.
ByteString PagePacket(PacketKind kind, std::uint32_t number, const ByteString& data,
                      std::uint8_t damage = 0);

// SOH, number, complement, 128 data bytes (0x1A after the data), CRC high byte first.
ByteString XmodemBlock(std::uint8_t number, const ByteString& data);

// Deterministic pseudo-random bytes.
ByteString SomeBytes(std::size_t count, unsigned seed);

// Reads until text ends with the given ending or the time-out passes.
std::string ReadUntil(CSimHost& host, const std::string& ending, int timeoutMs = kWaitMs);
