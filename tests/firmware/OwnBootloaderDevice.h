// A modem with the maker's own bootloader, written from the modem's side: AT command mode
// with the serial number and the access code that starts the bootloader, then the byte
// commands of the bootloader generation it is configured as, checking every page it gets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "PtyDevice.h"

struct SOwnBootloaderConfig {
    // The application firmware.
    std::uint32_t appRate = 9600;
    bool startInBootloader = false;
    bool startInCommandMode = false;
    std::string serialLow = "4093A1B2";  // answer to ATSL; empty: no answer
    bool acceptAccessCode = true;        // AT%P with the right code starts the bootloader
    bool resetOnFr = true;               // ATFR is answered OK and resets into the bootloader
    // The bootloader.
    bool silent = false;
    std::string identity = "1001U";  // sent for "B"
    // Sent for "V"; empty: 17 bytes with hardware type 24 at index 1 and level 0 at index 4.
    std::vector<std::uint8_t> hardwareReply{};
    std::uint8_t modeReply = 'U';       // sent for "L": "U" no CRC, 1..127 CRC pages
    std::string rateReply = "115200U";  // sent for "R" or "X"; then the line runs at its number
    std::uint16_t pageSize = 64;
    bool answerUnknownWithU = false;  // a "U" for any byte that is no command
    bool silentInit = false;          // no answer to "I"
    bool silentMode = false;          // no answer to "L"
    bool silentPages = false;         // no answer to "P"
    int programFailures = 0;          // the first attempts of every page fail (0x13)
    int checksumErrors = 0;           // the first attempts of every page report 0x12
    bool failVerify = false;          // "C" is answered with something else than "U"
};

class COwnBootloaderDevice : public CPtyDevice {
  public:
    explicit COwnBootloaderDevice(SOwnBootloaderConfig config);
    ~COwnBootloaderDevice() override;

    // The access code this modem takes for its serial number.
    static std::string AccessCodeFor(const std::string& serialLow);

    std::map<std::uint32_t, std::vector<std::uint8_t>> Flash();
    std::vector<std::uint32_t> PagesInOrder();  // page numbers as they were programmed
    std::string Commands();                     // every bootloader command letter received
    std::vector<std::string> AtLines();         // every AT command line received
    int PacketsReceived();
    int BadPackets();  // pages whose checksum or CRC did not match
    bool InBootloader();

  protected:
    void OnByte(std::uint8_t byte) override;

  private:
    void OnApplicationByte(std::uint8_t byte);
    void OnCommandLine(const std::string& line);
    void OnBootloaderByte(std::uint8_t byte);
    void EnterBootloader();
    void OnPacket();
    bool NewProtocol() const;
    bool CrcMode() const;
    int Version() const;

    SOwnBootloaderConfig config_;
    // Application side.
    bool commandMode_ = false;
    std::string plusRun_;
    std::string line_;
    std::vector<std::string> atLines_;
    // Bootloader side.
    bool bootloader_ = false;
    std::uint8_t mode_ = 'U';
    std::string commands_;
    std::vector<std::uint8_t> packet_;
    bool inPacket_ = false;
    std::map<std::uint32_t, int> attempts_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> flash_;
    std::vector<std::uint32_t> order_;
    int packets_ = 0;
    int badPackets_ = 0;
};

// Undoes the payload transform of the old protocol.
std::uint8_t PayloadInverse(std::uint8_t b);
// CRC-16/BUYPASS bit by bit, independent of the program's table.
std::uint16_t BitwiseCrc16(const std::vector<std::uint8_t>& bytes, std::uint16_t polynomial);
