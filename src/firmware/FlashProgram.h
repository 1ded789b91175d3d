// The flash programmer: loads a firmware file into pages, puts the modem into its
// bootloader, tells the bootloader generations apart, sends the pages with their checksums
// or CRCs (or by XMODEM-CRC to an Ember bootloader) and has the flash verified. It also
// writes the ".oem" programming script file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "firmware/ChecksumPatch.h"
#include "firmware/FlashPage.h"
#include "firmware/FlashResult.h"
#include "modem/Radio.h"

class FlashProgram {
  public:
    // range > 0 resets the progress bar to that range; step != 0 advances it by one;
    // show != 0 shows a non-empty text as the status. Texts with show == 0 are log texts.
    using ProgressCallback =
        std::function<void(const std::string& text, int step, int range, int show)>;

    static constexpr const char* kNoHardwareLevel = "No Hardware Level Needed";

    FlashProgram();
    virtual ~FlashProgram();
    FlashProgram(const FlashProgram&) = delete;
    FlashProgram& operator=(const FlashProgram&) = delete;

    // Programs through the radio's port (shared) with its settings, guard times and mode.
    void AttachRadio(CRadio& radio);
    void SetProgressCallback(ProgressCallback callback);
    void SetChecksumPatch(std::uint32_t start, std::uint32_t end, std::uint32_t position,
                          std::uint32_t width);
    // Whether EnterBootloader enters command mode itself (on after construction).
    void SetNeedCommandMode(bool on) { needCommandMode_ = on; }
    // Off when the caller found the bootloader already running.
    void SetAppRunning(bool on) { appRunning_ = on; }

    // There is no deciphering component on this platform: always false. Enciphered files
    // are refused when they are loaded.
    bool CreateDecryptor() { return false; }
    // Loads a firmware file into the page image; a page size of 0 keeps the current one.
    bool LoadFirmware(const std::filesystem::path& path, bool enciphered, std::uint16_t pageSize);
    // Loads the firmware and writes the ".oem" programming script to outputPath; 0 or a
    // result code (a system error code when the file cannot be written).
    int WriteScriptFile(const std::filesystem::path& firmwarePath, const std::string& modemTypeName,
                        const std::string& hardwareLevel, const std::string& firmwareVersion,
                        bool enciphered, std::uint16_t pageSize,
                        const std::filesystem::path& outputPath);

    // At 38400 baud: does a bootloader answer the identity query?
    bool IsBootloaderActive();
    // Loads the file and programs it; 0 or a result code.
    int ProgramModem(const std::filesystem::path& path, const std::string& requiredLevel,
                     bool enciphered, std::uint16_t pageSize);

    // The steps of a programming run, public for callers that need one of them.
    int EnterBootloader();
    std::string QueryBootloaderId();
    int QueryHardwareId(std::string& identifier);
    void RequestProgrammingRate();

    CFlashPage& Image() { return image_; }
    CRadio& Radio() { return radio_; }
    const std::string& RequiredLevel() const { return requiredLevel_; }
    const std::filesystem::path& FirmwarePath() const { return firmwarePath_; }

  private:
    int PrepareImage(const std::filesystem::path& path, const std::string& requiredLevel,
                     bool enciphered, std::uint16_t pageSize);
    // Applies the descriptor's checksum patch; false only when it cannot be stored at all.
    bool PatchImage();
    int RunOwnBootloader(const std::string& hardwareId);
    int SendPages(const std::string& bootloaderId, int version, bool crcMode);
    int SendPage(const std::vector<std::uint8_t>& packet);
    int RunEmber();
    int SendEmberBlock(const std::vector<std::uint8_t>& block);

    void Status(const std::string& text, int range = 0) const;
    void Log(const std::string& text) const;
    void Step() const;
    // One byte read with the given time-out; -1 when none came.
    int ReadByte(std::uint32_t timeoutMs);
    void Send(const std::vector<std::uint8_t>& bytes);
    void Send(const std::string& text);
    void SetLine(std::uint32_t baud);

    CRadio radio_;
    ProgressCallback progress_;
    CFlashPage image_;
    std::filesystem::path firmwarePath_;
    std::string requiredLevel_;
    ChecksumPatch patch_;
    bool needCommandMode_ = true;
    bool appRunning_ = true;
};
