// The "Settings" dialog.
#include "network/NetworkSettingsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Converts byte by byte through Latin-1, so each byte of the setting becomes one character and
// bytes above 0x7F keep their code point.
QString Text(const std::string& text) {
    return QString::fromLatin1(text.c_str());
}

// Qt's toLatin1 turns characters that Latin-1 cannot hold into '?', so the returned bytes never
// grow past one per character.
std::string Bytes(const QString& text) {
    return text.toLatin1().toStdString();
}

// Builds a field that accepts only hex digits in either case, up to maxLength of them. The pattern
// also allows an empty field. The validator is parented to the edit, so it is deleted with it.
QLineEdit* HexEdit(const char* name, int maxLength, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), edit));
    edit->setToolTip(
        QStringLiteral("Enter value in HEX. Value applied to all nodes on next write"));
    return edit;
}

}  // namespace

CNetworkSettingsDlg::CNetworkSettingsDlg(const SNetworkSettings& settings, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Settings"));
    setObjectName(QStringLiteral("networkSettings"));
    // Pan ID takes up to 16 hex digits and Scan Channels up to 4. Both start empty whatever the
    // passed settings hold, so Result returns them empty unless the user types a value.
    panId_ = HexEdit("panId", 16, this);
    scanChannels_ = HexEdit("scanChannels", 4, this);
    timeout_ = new QLineEdit(Text(settings.timeoutSeconds), this);
    timeout_->setObjectName(QStringLiteral("responseTimeout"));
    // Typing is limited to whole seconds from 0 to 3600. Result reads the text as it stands, so an
    // empty field comes back as an empty string.
    timeout_->setValidator(new QIntValidator(0, 3600, timeout_));
    timeout_->setToolTip(QStringLiteral(
        "Changes time out for communications. Include maximum sleep period (SP) in value"));
    encryption_ = new QCheckBox(QStringLiteral("Enable Encryption"), this);
    encryption_->setObjectName(QStringLiteral("enableEncryption"));
    encryption_->setToolTip(
        QStringLiteral("Sets EE to one. Value applied to all nodes on next write"));
    keyLabel_ = new QLabel(QStringLiteral("Encryption Key"), this);
    key_ = new QLineEdit(this);
    key_->setObjectName(QStringLiteral("encryptionKey"));
    key_->setToolTip(QStringLiteral("Sets KY. Value applied to all nodes on next write"));
    // setChecked emits toggled only when the state actually changes. An unchecked start therefore
    // sends no signal, and the direct call below sets the key field's enabled state in every case.
    connect(encryption_, &QCheckBox::toggled, this, &CNetworkSettingsDlg::EncryptionToggled);
    encryption_->setChecked(settings.encryption);
    EncryptionToggled(settings.encryption);

    // Unlike the encryption box, this check box is not connected to the updater address field, so
    // the address stays editable either way.
    remoteUpdates_ = new QCheckBox(QStringLiteral("Enable (Available for Varro ZB only)"), this);
    remoteUpdates_->setObjectName(QStringLiteral("remoteUpdates"));
    remoteUpdates_->setChecked(settings.remoteUpdates);
    updaterAddress_ = new QLineEdit(Text(settings.updaterAddress), this);
    updaterAddress_->setObjectName(QStringLiteral("updaterAddress"));
    updaterAddress_->setMaxLength(16);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Pan ID"), panId_);
    form->addRow(QStringLiteral("Scan Channels"), scanChannels_);
    form->addRow(QStringLiteral("Response Time Out (sec)"), timeout_);
    form->addRow(encryption_);
    form->addRow(keyLabel_, key_);
    auto* updates = new QGroupBox(QStringLiteral("Remote firmware updates"), this);
    auto* updatesLayout = new QVBoxLayout(updates);
    updatesLayout->addWidget(remoteUpdates_);
    auto* updaters = new QGroupBox(QStringLiteral("Set updater addresses"), this);
    auto* updatersLayout = new QFormLayout(updaters);
    updatersLayout->addRow(QStringLiteral("Address"), updaterAddress_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A ResetRole button does not close the dialog. Only the clicked connection below acts on it.
    QPushButton* reset = buttons->addButton(QStringLiteral("Reset"), QDialogButtonBox::ResetRole);
    reset->setObjectName(QStringLiteral("reset"));
    connect(reset, &QPushButton::clicked, this, &CNetworkSettingsDlg::Reset);
    // OK and Cancel end exec(). The caller reads Result afterwards, which returns what the fields
    // show whichever button closed the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(updates);
    layout->addWidget(updaters);
    layout->addWidget(buttons);
}

void CNetworkSettingsDlg::EncryptionToggled(bool on) {
    keyLabel_->setEnabled(on);
    key_->setEnabled(on);
}

// Unchecking encryption fires toggled, which disables the key field. The key text, remote updates
// and updater address are left as they are. "6" seconds matches the 6000 ms default time-out.
void CNetworkSettingsDlg::Reset() {
    panId_->clear();
    scanChannels_->clear();
    timeout_->setText(QStringLiteral("6"));
    encryption_->setChecked(false);
}

// Copies each widget's current state with no further checks. Text fields pass through Latin-1, as
// Bytes describes.
SNetworkSettings CNetworkSettingsDlg::Result() const {
    SNetworkSettings settings;
    settings.panId = Bytes(panId_->text());
    settings.scanChannels = Bytes(scanChannels_->text());
    settings.timeoutSeconds = Bytes(timeout_->text());
    settings.encryption = encryption_->isChecked();
    settings.encryptionKey = Bytes(key_->text());
    settings.remoteUpdates = remoteUpdates_->isChecked();
    settings.updaterAddress = Bytes(updaterAddress_->text());
    return settings;
}
