#pragma once

#include <QString>
#include <QStringList>

class QFile;

// Starting a program that outlives ours: on Windows CreateProcess with
// DETACHED_PROCESS and CREATE_NEW_PROCESS_GROUP, no inherited handles, our
// environment and current folder; elsewhere QProcess::startDetached. Nothing
// waits for the process and no handle to it is kept.
namespace platform {

// Throws SystemError when the process cannot be started.
void start_detached(const QString& program, const QStringList& arguments);

// Makes the open `file` (named `name` in errors) a program that its user
// alone may start: elsewhere than on Windows mode 0700, set on the open file
// whatever the umask; on Windows nothing is needed. Throws SystemError.
void make_startable(QFile& file, const QString& name);

// The Windows command line of a program and its arguments: each quoted as
// the C runtime reads it back (blanks, tabs and quotes inside quotes,
// backslashes doubled only before a quote).
QString command_line(const QString& program, const QStringList& arguments);

}  // namespace platform
