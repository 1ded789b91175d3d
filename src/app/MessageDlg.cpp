// Message window: text, the two buttons and their flags.
#include "app/MessageDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shows a text written for a static control: "\r\n" breaks lines, "&&" is one "&" and a
// single "&" (a shortcut mark there) is dropped.
QString DisplayText(const std::string& text) {
    QString in = QString::fromStdString(text);
    // The "\r\n" pairs are collapsed first, so the loop below sees only "\n"; a lone "\r" is left
    // as it is.
    in.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // "Save && &Exit" shows as "Save & Exit"; a "&" at the very end is dropped.
        if (in[i] == QLatin1Char('&')) {
            if (i + 1 < in.size() && in[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += in[i];
    }
    return out;
}

}  // namespace

CMessageDlg::CMessageDlg(bool full, QWidget* parent)
    : QDialog(parent),
      fullSize(full),
      label_(new QLabel(this)),
      retry_(new QPushButton(QStringLiteral("Retry"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("Info"));
    // The window is modeless: callers show it and poll RetryPressed and ClosePressed instead of
    // waiting in exec.
    setModal(false);
    label_->setObjectName(QStringLiteral("messageText"));
    // Plain text keeps a message containing "<" from being read as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    retry_->setObjectName(QStringLiteral("retry"));
    cancel_->setObjectName(QStringLiteral("cancel"));
    // With autoDefault off, neither button becomes the default one that Enter presses.
    retry_->setAutoDefault(false);
    cancel_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(retry_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_, 1);
    layout->addLayout(buttons);

    // Retry only raises the flag and leaves the window open; the owner resets it with ClearRetry.
    connect(retry_, &QPushButton::clicked, this, [this] { retryPressed = true; });
    connect(cancel_, &QPushButton::clicked, this, &CMessageDlg::reject);
    // A window that is not full size is 460 by 180.
    resize(kFullWidth, fullSize ? kFullHeight : kFullHeight / 2);
}

void CMessageDlg::SetTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

std::string CMessageDlg::Title() const {
    return windowTitle().toStdString();
}

void CMessageDlg::SetText(const std::string& text) {
    text_ = text;
    label_->setText(DisplayText(text));
    label_->repaint();
}

void CMessageDlg::ShowCancel(bool show) {
    cancel_->setVisible(show);
}

void CMessageDlg::ShowRetry(bool show) {
    retry_->setVisible(show);
}

void CMessageDlg::SetCancelText(const std::string& text) {
    cancel_->setText(QString::fromStdString(text));
}

// "Cancel", Escape and the window's close button all end the exchange.
void CMessageDlg::reject() {
    // The flag is raised before the base class hides the window, so a poll after the close sees
    // it.
    closePressed = true;
    QDialog::reject();
}
