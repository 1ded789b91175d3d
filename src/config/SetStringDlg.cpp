// Set-string dialog: the edit feeds the entry, OK follows the entry's rule.
#include "config/SetStringDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/EditHex.h"

// The dialog works on its own copy of the entry. Result is read from that copy after the dialog is
// accepted.
CSetStringDlg::CSetStringDlg(CSetStringEntry entry, QWidget* parent)
    : QDialog(parent), entry_(std::move(entry)) {
    setObjectName(QStringLiteral("setStringDialog"));
    setWindowTitle(QString::fromLatin1(entry_.Title().c_str()));

    edit_ = new CEditHex(this);
    edit_->setObjectName(QStringLiteral("setStringEdit"));
    edit_->SetUpperCase(entry_.UpperCaseInput());
    // Typed characters pass through the entry's rule, so a hexadecimal spec restricts typing while
    // other specs accept everything.
    edit_->SetCharacterFilter([this](char c) { return entry_.AcceptTypedCharacter(c); });
    // The edit is sized to three text lines plus a fixed margin.
    edit_->setFixedHeight(edit_->fontMetrics().lineSpacing() * 3 + 12);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("ok"));
    ok_->setDefault(true);
    // OK starts disabled; the TextChanged call at the end of the constructor sets its real state
    // from the starting text.
    ok_->setEnabled(false);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // With autoDefault off on Cancel and Clear, Enter only ever triggers OK, the default button.
    cancel_->setAutoDefault(false);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("clear"));
    clear_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addLayout(buttons);
    resize(340, sizeHint().height());

    connect(edit_, &CEditHex::textChanged, this, &CSetStringDlg::TextChanged);
    // Clear empties the edit. The resulting text change then updates the entry and the OK state.
    connect(clear_, &QPushButton::clicked, edit_, &CEditHex::clear);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    const std::string& text = entry_.Text();
    // Latin-1 is used in both directions so each byte of the value maps to exactly one character
    // and back.
    edit_->setPlainText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    edit_->moveCursor(QTextCursor::End);
    // Called directly so OK reflects the starting text without relying on a change signal.
    TextChanged();
}

// Each edit copies the whole text into the entry, so Result and OkEnabled always see what the edit
// shows.
void CSetStringDlg::TextChanged() {
    entry_.SetText(edit_->toPlainText().toLatin1().toStdString());
    ok_->setEnabled(entry_.OkEnabled());
}
