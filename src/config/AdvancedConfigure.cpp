// The Modem Configuration tab's set-up, list changes and the Read of the attached modem.
#include "config/AdvancedConfigure.h"

#include <memory>
#include <vector>

#include "app/MainDlg.h"
#include "common/Host.h"
#include "common/MessageWindow.h"
#include "common/Text.h"
#include "config/ConfigView.h"
#include "config/ValueRules.h"
#include "modem/Radio.h"
#include "serial/PerformanceTimer.h"

namespace {

// ActionRequiredPrompt shows this text in its message window while it polls the port. It tells the
// user which switch actions should make the modem answer, for each kind of modem.
const char* const kPromptText =
    "Action Required\r\nUnable to communicate with modem.\r\nVerify com port selection then "
    "perform action below or Cancel.\r\n\r\nTollan\r\n  JIG-R\r\n  1.Power off modem\r\n  2.Press "
    "&& hold Config Switch while turning power on,then release.\r\n  3.This box will "
    "automatically close when action is successful.\r\n  JIG-U\r\n  1.Hold Config Switch.\r\n  "
    "2.Press and release Reset Switch\r\n  3.Release Config Switch (box will close upon "
    "success)\r\n\r\nMerrow\r\n1.Press and hold Config Switch for 2 seconds. (release when box "
    "closes)\r\n\r\nVARRO\r\n 1. Press and release Reset Switch. Dialog Box should close within "
    "10 seconds after switch is released.";

// The port's read timeout during the prompt. It is short so each poll returns quickly and the
// window stays responsive. The caller's timeout is restored on every exit.
constexpr std::uint32_t kPromptReadTimeoutMs = 10;

}  // namespace

// Maps an operation's error code to its message. Codes 5 and 624 share the open-port text, and any
// unlisted code is shown in hex: for example 100 gives "Unknown Error 64".
std::string ConfigErrorText(int code) {
    switch (code) {
        case 5:
        case 624:
            return "Failed to open com port";
        case 16:
            return "Failed to read Ossel non setable at params";
        case 32:
            return "Invalide parameter file selected for current modem";
        case 48:
            return "Failed to locate firmware file";
        case 64:
            return "Failed to enter command mode";
        case 80:
            return "Incompatible version. Unable to program AT parameters";
        case 512:
            return "Lost communication with modem";
        case 528:
            return "Flash checksum error failed";
        case 560:
            return "Failed to enter AT command mode";
        case 576:
            return "Failed to enter programming mode";
        case 592:
            return "Incompatable modem selected for programming";
        case 640:
            return "Unable to find flash update file";
        case 656:
            return "Firmware file format not supported";
        default:
            return Format("Unknown Error %x", static_cast<unsigned>(code));
    }
}

// The editor asks the selection whether writing is allowed, so one rule decides the Write state.
CAdvancedConfigure::CAdvancedConfigure(CRadio& radio, CMainDlg* main)
    : radio_(radio), main_(main), selection_(model_, help_), editor_(model_, help_) {
    editor_.SetWriteAllowedQuery([this] { return selection_.WriteAllowed(); });
    // The programmer's status texts show like the tab's own; its steps move the bar.
    flash_.SetProgressCallback([this](const std::string& text, int step, int range, int show) {
        // A positive range restarts the bar with that many steps. show decides whether a text
        // becomes the status line or only a log line, and a nonzero step moves the bar on by one.
        if (range > 0) {
            progressMaximum_ = range;
            progressPosition_ = 0;
            if (progressReport_)
                progressReport_({}, 0, range);
        }
        if (show && !text.empty())
            SetStatus(text);
        if (!show && !text.empty() && logReport_)
            logReport_(text);
        if (step)
            Step();
    });
}

// Every helper is given the same view, so their updates reach one place. A null view detaches them
// all.
void CAdvancedConfigure::SetView(CConfigView* view) {
    view_ = view;
    model_.SetView(view);
    help_.SetView(view);
    selection_.SetView(view);
    editor_.SetView(view);
}

void CAdvancedConfigure::Notify() const {
    if (view_)
        view_->OperationStateChanged();
}

// Prompt suppression is lifted, the descriptor folders are rescanned and the selected descriptor
// is loaded. If loading fails, the method returns before showing the start text or disabling
// Write, leaving the tab as it was.
void CAdvancedConfigure::InitTab() {
    promptsSuppressed_ = false;
    selection_.ScanDescriptorFolders();
    if (const int result = selection_.LoadDescriptor(); result != 0)
        return;
    model_.SetHexDisplay(true);
    help_.Set(kTabStartText);
    if (view_)
        view_->WriteEnabled(false);
    Notify();
}

void CAdvancedConfigure::OnModemChanged(const std::string& type) {
    selection_.ChooseModemType(type);
    editor_.ClearSelection();
    Notify();
}

void CAdvancedConfigure::OnFunctionSetChanged(const std::string& functionSet) {
    selection_.ChooseFunctionSet(functionSet);
    editor_.ClearSelection();
    Notify();
}

void CAdvancedConfigure::OnVersionChanged(int index) {
    selection_.ChooseVersion(index);
    editor_.ClearSelection();
    Notify();
}

std::string CAdvancedConfigure::OnShowHexadecimal(bool hex, const std::string& editText) {
    return editor_.SetHexDisplay(hex, editText);
}

// There are unsaved edits only when the editor has recorded edits and at least one parameter is
// still marked changed or invalid. Edits that leave no parameter in either state do not count.
bool CAdvancedConfigure::HasUnsavedEdits() const {
    if (!editor_.Edited())
        return false;
    for (const ModemParameter& p : model_.Parameters())
        if (p.valueState == kValueChanged || p.valueState == kValueInvalid)
            return true;
    return false;
}

// Locks are counted, so nested operations disable the tabs once and enable them again only when
// the last one ends. For example, two locks followed by one unlock keep the tabs disabled.
void CAdvancedConfigure::LockTabs() {
    if (tabLocks_++ == 0 && main_)
        main_->EnableTabs(false);
}

void CAdvancedConfigure::UnlockTabs() {
    // The count check stops extra unlocks from taking the count below zero.
    if (tabLocks_ > 0 && --tabLocks_ == 0 && main_)
        main_->EnableTabs(true);
}

// The error code is reset here, so only errors from this operation are reported. The editors stay
// hidden and the buttons disabled until EndOperation.
void CAdvancedConfigure::BeginOperation(int steps) {
    LockTabs();
    if (progressReport_)
        progressReport_({}, 0, steps);
    buttonsEnabled_ = false;
    progressVisible_ = true;
    progressMaximum_ = steps;
    progressPosition_ = 0;
    statusVisible_ = true;
    errorCode_ = kErrorNone;
    if (view_)
        view_->EditorsHidden();
    Notify();
}

void CAdvancedConfigure::EndOperation() {
    progressVisible_ = false;
    statusVisible_ = false;
    buttonsEnabled_ = true;
    Notify();
    UnlockTabs();
}

void CAdvancedConfigure::SetStatus(const std::string& text) {
    statusText_ = text;
    if (progressReport_)
        progressReport_(text, 0, 0);
    Notify();
    // Dispatching lets the window repaint the new status while the blocking modem exchange goes
    // on.
    Host().DispatchEvents();
}

// The position stops at the maximum even when more steps arrive than were planned, but the
// external report still receives every step.
void CAdvancedConfigure::Step() {
    if (progressPosition_ < progressMaximum_)
        ++progressPosition_;
    if (progressReport_)
        progressReport_({}, 1, 0);
    if (view_)
        view_->ProgressChanged();
    Host().DispatchEvents();
}

// A remote read takes its own path. Locally, the selection is rescanned and all read state
// cleared, then the bar is sized from the model's parameter count plus five fixed steps.
void CAdvancedConfigure::ReadParameters() {
    if (RemoteActive()) {
        ReadRemoteParameters();
        return;
    }
    selection_.ScanDescriptorFolders();
    if (main_)
        main_->ShowModemStatus(" ");
    editor_.ClearSelection();
    editor_.ForgetEdits();
    model_.ClearParameters();
    help_.Clear();
    BeginOperation(static_cast<int>(model_.Parameters().size()) + 5);

    const bool ok = ReadLocal();

    // The port is closed whatever ReadLocal returned, before the labels and help are updated.
    radio_.Close();
    // The rescan selected "UNKNOWN": a read that failed before a descriptor was chosen must
    // not leave the header and tree of the previous modem under it.
    if (!ok && selection_.Catalogue().IsUnknownSelected() && !model_.Parameters().empty())
        selection_.LoadDescriptor();
    model_.RefreshLabels(false);
    // The error text goes before the help gathered during the read, and the outcome line goes
    // after it.
    if (errorCode_ != kErrorNone)
        help_.Prepend(ConfigErrorText(errorCode_) + "\r\n");
    help_.AppendOnNewLine(ok ? kReadOk : kReadFailed);
    EndOperation();
    // Write is re-enabled only after EndOperation has restored the buttons, and only when
    // WriteEnabled allows it.
    if (view_)
        view_->WriteEnabled(WriteEnabled());
}

// Opens the port, enters command mode, reads the version and hardware type and picks the matching
// descriptor. It then queries each AT value and, when present, the non-AT block. Most failures set
// errorCode_ for ReadParameters to report. Declining the update, or still finding no descriptor
// after it, returns false with no error code.
bool CAdvancedConfigure::ReadLocal() {
    if (!radio_.Open()) {
        errorCode_ = kErrorOpenPort;
        return false;
    }
    Step();
    SetStatus("Entering Command Mode");
    if (!EnterCommandModeOrPrompt(true)) {
        errorCode_ = kErrorCommandMode;
        return false;
    }
    radio_.SendCommand("ATCF", std::string("1"));
    Step();

    std::string version;
    radio_.QueryCommand("ATVR\r", version);
    // An empty version reply counts as a command-mode failure. The modem is taken out of command
    // mode before returning.
    if (version.empty()) {
        radio_.ExitCommandMode();
        help_.Append("Unable to read Version (ATVR)\r\n");
        errorCode_ = kErrorCommandMode;
        return false;
    }
    std::string typeNumber;
    std::uint32_t rest = 0;
    radio_.ReadHardwareVersion(typeNumber, rest);
    Step();

    // The user is asked only when no descriptor matches the type and version. After the update
    // dialog the folders are rescanned and the match is tried once more.
    if (!selection_.SelectDescriptorForModem(typeNumber, version)) {
        help_.Clear();
        const MsgAnswer answer = Host().MessageBox(
            "The modem configuration file was not found. Would you like to check the web site "
            "for updates? (Recommended)",
            "Question", MsgButtons::YesNo, MsgIcon::Question);
        if (answer != MsgAnswer::Yes) {
            radio_.ExitCommandMode();
            return false;
        }
        if (webUpdateDialog_)
            webUpdateDialog_();
        selection_.ScanDescriptorFolders();
        if (!selection_.SelectDescriptorForModem(typeNumber, version)) {
            Host().MessageBox("Modem configuration file not found after update.", "Error",
                              MsgButtons::Ok, MsgIcon::Error);
            radio_.ExitCommandMode();
            return false;
        }
        // Before reading, the modem must still answer a plain AT. Otherwise the prompt is tried,
        // and only a prompt answered outright lets the read go on.
        if (!radio_.SendCommand("AT") && ActionRequiredPrompt(false) != kPromptAnswered) {
            help_.Append(
                "Check Com Port and Baud settings and try again.\r\nIf read problem continues "
                "select modem type and 'Always update firmware' from controls above and click on "
                "'Write' to force firmware update.\r\n");
            errorCode_ = kErrorCommandMode;
            return false;
        }
    }
    // The descriptor is known now: the bar counts its parameters.
    progressMaximum_ = static_cast<int>(model_.Parameters().size()) + 5;
    Notify();

    // Each reply is written into its entry's value, and the whole list is applied only after the
    // loop. A lost device therefore leaves the model without any value from this read.
    std::vector<_ModemCommand> list = model_.BuildReadList();
    SetStatus("Reading AT Commands");
    for (_ModemCommand& entry : list) {
        // Skipped entries are not sent and do not move the bar.
        if (!IsSentToModem(entry))
            continue;
        // Group records have no command; in API mode there is nothing to ask for them.
        if (!(radio_.ApiMode() && entry.command.empty()))
            radio_.QueryCommand("AT" + entry.command + "\r", entry.value, entry.Format());
        // A port that went away answers nothing more: the values read so far are not the
        // modem's configuration.
        if (radio_.Port().DeviceLost()) {
            errorCode_ = kErrorLostModem;
            return false;
        }
        Step();
    }
    model_.ApplyReadReplies(list);

    const DescriptorHeader& header = model_.Header();
    // The block is read only when the descriptor asks for it and gives a size. ApplyNonAtBlock
    // receives only the bytes actually received, which may be fewer than requested.
    if (header.nonAtFlag != 0 && header.nonAtBlockSize > 0) {
        SetStatus("Reading Non-AT Settable Parameters");
        std::vector<std::uint8_t> block(header.nonAtBlockSize);
        const std::uint16_t received =
            radio_.ReadHexBlock(block.data(), static_cast<std::uint32_t>(block.size()));
        model_.ApplyNonAtBlock(std::span<const std::uint8_t>(block.data(), received));
    }
    radio_.ExitCommandMode();
    Step();
    if (main_)
        main_->ShowModemStatus(header.modemType + "  Ver:" + header.firmwareVersion);
    return true;
}

// Nothing happens unless the dialog exists and reports success. Then the descriptors are rescanned
// and reloaded, and the Write state is recomputed.
void CAdvancedConfigure::DownloadNewVersions() {
    if (!webUpdateDialog_ || !webUpdateDialog_())
        return;
    selection_.ScanDescriptorFolders();
    selection_.LoadDescriptor();
    if (view_)
        view_->WriteEnabled(WriteEnabled());
    Notify();
}

// Command-mode entry is tried first, then a plain AT. Only an interactive caller falls back to the
// prompt. The prompt counts as success when it is answered outright, or when it reports another
// rate and command mode can then be entered at that rate.
bool CAdvancedConfigure::EnterCommandModeOrPrompt(bool interactive) {
    if (radio_.EnterCommandMode(false))
        return true;
    if (radio_.SendCommand("AT"))
        return true;
    if (!interactive)
        return false;
    const int result = ActionRequiredPrompt(false);
    if (result == kPromptAnswered)
        return true;
    // A modem heard at another rate has been reset by the user: the port now runs at its rate.
    if (result == kPromptOtherRate && radio_.EnterCommandMode(false))
        return true;
    help_.Append("Check connections and try again.\r\n");
    return false;
}

// Returns kPromptCancelled at once while prompts are suppressed. Otherwise it works at 38400 while
// the window is open: each poll interval it sets a break, writes 'M' first in bootloader mode, and
// reads one byte. The switches below decide which bytes end the prompt and which rate the port is
// left at. Cancel restores the caller's rate; other answers keep 38400 or the rate they chose.
int CAdvancedConfigure::ActionRequiredPrompt(bool bootloader) {
    if (promptsSuppressed_)
        return kPromptCancelled;
    CCommPort& port = radio_.Port();
    const std::uint32_t savedBaud = radio_.PortSettings().baudRate;
    const std::uint32_t savedTimeout = port.Timeout();
    radio_.ApplyBaudRate(38400);
    port.SetTimeout(kPromptReadTimeoutMs);
    if (bootloader) {
        port.RaiseDtr();
        port.LowerRts();
    }

    std::unique_ptr<CMessageWindow> window = Host().CreateMessageWindow("Info", true);
    window->SetTitle(window->Title() + "  [" + radio_.PortName() + "]");
    window->ShowCancel(true);
    window->SetText(kPromptText);

    // Every return goes through finish, so no exit leaves the break set or the short timeout in
    // place.
    auto finish = [&](int result) {
        port.ClearBreak();
        port.SetTimeout(savedTimeout);
        return result;
    };
    auto switchTo = [&](std::uint32_t baud, int result) {
        radio_.ApplyBaudRate(baud);
        return finish(result);
    };

    PerformanceTimer timer;
    timer.Start();
    for (;;) {
        // Events are dispatched on every pass so Cancel stays live, but the port is polled only
        // once per promptPollMs_.
        DispatchAndIdle();
        if (window->ClosePressed()) {
            radio_.ApplyBaudRate(savedBaud);
            return finish(kPromptCancelled);
        }
        if (timer.Elapsed() < promptPollMs_)
            continue;
        timer.Start();
        // The break is lifted while 'M' is written and raised again before the read.
        port.ClearBreak();
        if (bootloader) {
            std::uint32_t written = 0;
            const std::uint8_t m = 'M';
            radio_.Write(&m, 1, &written);
        }
        port.SetBreak();
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        port.Read(1, &byte, &got);
        // The first switch applies in both modes, and its rate changes count as answered. The
        // second applies only outside bootloader mode and reports kPromptOtherRate, so
        // EnterCommandModeOrPrompt retries command mode at the new rate.
        if (got == 1) {
            switch (byte) {
                case 0x11:
                case 'U':
                    return finish(kPromptBootloader);
                case 'O':
                    return finish(kPromptAnswered);
                case 0xF8:
                    return switchTo(9600, kPromptAnswered);
                case 0xFE:
                    return switchTo(19200, kPromptAnswered);
                default:
                    break;
            }
            if (!bootloader) {
                switch (byte) {
                    case '/':
                        return switchTo(57600, kPromptOtherRate);
                    case 'c':
                        return switchTo(115200, kPromptOtherRate);
                    case '~':
                        return switchTo(38400, kPromptOtherRate);
                    case 0x80:
                        return switchTo(9600, kPromptOtherRate);
                    default:
                        break;
                }
            }
        }
        if (bootloader) {
            // A bootloader at 115200 answers a carriage return with its prompt.
            radio_.ApplyBaudRate(115200);
            const std::uint8_t cr = '\r';
            std::uint32_t written = 0;
            radio_.Write(&cr, 1, &written);
            std::string reply;
            // Bytes are collected until a read returns none, which the short timeout turns into
            // the end of the reply.
            for (;;) {
                std::uint8_t b = 0;
                std::uint32_t n = 0;
                port.Read(1, &b, &n);
                if (n == 0)
                    break;
                reply += static_cast<char>(b);
            }
            // Only a reply ending in exactly "BL >" counts, whatever comes before it.
            if (reply.size() >= 4 && reply.compare(reply.size() - 4, 4, "BL >") == 0)
                return finish(kPromptBootloader);
            // No prompt came back, so the port returns to 38400 with break, DTR and RTS set as at
            // the start, ready for the next poll.
            radio_.ApplyBaudRate(38400);
            port.SetBreak();
            port.RaiseDtr();
            port.LowerRts();
        }
    }
}
