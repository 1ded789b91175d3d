// The Modem Configuration tab without its window: descriptor lists, parameter tree and value
// entry, and the Read that identifies the attached modem and fills every parameter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/DescriptorSelection.h"
#include "config/HelpPane.h"
#include "config/ParameterModel.h"
#include "config/ValueEditor.h"
#include "firmware/FlashProgram.h"

class CConfigView;
class CMainDlg;
class CRadio;
class CRemoteNodes;

// Error codes of the tab's operations.
enum ConfigError : int {
    kErrorNone = 0,
    kErrorOpenPort = 5,
    kErrorNonAtRead = 16,
    kErrorWrongDescriptor = 32,
    kErrorNoFirmwareFile = 48,
    kErrorCommandMode = 64,
    kErrorIncompatibleVersion = 80,
    kErrorLostModem = 512,
    kErrorOpenPortAlt = 624,
};

// Results of the Action Required prompt.
enum PromptResult : int {
    kPromptAnswered = 0,
    kPromptCancelled = 16,
    kPromptBootloader = 32,
    kPromptOtherRate = 48,
};

inline constexpr const char* kTabStartText =
    "Press 'Read' to discover an attached modem or select the modem type above.";
inline constexpr const char* kReadOk = "Read parameters..OK";
inline constexpr const char* kReadFailed = "Read parameters..Failed.";
inline constexpr const char* kWriteComplete = "Write Parameters...Complete";
inline constexpr const char* kWriteFailed = "Write Parameters...Failed";
inline constexpr const char* kVerifyPassed = "Verify..Passed.";
inline constexpr const char* kVerifyFailed = "Verify..Failed.";
inline constexpr const char* kVerifyIncomplete = "Unable to complete Verfiy operation.";
inline constexpr const char* kRestoreComplete = "Restore Defaults..complete\r\n";

// Results of the firmware update decision.
enum FirmwareDecision : int {
    kFirmwareProgrammed = 0,
    kFirmwareFailed = 1,
    kFirmwareNotNeeded = 2
};

struct SFirmwareFile {
    std::filesystem::path path;  // empty when there is none
    bool enciphered = false;
};

// The firmware file beside a descriptor: the first file whose name begins with the
// descriptor's name without ".mxi" (in lower case) and is not itself a descriptor, profile,
// ".out" or ".bin" file.
SFirmwareFile FindFirmwareFile(const std::filesystem::path& descriptor);

// The text shown for an error code.
std::string ConfigErrorText(int code);

class CAdvancedConfigure {
  public:
    // radio: the main window's shared modem exchange; main: its services (may be null).
    CAdvancedConfigure(CRadio& radio, CMainDlg* main);

    void SetView(CConfigView* view);
    // Where descriptors are looked for (home folder, work folders, recursive search).
    void SetFolders(SDescriptorFolders folders) { selection_.SetFolders(std::move(folders)); }

    CParameterModel& Model() { return model_; }
    CHelpPane& Help() { return help_; }
    CDescriptorSelection& Selection() { return selection_; }
    CValueEditor& Editor() { return editor_; }
    CRadio& Radio() { return radio_; }

    // Set-up when the tab is created: scan, load the selected descriptor, hexadecimal
    // display, the starting help text.
    void InitTab();

    // List and check-box handlers.
    void OnModemChanged(const std::string& type);
    void OnFunctionSetChanged(const std::string& functionSet);
    void OnVersionChanged(int index);
    // Returns the value edit's text in the new base.
    std::string OnShowHexadecimal(bool hex, const std::string& editText);

    // What a Write learned of the modem, for a production line's records: asked only when
    // wanted, so an interactive Write sends nothing more than before.
    struct SModemIdentity {
        std::string versionBefore;
        std::string versionAfter;  // after programming; else the version before
        std::string serialHigh;
        std::string serialLow;
    };
    void SetIdentityWanted(bool on) { identityWanted_ = on; }
    const SModemIdentity& Identity() const { return identity_; }

    // The network view while it is open: Read and Write then act on its selected nodes.
    void SetRemoteNodes(CRemoteNodes* remote) { remote_ = remote; }
    bool RemoteActive() const;
    // Type codes and names of the modems the descriptors describe.
    std::map<std::string, std::string> ModuleNames() const;
    // Loads a profile into the tab and gives its write list (the network view's profiles).
    bool LoadProfileCommands(const std::filesystem::path& path,
                             std::vector<_ModemCommand>& commands);

    // The Read button.
    void ReadParameters();
    // True when the modem is in command mode; interactive shows the Action Required prompt.
    bool EnterCommandModeOrPrompt(bool interactive);
    int ActionRequiredPrompt(bool bootloader);

    // The Write and Program Radio buttons; false when it failed.
    bool WriteParameters();
    int DecideFirmwareUpdate(std::string& output, const std::string& modemVersion);
    // Write with every message box suppressed; the error code (0 success).
    int WriteUnattended();
    void RestoreDefaults();
    // The Read button in verify mode.
    void VerifyParameters();
    bool VerifyMode() const { return verifyMode_; }
    void SetVerifyMode(bool on);

    // Profiles: 0 on success, 1 when the file cannot be read.
    int ReadProfile(const std::filesystem::path& path);
    // Writes the loaded descriptor's header and values; the old file stays when it fails.
    std::error_code SaveProfile(const std::filesystem::path& path);
    void ClearParameters();
    void ShowDefaults();
    // "OEM": the selected descriptor's firmware as an ".oem" file in the home folder's "OEM"
    // folder; the help pane says where, or why not. 0 or the error code.
    int CreateOemFirmwareFile();

    // Runs the web update dialog; true when it installed files. None: there is no web update.
    using WebUpdateDialog = std::function<bool()>;
    void SetWebUpdateDialog(WebUpdateDialog dialog) { webUpdateDialog_ = std::move(dialog); }
    bool WebUpdateAvailable() const { return static_cast<bool>(webUpdateDialog_); }
    // "Download new versions...": the dialog, then a rescan when it installed files.
    void DownloadNewVersions();

    // Set by the configuration run: no firmware is ever programmed.
    void SetFirmwareUpdatesDisabled(bool disabled) { firmwareUpdatesDisabled_ = disabled; }
    bool FirmwareUpdatesDisabled() const { return firmwareUpdatesDisabled_; }
    // Reports of long operations to a progress window: a status text, a step, a new range.
    using ProgressReport = std::function<void(const std::string& text, int step, int range)>;
    void SetProgressReport(ProgressReport report) { progressReport_ = std::move(report); }
    // Receives the flash programmer's log texts (its reasons for what it did or refused),
    // which the tab itself does not show.
    using LogReport = std::function<void(const std::string& text)>;
    void SetLogReport(LogReport report) { logReport_ = std::move(report); }
    FlashProgram& Programmer() { return flash_; }
    // How long Write waits for the modem to restart after new firmware (ms).
    void SetRestartWait(std::uint32_t ms) { restartWaitMs_ = ms; }

    // Operation state for the window.
    bool ButtonsEnabled() const { return buttonsEnabled_; }
    bool WriteEnabled() const { return buttonsEnabled_ && selection_.WriteAllowed(); }
    bool ProgressVisible() const { return progressVisible_; }
    int ProgressMaximum() const { return progressMaximum_; }
    int ProgressPosition() const { return progressPosition_; }
    bool StatusVisible() const { return statusVisible_; }
    const std::string& StatusText() const { return statusText_; }
    int ErrorCode() const { return errorCode_; }
    // The tree holds values the user changed that were neither written nor saved.
    bool HasUnsavedEdits() const;

    // Set by the unattended configuration run: no prompt is shown.
    void SetPromptsSuppressed(bool suppressed) { promptsSuppressed_ = suppressed; }
    bool PromptsSuppressed() const { return promptsSuppressed_; }
    // How long the Action Required prompt waits between two looks at the line (ms).
    void SetPromptPollInterval(std::uint32_t ms) { promptPollMs_ = ms; }

  private:
    // Sends "ATCN" without waiting for its answer.
    void LeaveCommandModeWithoutWaiting();
    bool ReadLocal();
    void ReadRemoteParameters();
    bool WriteRemoteParameters();
    bool WriteLocal(std::string& output, bool alwaysUpdate, std::uint32_t& savedBaud);
    bool VerifyLocal(std::string& report);
    void RestoreLocal();
    void BeginOperation(int steps);
    void EndOperation();
    // The main window's other tabs are locked while an operation holds the port; nested
    // operations (Restore's Write) keep them locked until the outer one ends.
    void LockTabs();
    void UnlockTabs();
    void SetStatus(const std::string& text);
    void Step();
    void Notify() const;

    CRadio& radio_;
    CMainDlg* main_;
    CConfigView* view_ = nullptr;
    CRemoteNodes* remote_ = nullptr;
    CParameterModel model_;
    CHelpPane help_;
    CDescriptorSelection selection_;
    CValueEditor editor_;

    bool buttonsEnabled_ = true;
    bool progressVisible_ = false;
    int progressMaximum_ = 0;
    int progressPosition_ = 0;
    bool statusVisible_ = false;
    std::string statusText_;
    int errorCode_ = kErrorNone;
    bool identityWanted_ = false;
    SModemIdentity identity_;
    int tabLocks_ = 0;
    // "ATxx (name)" of every value the modem refused during the running Write.
    std::vector<std::string> refused_;
    bool promptsSuppressed_ = false;
    bool firmwareUpdatesDisabled_ = false;
    bool verifyMode_ = false;
    std::uint32_t promptPollMs_ = 500;
    std::uint32_t restartWaitMs_ = 2500;
    ProgressReport progressReport_;
    LogReport logReport_;
    WebUpdateDialog webUpdateDialog_;
    FlashProgram flash_;
};
