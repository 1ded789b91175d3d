// Choosing and loading the descriptor of the Modem Configuration tab: scan, list changes, load,
// and finding the descriptor of an attached modem or of a profile.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "config/DescriptorCatalogue.h"

class CConfigView;
class CHelpPane;
class CParameterModel;

inline constexpr const char* kModemLabel = "Modem:";

class CDescriptorSelection {
  public:
    // Asked for a descriptor of this type number and firmware version when none is in the
    // folders; true when it fetched one into the update folder.
    using WebUpdate =
        std::function<bool(const std::string& typeNumber, const std::string& firmwareVersion)>;

    CDescriptorSelection(CParameterModel& model, CHelpPane& help);

    void SetView(CConfigView* view) { view_ = view; }
    // The web update that SelectDescriptorForModem falls back on; none fetches nothing.
    void SetWebUpdate(WebUpdate webUpdate) { webUpdate_ = std::move(webUpdate); }
    void SetFolders(SDescriptorFolders folders) { catalogue_.SetFolders(std::move(folders)); }

    const CDescriptorCatalogue& Catalogue() const { return catalogue_; }

    // Rebuilds the catalogue and the Modem list and selects "UNKNOWN"; loads nothing.
    void ScanDescriptorFolders();
    void FillFunctionSets();
    void FillVersions();
    // Loads the selected descriptor: 0, or a DescriptorLoadResult; the records read before a
    // failure stay. With "UNKNOWN" selected the list and the tree are emptied.
    int LoadDescriptor();
    int LastLoadResult() const { return lastLoadResult_; }

    // Finds the descriptor with this type number and firmware version, selects it in the
    // three lists and loads it; false (help pane says why) when there is none.
    bool SelectDescriptorForModem(const std::string& typeNumber,
                                  const std::string& firmwareVersion);
    // Selects and loads the first descriptor whose path contains the fragment (any case).
    bool SelectDescriptorByFileName(const std::string& fragment);

    // List changes made by the user: the descriptor is loaded, a load error is shown in a
    // box titled "Error". False for an entry that is not in the list.
    bool ChooseModemType(const std::string& type);
    bool ChooseFunctionSet(const std::string& functionSet);
    bool ChooseVersion(int index);

    // The display name for Test / Query.
    std::string ModemName(const std::string& typeNumber, const std::string& firmwareVersion) const {
        return catalogue_.ModemName(typeNumber, firmwareVersion);
    }

    const std::string& ModemLabel() const { return modemLabel_; }
    // A descriptor other than "UNKNOWN" is selected: Write may be enabled.
    bool WriteAllowed() const { return !catalogue_.IsUnknownSelected(); }
    // Off while the loaded descriptor's firmware cannot be replaced.
    bool FunctionSetListEnabled() const {
        return catalogue_.FunctionSetsEnabled() && firmwareChoiceEnabled_;
    }
    bool AlwaysUpdateFirmwareEnabled() const { return firmwareChoiceEnabled_; }
    bool AlwaysUpdateFirmware() const { return alwaysUpdateFirmware_; }
    void SetAlwaysUpdateFirmware(bool on) { alwaysUpdateFirmware_ = on && firmwareChoiceEnabled_; }

  private:
    void SetModemLabel(std::string label);
    void ReportLoadError(int result) const;
    void ListsChanged();
    // Refills the lists for the selection made, picks the descriptor's entries and loads it.
    void LoadSelected(const std::optional<std::string>& functionSet,
                      const std::filesystem::path& path);

    CParameterModel& model_;
    CHelpPane& help_;
    CDescriptorCatalogue catalogue_;
    CConfigView* view_ = nullptr;
    WebUpdate webUpdate_;
    std::string modemLabel_ = kModemLabel;
    bool firmwareChoiceEnabled_ = true;
    bool alwaysUpdateFirmware_ = false;
    int lastLoadResult_ = 0;
};
