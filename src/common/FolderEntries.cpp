// Sorted folder entries and folders named in any case.
#include "common/FolderEntries.h"

#include <algorithm>
#include <system_error>

#include "common/Text.h"

namespace fs = std::filesystem;

// Iteration stops at the first error, so an unreadable folder gives an empty list and a failure
// partway keeps the entries read so far. Sorting by filename gives every scan the same order,
// whatever order the file system lists them in.
std::vector<fs::directory_entry> SortedEntries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    return entries;
}

// The exact lowercase spelling is tried first with a single check. Only when it is missing is the
// parent listed, and the first folder in sorted order whose name matches without case wins. Of
// "UPDATE" and "Update", "UPDATE" is taken because 'P' sorts before 'p'.
fs::path FindNamedFolder(const fs::path& parent, const std::string& lowerName) {
    const fs::path lower = parent / lowerName;
    std::error_code error;
    if (fs::is_directory(lower, error))
        return lower;
    for (const fs::directory_entry& entry : SortedEntries(parent))
        if (entry.is_directory(error) && EqualsNoCase(entry.path().filename().string(), lowerName))
            return entry.path();
    // Nothing matched, so the caller gets the lowercase path, which may not exist.
    return lower;
}
