// The "Change IP" dialog.
#include "ethernet/ChangeJIGEIPDLG.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ethernet/ConfigTovoE.h"
#include "widgets/mEdit.h"

CChangeJIGEIPDLG::CChangeJIGEIPDLG(const std::string& hardwareAddress, const std::string& ip,
                                   QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Change IP"));
    hardware_ = new CmEdit(this);
    hardware_->setObjectName(QStringLiteral("hardwareAddress"));
    hardware_->SetMask(kHardwareAddressMask);
    hardware_->SetForceUpper(true);
    // The masked edit holds only the twelve bare figures. Dashes are stripped here and put back by
    // HardwareAddress. An empty address shows as all zeros.
    std::string figures;
    for (char c : hardwareAddress)
        if (c != '-')
            figures += c;
    hardware_->SetMaskedText(figures.empty() ? "000000000000" : figures);
    ip_ = new QLineEdit(QString::fromStdString(ip.empty() ? "0.0.0.0" : ip), this);
    ip_->setObjectName(QStringLiteral("ipAddress"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Hardware Address "), hardware_);
    form->addRow(QStringLiteral("New IP Address"), ip_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(kChangeIpIntroText), this));
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Each change in either edit re-runs the OK check. This also re-enables OK after the forced
    // disable below, once both fields become valid.
    connect(hardware_, &CmEdit::maskedTextChanged, this, [this] { UpdateOk(); });
    connect(ip_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    UpdateOk();
    // Opened without a hardware address, the dialog starts with OK off.
    if (hardwareAddress.empty())
        ok_->setEnabled(false);
}

// Puts a dash before every pair of figures after the first. For example, "00204A123456" becomes
// "00-20-4A-12-34-56".
std::string CChangeJIGEIPDLG::HardwareAddress() const {
    const std::string figures = hardware_->MaskedText();
    std::string text;
    for (std::size_t i = 0; i < figures.size(); ++i)
        text += (i > 0 && i % 2 == 0 ? "-" : "") + std::string(1, figures[i]);
    return text;
}

std::string CChangeJIGEIPDLG::IpAddress() const {
    // Surrounding blanks are trimmed, so the OK check and the sent command see the same text.
    return ip_->text().trimmed().toStdString();
}

void CChangeJIGEIPDLG::UpdateOk() {
    // Passes the bare figures rather than the dashed form, because ChangeIpAllowed wants exactly
    // twelve hexadecimal figures.
    ok_->setEnabled(CConfigTovoE::ChangeIpAllowed(hardware_->MaskedText(), IpAddress()));
}
