// The Modem Configuration tab's Write with its firmware update decision, Verify, Restore,
// Clear Parameters and Show Defaults.
#include <algorithm>
#include <cctype>
#include <thread>

#include "app/MainDlg.h"
#include "common/HomeFolder.h"
#include "common/Host.h"
#include "common/Text.h"
#include "config/AdvancedConfigure.h"
#include "config/ConfigView.h"
#include "firmware/OemFirmwareFile.h"
#include "modem/Radio.h"

namespace fs = std::filesystem;

namespace {

// Progress range for a local Write. WriteLocal calls Step once after reading the modem's identity,
// once after the number format switch, once for each parameter sent, and once at the end.
constexpr int kWriteSteps = 150;
constexpr const char* kCheckComPort = "Check Com Port and Baud settings and try again.\r\n";
constexpr const char* kBootloaderFound = "Found bootloader active reprogramming firmware.\r\n";
constexpr const char* kBaudDifference =
    "Detected baud rate difference.\r\nMake sure PC and modem baud rate is set correctly\r\n";

// Lowercases byte by byte. Each char is cast to unsigned char first because std::tolower is
// undefined for negative values other than EOF.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Finds the firmware image that sits beside a descriptor. It takes the first file in the
// descriptor's folder, in case-insensitive sorted order, whose lowercased name starts with the
// descriptor's name and contains none of the listed extensions. For "ABC.mxi" the stem is "abc",
// so "abc.ehx" is picked while "abc.mxi" is skipped. The result has an empty path when nothing
// matches or the folder cannot be read.
SFirmwareFile FindFirmwareFile(const fs::path& descriptor) {
    SFirmwareFile found;
    // The stem is cut at the first ".mxi" anywhere in the lowercased name, so "Modem.MXI" gives
    // "modem".
    std::string stem = Lower(descriptor.filename().string());
    if (const std::size_t dot = stem.find(".mxi"); dot != std::string::npos)
        stem.resize(dot);
    // Names in the order the file system of the original platform lists them (sorted,
    // without regard to case), so the choice does not depend on the order of creation.
    std::vector<std::pair<std::string, fs::path>> names;
    std::error_code error;
    // With the error_code overload, a folder that cannot be opened yields no entries instead of
    // throwing, and the result keeps an empty path.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(descriptor.parent_path(), error)) {
        if (!entry.is_directory(error))
            names.emplace_back(ToUpper(entry.path().filename().string()), entry.path().filename());
    }
    // Pairs sort on the uppercased name first. The path only breaks ties between names that differ
    // in case alone.
    std::sort(names.begin(), names.end());
    for (const auto& [upper, file] : names) {
        const std::string name = Lower(file.string());
        // Hidden files are never chosen as firmware.
        if (name.empty() || name[0] == '.')
            continue;
        // rfind with position 0 only checks whether the name begins with the stem.
        if (name.rfind(stem, 0) != 0)
            continue;
        // These extensions are matched anywhere in the name, so "abc.bin.old" is skipped too.
        if (name.find(".mxi") != std::string::npos || name.find(".pro") != std::string::npos ||
            name.find(".out") != std::string::npos || name.find(".bin") != std::string::npos)
            continue;
        found.path = descriptor.parent_path() / file;
        // The image counts as enciphered when ".ehx" appears anywhere in its lowercased name.
        found.enciphered = name.find(".ehx") != std::string::npos;
        break;
    }
    return found;
}

// Sends ATCN straight to the port without reading a reply. The written count is not checked.
void CAdvancedConfigure::LeaveCommandModeWithoutWaiting() {
    const std::string cn = "ATCN\r";
    std::uint32_t written = 0;
    radio_.Write(reinterpret_cast<const std::uint8_t*>(cn.data()),
                 static_cast<std::uint32_t>(cn.size()), &written);
}

// Returns kFirmwareNotNeeded, kFirmwareFailed or kFirmwareProgrammed. An empty modemVersion means
// no version was read (WriteLocal leaves it empty in bootloader mode). In that case the
// descriptor's hardware level is compared instead of its firmware version, so a hardware level
// that is not empty leads to programming.
int CAdvancedConfigure::DecideFirmwareUpdate(std::string& output, const std::string& modemVersion) {
    const DescriptorHeader& header = model_.Header();
    const std::string comparison =
        modemVersion.empty() ? header.HardwareLevel() : header.firmwareVersion;
    const SChecksumSettings& checksum = model_.Checksum();
    // The checksum patch is set before any decision, so it is already in place when ProgramModem
    // runs.
    flash_.SetChecksumPatch(checksum.start, checksum.end, checksum.address, checksum.width);
    // Programming is skipped when the versions match and "Always Update Firmware" is off. It is
    // also skipped, whatever the version, while firmware updates are disabled.
    if ((modemVersion == comparison && !selection_.AlwaysUpdateFirmware()) ||
        firmwareUpdatesDisabled_) {
        output += "Modem's firmware not updated\r\n";
        return kFirmwareNotNeeded;
    }
    const std::optional<fs::path> descriptor = selection_.Catalogue().SelectedPath();
    const SFirmwareFile file = descriptor ? FindFirmwareFile(*descriptor) : SFirmwareFile{};
    // Without a selected descriptor or an image beside it, nothing will be sent. The modem is told
    // to leave command mode and the run fails with kErrorNoFirmwareFile.
    if (file.path.empty()) {
        LeaveCommandModeWithoutWaiting();
        errorCode_ = kErrorNoFirmwareFile;
        return kFirmwareFailed;
    }
    // A path containing ".hex" starts from FlashProgram::kNoHardwareLevel. The descriptor's
    // hardware level is used whenever level is still empty.
    std::string level = Lower(file.path.string()).find(".hex") != std::string::npos
                            ? FlashProgram::kNoHardwareLevel
                            : std::string();
    if (level.empty())
        level = header.HardwareLevel();
    // The port's rate is read before programming and applied again once programming succeeds, so
    // the commands that follow use it.
    const std::uint32_t baud = radio_.PortSettings().baudRate;
    output += "Programming modem...";
    flash_.AttachRadio(radio_);
    const int result =
        flash_.ProgramModem(file.path, level, file.enciphered, header.programmingOption);
    if (result != 0) {
        // A file that could not be prepared never reached the modem: it is still in command
        // mode, and must not stay there for the next run on this port.
        if (result == kFlashFileNotFound || result == kFlashFileNotLoadable)
            LeaveCommandModeWithoutWaiting();
        errorCode_ = result;
        const std::string text = FlashResultText(result);
        // The box appears only for results that have a text and only when prompts are not
        // suppressed, as they are in WriteUnattended.
        if (!text.empty() && !promptsSuppressed_)
            Host().MessageBox(text, "Error", MsgButtons::Ok, MsgIcon::Error);
        return kFirmwareFailed;
    }
    output += "OK\r\n";
    radio_.ApplyBaudRate(baud);
    return kFirmwareProgrammed;
}

// A remote link uses its own write. Locally, WriteLocal does the work, the port is always closed
// afterwards, and the help pane then gets the refused values, any baud difference and the outcome.
// Success needs both a true result and errorCode_ still at kErrorNone, so a code recorded on the
// way fails the write.
bool CAdvancedConfigure::WriteParameters() {
    if (RemoteActive())
        return WriteRemoteParameters();
    BeginOperation(kWriteSteps);
    // The pane is emptied so that any text WriteLocal appends, such as the bootloader note,
    // belongs to this run and can be folded into the failure report.
    help_.Clear();
    const bool alwaysUpdate = selection_.AlwaysUpdateFirmware();
    std::string output;
    std::uint32_t savedBaud = 0;
    refused_.clear();

    const bool ok = WriteLocal(output, alwaysUpdate, savedBaud) && errorCode_ == kErrorNone;

    radio_.Close();
    // The write still succeeds when the modem refused a value, but the user must learn
    // which values it did not take.
    for (const std::string& refused : refused_)
        output += "The modem refused " + refused + ": its value was not written\r\n";
    refused_.clear();
    model_.RefreshLabels(false);
    statusText_.clear();
    // savedBaud is non-zero only when WriteLocal had to prompt because the modem did not answer.
    // If the port's rate has changed since then, the saved rate is set back and the user is told.
    if (savedBaud != 0 && savedBaud != radio_.PortSettings().baudRate) {
        SPortSettings settings = radio_.PortSettings();
        settings.baudRate = savedBaud;
        radio_.SetPortSettings(settings);
        output += kBaudDifference;
    }
    if (!ok) {
        output += ConfigErrorText(errorCode_) + "\r\n" + WithLineEnd(help_.Text()) + kWriteFailed;
    } else {
        output += kWriteComplete;
        // Pending edits are forgotten only on success, so after a failure they are still there for
        // another Write.
        editor_.ForgetEdits();
    }
    help_.Set(output);
    EndOperation();
    if (view_)
        view_->WriteEnabled(WriteEnabled());
    return ok;
}

// Order of a local write: open and purge the port, reach command mode (or find the bootloader),
// read the version and identity, decide on firmware, then send the parameters and store them with
// ATWR. Each failure returns false with errorCode_ set. The caller closes the port.
bool CAdvancedConfigure::WriteLocal(std::string& output, bool alwaysUpdate,
                                    std::uint32_t& savedBaud) {
    if (!radio_.Open()) {
        errorCode_ = kErrorOpenPort;
        return false;
    }
    radio_.Purge();
    flash_.AttachRadio(radio_);
    SetStatus("Getting modem type");
    output += "Getting modem type....";

    std::string version;
    bool bootloader = false;
    // If command mode cannot be entered, the bootloader is checked first. Then a bare "AT" is
    // sent, which a modem already in command mode answers. Only when both fail is the user
    // prompted.
    if (!EnterCommandModeOrPrompt(false)) {
        if (flash_.IsBootloaderActive()) {
            help_.Append(kBootloaderFound);
            bootloader = true;
        } else if (!radio_.SendCommand("AT")) {
            savedBaud = radio_.PortSettings().baudRate;
            // Cancelling fails the write. Choosing the bootloader continues as a firmware-only
            // start, and another rate retries command mode. Any other answer carries on as if the
            // modem were in command mode.
            switch (ActionRequiredPrompt(alwaysUpdate)) {
                case kPromptCancelled:
                    help_.Append(kCheckComPort);
                    errorCode_ = kErrorCommandMode;
                    return false;
                case kPromptBootloader:
                    help_.Append(kBootloaderFound);
                    bootloader = true;
                    break;
                case kPromptOtherRate:
                    radio_.EnterCommandMode(false);
                    break;
                default:
                    break;
            }
        }
    }
    // The identity is reset on every run and filled only when identityWanted_ is set.
    identity_ = {};
    if (!bootloader) {
        output += "OK\r\n";
        // In bootloader mode no version is queried, so version stays empty for
        // DecideFirmwareUpdate.
        radio_.QueryCommand("ATVR\r", version);
        if (identityWanted_) {
            identity_.versionBefore = version;
            identity_.versionAfter = version;
            radio_.QueryCommand("ATSH\r", identity_.serialHigh);
            radio_.QueryCommand("ATSL\r", identity_.serialLow);
        }
    }
    // The modem is in command mode already (or in its bootloader): the programmer goes on
    // from there.
    flash_.SetNeedCommandMode(false);
    // Tells the programmer whether the application firmware is running, which is false when the
    // bootloader was found.
    flash_.SetAppRunning(!bootloader);
    Step();

    const int decision = DecideFirmwareUpdate(output, version);
    if (decision == kFirmwareFailed)
        return false;
    if (decision == kFirmwareProgrammed)
        identity_.versionAfter.clear();  // known once the new firmware answers

    // Hidden records from a profile count: their values are sent like any other.
    const std::vector<_ModemCommand> list = BuildWriteList(model_.Parameters());
    // With nothing to send, the write succeeds at once, after leaving command mode. This happens
    // even right after programming, with no restart wait.
    if (list.empty()) {
        output += "No AT parameters to set\r\n";
        radio_.ExitCommandMode();
        Step();
        return true;
    }
    if (decision == kFirmwareProgrammed) {
        // After programming, the new firmware gets restartWaitMs_ to start before command mode is
        // entered again. The serial numbers are read here when the first pass could not read them,
        // as in bootloader mode.
        std::this_thread::sleep_for(std::chrono::milliseconds(restartWaitMs_));
        if (!EnterCommandModeOrPrompt(!promptsSuppressed_)) {
            errorCode_ = kErrorCommandMode;
            return false;
        }
        if (identityWanted_) {
            radio_.QueryCommand("ATVR\r", identity_.versionAfter);
            if (identity_.serialHigh.empty())
                radio_.QueryCommand("ATSH\r", identity_.serialHigh);
            if (identity_.serialLow.empty())
                radio_.QueryCommand("ATSL\r", identity_.serialLow);
        }
    }

    SetStatus("Setting AT parameters");
    output += "Setting AT parameters..";
    const std::uint32_t savedTimeout = radio_.ResponseTimeout();
    // Each parameter reply is awaited for up to 500. The previous timeout is restored after ATWR,
    // and no return falls between the two.
    radio_.SetResponseTimeout(500);
    std::string numberFormat;
    // The modem's number format is saved and set to 1 for the writes. It is put back afterwards,
    // but only if the query returned something other than empty or "ERROR".
    radio_.QueryCommand("ATCF\r", numberFormat);
    const bool restoreFormat = !numberFormat.empty() && numberFormat != "ERROR";
    if (restoreFormat)
        radio_.SendCommand("ATCF", std::string("1"));
    Step();

    std::vector<ModemParameter>& parameters = model_.Parameters();
    // One AT!C is sent for each parameter marked customDefault, stopping at the first one the
    // modem refuses.
    for (const ModemParameter& p : parameters)
        if (p.customDefault && !radio_.SendCommand("AT!C"))
            break;

    // On success, a custom-default entry also gets AT%F and its value is sent again. Items in the
    // tree turn green when the written value equals the default and blue otherwise. A refused
    // command clears the current value and is recorded with its parameter name, if any, for
    // WriteParameters to report.
    for (const _ModemCommand& entry : list) {
        ModemParameter& p = parameters[entry.parameterIndex];
        const std::string command = "AT" + entry.command;
        if (radio_.SendCommand(command, entry.value, entry.Format())) {
            if (entry.customDefault &&
                !(radio_.SendCommand("AT%F") &&
                  radio_.SendCommand(command, entry.value, entry.Format())) &&
                !promptsSuppressed_)
                Host().MessageBox("Ran out of memory setting default configuration value.", "Error",
                                  MsgButtons::Ok, MsgIcon::Error);
            p.valueState = kValueUnchanged;
            if (p.treeItem != kNoTreeItem)
                model_.SetColour(entry.parameterIndex,
                                 entry.value == p.defaultValue ? kColourGreen : kColourBlue);
        } else {
            p.currentValue.clear();
            refused_.push_back("AT" + entry.command +
                               (p.name.empty() ? std::string() : " (" + p.name + ")"));
        }
        Step();
    }

    if (restoreFormat)
        radio_.SendCommand("ATCF", numberFormat);
    SetStatus("Saving to nonvolatile memory");
    // The timeout is restored whether or not the store succeeded.
    const bool stored = radio_.SendCommand("ATWR");
    radio_.SetResponseTimeout(savedTimeout);
    if (!stored) {
        // Values that were not stored are lost at the modem's next restart.
        errorCode_ = kFlashLostBootloader;
        return false;
    }
    output += "OK\r\n";
    radio_.ExitCommandMode();
    Step();
    return true;
}

// Runs one Write with prompts suppressed and then restores the previous setting. A failure that
// recorded no code is reported as kErrorCommandMode, so a failed write never returns kErrorNone.
int CAdvancedConfigure::WriteUnattended() {
    const bool suppressed = promptsSuppressed_;
    promptsSuppressed_ = true;
    // The code is cleared first because WriteParameters treats any code left over as a failure.
    errorCode_ = kErrorNone;
    const bool ok = WriteParameters();
    promptsSuppressed_ = suppressed;
    if (!ok && errorCode_ == kErrorNone)
        errorCode_ = kErrorCommandMode;
    return errorCode_;
}

void CAdvancedConfigure::SetVerifyMode(bool on) {
    verifyMode_ = on;
    Notify();
}

// The progress range is the parameter count plus 5. There are three outcomes: the verify stopped
// early, values differ (reported in a warning box and the pane), or it passed.
void CAdvancedConfigure::VerifyParameters() {
    BeginOperation(static_cast<int>(model_.Parameters().size()) + 5);
    std::string report;
    const bool ok = VerifyLocal(report);
    radio_.Close();
    if (!ok) {
        help_.Append(ConfigErrorText(errorCode_) + "\r\n" + kVerifyIncomplete);
    } else if (!report.empty()) {
        Host().MessageBox(report, "Verify Failed", MsgButtons::Ok, MsgIcon::Warning);
        help_.Append(report + kVerifyFailed);
    } else {
        help_.Append(kVerifyPassed);
    }
    EndOperation();
}

// Reaches command mode the same way as Write, except that any prompt answer other than
// kPromptAnswered aborts. Each value in the write list is read back and compared as an exact
// string. A mismatch adds a line such as "ATXX read 1 should be 2" to the report.
bool CAdvancedConfigure::VerifyLocal(std::string& report) {
    help_.Clear();
    if (!radio_.Open()) {
        errorCode_ = kErrorOpenPort;
        return false;
    }
    SetStatus("Entering Command Mode");
    if (!radio_.EnterCommandMode(false) && !radio_.SendCommand("AT") &&
        ActionRequiredPrompt(false) != kPromptAnswered) {
        help_.Append(
            "Check Com Port and Baud settings and try again.\r\nIf read problem continues select "
            "modem type and 'Always update firmware' from controls above and click on 'Write' to "
            "force firmware update.\r\n");
        errorCode_ = kErrorCommandMode;
        return false;
    }
    radio_.SendCommand("ATCF", std::string("1"));
    std::string version;
    radio_.QueryCommand("ATVR\r", version);
    // An empty version reply means the modem is not answering commands, so no parameter is read.
    if (version.empty()) {
        help_.Append("Unable to communicate with radio\r\n");
        errorCode_ = kErrorCommandMode;
        return false;
    }
    SetStatus("Verifying parameters in profile");
    for (const _ModemCommand& entry : BuildWriteList(model_.Parameters())) {
        const std::string command = "AT" + entry.command;
        std::string reply;
        if (!radio_.QueryCommand(command + "\r", reply, entry.Format())) {
            help_.Append("Time out reading AT command.  Stopping read parameters.\r\n");
            errorCode_ = kFlashLostBootloader;
            return false;
        }
        if (reply != entry.value)
            report += command + " read " + reply + " should be " + entry.value + "\r\n";
        Step();
    }
    radio_.ExitCommandMode();
    // main_ may be null. When present, it shows the modem type and the version just read.
    if (main_)
        main_->ShowModemStatus(model_.Header().modemType + "  Ver:" + version);
    return true;
}

// Tabs are locked and the buttons turned off around RestoreLocal, with the view notified before
// and after. RestoreLocal returns normally on every path, so the unlock always runs.
void CAdvancedConfigure::RestoreDefaults() {
    LockTabs();
    buttonsEnabled_ = false;
    Notify();
    RestoreLocal();
    buttonsEnabled_ = true;
    Notify();
    UnlockTabs();
}

// Sends ATRE and ATWR without checking their replies, then reads the version and hardware type.
// When the version differs from the loaded descriptor and no descriptor is found for this modem,
// it stops there. A descriptor with nonAtFlag set then has its defaults shown and written through
// a full Write.
void CAdvancedConfigure::RestoreLocal() {
    help_.Set("Resetting AT Commands...\r\n");
    if (!radio_.Open()) {
        help_.Append("Unable to open Com Port\r\n");
        return;
    }
    const std::uint32_t savedTimeout = radio_.ResponseTimeout();
    radio_.Port().SetTimeout(150);
    std::uint32_t savedBaud = 0;
    // savedBaud is non-zero only when the modem needed the prompt, as in WriteLocal.
    if (!radio_.EnterCommandMode(false)) {
        savedBaud = radio_.PortSettings().baudRate;
        if (ActionRequiredPrompt(false) != kPromptAnswered) {
            help_.Append("Restore Defaults cancelled by user\r\n");
            radio_.Close();
            radio_.SetResponseTimeout(savedTimeout);
            return;
        }
    }
    radio_.SendCommand("ATRE");
    radio_.SendCommand("ATWR");
    std::string version, typeNumber;
    std::uint32_t rest = 0;
    radio_.QueryCommand("ATVR\r", version);
    radio_.ReadHardwareVersion(typeNumber, rest);
    if (version != model_.Header().firmwareVersion &&
        !selection_.SelectDescriptorForModem(typeNumber, version)) {
        radio_.ExitCommandMode();
        radio_.Close();
        radio_.SetResponseTimeout(savedTimeout);
        return;
    }
    const bool nonAt = model_.Header().nonAtFlag != 0;
    if (nonAt) {
        ShowDefaults();
        radio_.ExitCommandMode();
        radio_.Close();
        radio_.SetResponseTimeout(savedTimeout);
        // The port is closed before this call because WriteParameters opens and closes it again
        // itself.
        WriteParameters();
        help_.AppendOnNewLine("Programmed Non-AT Settable parameters\r\n");
    }
    if (savedBaud != 0 && savedBaud != radio_.PortSettings().baudRate) {
        radio_.ApplyBaudRate(savedBaud);
        help_.AppendOnNewLine(kBaudDifference);
    }
    // The non-AT path already left command mode and closed the port before writing.
    if (!nonAt) {
        radio_.ExitCommandMode();
        radio_.Close();
        radio_.SetResponseTimeout(savedTimeout);
    }
    help_.AppendOnNewLine(kRestoreComplete);
}

// The selection and pending edits are dropped and the editors hidden before the model clears the
// values.
void CAdvancedConfigure::ClearParameters() {
    editor_.ClearSelection();
    editor_.ForgetEdits();
    if (view_)
        view_->EditorsHidden();
    model_.ClearParameters();
}

void CAdvancedConfigure::ShowDefaults() {
    if (view_)
        view_->EditorsHidden();
    model_.ShowDefaults();
}

// Builds the request from the selected descriptor (an empty path when none) and its header, with
// the home folder as base. The returned code is kept in errorCode_ and returned, and the returned
// text replaces the help pane.
int CAdvancedConfigure::CreateOemFirmwareFile() {
    BeginOperation(150);
    progressPosition_ = 2;
    Host().SetWaitCursor(true);
    help_.Clear();
    const DescriptorHeader& header = model_.Header();
    const SChecksumSettings& checksum = model_.Checksum();
    SOemRequest request;
    request.descriptorPath = selection_.Catalogue().SelectedPath().value_or(fs::path());
    request.displayName = header.displayName;
    request.hardwareLevel = header.HardwareLevel();
    request.firmwareVersion = header.firmwareVersion;
    request.programmingOption = header.programmingOption;
    request.checksum = {checksum.start, checksum.end, checksum.address, checksum.width};
    request.baseFolder = HomeFolderPath();
    // The pane was emptied when the run began: what it holds now is this run's own text.
    request.previousHelpText = help_.Text();
    const SOemResult result = ::CreateOemFirmwareFile(flash_, request, ConfigErrorText);
    errorCode_ = result.code;
    help_.Set(result.text);
    Host().SetWaitCursor(false);
    EndOperation();
    return result.code;
}
