// The network view's "Settings" dialog: Pan ID, Scan Channels, response time-out, encryption
// and key, remote firmware updates and the updater address.
#pragma once

#include <QDialog>

#include "network/NetworkView.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class CNetworkSettingsDlg : public QDialog {
    Q_OBJECT

  public:
    CNetworkSettingsDlg(const SNetworkSettings& settings, QWidget* parent = nullptr);
    SNetworkSettings Result() const;

  private:
    void Reset();
    void EncryptionToggled(bool on);

    QLineEdit* panId_;
    QLineEdit* scanChannels_;
    QLineEdit* timeout_;
    QCheckBox* encryption_;
    QLabel* keyLabel_;
    QLineEdit* key_;
    QCheckBox* remoteUpdates_;
    QLineEdit* updaterAddress_;
};
