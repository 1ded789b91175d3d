// The update dialog "Get new versions": a view over CDownloadMXIFile whose "Web" download runs
// on a worker thread, with "File...", the progress bar and the status text; "Done" during a
// download cancels it.
#pragma once

#include <QDialog>
#include <atomic>
#include <thread>

#include "update/DownloadMXIFile.h"
#include "update/DownloadView.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CDownloadMXIFileDlg : public QDialog, public CDownloadView {
    Q_OBJECT

  public:
    explicit CDownloadMXIFileDlg(CDownloadMXIFile& logic, QWidget* parent = nullptr);
    ~CDownloadMXIFileDlg() override;

    // The automatic run: "File...", "Done" and "Web" off, the dialog shown, the summary
    // cleared, the download run; the dialog closes when it ends.
    int RunAutomatic();
    bool Downloading() const { return worker_.joinable(); }

    QPushButton* WebButton() const { return web_; }
    QPushButton* FileButton() const { return file_; }
    QPushButton* DoneButton() const { return done_; }
    QProgressBar* Progress() const { return progress_; }
    QLabel* StatusText() const { return status_; }

    // Called by the logic, from the worker thread during a download.
    void StatusChanged(const std::string& text) override;
    void ProgressShown(bool shown) override;
    void ProgressRange(int maximum) override;
    void ProgressStepped() override;

  signals:
    // A download ended and its messages were shown.
    void downloadEnded();

  protected:
    void reject() override;

  private:
    void StartDownload();
    void DownloadFinished(const SDownloadResult& result);
    void ChooseArchive();
    void ButtonsEnabled(bool enabled);
    // Runs f on the window's thread: at once when called there, else queued.
    template <typename F>
    void OnWindowThread(F f);

    CDownloadMXIFile& logic_;
    QPushButton* done_ = nullptr;
    QPushButton* web_ = nullptr;
    QPushButton* file_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool closeWhenEnded_ = false;
};
