// The "Change IP" dialog: a board's hardware address in a masked edit and its new IP address.
#pragma once

#include <QDialog>
#include <string>

class CmEdit;
class QLineEdit;
class QPushButton;

class CChangeJIGEIPDLG : public QDialog {
    Q_OBJECT

  public:
    // hardwareAddress "00-20-4A-12-34-56" or empty; ip empty for "0.0.0.0".
    CChangeJIGEIPDLG(const std::string& hardwareAddress, const std::string& ip,
                     QWidget* parent = nullptr);

    // With dashes, as the board list writes it.
    std::string HardwareAddress() const;
    std::string IpAddress() const;
    CmEdit* HardwareEdit() const { return hardware_; }
    QLineEdit* IpEdit() const { return ip_; }
    QPushButton* OkButton() const { return ok_; }

  private:
    void UpdateOk();

    CmEdit* hardware_ = nullptr;
    QLineEdit* ip_ = nullptr;
    QPushButton* ok_ = nullptr;
};
