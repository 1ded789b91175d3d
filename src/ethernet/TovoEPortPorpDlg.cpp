// The "Properties" dialog of a redirected port.
#include "ethernet/TovoEPortPorpDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Shows the options passed in and returns the edited ones through Options; nothing is stored here.
CTovoEPortPorpDlg::CTovoEPortPorpDlg(const SRedirectorOptions& o, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Properties"));
    timeoutReconnect_ = new QCheckBox(QStringLiteral("Timeout Reconnect"), this);
    serverReconnect_ = new QCheckBox(QStringLiteral("Server Reconnect"), this);
    inbandListen_ = new QCheckBox(QStringLiteral("Inband Listen"), this);
    forceV2_ = new QCheckBox(QStringLiteral("Force v2 Protocol"), this);
    // Any non-zero stored flag shows as checked, and Options writes it back as exactly 1, so a
    // stored 2 comes back as 1.
    timeoutReconnect_->setChecked(o.timeoutReconnect != 0);
    serverReconnect_->setChecked(o.serverReconnect != 0);
    inbandListen_->setChecked(o.inbandListen != 0);
    forceV2_->setChecked(o.forceV2Protocol != 0);
    connectionTimeout_ = new QSpinBox(this);
    // QSpinBox clamps the value set into this range, so a stored 0 shows as 1 and a stored 250
    // shows as 100.
    connectionTimeout_->setRange(1, 100);
    connectionTimeout_->setValue(static_cast<int>(o.connectionTimeout));

    auto* modify = new QPushButton(QStringLiteral("Modify..."), this);
    // Modify... only emits modifyRequested; the dialog stays open and its options are untouched,
    // so the reassignment is left to whoever listens.
    connect(modify, &QPushButton::clicked, this, &CTovoEPortPorpDlg::modifyRequested);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    for (QCheckBox* box : {timeoutReconnect_, serverReconnect_, inbandListen_, forceV2_})
        layout->addWidget(box);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Connection Timeout"), connectionTimeout_);
    layout->addLayout(form);
    layout->addWidget(modify);
    auto* note = new QLabel(
        QStringLiteral("Changes made through the use of this dialog box are not completed until "
                       "saved using the 'Apply' button on the Ethernet Com Ports sub-tab."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

// Reads the five widgets into a fresh options value: each flag comes back as 0 or 1, and the
// timeout falls within 1 to 100.
SRedirectorOptions CTovoEPortPorpDlg::Options() const {
    SRedirectorOptions o;
    o.timeoutReconnect = timeoutReconnect_->isChecked() ? 1 : 0;
    o.serverReconnect = serverReconnect_->isChecked() ? 1 : 0;
    o.inbandListen = inbandListen_->isChecked() ? 1 : 0;
    o.forceV2Protocol = forceV2_->isChecked() ? 1 : 0;
    o.connectionTimeout = static_cast<std::uint32_t>(connectionTimeout_->value());
    return o;
}
