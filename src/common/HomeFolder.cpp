// Home folder resolution.
#include "common/HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

// Empty variables count as unset and fall through to the next source. The password database is
// asked only when HOME is empty or missing, and "/tmp" is the last resort.
std::filesystem::path HomeFolderPath() {
    if (const char* home = std::getenv("KORVANE_HOME"); home && *home)
        return home;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "korvane";
    std::filesystem::path user;
    if (const char* h = std::getenv("HOME"); h && *h)
        user = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        user = pw->pw_dir;
    else
        user = "/tmp";
    return user / ".local" / "share" / "korvane";
}

// A folder that already exists is not an error: the returned code is empty unless creation fails.
std::error_code EnsureFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error;
}
