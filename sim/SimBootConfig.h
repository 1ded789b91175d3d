// Which bootloader a simulated modem has and how it behaves: generation, identity, hardware,
// flash geometry, programming rate and how the application enters it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

enum class SimBootloaderKind {
    None,   // no bootloader: AT%P answers ERROR, a reset always starts the application
    Own,    // the modem's own byte-command bootloader at 38400 baud
    Ember,  // a text menu at 115200 baud that takes the image by XMODEM-CRC
};

// The image check the own bootloader makes on "C": the little-endian words of width bytes
// from start (inclusive) to end (exclusive) must add up to 0 in width bytes. Without one,
// "C" only asks for at least one programmed page.
struct SSimImageCheck {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t width = 4;
};

struct SSimBootConfig {
    SimBootloaderKind kind = SimBootloaderKind::Own;

    // Own bootloader. The identity answers "B": "100A" and "100B" are the first generation
    // (identity without a closing "U", two-byte hardware reply, two's-complement page
    // checksums); otherwise the leading number is the version: below 1000 the old protocol
    // (bytes through the payload table, one-byte page number, ones'-complement checksum),
    // from 1000 the new one (plain bytes and checksum).
    std::string identity = "1001";
    // "L" answers 0x01 instead of "U": pages carry a 16-bit number and a CRC-16 (any version).
    bool crcMode = false;
    // Hardware identifier = decimal type followed by the decimal (signed) revision; the first
    // generation reports the type followed by "0", or the revision followed by "0" when the
    // type is 0.
    std::uint8_t hardwareType = 24;
    std::int8_t hardwareRevision = 0;
    // Rate the bootloader offers on rateCommand ("R", or "X" on the kinds the host's
    // alternative command is for); 0: it knows no rate command and stays at 38400.
    std::uint32_t programmingRate = 115200;
    char rateCommand = 'R';
    std::optional<SSimImageCheck> imageCheck;

    // Flash: pages of pageSize bytes (the Ember kind always uses XMODEM's 128).
    std::uint16_t pageSize = 128;
    std::uint32_t pageCount = 1024;

    // AT%P with the access code enters the bootloader; without it only ATFR with the break
    // held does.
    bool percentPEntry = true;
    // From the end of the OK to ATFR until the modem starts again and looks at its input.
    std::chrono::milliseconds resetTime{500};
};
