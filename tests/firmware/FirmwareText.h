// Firmware file texts for tests: single Intel hex and S-record lines with their checksums,
// and whole files from a memory map.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
// Chunks of firmware by start address.
using Memory = std::map<std::uint32_t, Bytes>;

// ":LLAAAATT<data>CC\r\n" with the right checksum (or checksum + damage).
std::string HexRecord(std::uint8_t type, std::uint16_t address, const Bytes& data,
                      std::uint8_t damage = 0);
// "S<type><count><address><data><checksum>\r\n"; count from the data unless given.
std::string SRecord(char type, std::uint32_t address, const Bytes& data, int count = -1);
// An Intel hex file of the chunks, with type 04 records where the upper address changes.
std::string IntelHexOf(const Memory& memory);
// The byte at every address the chunks cover.
std::map<std::uint32_t, std::uint8_t> BytesOf(const Memory& memory);
Bytes RandomBytes(std::size_t count, unsigned seed);
