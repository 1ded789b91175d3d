// The "Send Packet" window: a packet typed as text or hexadecimal bytes, sent in one write
// through the Terminal tab, which echoes it.
#pragma once

#include <QWidget>

class CEditSendData;
class CTerminal;
class QLabel;
class QRadioButton;

class CSendDataDlg : public QWidget {
    Q_OBJECT

  public:
    CSendDataDlg(CTerminal& terminal, QWidget* parent = nullptr);

    // Follows the Terminal tab's port: the title names it while enabled.
    void EnableWithPort(bool enable);
    CEditSendData* Field() const { return field_; }

  signals:
    void closing(CSendDataDlg* self);

  public slots:
    void SendData();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    CTerminal& terminal_;
    CEditSendData* field_ = nullptr;
    QLabel* count_ = nullptr;
    QRadioButton* ascii_ = nullptr;
    QRadioButton* hex_ = nullptr;
};
