// Qt implementation of the host seam.
#include "app/QtHost.h"

#include "app/MessageDlg.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>

QWidget* CQtHost::Owner() const {
    // The topmost modal widget is preferred as parent, so new boxes and windows sit above whatever
    // is blocking input rather than behind it.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return parent_;
}

MsgAnswer CQtHost::MessageBox(const std::string& text, const std::string& caption,
                              MsgButtons buttons, MsgIcon icon) {
    QMessageBox box(Owner());
    box.setText(QString::fromLocal8Bit(text.c_str()));
    box.setWindowTitle(QString::fromLocal8Bit(caption.c_str()));
    switch (icon) {
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        // MsgIcon::None leaves the box without an icon.
        case MsgIcon::None:
            break;
    }
    switch (buttons) {
        case MsgButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MsgButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MsgButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MsgButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case MsgButtons::RetryCancel:
            box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
            break;
    }
    // Ok, Yes, No and Retry map back one to one. Cancel and any other result come back as
    // MsgAnswer::Cancel.
    switch (box.exec()) {
        case QMessageBox::Ok:
            return MsgAnswer::Ok;
        case QMessageBox::Yes:
            return MsgAnswer::Yes;
        case QMessageBox::No:
            return MsgAnswer::No;
        case QMessageBox::Retry:
            return MsgAnswer::Retry;
        default:
            return MsgAnswer::Cancel;
    }
}

void CQtHost::DispatchEvents() {
    QApplication::processEvents();
}

void CQtHost::SetWaitCursor(bool on) {
    // Each true pushes one override cursor and counts it. A false pops only while the count is
    // positive, so on, on, off, off, off restores twice and ignores the third off; the pops never
    // outnumber the pushes.
    if (on) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        ++waitDepth_;
    } else if (waitDepth_ > 0) {
        QApplication::restoreOverrideCursor();
        --waitDepth_;
    }
}

std::unique_ptr<CMessageWindow> CQtHost::CreateMessageWindow(const std::string& title,
                                                             bool fullSize) {
    // The caller owns the window through the unique_ptr even though it also has a Qt parent.
    // processEvents lets it show and paint before control returns.
    auto window = std::make_unique<CMessageDlg>(fullSize, Owner());
    window->SetTitle(title);
    window->show();
    window->raise();
    QApplication::processEvents();
    return window;
}
