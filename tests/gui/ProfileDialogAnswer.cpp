// Profile file dialog answers.
#include "ProfileDialogAnswer.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// `open` blocks in the dialog's own modal loop until it closes. So the answering runs from this
// timer's ticks, which fire inside that nested loop.
SFileDialogSeen AnswerProfileDialog(const std::function<void()>& open, const QString& path,
                                    FileDialogAnswer answer) {
    SFileDialogSeen seen;
    QElapsedTimer sinceAnswer;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // This check comes first because, while the replace question is up, it is the active modal
        // widget. A message box whose parent is a file dialog is taken to be that question, and it
        // is recorded and answered Yes.
        if (auto* question = qobject_cast<QMessageBox*>(modal);
            question && qobject_cast<QFileDialog*>(question->parentWidget())) {
            seen.replaceQuestion = question->text();
            QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // Other modal widgets, and file dialogs with any other object name, are left alone.
        if (!dialog || dialog->objectName() != QStringLiteral("profileDialog"))
            return;
        // After the answer, later ticks only watch. If the dialog is still open 20 seconds later,
        // the test fails and the dialog is rejected so that `open` can return.
        if (seen.shown) {
            // A dialog that refused the answer would wait for ever: the test fails instead.
            if (sinceAnswer.elapsed() > 20000) {
                ADD_FAILURE() << "the profile dialog did not take " << path.toStdString();
                dialog->reject();
            }
            return;
        }
        // Set before anything else, so the dialog's settings are read and the answer is given only
        // once.
        seen.shown = true;
        sinceAnswer.start();
        seen.title = dialog->windowTitle();
        seen.filters = dialog->nameFilters();
        seen.defaultSuffix = dialog->defaultSuffix();
        seen.save = dialog->acceptMode() == QFileDialog::AcceptSave;
        seen.nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
        seen.confirmOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (answer == FileDialogAnswer::Cancel) {
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            return;
        }
        // The path is typed into the file name box, as a user would, before the accept button is
        // chosen.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        QPushButton* accept =
            buttons->button(seen.save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
        // Clicked from the event loop rather than from this tick: the replace question runs
        // inside the click, and this timer answers it on a later tick.
        QTimer::singleShot(0, accept, [accept] { QTest::mouseClick(accept, Qt::LeftButton); });
    });
    poll.start(10);
    open();
    // Stopped before `seen` and the timer go out of scope, so no tick can touch them afterwards.
    poll.stop();
    return seen;
}
