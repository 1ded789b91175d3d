// Answers the profile file dialog that a button or menu command opens, as a user does: the
// path typed into the file name box and the accept button pressed (or Cancel), and the
// question about replacing an existing file answered "Yes".
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What the dialog showed.
struct SFileDialogSeen {
    bool shown = false;
    QString title;
    QStringList filters;
    QString defaultSuffix;
    bool save = false;
    bool nonNative = false;
    bool confirmOverwrite = false;
    QString replaceQuestion;  // empty when the dialog did not ask
};

enum class FileDialogAnswer { Accept, Cancel };

// Runs `open`, which shows the dialog and returns after it has closed.
SFileDialogSeen AnswerProfileDialog(const std::function<void()>& open, const QString& path,
                                    FileDialogAnswer answer = FileDialogAnswer::Accept);
