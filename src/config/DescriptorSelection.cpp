// Descriptor choice and loading.
#include "config/DescriptorSelection.h"

#include <optional>

#include "common/Host.h"
#include "common/Text.h"
#include "config/ConfigView.h"
#include "config/HelpPane.h"
#include "config/ParameterModel.h"

namespace fs = std::filesystem;

CDescriptorSelection::CDescriptorSelection(CParameterModel& model, CHelpPane& help)
    : model_(model), help_(help) {}

// These wrappers change the catalogue and then tell the view that its lists changed.
void CDescriptorSelection::ScanDescriptorFolders() {
    catalogue_.Scan();
    ListsChanged();
}

void CDescriptorSelection::FillFunctionSets() {
    catalogue_.FillFunctionSets();
    ListsChanged();
}

void CDescriptorSelection::FillVersions() {
    catalogue_.FillVersions();
    ListsChanged();
}

// The label goes back to the plain text first, so a failed load shows no modem name. With no
// selected path (UNKNOWN), the model is cleared and the result counts as success. The current
// values are saved before the read, so values are carried over by command. The model is loaded
// even on failure, so records read before a bad byte count still appear, and an unopened file
// gives empty content.
int CDescriptorSelection::LoadDescriptor() {
    SetModemLabel(kModemLabel);
    const std::optional<fs::path> path = catalogue_.SelectedPath();
    if (!path) {
        model_.Clear();
        return lastLoadResult_ = kLoadOk;
    }
    SDescriptorContent content;
    const int result = ReadDescriptorFile(*path, model_.SaveCurrentValues(), content);
    model_.Load(content);
    lastLoadResult_ = result;
    if (result != kLoadOk)
        return result;
    if (view_)
        view_->TreeToolTipsEnabled();
    SetModemLabel(std::string(kModemLabel) + "  " + content.header.displayName);
    // A function set of "NO UPGRADES AVAILABLE" disables the firmware choice and clears the
    // always-update flag.
    firmwareChoiceEnabled_ = !content.header.NoUpgrades();
    if (!firmwareChoiceEnabled_)
        alwaysUpdateFirmware_ = false;
    if (view_)
        view_->FirmwareChoiceEnabled(firmwareChoiceEnabled_);
    model_.RefreshLabels(false);
    return kLoadOk;
}

// The first path whose complete header matches both the firmware version and the type number
// exactly wins. With no match and a web update set, it is asked once; only if it reports success
// is the folder rescanned and searched again. The loop therefore searches at most twice.
bool CDescriptorSelection::SelectDescriptorForModem(const std::string& typeNumber,
                                                    const std::string& firmwareVersion) {
    std::optional<fs::path> match;
    DescriptorHeader header;
    // The web update is asked once: a fetch that brings no match does not start another.
    bool asked = false;
    for (;;) {
        for (const fs::path& path : catalogue_.AllPaths()) {
            if (ReadDescriptorHeaderFile(path, header) != HeaderStatus::Complete)
                continue;
            if (header.firmwareVersion == firmwareVersion && header.typeNumber == typeNumber) {
                match = path;
                break;
            }
        }
        if (match || asked || !webUpdate_)
            break;
        asked = true;
        if (!webUpdate_(typeNumber, firmwareVersion))
            break;
        catalogue_.Scan();
    }
    const std::string notFound =
        Format("Unable to find configuration file for modem (firmware version %s)",
               firmwareVersion.c_str()) +
        ". Use 'Download new versions' button to check the web for newer versions.\r\n";
    bool found = false;
    // A match counts only if its modem type is in the Modem list; otherwise the tree selection is
    // cleared and UNKNOWN is selected.
    if (match && catalogue_.SelectModemType(header.modemType)) {
        catalogue_.RemoveUnknown();
        found = true;
    } else {
        if (match && view_)
            view_->TreeSelectionCleared();
        help_.AppendOnNewLine(notFound);
        catalogue_.SelectUnknown();
    }
    // On success the match's function set and path let LoadSelected pick that exact file.
    // Otherwise UNKNOWN stays selected, there is no selected path, and LoadDescriptor clears the
    // model.
    LoadSelected(found ? std::optional<std::string>(header.functionSet) : std::nullopt,
                 found ? *match : fs::path());
    return found;
}

bool CDescriptorSelection::SelectDescriptorByFileName(const std::string& fragment) {
    const std::string wanted = ToUpper(fragment);
    std::optional<fs::path> match;
    DescriptorHeader header;
    // An empty fragment names no file (it would match every path).
    if (!wanted.empty()) {
        // The search ends at the first path containing the fragment in any case. If that file's
        // header is incomplete there is no match, even when a later path also contains the
        // fragment.
        for (const fs::path& path : catalogue_.AllPaths()) {
            if (ToUpper(path.string()).find(wanted) == std::string::npos)
                continue;
            if (ReadDescriptorHeaderFile(path, header) == HeaderStatus::Complete)
                match = path;
            break;
        }
    }
    bool found = false;
    if (match && catalogue_.SelectModemType(header.modemType)) {
        catalogue_.RemoveUnknown();
        found = true;
    } else {
        help_.AppendOnNewLine(
            "Unable to find configuration file for modem.Please check website or call technical "
            "support for updates.");
        catalogue_.SelectUnknown();
    }
    LoadSelected(found ? std::optional<std::string>(header.functionSet) : std::nullopt,
                 found ? *match : fs::path());
    return found;
}

// The order matters. Filling function sets selects the first one, then the wanted set is chosen
// and versions are refilled, which selects the last version. Only then is the exact path selected,
// because LoadDescriptor loads whatever SelectedPath returns.
void CDescriptorSelection::LoadSelected(const std::optional<std::string>& functionSet,
                                        const fs::path& path) {
    catalogue_.FillFunctionSets();
    if (functionSet) {
        catalogue_.SelectFunctionSet(*functionSet);
        catalogue_.FillVersions();
        catalogue_.SelectVersionPath(path);
    }
    ListsChanged();
    ReportLoadError(LoadDescriptor());
    if (view_)
        view_->WriteEnabled(WriteAllowed());
}

bool CDescriptorSelection::ChooseModemType(const std::string& type) {
    if (!catalogue_.SelectModemType(type))
        return false;
    // Choosing a real modem type drops UNKNOWN from the list; choosing UNKNOWN keeps it.
    if (type != kUnknownModem)
        catalogue_.RemoveUnknown();
    catalogue_.FillFunctionSets();
    ListsChanged();
    ReportLoadError(LoadDescriptor());
    if (view_) {
        view_->WriteEnabled(WriteAllowed());
        view_->EditorsHidden();
    }
    return true;
}

bool CDescriptorSelection::ChooseFunctionSet(const std::string& functionSet) {
    if (!catalogue_.SelectFunctionSet(functionSet))
        return false;
    // The wait cursor covers the version refill and the load, and is reset before any error box
    // appears.
    Host().SetWaitCursor(true);
    catalogue_.FillVersions();
    ListsChanged();
    const int result = LoadDescriptor();
    Host().SetWaitCursor(false);
    ReportLoadError(result);
    if (view_) {
        view_->WriteEnabled(WriteAllowed());
        view_->EditorsHidden();
    }
    return true;
}

bool CDescriptorSelection::ChooseVersion(int index) {
    if (!catalogue_.SelectVersion(index))
        return false;
    ListsChanged();
    ReportLoadError(LoadDescriptor());
    if (view_) {
        view_->WriteEnabled(WriteAllowed());
        view_->EditorsHidden();
    }
    return true;
}

void CDescriptorSelection::SetModemLabel(std::string label) {
    modemLabel_ = std::move(label);
    if (view_)
        view_->ModemLabelChanged(modemLabel_);
}

void CDescriptorSelection::ReportLoadError(int result) const {
    if (result == kLoadOk)
        return;
    // The message names the selected path, or an empty path when nothing is selected.
    const std::optional<fs::path> path = catalogue_.SelectedPath();
    Host().MessageBox(DescriptorLoadErrorText(result, path ? *path : fs::path()), "Error",
                      MsgButtons::Ok, MsgIcon::Error);
}

void CDescriptorSelection::ListsChanged() {
    if (view_)
        view_->ListsChanged();
}
