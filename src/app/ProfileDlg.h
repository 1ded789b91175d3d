// The profile window: "Set Profile- name" with a progress bar and a status text, from which a
// profile is written to the modem (by itself for a progress run, on "Write" otherwise).
#pragma once

#include <QDialog>

class CAdvancedConfigure;
class QLabel;
class QProgressBar;
class QPushButton;

class CProfileDlg : public QDialog {
    Q_OBJECT

  public:
    CProfileDlg(CAdvancedConfigure& tab, const QString& name, bool autoStart,
                QWidget* parent = nullptr);
    ~CProfileDlg() override;

    QProgressBar* Progress() const { return progress_; }
    QLabel* Status() const { return status_; }
    QPushButton* WriteButton() const { return write_; }
    QPushButton* CancelButton() const { return cancel_; }

  public slots:
    // Writes the loaded profile; a progress run closes the window afterwards.
    void Configure();

  private:
    CAdvancedConfigure& tab_;
    bool autoStart_;
    QProgressBar* progress_;
    QLabel* status_;
    QPushButton* write_;
    QPushButton* cancel_;
};
