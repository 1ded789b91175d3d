// The Modem Configuration tab without its window: descriptor lists, parameter tree and value
// entry, and the Read that identifies the attached modem and fills every parameter.
#pragma once

#include <cstdint>
#include <string>

#include "config/DescriptorSelection.h"
#include "config/HelpPane.h"
#include "config/ParameterModel.h"
#include "config/ValueEditor.h"

class CConfigView;
class CMainDlg;
class CRadio;

// Error codes of the tab's operations.
enum ConfigError : int {
    kErrorNone = 0,
    kErrorOpenPort = 5,
    kErrorNonAtRead = 16,
    kErrorWrongDescriptor = 32,
    kErrorNoFirmwareFile = 48,
    kErrorCommandMode = 64,
    kErrorIncompatibleVersion = 80,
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

    // The Read button.
    void ReadParameters();
    // True when the modem is in command mode; interactive shows the Action Required prompt.
    bool EnterCommandModeOrPrompt(bool interactive);
    int ActionRequiredPrompt(bool bootloader);

    // Operation state for the window.
    bool ButtonsEnabled() const { return buttonsEnabled_; }
    bool WriteEnabled() const { return buttonsEnabled_ && selection_.WriteAllowed(); }
    bool ProgressVisible() const { return progressVisible_; }
    int ProgressMaximum() const { return progressMaximum_; }
    int ProgressPosition() const { return progressPosition_; }
    bool StatusVisible() const { return statusVisible_; }
    const std::string& StatusText() const { return statusText_; }
    int ErrorCode() const { return errorCode_; }

    // Set by the unattended configuration run: no prompt is shown.
    void SetPromptsSuppressed(bool suppressed) { promptsSuppressed_ = suppressed; }
    bool PromptsSuppressed() const { return promptsSuppressed_; }
    // How long the Action Required prompt waits between two looks at the line (ms).
    void SetPromptPollInterval(std::uint32_t ms) { promptPollMs_ = ms; }

private:
    bool ReadLocal();
    void BeginOperation(int steps);
    void EndOperation();
    void SetStatus(const std::string& text);
    void Step();
    void Notify() const;

    CRadio& radio_;
    CMainDlg* main_;
    CConfigView* view_ = nullptr;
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
    bool promptsSuppressed_ = false;
    std::uint32_t promptPollMs_ = 500;
};
