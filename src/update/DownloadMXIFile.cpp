// Update dialog logic: the FTP download of update archives, "File...", the folder-tree copy
// and the archive restore.
#include "update/DownloadMXIFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/FolderEntries.h"
#include "common/Host.h"
#include "common/Text.h"
#include "config/DescriptorCatalogue.h"
#include "update/DownloadView.h"
#include "update/FtpSession.h"

namespace fs = std::filesystem;

namespace {

// Folder trees deeper than this are not walked (a tree that holds itself).
constexpr int kMaxTreeDepth = 32;

// A name from the server is used only as one plain name inside a local folder.
bool PlainName(const std::string& name) {
    // Refusing separators, control characters, "." and ".." keeps each server name a single entry
    // inside the local folder it is joined to.
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// The name without its extension.
std::string Title(const std::string& name) {
    // A leading dot counts as part of the name: ".cfg" stays ".cfg", while "a.b.zip" gives "a.b".
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Tries the exact name first, then any entry equal to it ignoring case, which matters on
// case-sensitive file systems.
bool HasFileNamed(const fs::path& folder, const std::string& name) {
    std::error_code error;
    if (fs::exists(folder / name, error))
        return true;
    for (const fs::directory_entry& entry : SortedEntries(folder))
        if (EqualsNoCase(entry.path().filename().string(), name))
            return true;
    return false;
}

// False on any error, including when either path does not exist.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// A cancelled transfer carries no message, so FinishDownload shows no box for it.
SDownloadResult Failure(const SFtpError& error, const char* status) {
    SDownloadResult result;
    if (error.cancelled) {
        result.end = SDownloadResult::End::Cancelled;
        result.status = kDownloadCancelled;
        return result;
    }
    result.end = SDownloadResult::End::Failed;
    result.status = status;
    result.message = error.text;
    result.caption = "Error";
    return result;
}

SDownloadResult Failure(const std::string& message, const char* status, const char* caption) {
    SDownloadResult result;
    result.end = SDownloadResult::End::Failed;
    result.status = status;
    result.message = message;
    result.caption = caption;
    return result;
}

// A download on its way into a temporary file beside the archive it becomes.
class CPartFile {
  public:
    // mkstemp fills in the six X's of a hidden name beside the archive, so Keep's rename stays in
    // one folder; on failure fd_ stays negative and Open is false.
    explicit CPartFile(const fs::path& archive) {
        name_ = (archive.parent_path() / ("." + archive.filename().string() + ".XXXXXX")).string();
        fd_ = ::mkstemp(name_.data());
        if (fd_ < 0)
            error_ = std::strerror(errno);
    }
    // Unless Keep succeeded, the part file is unlinked, so a failed or abandoned download leaves
    // no file behind.
    ~CPartFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!kept_)
            ::unlink(name_.c_str());
    }
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;

    bool Open() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }
    // Loops over short writes and retries an interrupted call; the first real error is kept for
    // Error.
    bool Write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t put = ::write(fd_, data, size);
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                error_ = std::strerror(errno);
                return false;
            }
            data += put;
            size -= static_cast<std::size_t>(put);
        }
        return true;
    }
    // Closes the file and gives it the archive's name.
    bool Keep(const fs::path& archive) {
        ::fchmod(fd_, 0644);
        // fd_ is cleared before the result is checked, so the destructor never closes it a second
        // time.
        const int closed = ::close(fd_);
        fd_ = -1;
        // If close or rename fails, kept_ stays false and the destructor unlinks the part file.
        if (closed != 0 || ::rename(name_.c_str(), archive.c_str()) != 0) {
            error_ = std::strerror(errno);
            return false;
        }
        kept_ = true;
        return true;
    }

  private:
    std::string name_;
    int fd_ = -1;
    bool kept_ = false;
    std::string error_;
};

}  // namespace

CDownloadMXIFile::CDownloadMXIFile(fs::path home, std::string server)
    : home_(std::move(home)), server_(std::move(server)) {}

fs::path CDownloadMXIFile::UpdateFolder() const {
    return FindUpdateFolder(home_);
}

void CDownloadMXIFile::SetStatus(const std::string& text) {
    status_ = text;
    if (view_)
        view_->StatusChanged(text);
}

void CDownloadMXIFile::ShowProgress(bool shown) {
    if (view_)
        view_->ProgressShown(shown);
}

void CDownloadMXIFile::Range(int maximum) {
    if (view_)
        view_->ProgressRange(maximum);
}

void CDownloadMXIFile::Step() {
    if (view_)
        view_->ProgressStepped();
}

SDownloadResult CDownloadMXIFile::Download(const std::atomic<bool>& cancel) {
    SetStatus(kCheckingServer);
    // A failed connection returns before the progress bar is shown; otherwise the bar is shown for
    // the transfer, then its range is reset to 0 and it is hidden, whatever the result.
    CFtpSession session(UpdateServerUrl(server_));
    session.SetCancel(&cancel);
    SFtpError error;
    if (!session.Connect(error)) {
        ShowProgress(false);
        return Failure(error, kDownloadFailed);
    }
    ShowProgress(true);
    SDownloadResult result = DownloadFrom(session, cancel);
    Range(0);
    ShowProgress(false);
    return result;
}

SDownloadResult CDownloadMXIFile::DownloadFrom(CFtpSession& session,
                                               const std::atomic<bool>& cancel) {
    SFtpError error;
    std::vector<SFtpEntry> top;
    // Every group folder is listed before any file is fetched, so a listing failure downloads
    // nothing; a failure that carries a server reply is reported as a busy server.
    if (!session.List(kServerUpdateFolder, top, error))
        return Failure(error, error.serverReply ? kServerBusy : kDownloadFailed);
    const fs::path local = UpdateFolder();
    std::error_code fileError;
    fs::create_directories(local, fileError);

    struct SGroup {
        std::string name;
        std::vector<SFtpEntry> files;
    };
    std::vector<SGroup> groups;
    for (const SFtpEntry& entry : top) {
        // Only directories with plain names become groups; loose files at the top are ignored.
        if (!entry.directory || !PlainName(entry.name))
            continue;
        SGroup group{entry.name, {}};
        if (!session.List(std::string(kServerUpdateFolder) + entry.name + "/", group.files, error))
            return Failure(error, error.serverReply ? kServerBusy : kDownloadFailed);
        groups.push_back(std::move(group));
    }

    for (const SGroup& group : groups) {
        const fs::path folder = local / group.name;
        for (const SFtpEntry& file : group.files) {
            if (file.directory || !PlainName(file.name))
                continue;
            const std::string title = Title(file.name);
            // A group file whose descriptor, the same title with ".mxi", is already in the group
            // folder counts as installed and is skipped.
            if (HasFileNamed(folder, title + ".mxi"))
                continue;
            // The group folder is created even for a file of size zero, which is then skipped
            // without a download.
            fs::create_directories(folder, fileError);
            if (file.size == 0)
                continue;
            // The download is saved under its title with ".zip", whatever extension the server
            // gave it.
            const fs::path archive = folder / (title + ".zip");
            CPartFile part(archive);
            if (!part.Open())
                return Failure(
                    "Unable to download update files.\r\nCheck Internet connection and try again",
                    kDownloadFailed, "Download error");

            SetStatus(Format("Downloading: %s", title.c_str()));
            // One step per whole block plus one for the remainder: 2500 bytes give a range of 3,
            // with steps at 1024 and 2048 bytes in the sink and the third after the transfer.
            Range(static_cast<int>(file.size / kDownloadBlock) + 1);
            std::uint64_t received = 0;
            const CFtpSession::Sink sink = [&](const char* data, std::size_t size) {
                if (!part.Write(data, size))
                    return false;
                // Steps once for each block boundary this chunk crosses, however large the chunk.
                const std::uint64_t before = received / kDownloadBlock;
                received += size;
                for (std::uint64_t block = before; block < received / kDownloadBlock; ++block)
                    Step();
                return true;
            };
            const std::string path =
                std::string(kServerUpdateFolder) + group.name + "/" + file.name;
            if (!session.Download(path, sink, error)) {
                // A write error in the part file makes the sink return false; it is reported with
                // the archive's path, ahead of the transfer error.
                if (!part.Error().empty())
                    return Failure(archive.string() + ": " + part.Error(), kDownloadFailed,
                                   "Error");
                // Nothing arrived: the file could not be opened on the server.
                if (received == 0)
                    return Failure(error, error.serverReply ? kServerBusy : kOpenFailed);
                return Failure(error, kDownloadFailed);
            }
            // The closing step for a partial last block; an exact multiple such as 2048 bytes has
            // already had all its steps.
            if (received % kDownloadBlock != 0)
                Step();
            // A short transfer that reported success is still refused, and the part file is then
            // unlinked.
            if (received < file.size)
                return Failure(Format("%s: the server sent %llu of %llu bytes.", file.name.c_str(),
                                      static_cast<unsigned long long>(received),
                                      static_cast<unsigned long long>(file.size)),
                               kDownloadFailed, "Error");
            if (!part.Keep(archive))
                return Failure(archive.string() + ": " + part.Error(), kDownloadFailed, "Error");
            // The archive is installed into the update folder itself, not the group folder, using
            // its stored entry paths, and is deleted whether or not that succeeded.
            const std::string installError = InstallArchive(archive, local, filter_, summary_);
            fs::remove(archive, fileError);
            if (!installError.empty())
                return Failure(installError, kDownloadFailed, "Error");
            installed_ = true;
            // The loop itself looks at cancellation only here, after a whole file has been
            // installed.
            if (cancel.load())
                return Failure(SFtpError{false, true, {}}, kDownloadFailed);
        }
    }
    return {};
}

void CDownloadMXIFile::FinishDownload(const SDownloadResult& result) {
    switch (result.end) {
        case SDownloadResult::End::Complete:
            // Once true, updated_ stays true for the object's life, so a later run that finds
            // nothing new still reports completion.
            if (summary_.Show())
                updated_ = true;
            SetStatus(updated_ ? kDownloadComplete : kNoUpdates);
            return;
        case SDownloadResult::End::Failed:
            SetStatus(result.status);
            if (!result.message.empty())
                Host().MessageBox(result.message, result.caption, MsgButtons::Ok, MsgIcon::Error);
            return;
        case SDownloadResult::End::Cancelled:
            SetStatus(result.status);
            return;
    }
}

void CDownloadMXIFile::Web() {
    // Nothing can cancel this run, since never stays false.
    const std::atomic<bool> never{false};
    Host().SetWaitCursor(true);
    const SDownloadResult result = Download(never);
    Host().SetWaitCursor(false);
    FinishDownload(result);
}

void CDownloadMXIFile::AutomaticWeb() {
    // Cleared so that only this run's descriptors are summarized.
    summary_.Clear();
    Web();
}

void CDownloadMXIFile::InstallFromFile(const fs::path& archive) {
    ShowProgress(false);
    SetStatus(kCopyingArchive);
    const fs::path update = UpdateFolder();
    // A file that is not an archive by name returns empty and installs nothing, so installed_ is
    // set only for an archive name; the summary is shown either way.
    const std::string error = InstallArchive(archive, update, filter_, summary_);
    if (!error.empty())
        Host().MessageBox(error, "Error", MsgButtons::Ok, MsgIcon::Error);
    else if (IsArchiveName(archive.filename().string()))
        installed_ = true;
    if (summary_.Show())
        updated_ = true;
    SetStatus(kCopyComplete);
}

void CDownloadMXIFile::CopyAndInstallTree(const fs::path& source, const fs::path& mirror,
                                          const fs::path& target, bool install) {
    std::error_code error;
    fs::create_directories(mirror, error);
    // An empty target means installing into the mirror itself; mirror is also passed as top, so
    // the walk never descends into the folder it copies into.
    CopyTree(source, mirror, target.empty() ? mirror : target, install, 0, mirror);
}

void CDownloadMXIFile::CopyTree(const fs::path& source, const fs::path& mirror,
                                const fs::path& target, bool install, int depth,
                                const fs::path& top) {
    const std::vector<fs::directory_entry> entries = SortedEntries(source);
    // With automatic_ set, an empty folder passes silently.
    if (entries.empty() && !automatic_)
        Host().MessageBox((source / "*.*").string(), "No file found", MsgButtons::Ok,
                          MsgIcon::Warning);
    std::error_code error;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        // Links to folders are not followed, and folders past the depth limit, the top mirror and
        // the target are skipped.
        if (entry.is_directory(error) && !entry.is_symlink(error)) {
            // A source that holds the folders it is copied into would copy itself for ever.
            if (depth >= kMaxTreeDepth || SameFile(entry.path(), top) ||
                SameFile(entry.path(), target))
                continue;
            // "update" and "archive" folders, in any case, are merged into the mirror's existing
            // folder of that name; the target follows the same name, and nothing below "archive"
            // is installed.
            const bool update = EqualsNoCase(name, "update");
            const bool archive = EqualsNoCase(name, "archive");
            const fs::path into = update    ? FindNamedFolder(mirror, "update")
                                  : archive ? FindNamedFolder(mirror, "archive")
                                            : mirror / name;
            fs::create_directories(into, error);
            if (error) {
                Host().MessageBox(into.string() + ": " + error.message(), "Error", MsgButtons::Ok,
                                  MsgIcon::Error);
                continue;
            }
            if (update)
                CopyTree(entry.path(), into, FindNamedFolder(target, "update"), install, depth + 1,
                         top);
            else if (archive)
                CopyTree(entry.path(), into, FindNamedFolder(target, "archive"), false, depth + 1,
                         top);
            else
                CopyTree(entry.path(), into, target, install, depth + 1, top);
            continue;
        }
        if (!entry.is_regular_file(error))
            continue;
        const fs::path copy = mirror / name;
        // A file copied onto itself is installed from where it is and kept.
        const bool itself = SameFile(entry.path(), copy);
        // When source and copy are one file, nothing is copied and the file is not deleted after
        // installing.
        if (!itself) {
            // Write permission is added before, so a read-only copy from an earlier run can be
            // overwritten, and after, so a copy of a read-only source stays writable.
            ClearReadOnly(copy);
            fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing, error);
            if (error) {
                Host().MessageBox(copy.string() + ": " + error.message(), "Error", MsgButtons::Ok,
                                  MsgIcon::Error);
                continue;
            }
            ClearReadOnly(copy);
        }
        if (!install)
            continue;
        // Files that are not archives by name pass through InstallArchive as success, so with
        // install set every copy, archive or not, is deleted after this.
        const std::string installError = InstallArchive(copy, target, filter_, summary_);
        if (!installError.empty())
            Host().MessageBox(installError, "Error", MsgButtons::Ok, MsgIcon::Error);
        else if (IsArchiveName(name))
            installed_ = true;
        if (!itself)
            fs::remove(copy, error);
    }
}

bool CDownloadMXIFile::ArchiveRestore(const std::string& typeNumber,
                                      const std::string& firmwareVersion) {
    // The filter holds only for this walk and is cleared afterwards; automatic_ stays set, so this
    // object shows no "No file found" from then on.
    filter_ = {typeNumber, firmwareVersion};
    automatic_ = true;
    const fs::path update = UpdateFolder();
    CopyAndInstallTree(FindNamedFolder(home_, "archive"), update, update, true);
    filter_ = {};
    // The summary is not cleared first, so entries left from earlier work on this object also
    // count; the fallback hook uses a fresh object for each call.
    if (summary_.Empty())
        return false;
    updated_ = summary_.Show();
    return true;
}
