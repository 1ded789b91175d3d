// Descriptor folder scan and the three lists.
#include "config/DescriptorCatalogue.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "common/FolderEntries.h"
#include "common/HomeFolder.h"
#include "common/Text.h"

namespace fs = std::filesystem;

namespace {

// Deep enough for any real folder tree; stops a pathological one.
constexpr int kMaxScanDepth = 32;

// The recursive walk does not follow links to folders, so a link cannot make it loop.
bool IsFolder(const fs::directory_entry& entry, bool followLinks) {
    // The error_code overloads make an unreadable entry count as not a folder. With followLinks
    // false, a link to a folder is rejected.
    std::error_code error;
    return entry.is_directory(error) && (followLinks || !entry.is_symlink(error));
}

// The extension is compared without regard to case, so "A.MXI" counts.
bool IsDescriptorFile(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_regular_file(error) && EqualsNoCase(entry.path().extension().string(), ".mxi");
}

bool StartsWithDot(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name[0] == '.';
}

// Position of text in list, or -1 when absent.
int IndexOf(const std::vector<std::string>& list, const std::string& text) {
    auto it = std::find(list.begin(), list.end(), text);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace

fs::path FindUpdateFolder(const fs::path& home) {
    return FindNamedFolder(home, "update");
}

// Rebuilds every list from scratch, with kUnknownModem as the only modem at the start. The update
// folder's subfolders are scanned only when no work folder is set. Then either the whole home tree
// is searched or the two work folders are scanned. The sorted list selects kUnknownModem, which
// leaves the Function Set and Version lists empty and disabled.
void CDescriptorCatalogue::Scan() {
    byModemType_.clear();
    byFunctionSet_.clear();
    listed_.clear();
    headers_.clear();
    modems_.assign(1, kUnknownModem);

    const fs::path home = folders_.home.empty() ? HomeFolderPath() : folders_.home;
    const bool workFolders = !folders_.firstWork.empty() || !folders_.secondWork.empty();
    if (!workFolders) {
        for (const fs::directory_entry& entry : SortedEntries(FindUpdateFolder(home))) {
            if (!IsFolder(entry, true) || StartsWithDot(entry.path()))
                continue;
            std::string name = entry.path().filename().string();
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // "ossel" is skipped in any case.
            if (name == "ossel")
                continue;
            ScanFolder(entry.path());
        }
    }
    // With recursive search on, the tree under home is searched and the work folders are not
    // scanned themselves.
    if (folders_.recursive) {
        ScanTree(home, 0);
    } else {
        if (!folders_.firstWork.empty())
            ScanFolder(folders_.firstWork);
        if (!folders_.secondWork.empty())
            ScanFolder(folders_.secondWork);
    }
    std::sort(modems_.begin(), modems_.end());
    SelectUnknown();
    FillFunctionSets();
}

void CDescriptorCatalogue::ScanFolder(const fs::path& folder) {
    for (const fs::directory_entry& entry : SortedEntries(folder))
        if (IsDescriptorFile(entry))
            AddDescriptor(entry.path());
}

// Scans a folder's own files, then its subfolders in sorted order. Home is depth 0, and folders at
// depth kMaxScanDepth are scanned but not descended into.
void CDescriptorCatalogue::ScanTree(const fs::path& folder, int depth) {
    ScanFolder(folder);
    if (depth >= kMaxScanDepth)
        return;
    for (const fs::directory_entry& entry : SortedEntries(folder))
        if (IsFolder(entry, false) && !StartsWithDot(entry.path()))
            ScanTree(entry.path(), depth + 1);
}

// Files with type number "10" or "11" are not listed. The normalised path is grouped under its
// modem type, and each modem type enters the Modem list once.
void CDescriptorCatalogue::AddDescriptor(const fs::path& path) {
    DescriptorHeader header;
    // A file without a whole header cannot be loaded or matched to a modem.
    if (ReadDescriptorHeaderFile(path, header) != HeaderStatus::Complete)
        return;
    if (header.typeNumber == "10" || header.typeNumber == "11")
        return;
    // A folder reached twice (update folder and recursive search) lists its files once.
    const fs::path normal = path.lexically_normal();
    if (!listed_.insert(normal.string()).second)
        return;
    byModemType_[header.modemType].push_back(normal);
    if (IndexOf(modems_, header.modemType) < 0)
        modems_.push_back(header.modemType);
}

// An out-of-range selection gives an empty type.
std::string CDescriptorCatalogue::SelectedModemType() const {
    if (modemSelection_ < 0 || modemSelection_ >= static_cast<int>(modems_.size()))
        return {};
    return modems_[static_cast<std::size_t>(modemSelection_)];
}

bool CDescriptorCatalogue::IsUnknownSelected() const {
    return modemSelection_ < 0 || SelectedModemType() == kUnknownModem;
}

bool CDescriptorCatalogue::HasModemType(const std::string& type) const {
    return IndexOf(modems_, type) >= 0;
}

bool CDescriptorCatalogue::SelectModemType(const std::string& type) {
    const int index = IndexOf(modems_, type);
    if (index < 0)
        return false;
    modemSelection_ = index;
    return true;
}

void CDescriptorCatalogue::SelectUnknown() {
    modemSelection_ = IndexOf(modems_, kUnknownModem);
}

// Indices shift when kUnknownModem is removed, so the selected type is looked up again. If
// kUnknownModem itself was selected, the selection becomes -1, which IsUnknownSelected still
// treats as unknown.
void CDescriptorCatalogue::RemoveUnknown() {
    const std::string selected = SelectedModemType();
    const int index = IndexOf(modems_, kUnknownModem);
    if (index < 0)
        return;
    modems_.erase(modems_.begin() + index);
    modemSelection_ = IndexOf(modems_, selected);
}

// Rereads the header of each descriptor of the selected modem type and groups the paths by
// function set. The headers are kept for FillVersions. The sorted Function Set list selects its
// first entry, and the Version list is rebuilt in every case.
void CDescriptorCatalogue::FillFunctionSets() {
    functionSets_.clear();
    byFunctionSet_.clear();
    headers_.clear();
    functionSetSelection_ = -1;
    functionSetsEnabled_ = !IsUnknownSelected();
    if (functionSetsEnabled_) {
        auto paths = byModemType_.find(SelectedModemType());
        if (paths != byModemType_.end()) {
            for (const fs::path& path : paths->second) {
                DescriptorHeader header;
                if (ReadDescriptorHeaderFile(path, header) != HeaderStatus::Complete)
                    continue;
                byFunctionSet_[header.functionSet].push_back(path);
                if (IndexOf(functionSets_, header.functionSet) < 0)
                    functionSets_.push_back(header.functionSet);
                headers_[path] = std::move(header);
            }
        }
        std::sort(functionSets_.begin(), functionSets_.end());
        if (!functionSets_.empty())
            functionSetSelection_ = 0;
    }
    FillVersions();
}

bool CDescriptorCatalogue::SelectFunctionSet(const std::string& functionSet) {
    const int index = IndexOf(functionSets_, functionSet);
    if (index < 0)
        return false;
    functionSetSelection_ = index;
    return true;
}

// Versions keep the order in which their paths were added, not version order, and the last one is
// selected. With three descriptors the selection is 2.
void CDescriptorCatalogue::FillVersions() {
    versions_.clear();
    versionSelection_ = -1;
    versionsEnabled_ = functionSetsEnabled_;
    if (!versionsEnabled_ || functionSetSelection_ < 0)
        return;
    auto paths =
        byFunctionSet_.find(functionSets_[static_cast<std::size_t>(functionSetSelection_)]);
    if (paths == byFunctionSet_.end())
        return;
    for (const fs::path& path : paths->second)
        versions_.push_back({headers_[path].firmwareVersion, path});
    versionSelection_ = static_cast<int>(versions_.size()) - 1;
}

std::vector<std::string> CDescriptorCatalogue::VersionTexts() const {
    std::vector<std::string> texts;
    for (const SVersionEntry& entry : versions_)
        texts.push_back(entry.version);
    return texts;
}

bool CDescriptorCatalogue::SelectVersion(int index) {
    if (index < 0 || index >= static_cast<int>(versions_.size()))
        return false;
    versionSelection_ = index;
    return true;
}

// Matches only a path equal to the stored, lexically normalised one.
bool CDescriptorCatalogue::SelectVersionPath(const fs::path& path) {
    for (std::size_t i = 0; i < versions_.size(); ++i)
        if (versions_[i].path == path)
            return SelectVersion(static_cast<int>(i));
    return false;
}

// No path while the modem is unknown or no version is selected.
std::optional<fs::path> CDescriptorCatalogue::SelectedPath() const {
    if (IsUnknownSelected() || versionSelection_ < 0 ||
        versionSelection_ >= static_cast<int>(versions_.size()))
        return std::nullopt;
    return versions_[static_cast<std::size_t>(versionSelection_)].path;
}

// Paths are grouped by modem type in the map's key order.
std::vector<fs::path> CDescriptorCatalogue::AllPaths() const {
    std::vector<fs::path> all;
    for (const auto& [type, paths] : byModemType_)
        all.insert(all.end(), paths.begin(), paths.end());
    return all;
}

// Rereads every listed header and returns the display name of the first match, or an empty string
// when none matches.
std::string CDescriptorCatalogue::ModemName(const std::string& typeNumber,
                                            const std::string& firmwareVersion) const {
    for (const fs::path& path : AllPaths()) {
        DescriptorHeader header;
        if (ReadDescriptorHeaderFile(path, header) != HeaderStatus::Complete)
            continue;
        if (header.typeNumber == typeNumber && header.firmwareVersion == firmwareVersion)
            return header.displayName;
    }
    return {};
}

// Builds and scans a fresh catalogue on every call.
std::string LookUpModemName(const SDescriptorFolders& folders, const std::string& typeNumber,
                            const std::string& firmwareVersion) {
    CDescriptorCatalogue catalogue;
    catalogue.SetFolders(folders);
    catalogue.Scan();
    return catalogue.ModemName(typeNumber, firmwareVersion);
}
