// The descriptor catalogue: the folder scan, the Modem, Function Set and Version lists with
// their selections, and the maps from list entries to descriptor paths.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "config/DescriptorHeader.h"

inline constexpr const char* kUnknownModem = "UNKNOWN";

// Where descriptors are looked for. Without work folders the sub-folders of the update
// folder in the home folder are scanned; the recursive flag scans the home folder and
// every folder below it instead of the work folders.
struct SDescriptorFolders {
    std::filesystem::path home;  // empty: HomeFolderPath()
    std::filesystem::path firstWork;
    std::filesystem::path secondWork;
    bool recursive = false;
};

// The update folder of a home folder: an existing folder named "update" in any case, else
// the lower-case path (not created here).
std::filesystem::path FindUpdateFolder(const std::filesystem::path& home);

struct SVersionEntry {
    std::string version;
    std::filesystem::path path;
};

class CDescriptorCatalogue {
  public:
    void SetFolders(SDescriptorFolders folders) { folders_ = std::move(folders); }
    const SDescriptorFolders& Folders() const { return folders_; }

    // Rebuilds the catalogue and the Modem list ("UNKNOWN" included and selected) and
    // refills the other two lists. Loads nothing.
    void Scan();

    // Modem list.
    const std::vector<std::string>& Modems() const { return modems_; }
    int ModemSelection() const { return modemSelection_; }
    // Empty when nothing is selected.
    std::string SelectedModemType() const;
    // True when nothing or "UNKNOWN" is selected: there is no descriptor to load.
    bool IsUnknownSelected() const;
    bool HasModemType(const std::string& type) const;
    // False (selection unchanged) when the type is not listed.
    bool SelectModemType(const std::string& type);
    // Selects "UNKNOWN"; when it was removed from the list nothing is selected.
    void SelectUnknown();
    void RemoveUnknown();

    // Function Set list, for the selected modem type; selects its first entry and refills
    // the Version list.
    void FillFunctionSets();
    const std::vector<std::string>& FunctionSets() const { return functionSets_; }
    int FunctionSetSelection() const { return functionSetSelection_; }
    bool FunctionSetsEnabled() const { return functionSetsEnabled_; }
    bool SelectFunctionSet(const std::string& functionSet);

    // Version list, for the selected function set, in path order; selects its last entry.
    void FillVersions();
    const std::vector<SVersionEntry>& Versions() const { return versions_; }
    std::vector<std::string> VersionTexts() const;
    int VersionSelection() const { return versionSelection_; }
    bool VersionsEnabled() const { return versionsEnabled_; }
    bool SelectVersion(int index);
    bool SelectVersionPath(const std::filesystem::path& path);

    // The descriptor of the selected version; none while "UNKNOWN" is selected.
    std::optional<std::filesystem::path> SelectedPath() const;

    const std::map<std::string, std::vector<std::filesystem::path>>& PathsByModemType() const {
        return byModemType_;
    }
    const std::map<std::string, std::vector<std::filesystem::path>>& PathsByFunctionSet() const {
        return byFunctionSet_;
    }
    // Every descriptor path, modem type by modem type in list order.
    std::vector<std::filesystem::path> AllPaths() const;

    // The display name of the first descriptor with this type number and firmware version
    // (both compared exactly); empty when there is none.
    std::string ModemName(const std::string& typeNumber, const std::string& firmwareVersion) const;

  private:
    void ScanFolder(const std::filesystem::path& folder);
    void ScanTree(const std::filesystem::path& folder, int depth);
    void AddDescriptor(const std::filesystem::path& path);

    SDescriptorFolders folders_;
    std::map<std::string, std::vector<std::filesystem::path>> byModemType_;
    std::unordered_set<std::string> listed_;  // every path listed by the last scan
    std::map<std::string, std::vector<std::filesystem::path>> byFunctionSet_;
    std::map<std::filesystem::path, DescriptorHeader> headers_;  // of the selected type
    std::vector<std::string> modems_;
    int modemSelection_ = -1;
    std::vector<std::string> functionSets_;
    int functionSetSelection_ = -1;
    bool functionSetsEnabled_ = false;
    std::vector<SVersionEntry> versions_;
    int versionSelection_ = -1;
    bool versionsEnabled_ = false;
};

// Scans the folders and returns the display name for a type number and firmware version,
// as the Test / Query of the PC Settings tab asks for it.
std::string LookUpModemName(const SDescriptorFolders& folders, const std::string& typeNumber,
                            const std::string& firmwareVersion);
