// Archive installation through libzip: entries are checked, extracted to temporary files
// beside their destinations, then renamed into place in entry order.
#include "update/ArchiveInstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "common/Text.h"
#include "config/DescriptorHeader.h"
#include "update/UpdateSummary.h"

namespace fs = std::filesystem;

namespace {

// Size of each read from an entry, and so the largest amount one write call is asked to put.
constexpr std::size_t kExtractBuffer = 65536;

// Deleters for the unique_ptr aliases below, so every early return closes the archive and its open
// entry; zip_discard closes the archive without writing anything back.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// One entry on its way into the target folder.
struct SExtracted {
    // Position of the entry in the archive, used to open it and checked by the descriptor rules at
    // the end of InstallArchive.
    zip_uint64_t index = 0;
    fs::path destination;
    fs::path temporary;  // empty for a folder entry
    // Set just before the rename: whether the destination was there already, which decides what a
    // filter may delete afterwards.
    bool existed = false;
};

std::string Extension(const fs::path& path) {
    return ToUpper(path.extension().string());
}

// True only for an entry made on Unix whose mode, kept in the upper 16 bits of the external
// attributes, marks a symbolic link; an entry whose attributes cannot be read counts as no link.
bool IsSymlinkEntry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Writes the entry into a new temporary file beside the destination; empty or why not.
std::string ExtractToTemporary(zip_t* archive, SExtracted& entry) {
    ZipFilePtr file(zip_fopen_index(archive, entry.index, 0));
    if (!file)
        return zip_strerror(archive);
    // The temporary gets a hidden name in the destination's own folder, so the later rename stays
    // inside one folder; mkstemp replaces the six X's to make the name unique.
    std::string pattern = (entry.destination.parent_path() /
                           ("." + entry.destination.filename().string() + ".XXXXXX"))
                              .string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return std::strerror(errno);
    // Recorded before any data is written, so a failure below still leaves a path that the
    // caller's cleanup removes.
    entry.temporary = pattern;
    std::vector<char> buffer(kExtractBuffer);
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            ::close(fd);
            return zip_file_strerror(file.get());
        }
        if (got == 0)
            break;
        // write may put fewer bytes than asked; the loop resumes at done, and a call interrupted
        // by a signal is retried.
        for (zip_int64_t done = 0; done < got;) {
            const ssize_t put = ::write(fd, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                const std::string why = std::strerror(errno);
                ::close(fd);
                return why;
            }
            done += put;
        }
    }
    ::fchmod(fd, 0644);
    // mkstemp creates the file for its owner only, so the mode is widened to 0644 first; a failing
    // close is reported like a failing write.
    if (::close(fd) != 0)
        return std::strerror(errno);
    return {};
}

// The file beside the given one with the same stem and this extension, in any case.
std::optional<fs::path> Companion(const fs::path& path, const char* extension) {
    // exact keeps the stem and swaps in the upper-cased extension, e.g. "dir/m.MXI" with ".ehx"
    // gives "m.EHX", and any file in the folder equal to that name ignoring case is returned. A
    // folder that cannot be read yields no entries and so nothing.
    const fs::path exact = fs::path(path).replace_extension(ToUpper(extension));
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path(), error)) {
        const fs::path candidate = entry.path();
        if (EqualsNoCase(candidate.filename().string(), exact.filename().string()))
            return candidate;
    }
    return std::nullopt;
}

}  // namespace

void ClearReadOnly(const fs::path& path) {
    std::error_code ignored;
    // symlink_status lets a dangling link count as existing; a missing path and any failure are
    // ignored.
    if (fs::exists(fs::symlink_status(path, ignored)))
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ignored);
}

bool IsArchiveName(const std::string& fileName) {
    const std::string upper = ToUpper(fileName);
    // The search starts after the first character, so ".zip" alone is not an archive while "A.ZIP"
    // and "a.zip.old" are.
    return upper.size() > 1 && upper.find(".ZIP", 1) != std::string::npos;
}

std::optional<fs::path> EntryPathBelow(std::string_view name) {
    std::string text(name);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    // After backslashes become slashes, an empty or absolute name is refused.
    if (text.empty() || text[0] == '/')
        return std::nullopt;
    fs::path below;
    std::size_t start = 0;
    // Splits on "/", dropping empty and "." parts; the loop also takes the part after the last
    // slash and ends once start passes the end. E.g. "a\.\b/" gives "a/b", "x/../y" is refused and
    // "./" names nothing.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return std::nullopt;
        below /= part;
    }
    if (below.empty())
        return std::nullopt;
    return below;
}

std::string InstallArchive(const fs::path& archive, const fs::path& target,
                           const SArchiveFilter& filter, CUpdateSummary& summary) {
    std::error_code error;
    fs::create_directories(target, error);
    // The target is created even for a file that is not an archive by name, which then returns
    // empty, the same as success.
    if (!IsArchiveName(archive.filename().string()))
        return {};
    const std::string named = "Archive " + archive.string() + ": ";
    ClearReadOnly(archive);
    int openError = 0;
    ZipPtr zip(zip_open(archive.c_str(), ZIP_RDONLY, &openError));
    if (!zip) {
        zip_error_t why;
        zip_error_init_with_code(&why, openError);
        std::string text = named + zip_error_strerror(&why);
        zip_error_fini(&why);
        return text;
    }

    // Every entry is looked at before anything is written.
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    std::vector<SExtracted> entries;
    std::set<fs::path> folders;
    // First pass: each name is checked and mapped before any file is touched, so one bad entry
    // refuses the whole archive.
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(zip.get(), index, ZIP_FL_ENC_RAW);
        const std::string name = raw ? raw : "";
        const std::optional<fs::path> below = EntryPathBelow(name);
        if (!below || IsSymlinkEntry(zip.get(), index))
            return named + "the entry \"" + name +
                   "\" would be written outside the update folder; nothing was installed";
        SExtracted entry;
        entry.index = index;
        entry.destination = target / *below;
        // name is not empty here, since EntryPathBelow refuses an empty name. A trailing separator
        // marks a folder entry, which only adds its folder; a file entry adds its parent folder
        // and is queued for extraction.
        const bool folder = name.back() == '/' || name.back() == '\\';
        if (folder)
            folders.insert(entry.destination);
        else
            folders.insert(entry.destination.parent_path());
        if (!folder)
            entries.push_back(std::move(entry));
    }
    // The set holds each folder once, in sorted order.
    for (const fs::path& folder : folders) {
        fs::create_directories(folder, error);
        if (error)
            return named + folder.string() + ": " + error.message();
    }

    // Removes every temporary made so far; entries not yet extracted have an empty temporary and
    // are skipped.
    auto removeTemporaries = [&entries] {
        std::error_code ignored;
        for (const SExtracted& entry : entries)
            if (!entry.temporary.empty())
                fs::remove(entry.temporary, ignored);
    };
    for (SExtracted& entry : entries) {
        const std::string why = ExtractToTemporary(zip.get(), entry);
        if (!why.empty()) {
            removeTemporaries();
            return named + entry.destination.string() + ": " + why + "; nothing was installed";
        }
    }
    // Every entry's data is in its temporary now, so the archive is closed before anything is
    // moved.
    zip.reset();

    // In place, entry by entry, each followed by its descriptor rule.
    std::set<fs::path> created;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SExtracted& entry = entries[i];
        ClearReadOnly(entry.destination);
        // Checked before the rename replaces the destination, so existed tells a new file from a
        // replaced one.
        entry.existed = fs::exists(fs::symlink_status(entry.destination, error));
        fs::rename(entry.temporary, entry.destination, error);
        if (error) {
            const std::string why = error.message();
            // The current and all later temporaries are removed; entries already renamed stay
            // installed.
            for (std::size_t j = i; j < entries.size(); ++j)
                fs::remove(entries[j].temporary, error);
            return named + entry.destination.string() + ": " + why;
        }
        entry.temporary.clear();
        if (!entry.existed)
            created.insert(entry.destination);

        const std::string extension = Extension(entry.destination);
        // Without a filter every readable descriptor goes to the summary. With one, a matching
        // descriptor is listed only when it is new, and a new one that does not match is deleted
        // together with its companion firmware file if that was created earlier in this run.
        if (extension == ".MXI") {
            DescriptorHeader header;
            const bool read =
                ReadDescriptorHeaderFile(entry.destination, header) == HeaderStatus::Complete;
            if (!filter.Set()) {
                if (read)
                    summary.Add(header.displayName, header.firmwareVersion);
                continue;
            }
            const bool matches = read && header.typeNumber == filter.typeNumber &&
                                 header.firmwareVersion == filter.firmwareVersion;
            if (matches) {
                if (!entry.existed)
                    summary.Add(header.displayName, header.firmwareVersion);
            } else if (!entry.existed) {
                fs::remove(entry.destination, error);
                if (entry.index >= 1)
                    if (std::optional<fs::path> firmware = Companion(entry.destination, ".ehx");
                        firmware && created.count(*firmware))
                        fs::remove(*firmware, error);
            }
        } else if (extension == ".EHX" && filter.Set() && entry.index > 0 && !entry.existed) {
            if (!Companion(entry.destination, ".mxi"))
                fs::remove(entry.destination, error);
        }
    }
    return {};
}
