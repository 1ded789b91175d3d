// The web download against a real FTP server on loopback: archives of two groups install,
// present descriptors are not fetched again, broken and cancelled transfers leave nothing
// half done, and each failure ends with its status and message.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <random>

#include "support/FtpServer.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"
#include "update/DownloadMXIFile.h"
#include "update/DownloadView.h"
#include "update/FtpSession.h"
#include "update/UpdateFiles.h"

namespace fs = std::filesystem;

namespace {

// Everything the logic told its view, in order; written from the download's thread.
class CRecordingView : public CDownloadView {
  public:
    // Each callback becomes one plain string, so tests compare whole sequences; a status event is
    // "status " plus the text, and FileEvents uses that prefix to split the log by file.
    void StatusChanged(const std::string& text) override { Add("status " + text); }
    void ProgressShown(bool shown) override { Add(shown ? "shown" : "hidden"); }
    void ProgressRange(int maximum) override { Add("range " + std::to_string(maximum)); }
    void ProgressStepped() override { Add("step"); }

    // The vector is copied under the lock. Callers can then walk a snapshot while the download
    // thread keeps appending, as the cancel test does while it polls.
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // Searches a fresh snapshot from start to end, so it sees only what had arrived when it was
    // called.
    bool Has(const std::string& event) const {
        const std::vector<std::string> events = Events();
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    // The events from "status Downloading: title" up to the next status.
    std::vector<std::string> FileEvents(const std::string& title) const {
        // Each status event switches collecting on or off. For example, for title "a", the log
        // "status Downloading: a", "range 2", "step", "status Downloading: b", "step" gives "range
        // 2", "step". A final status also ends the run, and a repeat of the same status would
        // resume it.
        std::vector<std::string> all = Events(), file;
        bool in = false;
        for (const std::string& event : all) {
            // rfind with position 0 only matches at the start, so this is a prefix test.
            if (event.rfind("status ", 0) == 0)
                in = event == "status Downloading: " + title;
            else if (in)
                file.push_back(event);
        }
        return file;
    }

  private:
    // Called from the download's thread while the test thread may be reading, so every access goes
    // through the same mutex.
    void Add(std::string event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    // mutable so the const readers Events and Has can still lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// The generator restarts from seed 7 on every call. Two calls with the same size therefore give
// identical bytes, and each run of the tests builds the same archives.
std::string RandomBytes(std::size_t size) {
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// The server's root: support/firmware/update/GROUP/TITLE.zip holding GROUP/TITLE.mxi and
// .ehx; firmwareSize pads the firmware with bytes that do not compress.
struct SServerTree {
    // Declared before root and groups, so the folder exists as a member before the two paths are
    // built from it.
    CTempFolder temp;
    fs::path root = temp / "root";
    fs::path groups = root / "support" / "firmware" / "update";

    // The modem files are written to a work folder of their own for each title, so two archives of
    // one group never share files. Only the group folder is given to MakeZip, so the entries sit
    // below it as "group/title.mxi".
    void AddArchive(const std::string& group, const std::string& title,
                    const std::string& displayName, const std::string& typeNumber,
                    const std::string& version, std::size_t firmwareSize = 0) {
        const fs::path work = temp / ("work-" + title);
        WriteModemFiles(work, group, title, displayName, typeNumber, version);
        // With zero the short text firmware from WriteModemFiles stays; otherwise that .ehx is
        // overwritten with the random padding.
        if (firmwareSize)
            std::ofstream(work / group / (title + ".ehx"), std::ios::binary)
                << RandomBytes(firmwareSize);
        fs::create_directories(groups / group);
        MakeZip(work, groups / group / (title + ".zip"), {group});
    }
    // Puts the file directly in the groups folder, beside the group folders rather than inside
    // one.
    void AddPlainFile(const std::string& name, const std::string& content) {
        fs::create_directories(groups);
        std::ofstream(groups / name) << content;
    }
};

// The plain readme beside the two group folders lets the tests check that only archives inside
// groups are fetched.
void AddTwoGroups(SServerTree& server) {
    server.AddArchive("varro", "varro24_10a5", "VARRO 2.4 PRO", "24", "10A5");
    server.AddArchive("tollan", "tollan_zb_8048", "TOLLAN ZB", "33", "8048");
    server.AddPlainFile("readme.txt", "not fetched");
}

// Members are destroyed in reverse order. logic, which holds a pointer to view, therefore goes
// first, and the scope ends before the host it refers to.
struct SClient {
    CTempFolder home;
    CScriptedHost host;
    CHostScope scope{host};
    CRecordingView view;
    std::unique_ptr<CDownloadMXIFile> logic;

    explicit SClient(const std::string& server) {
        logic = std::make_unique<CDownloadMXIFile>(home.Path(), server);
        // The view is only pointed to; SClient keeps it alive for as long as logic exists.
        logic->SetView(&view);
    }
    // The folder below home where the tests expect unpacked descriptors and firmware.
    fs::path Update() const { return home / "update"; }
};

}  // namespace

TEST(Download, TwoGroupsInstallTheirDescriptorsAndFirmware) {
    SServerTree server;
    AddTwoGroups(server);
    CFtpServer ftp(server.root);
    SClient client(ftp.Host());
    // The checks read the results straight after Web, so everything below depends on the run
    // having finished when it returns.
    client.logic->Web();

    EXPECT_EQ(client.logic->Status(), kDownloadComplete);
    // FilesBelow sorts, so tollan comes before varro. Only the unpacked .mxi and .ehx files are
    // listed; no .zip is left in the update folder.
    EXPECT_EQ(FilesBelow(client.Update()),
              (std::vector<std::string>{"tollan/tollan_zb_8048.ehx", "tollan/tollan_zb_8048.mxi",
                                        "varro/varro24_10a5.ehx", "varro/varro24_10a5.mxi"}));
    const std::vector<SRecordedMessage> messages = client.host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Update Summary");
    // Each summary line is the display name, two tabs, the version and CRLF, following the
    // heading.
    EXPECT_EQ(messages[0].text,
              std::string(kSummaryHeading) + "TOLLAN ZB\t\t8048\r\nVARRO 2.4 PRO\t\t10A5\r\n");
    EXPECT_TRUE(client.logic->Updated());
    const std::vector<std::string> events = client.view.Events();
    EXPECT_EQ(events.front(), "status " + std::string(kCheckingServer));
    EXPECT_TRUE(client.view.Has("status Downloading: tollan_zb_8048"));
    EXPECT_TRUE(client.view.Has("status Downloading: varro24_10a5"));
    // The plain readme beside the groups never gets a Downloading status.
    EXPECT_FALSE(client.view.Has("status Downloading: readme"));
    EXPECT_EQ(events.back(), "status " + std::string(kDownloadComplete));

    // Every descriptor is there now: nothing is fetched again.
    SClient again(ftp.Host());
    // fs::copy creates the update folder itself but not its parent, so the home folder must exist
    // first.
    fs::create_directories(again.home.Path());
    fs::copy(client.Update(), again.Update(), fs::copy_options::recursive);
    again.logic->Web();
    EXPECT_EQ(again.logic->Status(), kNoUpdates);
    EXPECT_FALSE(again.view.Has("status Downloading: varro24_10a5"));
    EXPECT_TRUE(again.host.Messages().empty());
}

TEST(Download, AnExistingDescriptorPreventsItsArchivesDownload) {
    SServerTree server;
    AddTwoGroups(server);
    CFtpServer ftp(server.root);
    SClient client(ftp.Host());
    // The name is in upper case while the archive's entry is lower case; the test expects this
    // file to count as the existing descriptor.
    client.home.WriteFile("update/varro/VARRO24_10A5.MXI", "the user's own");
    client.logic->Web();
    EXPECT_FALSE(client.view.Has("status Downloading: varro24_10a5"));
    EXPECT_TRUE(client.view.Has("status Downloading: tollan_zb_8048"));
    // The user's file is left untouched, and no firmware from that archive is installed beside it.
    EXPECT_EQ(client.home.ReadFile("update/varro/VARRO24_10A5.MXI"), "the user's own");
    EXPECT_FALSE(fs::exists(client.Update() / "varro" / "varro24_10a5.ehx"));
    EXPECT_EQ(client.logic->Status(), kDownloadComplete);
}

TEST(Download, AServerWithOnlyPlainFilesHasNoUpdates) {
    SServerTree server;
    // A .zip lying directly in the groups folder, outside any group folder, is not treated as an
    // update.
    server.AddPlainFile("varro24_10a5.zip", "a plain file beside the groups");
    server.AddPlainFile("notes.txt", "notes");
    CFtpServer ftp(server.root);
    SClient client(ftp.Host());
    client.logic->Web();
    EXPECT_EQ(client.logic->Status(), kNoUpdates);
    EXPECT_TRUE(FilesBelow(client.Update()).empty());
    EXPECT_TRUE(client.host.Messages().empty());
    EXPECT_FALSE(client.logic->Updated());
}

TEST(Download, ProgressStepsByKilobyteBlocks) {
    SServerTree server;
    // 2047 bytes is one byte short of two 1024-byte blocks, so the range should be 2 and the
    // second block partial.
    server.AddArchive("varro", "varro24_10a5", "VARRO 2.4 PRO", "24", "10A5");
    // A zip comment pads the archive to 2047 bytes; zip may rewrite more than the comment, so
    // the length is corrected until the size fits.
    const fs::path archive = server.groups / "varro" / "varro24_10a5.zip";
    std::ptrdiff_t comment = 0;
    // Each round adds the current shortfall to the comment length. For example, a 300-byte archive
    // gives a comment of 1747; if zip then writes 2049 bytes, the next round shrinks it to 1745.
    // After four rounds the assertion below decides.
    for (int round = 0; round < 4 && fs::file_size(archive) != 2047u; ++round) {
        // The difference may be negative, in which case the comment shrinks.
        comment += 2047 - static_cast<std::ptrdiff_t>(fs::file_size(archive));
        std::ofstream(server.temp / "comment")
            << std::string(static_cast<std::size_t>(comment), 'c');
        const std::string command =
            "zip -q -z '" + archive.string() + "' < '" + (server.temp / "comment").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    ASSERT_EQ(fs::file_size(archive), 2047u);

    CFtpServer ftp(server.root);
    SClient client(ftp.Host());
    client.logic->Web();
    // Two blocks, then the end of the download: position 0 and the bar hidden.
    EXPECT_EQ(client.view.FileEvents("varro24_10a5"),
              (std::vector<std::string>{"range 2", "step", "step", "range 0", "hidden"}));
    EXPECT_EQ(client.logic->Status(), kDownloadComplete);
}

TEST(Download, ADroppedConnectionInstallsNothingFromThatArchive) {
    SServerTree server;
    // The random firmware makes the archive larger than 100000 bytes.
    server.AddArchive("varro", "varro24_10a5", "VARRO 2.4 PRO", "24", "10A5", 100000);
    CFtpServer ftp(server.root, {"--drop", "varro24_10a5.zip"});
    SClient client(ftp.Host());
    client.logic->Web();
    EXPECT_EQ(client.logic->Status(), kDownloadFailed);
    const std::vector<SRecordedMessage> messages = client.host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Error");
    EXPECT_NE(messages[0].text, "");
    // No archive, no part of one, nothing from it.
    EXPECT_TRUE(FilesBelow(client.Update()).empty()) << FilesBelow(client.Update()).front();
    EXPECT_FALSE(client.logic->Installed());
}

TEST(Download, AnUnreachableServerFailsWithLibcurlsMessage) {
    // UnusedPort gives a port with nothing listening, so the connection itself fails.
    SClient client("127.0.0.1:" + std::to_string(UnusedPort()));
    client.logic->Web();
    EXPECT_EQ(client.logic->Status(), kDownloadFailed);
    const std::vector<SRecordedMessage> messages = client.host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Error");
    EXPECT_NE(messages[0].text.find("connect"), std::string::npos) << messages[0].text;
    // The bar is hidden at the end but never shown, because the failure comes before any transfer.
    EXPECT_TRUE(client.view.Has("hidden"));
    EXPECT_FALSE(client.view.Has("shown"));
}

TEST(Download, AMissingServerFolderIsTheServersErrorReply) {
    SServerTree server;
    // Only "support" exists, so the folder below it that the client changes into is missing.
    fs::create_directories(server.root / "support");
    CFtpServer ftp(server.root);
    SClient client(ftp.Host());
    client.logic->Web();
    EXPECT_EQ(client.logic->Status(), kServerBusy);
    const std::vector<SRecordedMessage> messages = client.host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // pyftpdlib's own reply to a CWD into a missing folder.
    EXPECT_EQ(messages[0].text.rfind("550 ", 0), 0u) << messages[0].text;
}

TEST(Download, PassiveModeWhenTheServerRefusesActive) {
    SServerTree server;
    AddTwoGroups(server);
    CFtpServer ftp(server.root, {"--no-active"});
    SClient client(ftp.Host());
    client.logic->Web();
    EXPECT_EQ(client.logic->Status(), kDownloadComplete);
    // All four files of the two archives arrive even with the server option "--no-active".
    EXPECT_EQ(FilesBelow(client.Update()).size(), 4u);
}

TEST(Download, HostSettingsAndUrls) {
    struct Case {
        const char* setting;
        const char* url;
    };
    const Case cases[] = {
        {"ftp.example.com", "ftp://ftp.example.com:21/"},
        {"127.0.0.1:2121", "ftp://127.0.0.1:2121/"},
        {"ftp://ftp.example.com", "ftp://ftp.example.com/"},
        {"ftps://ftp.example.com:990/mirror/", "ftps://ftp.example.com:990/mirror/"},
        {"::1", "ftp://[::1]:21/"},
        {"[::1]:2121", "ftp://[::1]:2121/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateServerUrl(c.setting), c.url) << c.setting;
}

TEST(Download, CancellingMidwayKeepsWhatWasCompletelyInstalled) {
    SServerTree server;
    // Groups are listed in name order: the small archive comes first.
    server.AddArchive("a-small", "small_0001", "SMALL", "24", "0001");
    // Only the large archive carries padding, so the cancel lands in its transfer after the small
    // one has finished.
    server.AddArchive("b-large", "large_0002", "LARGE", "24", "0002", 400000);
    CFtpServer ftp(server.root, {"--rate", "20000"});
    SClient client(ftp.Host());
    // A descriptor that existed before the run must survive the cancel.
    client.home.WriteFile("update/kept/kept.mxi", "kept");

    std::atomic<bool> cancel{false};
    // Download runs on another thread and watches cancel. The lambda captures by reference, which
    // holds because the future is waited on before the test leaves.
    std::future<SDownloadResult> running =
        std::async(std::launch::async, [&] { return client.logic->Download(cancel); });
    // Wait for the first block of the large archive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Two events for the large file are its range and its first step. The wait also stops if the
    // download ends early or after sixty seconds.
    while (client.view.FileEvents("large_0002").size() < 2 &&
           running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_GE(client.view.FileEvents("large_0002").size(), 2u)
        << "the large archive's download did not start";
    cancel = true;
    ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the download did not stop after the cancel";
    const SDownloadResult result = running.get();
    EXPECT_EQ(result.end, SDownloadResult::End::Cancelled);
    // The result is handed back to the logic on this thread; a cancel adds no message.
    client.logic->FinishDownload(result);
    EXPECT_TRUE(client.host.Messages().empty());
    // The small archive is fully installed and the earlier descriptor is kept; nothing from the
    // large archive remains.
    EXPECT_EQ(FilesBelow(client.Update()),
              (std::vector<std::string>{"a-small/small_0001.ehx", "a-small/small_0001.mxi",
                                        "kept/kept.mxi"}));
    // FilesBelow lists no folders, so the empty group folder left behind is checked separately.
    EXPECT_TRUE(fs::is_directory(client.Update() / "b-large"));
}

TEST(Download, NamesFromTheServerStayPlainNamesInsideTheUpdateFolder) {
    SServerTree server;
    AddTwoGroups(server);
    CFtpServer ftp(server.root, {"--hostile-names"});
    SClient client(ftp.Host());
    client.logic->Web();
    EXPECT_EQ(client.logic->Status(), kDownloadComplete);
    // Listing the whole home folder, not only update, would show any file written outside it.
    EXPECT_EQ(FilesBelow(client.home.Path()),
              (std::vector<std::string>{
                  "update/tollan/tollan_zb_8048.ehx", "update/tollan/tollan_zb_8048.mxi",
                  "update/varro/varro24_10a5.ehx", "update/varro/varro24_10a5.mxi"}));
    // No status or other event may carry the server's names through.
    for (const std::string& event : client.view.Events())
        EXPECT_EQ(event.find("evil"), std::string::npos) << event;
}

// A file size limit makes the disk "full" for a child process partway through the download.
TEST(Download, AFullDiskDuringADownloadIsReportedAndLeavesNoPart) {
    SServerTree server;
    server.AddArchive("varro", "varro24_10a5", "VARRO 2.4 PRO", "24", "10A5", 200000);
    CFtpServer ftp(server.root);
    CTempFolder home;
    // The file size limit is set only in the child, so the parent's FTP server and the checks run
    // unaffected.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG, whose text is "File too
        // large", instead of killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{50000, 50000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CScriptedHost host;
        CHostScope scope(host);
        CDownloadMXIFile logic(home.Path(), ftp.Host());
        logic.Web();
        const std::vector<SRecordedMessage> messages = host.Messages();
        const bool reported = logic.Status() == kDownloadFailed && messages.size() == 1 &&
                              messages[0].text.find("File too large") != std::string::npos;
        ::_exit(reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child wrote into the same folder, so the parent can see whether any part was left.
    EXPECT_TRUE(FilesBelow(home.Path()).empty()) << FilesBelow(home.Path()).front();
}
