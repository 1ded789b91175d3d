// Flash programmer: set-up, loading, image preparation and the start of a programming run.
#include "firmware/FlashProgram.h"

#include <algorithm>

#include "common/Host.h"
#include "common/Text.h"
#include "firmware/OpenFirmwareFile.h"

namespace {

// The line rate both bootloader generations are reached at before any faster rate is chosen.
constexpr std::uint32_t kBootloaderBaud = 38400;
constexpr std::uint32_t kWriteTimeoutMs = 1000;

// Its signature matches CFirmwareFile::Notify, so the readers can report through it directly.
void ShowError(const std::string& text, const std::string& caption) {
    Host().MessageBox(text, caption, MsgButtons::Ok, MsgIcon::Error);
}

}  // namespace

FlashProgram::FlashProgram() = default;
FlashProgram::~FlashProgram() = default;

void FlashProgram::AttachRadio(CRadio& radio) {
    // All later port work goes through the programmer's own radio_, which starts with this radio's
    // settings.
    radio_.CopySettingsFrom(radio);
}

void FlashProgram::SetProgressCallback(ProgressCallback callback) {
    progress_ = std::move(callback);
}

void FlashProgram::SetChecksumPatch(std::uint32_t start, std::uint32_t end, std::uint32_t position,
                                    std::uint32_t width) {
    // This is only stored; PatchImage applies it after each successful load.
    patch_ = {start, end, position, width};
}

void FlashProgram::Status(const std::string& text, int range) const {
    // show is 1, so the text becomes the status; range is only passed on, and the callback resets
    // the bar when it is above zero.
    if (progress_)
        progress_(text, 0, range, 1);
}

void FlashProgram::Log(const std::string& text) const {
    // show is 0, so the callback takes the text as a log line.
    if (progress_)
        progress_(text, 0, 0, 0);
}

void FlashProgram::Step() const {
    if (progress_)
        progress_("", 1, 0, 0);
}

int FlashProgram::ReadByte(std::uint32_t timeoutMs) {
    // The port time-out is set on every call, so it stays in force for later reads until changed
    // again.
    radio_.Port().SetTimeout(timeoutMs);
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    radio_.Read(&byte, 1, &got);
    return got == 1 ? byte : -1;
}

void FlashProgram::Send(const std::vector<std::uint8_t>& bytes) {
    // Long enough for the bytes at the line rate, whatever read time-out is in force.
    const std::uint32_t saved = radio_.Port().Timeout();
    // The 300 floor keeps a zero baud rate from dividing by zero.
    const std::uint64_t baud = std::max<std::uint32_t>(radio_.Port().BaudRate(), 300);
    // At 10 bits per byte, a 133-byte page at 38400 baud adds 1330000 / 38400 = 34 ms, for 1034 ms
    // in all. The saved time-out is restored afterwards.
    radio_.Port().SetTimeout(
        static_cast<std::uint32_t>(kWriteTimeoutMs + bytes.size() * 10 * 1000 / baud));
    std::uint32_t written = 0;
    radio_.WriteAndWait(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
    radio_.Port().SetTimeout(saved);
}

void FlashProgram::Send(const std::string& text) {
    Send(std::vector<std::uint8_t>(text.begin(), text.end()));
}

void FlashProgram::SetLine(std::uint32_t baud) {
    radio_.SetBaudRate(baud);
    radio_.SetCtsFlow(false);
    radio_.SetParity(kParityNone);
    radio_.ApplyPortSettings();
}

bool FlashProgram::LoadFirmware(const std::filesystem::path& path, bool enciphered,
                                std::uint16_t pageSize) {
    // The image is emptied first, so every failure path leaves no pages.
    image_.Clear();
    if (enciphered) {
        ShowError(Format("The firmware file \"%s\" is enciphered, and this program cannot "
                         "decipher it. Use a plain Intel hex, S-record or binary file.",
                         path.string().c_str()),
                  "Error");
        return false;
    }
    std::unique_ptr<CFirmwareFile> reader = OpenFirmwareFile(path, false);
    // A null reader returns false here without any message of its own.
    if (!reader)
        return false;
    // Reader messages such as those of the S-record reader reach the user as error boxes.
    reader->SetNotify(ShowError);
    image_.SetPageSize(pageSize);
    if (image_.LoadImage(*reader))
        return true;
    // The S-record reader has shown its own message for these.
    const FirmwareReadError error = reader->Error();
    if (error != FirmwareReadError::RecordTooLarge && error != FirmwareReadError::UnknownType) {
        const std::string why =
            image_.TooLarge() ? "the image is too large or runs past the top of the address space"
                              : DescribeReadError(error);
        ShowError(Format("The firmware file \"%s\" cannot be loaded: %s (line %u).",
                         path.string().c_str(), why.c_str(), reader->Line()),
                  "Error");
    }
    // No half image is left for a later run to program.
    image_.Clear();
    return false;
}

int FlashProgram::PrepareImage(const std::filesystem::path& path, const std::string& requiredLevel,
                               bool enciphered, std::uint16_t pageSize) {
    // An unreadable path also forgets the previous path, so FirmwarePath() never names a file that
    // was not found.
    if (!CanReadFile(path)) {
        firmwarePath_.clear();
        return kFlashFileNotFound;
    }
    firmwarePath_ = path;
    if (!LoadFirmware(path, enciphered, pageSize))
        return kFlashFileNotLoadable;
    if (image_.PageCount() == 0) {
        Log("\r\nNo pages found to program module");
        return kFlashFileNotLoadable;
    }
    // The required level is stored only for an image that loaded with at least one page.
    requiredLevel_ = requiredLevel;
    if (!PatchImage())
        return kFlashFileNotLoadable;
    return kFlashOk;
}

bool FlashProgram::PatchImage() {
    switch (ApplyChecksumPatch(image_, patch_)) {
        case ChecksumPatchResult::Applied:
            return true;
        // A patch range that lies outside every page is logged and the image is used as loaded.
        case ChecksumPatchResult::NoPage:
            Log(
                Format("\r\nChecksum patch skipped: no page of the firmware image holds the range "
                       "%X-%X; the image is used as it is",
                       patch_.start, patch_.end));
            return true;
        case ChecksumPatchResult::BadWidth:
            break;
    }
    Log(Format("\r\nThe checksum width %u is not supported", patch_.width));
    return false;
}

bool FlashProgram::IsBootloaderActive() {
    // The line is left at 38400 afterwards, whatever the answer.
    SetLine(kBootloaderBaud);
    return !QueryBootloaderId().empty();
}

int FlashProgram::ProgramModem(const std::filesystem::path& path, const std::string& requiredLevel,
                               bool enciphered, std::uint16_t pageSize) {
    // Nothing touches the modem unless there is an image to program.
    const int prepared = PrepareImage(path, requiredLevel, enciphered, pageSize);
    if (prepared != kFlashOk)
        return prepared;

    Status("");
    // Flow control is switched off before entering the bootloader, so the entry sequence is not
    // held back by CTS.
    radio_.SetCtsFlow(false);
    radio_.ApplyPortSettings();
    // The entry result is only used to choose the message; the hardware query decides whether the
    // run goes on.
    const int entry = EnterBootloader();
    SetLine(kBootloaderBaud);

    std::string hardwareId;
    if (QueryHardwareId(hardwareId) != kFlashOk) {
        Log(entry != kFlashOk ? "\r\nUnable to program radio. Boot loader not responding."
                              : "\r\nLost communications with module");
        return kFlashLostBootloader;
    }
    // Hardware "251" runs the Ember XMODEM upload; any other id goes to the modem's own bootloader
    // and its level check.
    if (hardwareId == "251")
        return RunEmber();
    return RunOwnBootloader(hardwareId);
}
