// Temporary-file-and-rename writing.
#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {
std::error_code Errno() {
    return {errno, std::generic_category()};
}
}  // namespace

// For "/a/cfg.ini" the pattern is "/a/.cfg.ini.XXXXXX". mkstemp replaces the Xs in place, which is
// why the name sits in a mutable, null-terminated buffer.
std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::path folder = path.parent_path();
    // A bare file name uses the current folder, keeping the temporary file on the same filesystem
    // so that rename can replace the target.
    if (folder.empty())
        folder = ".";
    std::string temporary = ".";
    temporary += path.filename().string();
    temporary += ".XXXXXX";
    std::string pattern = (folder / temporary).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return Errno();

    // Keep the permissions of the file being replaced; a new file gets the usual 0644.
    struct stat old {};
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits but drops the file-type
    // bits.
    mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;

    std::error_code error;
    const char* p = content.data();
    std::size_t left = content.size();
    // write may store fewer bytes than asked, so the loop advances by n; EINTR retries without
    // moving.
    while (left > 0 && !error) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno != EINTR)
                error = Errno();
            continue;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (!error && ::fchmod(fd, mode) != 0)
        error = Errno();
    // The data is flushed to disk before the rename, so the name never points at content that is
    // not yet written.
    if (!error && ::fsync(fd) != 0)
        error = Errno();
    // The descriptor is closed on every path; a close error is recorded only if no earlier step
    // failed.
    if (::close(fd) != 0 && !error)
        error = Errno();
    if (!error && ::rename(name.data(), path.c_str()) != 0)
        error = Errno();
    // On any failure the temporary file is removed and the target is left as it was.
    if (error)
        ::unlink(name.data());
    return error;
}
