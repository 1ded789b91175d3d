// The "XModem Transfer" window: chooses a file and sends it through the Terminal tab, raw or
// by XMODEM-CRC, with a progress bar.
#pragma once

#include <QWidget>

#include "firmware/FileTransfer.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CFileTx : public QWidget {
    Q_OBJECT

  public:
    explicit CFileTx(CByteLink& link, QWidget* parent = nullptr);

    CFileTransfer& Transfer() { return transfer_; }
    // Chooses the file as "Open File" does.
    void SetFile(const QString& path);

  public slots:
    void OpenFile();
    void Send();

  private:
    CFileTransfer transfer_;
    QLabel* fileLabel_ = nullptr;
    QLineEdit* blockSize_ = nullptr;
    QComboBox* type_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* send_ = nullptr;
};
