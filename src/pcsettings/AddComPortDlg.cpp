// User port page: forwards add, delete and selection to the PC Settings logic.
#include "pcsettings/AddComPortDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "pcsettings/ComPortSetup.h"

CAddComPortDlg::CAddComPortDlg(CComPortSetup& setup, QWidget* parent)
    : QWidget(parent),
      setup_(setup),
      name_(new QLineEdit(this)),
      list_(new QListWidget(this)),
      add_(new QPushButton(QStringLiteral("Add"), this)),
      delete_(new QPushButton(QStringLiteral("Delete"), this)) {
    // The object names identify these widgets by name; the visible text does not do that.
    name_->setObjectName(QStringLiteral("userPortName"));
    name_->setPlaceholderText(QStringLiteral("ttyUSB3 or /dev/ttyUSB3"));
    list_->setObjectName(QStringLiteral("userPortList"));
    add_->setObjectName(QStringLiteral("addUserPort"));
    delete_->setObjectName(QStringLiteral("deleteUserPort"));

    auto* edit = new QHBoxLayout;
    edit->addWidget(new QLabel(QStringLiteral("Port"), this));
    edit->addWidget(name_, 1);
    edit->addWidget(add_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(delete_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(edit);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, &CAddComPortDlg::OnAdd);
    connect(name_, &QLineEdit::returnPressed, this, &CAddComPortDlg::OnAdd);
    // Delete and selection go straight to the logic; this page changes its list only in Redraw.
    connect(delete_, &QPushButton::clicked, this, [this] { setup_.DeleteUserPort(); });
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int row) { setup_.SelectUserPort(row); });
    // The first draw shows the ports the logic already holds.
    Redraw();
}

void CAddComPortDlg::OnAdd() {
    UserPortAdd result = setup_.AddUserPort(name_->text().toStdString());
    // An ignored entry leaves the typed text for correcting; any other result clears it, and only
    // a successful add returns focus to the edit.
    if (result == UserPortAdd::Ignored)
        return;
    name_->clear();
    if (result == UserPortAdd::Added)
        name_->setFocus();
}

void CAddComPortDlg::Redraw() {
    const CUserComPorts& ports = setup_.UserPorts();
    // The blocker keeps clear, addItems and setCurrentRow from emitting currentRowChanged, which
    // would call SelectUserPort back while the logic's state is being drawn.
    QSignalBlocker block(list_);
    QStringList items;
    for (const std::string& item : ports.Items())
        items << QString::fromStdString(item);
    QStringList shown;
    for (int i = 0; i < list_->count(); ++i)
        shown << list_->item(i)->text();
    // The items are rebuilt only when their texts differ, so a redraw for a selection or Delete
    // change keeps the existing rows.
    if (shown != items) {
        list_->clear();
        list_->addItems(items);
    }
    // A selection of -1 leaves no row current.
    list_->setCurrentRow(ports.Selected());
    delete_->setEnabled(ports.CanDelete());
}
