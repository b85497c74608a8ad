#pragma once

#include <QString>
#include <QStringList>

// Starting a program that outlives ours: on Windows CreateProcess with
// DETACHED_PROCESS and CREATE_NEW_PROCESS_GROUP, no inherited handles, our
// environment and current folder; elsewhere QProcess::startDetached. Nothing
// waits for the process and no handle to it is kept.
namespace platform {

// Throws SystemError when the process cannot be started.
void start_detached(const QString& program, const QStringList& arguments);

// The Windows command line of a program and its arguments: each quoted as
// the C runtime reads it back (blanks, tabs and quotes inside quotes,
// backslashes doubled only before a quote).
QString command_line(const QString& program, const QStringList& arguments);

}  // namespace platform
