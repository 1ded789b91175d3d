// "Download new versions..." on the Modem Configuration tab: the update dialog opens, an
// archive installed through "File..." brings a new modem type, and the lists are rescanned.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "MainWindowHarness.h"
#include "config/AdvancedConfigureDlg.h"
#include "update/DownloadMXIFileDlg.h"
#include "update/UpdateFiles.h"

namespace fs = std::filesystem;

TEST(DownloadNewVersions, AnInstalledArchiveAddsItsModemToTheList) {
    CMainWindowHarness harness;
    harness.ShowConfigurationTab();
    const fs::path work = harness.Home() / "work";
    WriteModemFiles(work, "quill", "quill_0100", "QUILL 900", "77", "0100");
    MakeZip(work, harness.Home() / "quill.zip", {"quill"});
    auto* modems = harness.ConfigurationPage().findChild<QComboBox*>(QStringLiteral("modemList"));
    ASSERT_NE(modems, nullptr);
    EXPECT_EQ(modems->findText(QStringLiteral("QUILL 900 TYPE")), -1);

    // The user: "File...", the archive, OK to the summary, then "Done".
    std::vector<std::string> steps;
    QTimer user;
    // Each window that comes up is answered once: a click is queued, and the window is still
    // up when the timer looks again.
    QPointer<QWidget> handled;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == handled)
            return;
        handled = modal;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            steps.push_back("box " + box->windowTitle().toStdString());
            box->button(QMessageBox::Ok)->click();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            if (files->property("answered").toBool())
                return;
            files->setProperty("answered", true);
            steps.push_back("file dialog");
            files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QString::fromStdString((harness.Home() / "quill.zip").string()));
            QPushButton* open = files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                                    ->button(QDialogButtonBox::Open);
            QTimer::singleShot(0, open, [open] { QTest::mouseClick(open, Qt::LeftButton); });
        } else if (auto* dialog = qobject_cast<CDownloadMXIFileDlg*>(modal)) {
            // The dialog is up before "File..." and after the summary; in between (the file
            // chosen, the summary not up yet) the user waits.
            QPushButton* button = nullptr;
            if (steps.empty()) {
                steps.push_back("file");
                button = dialog->FileButton();
            } else if (steps.back() == "box Update Summary") {
                steps.push_back("done");
                button = dialog->DoneButton();
            }
            if (button)
                QTimer::singleShot(0, button,
                                   [button] { QTest::mouseClick(button, Qt::LeftButton); });
        }
    });
    user.start(20);
    auto* download =
        harness.ConfigurationPage().findChild<QPushButton*>(QStringLiteral("downloadNewVersions"));
    ASSERT_TRUE(download->isEnabled());
    QTest::mouseClick(download, Qt::LeftButton);
    user.stop();

    EXPECT_EQ(steps,
              (std::vector<std::string>{"file", "file dialog", "box Update Summary", "done"}));
    EXPECT_TRUE(fs::exists(harness.Home() / "update" / "quill" / "quill_0100.mxi"));
    EXPECT_NE(modems->findText(QStringLiteral("QUILL 900 TYPE")), -1);
}
