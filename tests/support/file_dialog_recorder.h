#pragma once

#include "ui/dialogs/file_dialog.h"

#include <QList>
#include <QStringList>

// Answers the program's file and folder choosers while it lives: records each
// request and gives the queued paths in order (then an empty path, as when a
// chooser is cancelled).
class FileDialogRecorder {
public:
    FileDialogRecorder();
    ~FileDialogRecorder();
    FileDialogRecorder(const FileDialogRecorder&) = delete;
    FileDialogRecorder& operator=(const FileDialogRecorder&) = delete;

    void answer(const QString& path) { answers_.append(path); }

    const QList<file_dialog::Request>& requests() const { return requests_; }

private:
    QList<file_dialog::Request> requests_;
    QStringList answers_;
    file_dialog::Presenter previous_;
};
