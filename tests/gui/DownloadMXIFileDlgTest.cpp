// The update dialog on the offscreen platform against a real FTP server on loopback: "Web"
// downloads on a worker thread while the window stays alive, "Done" during a download
// cancels it, "File..." installs a chosen archive, and "Web" is hidden without a server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <random>

#include "MainWindowHarness.h"
#include "app/QtHost.h"
#include "support/FtpServer.h"
#include "support/TempFolder.h"
#include "update/DownloadMXIFile.h"
#include "update/DownloadMXIFileDlg.h"
#include "update/UpdateFiles.h"

namespace fs = std::filesystem;

namespace {

// Answers every message box with its first button and keeps caption and text.
class CBoxAnswers {
  public:
    CBoxAnswers() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->buttons().isEmpty())
                return;
            boxes_.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
            box->buttons().constFirst()->click();
        });
        poll_.start(10);
    }
    const std::vector<std::pair<std::string, std::string>>& Boxes() const { return boxes_; }

  private:
    QTimer poll_;
    std::vector<std::pair<std::string, std::string>> boxes_;
};

struct SDialogFiles {
    CTempFolder temp;
    fs::path home = temp / "home";
    fs::path root = temp / "root";
    fs::path groups = root / "support" / "firmware" / "update";

    void Archive(const std::string& group, const std::string& name, const std::string& display,
                 std::size_t firmwareSize = 0) {
        const fs::path work = temp / ("work-" + name);
        WriteModemFiles(work, group, name, display, "24", "10A5");
        if (firmwareSize) {
            std::mt19937 random(3);
            std::string bytes(firmwareSize, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random());
            std::ofstream(work / group / (name + ".ehx"), std::ios::binary) << bytes;
        }
        fs::create_directories(groups / group);
        MakeZip(work, groups / group / (name + ".zip"), {group});
    }
};

}  // namespace

TEST(DownloadDialog, WebDownloadsAndShowsTheSummary) {
    SDialogFiles files;
    files.Archive("varro", "varro24_10a5", "VARRO 2.4 PRO");
    files.Archive("tollan", "tollan_zb_8048", "TOLLAN ZB");
    CFtpServer ftp(files.root);
    CQtHost host;
    CHostScope scope(host);
    CBoxAnswers answers;

    CDownloadMXIFile logic(files.home, ftp.Host());
    CDownloadMXIFileDlg dialog(logic);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Get new versions");
    ASSERT_TRUE(dialog.WebButton()->isVisible());
    QTest::mouseClick(dialog.WebButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.WebButton()->isEnabled());
    EXPECT_FALSE(dialog.FileButton()->isEnabled());
    EXPECT_TRUE(dialog.DoneButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Downloading(); }, 60000))
        << "the download did not end";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog.StatusText()->text().toStdString() == kDownloadComplete; }, 30000))
        << dialog.StatusText()->text().toStdString();
    SaveScreenshot(&dialog, QStringLiteral("download_dialog_complete"));
    ASSERT_EQ(answers.Boxes().size(), 1u);
    EXPECT_EQ(answers.Boxes()[0].first, "Update Summary");
    EXPECT_NE(answers.Boxes()[0].second.find("TOLLAN ZB\t\t10A5"), std::string::npos);
    EXPECT_FALSE(dialog.Progress()->isVisible());
    EXPECT_TRUE(dialog.WebButton()->isEnabled());
    EXPECT_TRUE(fs::exists(files.home / "update" / "varro" / "varro24_10a5.mxi"));
    EXPECT_TRUE(fs::exists(files.home / "update" / "tollan" / "tollan_zb_8048.mxi"));
}

TEST(DownloadDialog, DoneDuringADownloadCancelsIt) {
    SDialogFiles files;
    files.Archive("a-small", "small_0001", "SMALL");
    files.Archive("b-large", "large_0002", "LARGE", 400000);
    CFtpServer ftp(files.root, {"--rate", "20000"});
    CQtHost host;
    CHostScope scope(host);
    CBoxAnswers answers;

    CDownloadMXIFile logic(files.home, ftp.Host());
    CDownloadMXIFileDlg dialog(logic);
    dialog.show();
    QTest::mouseClick(dialog.WebButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return dialog.StatusText()->text() == QStringLiteral("Downloading: large_0002") &&
                   dialog.Progress()->value() >= 1;
        },
        60000))
        << dialog.StatusText()->text().toStdString();
    EXPECT_TRUE(dialog.Progress()->isVisible());
    const auto size = fs::file_size(files.groups / "b-large" / "large_0002.zip");
    EXPECT_EQ(dialog.Progress()->maximum(), static_cast<int>(size / kDownloadBlock) + 1);
    SaveScreenshot(&dialog, QStringLiteral("download_dialog_downloading"));
    QTest::mouseClick(dialog.DoneButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 30000))
        << "the dialog did not close after the cancel";
    EXPECT_FALSE(dialog.Downloading());
    EXPECT_TRUE(answers.Boxes().empty());
    EXPECT_EQ(FilesBelow(files.home / "update"),
              (std::vector<std::string>{"a-small/small_0001.ehx", "a-small/small_0001.mxi"}));
    EXPECT_TRUE(logic.Installed());
}

TEST(DownloadDialog, FileInstallsTheChosenArchive) {
    SDialogFiles files;
    const fs::path work = files.temp / "work";
    WriteModemFiles(work, "merrow", "merrow868_1003", "MERROW 868", "40", "1003");
    MakeZip(work, files.temp / "merrow.zip", {"merrow"});
    CQtHost host;
    CHostScope scope(host);
    CBoxAnswers answers;

    // No server: no "Web".
    CDownloadMXIFile logic(files.home, {});
    CDownloadMXIFileDlg dialog(logic);
    dialog.show();
    EXPECT_FALSE(dialog.WebButton()->isVisible());

    QTimer chooser;
    bool shown = false;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* files_ = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files_ || shown)
            return;
        shown = true;
        EXPECT_EQ(files_->nameFilters(), QStringList{QStringLiteral("Zip Files (*.zip)")});
        files_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QString::fromStdString((files.temp / "merrow.zip").string()));
        QPushButton* open = files_->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                                ->button(QDialogButtonBox::Open);
        QTimer::singleShot(0, open, [open] { QTest::mouseClick(open, Qt::LeftButton); });
    });
    chooser.start(10);
    QTest::mouseClick(dialog.FileButton(), Qt::LeftButton);
    chooser.stop();
    EXPECT_TRUE(shown);
    EXPECT_EQ(dialog.StatusText()->text().toStdString(), kCopyComplete);
    ASSERT_EQ(answers.Boxes().size(), 1u);
    EXPECT_EQ(answers.Boxes()[0].first, "Update Summary");
    EXPECT_TRUE(fs::exists(files.home / "update" / "merrow" / "merrow868_1003.mxi"));
}

TEST(DownloadDialog, TheAutomaticRunDownloadsWithItsButtonsOffAndCloses) {
    SDialogFiles files;
    files.Archive("varro", "varro24_10a5", "VARRO 2.4 PRO");
    // Slow enough for the look at the buttons while it runs.
    CFtpServer ftp(files.root, {"--rate", "2000"});
    CQtHost host;
    CHostScope scope(host);
    CBoxAnswers answers;

    CDownloadMXIFile logic(files.home, ftp.Host());
    CDownloadMXIFileDlg dialog(logic);
    // What the buttons were while the dialog was up, seen from its event loop.
    bool seen = false, anyEnabled = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!dialog.isVisible() || !dialog.Downloading())
            return;
        seen = true;
        anyEnabled = anyEnabled || dialog.WebButton()->isEnabled() ||
                     dialog.FileButton()->isEnabled() || dialog.DoneButton()->isEnabled();
    });
    look.start(1);
    dialog.RunAutomatic();
    look.stop();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(anyEnabled);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(logic.Status(), kDownloadComplete);
    ASSERT_EQ(answers.Boxes().size(), 1u);
    EXPECT_EQ(answers.Boxes()[0].first, "Update Summary");
    EXPECT_TRUE(fs::exists(files.home / "update" / "varro" / "varro24_10a5.mxi"));
}
