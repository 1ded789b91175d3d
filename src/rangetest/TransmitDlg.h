// The range test's data panel: "Create Data" fills the packet with a run of generated
// characters, "Load File" with a text file.
#pragma once

#include <QWidget>

class CEditSendData;
class QLabel;
class QLineEdit;
class QPushButton;

class CTransmitDlg : public QWidget {
    Q_OBJECT

  public:
    CTransmitDlg(CEditSendData* packet, QWidget* parent = nullptr);

    void CreateData();
    void LoadFile();
    // Loads the file as "Load File" does after its dialog.
    void LoadFrom(const QString& path);

    QLineEdit* CountField() const { return count_; }
    QLabel* SizeLabel() const { return size_; }

  private:
    CEditSendData* packet_;
    QLineEdit* count_ = nullptr;
    QLabel* size_ = nullptr;
};
