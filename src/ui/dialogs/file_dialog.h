#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every file and folder chooser of the program goes through here, so that a
// test can answer the choosers instead of blocking on them.
namespace file_dialog {

enum class Kind { SaveFile, ExistingDirectory };

struct Request {
    Kind kind = Kind::SaveFile;
    QWidget* parent = nullptr;
    QString caption;
    QString start;   // the proposed file name, or the folder it opens at
    QString filter;  // file choosers only
};

// The path chosen; empty when the user cancelled.
using Presenter = std::function<QString(const Request&)>;

// Asks for the path of a file to write (no suffix is added to the answer).
QString save_file_name(QWidget* parent, const QString& caption, const QString& start, const QString& filter);
// Asks for an existing folder.
QString existing_directory(QWidget* parent, const QString& caption, const QString& start);

// Replaces the modal chooser by `presenter` (an empty one restores the modal
// chooser); returns the one it replaces.
Presenter set_presenter(Presenter presenter);

}  // namespace file_dialog
