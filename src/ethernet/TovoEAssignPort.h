// The "Add Com Port" dialog: an IP address typed or taken from a discovered board, and a
// free COM port; opened to change only the address, it hides the port list.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "ethernet/TovoEInfo.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

class CTovoEAssignPort : public QDialog {
    Q_OBJECT

  public:
    // records: the port table (boards are its records found on the network); freePorts empty
    // for the address-only form.
    CTovoEAssignPort(const std::vector<STovoEInfo>& records,
                     const std::vector<std::string>& freePorts, QWidget* parent = nullptr);

    std::string IpAddress() const;
    std::string ComPort() const;
    QTreeWidget* Boards() const { return boards_; }
    QLineEdit* IpEdit() const { return ip_; }
    QListWidget* FreePorts() const { return ports_; }
    QPushButton* OkButton() const { return ok_; }

  private:
    void UpdateOk();

    QTreeWidget* boards_ = nullptr;
    QLineEdit* ip_ = nullptr;
    QListWidget* ports_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool anyBoard_ = false;
};
