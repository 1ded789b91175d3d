// The "Properties" dialog of a redirected port: the four options and the connection time-out.
#pragma once

#include <QDialog>

#include "ethernet/PortRedirector.h"

class QCheckBox;
class QSpinBox;

class CTovoEPortPorpDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CTovoEPortPorpDlg(const SRedirectorOptions& options, QWidget* parent = nullptr);
    SRedirectorOptions Options() const;

  signals:
    // "Modify..." was pressed: the address is to be assigned again.
    void modifyRequested();

  private:
    QCheckBox* timeoutReconnect_ = nullptr;
    QCheckBox* serverReconnect_ = nullptr;
    QCheckBox* inbandListen_ = nullptr;
    QCheckBox* forceV2_ = nullptr;
    QSpinBox* connectionTimeout_ = nullptr;
};
