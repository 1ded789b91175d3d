// The update dialog without its window: the download of update archives from the FTP server,
// "File...", the folder-tree copy of the start-up run and the archive restore, with the
// update summary they share.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "update/ArchiveInstall.h"
#include "update/UpdateSummary.h"

class CDownloadView;

inline constexpr const char* kCheckingServer = "Checking server for updates...";
inline constexpr const char* kDownloadFailed = "Download failed. Try again.";
inline constexpr const char* kServerBusy = "Server is busy. Try again.";
inline constexpr const char* kOpenFailed = "Download Failed. Try again.";
inline constexpr const char* kDownloadComplete = "File download complete.";
inline constexpr const char* kNoUpdates = "No updates found.";
inline constexpr const char* kDownloadCancelled = "Download cancelled.";
inline constexpr const char* kCopyingArchive = "Coping files from archive.";
inline constexpr const char* kCopyComplete = "File copy complete.";
// The server's folder of update groups, below its root.
inline constexpr const char* kServerUpdateFolder = "support/firmware/update/";
inline constexpr int kDownloadBlock = 1024;

// How a download ended: the status it leaves and the message box it shows, if any.
struct SDownloadResult {
    enum class End { Complete, Failed, Cancelled } end = End::Complete;
    std::string status;
    std::string message;
    std::string caption;
};

class CDownloadMXIFile {
  public:
    // home: the folder whose "update" and "archive" folders are used; server: the FTP host
    // setting (empty: no web download).
    CDownloadMXIFile(std::filesystem::path home, std::string server);

    void SetView(CDownloadView* view) { view_ = view; }
    const std::string& Server() const { return server_; }
    bool WebAvailable() const { return !server_.empty(); }
    const std::filesystem::path& Home() const { return home_; }
    // The home folder's "update" folder (an existing one in any case, else "update").
    std::filesystem::path UpdateFolder() const;

    // Set while no user watches: "No file found" is not shown.
    void SetAutomatic(bool automatic) { automatic_ = automatic; }
    bool Automatic() const { return automatic_; }
    CUpdateSummary& Summary() { return summary_; }
    // A summary was shown.
    bool Updated() const { return updated_; }
    // Some archive was installed since this object was made.
    bool Installed() const { return installed_; }
    const std::string& Status() const { return status_; }

    // "Web": the download and installation, without message boxes, so it may run on a worker
    // thread; cancel is polled throughout.
    SDownloadResult Download(const std::atomic<bool>& cancel);
    // The end of "Web" on the host's thread: the message box and the update summary.
    void FinishDownload(const SDownloadResult& result);
    // Both on the calling thread.
    void Web();
    // The automatic run's work: the summary cleared, then the download.
    void AutomaticWeb();

    // "File...": installs the chosen archive into the update folder and shows the summary.
    void InstallFromFile(const std::filesystem::path& archive);

    // Copies the source tree into mirror (created as needed) and, with install set, installs
    // every copied file as an archive into target and deletes the copy. "Update" folders
    // extend the target and keep the install flag, "Archive" folders extend it with install
    // off. Failures are shown in boxes titled "Error".
    void CopyAndInstallTree(const std::filesystem::path& source,
                            const std::filesystem::path& mirror,
                            const std::filesystem::path& target, bool install);

    // Installs, from the home folder's "archive" tree, the descriptors of this type number
    // and firmware version; true when one was installed (its summary is shown).
    bool ArchiveRestore(const std::string& typeNumber, const std::string& firmwareVersion);

  private:
    SDownloadResult DownloadFrom(class CFtpSession& session, const std::atomic<bool>& cancel);
    void CopyTree(const std::filesystem::path& source, const std::filesystem::path& mirror,
                  const std::filesystem::path& target, bool install, int depth,
                  const std::filesystem::path& top);
    void SetStatus(const std::string& text);
    void ShowProgress(bool shown);
    void Range(int maximum);
    void Step();

    std::filesystem::path home_;
    std::string server_;
    CDownloadView* view_ = nullptr;
    bool automatic_ = false;
    SArchiveFilter filter_;
    CUpdateSummary summary_;
    bool updated_ = false;
    std::atomic<bool> installed_{false};
    std::string status_;
};
