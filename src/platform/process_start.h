#pragma once

#include <QString>
#include <QStringList>

class QFile;

// Starting a program that outlives ours: nothing waits for the process and
// no handle to it is kept. It gets our environment and current folder.
namespace platform {

// A program file held from the check that accepted it until it is started,
// so that what starts is that very file, whatever is put at its path or at
// the path of a folder above it meanwhile. Elsewhere than on Windows a
// descriptor of the file, started through itself (fexecve); on Windows a
// handle that lets nobody write, rename or delete the file, and with it
// rename the folders above it, while it is held.
class StartableFile {
public:
    // The file `opened` (open for reading), told as `path`. SystemError.
    StartableFile(const QFile& opened, QString path);
    ~StartableFile();
    StartableFile(const StartableFile&) = delete;
    StartableFile& operator=(const StartableFile&) = delete;

    const QString& path() const { return path_; }

private:
    friend void start_detached(const StartableFile& program, const QStringList& arguments);
#ifdef _WIN32
    void* handle_;
#else
    int handle_;
#endif
    QString path_;
};

// Starts `program` with `arguments`: on Windows CreateProcess with
// DETACHED_PROCESS and CREATE_NEW_PROCESS_GROUP and no inherited handles,
// elsewhere in a session of its own, its parent gone. Throws SystemError
// when the process cannot be started.
void start_detached(const StartableFile& program, const QStringList& arguments);

// Makes the open `file` (named `name` in errors) a program that its user
// alone may start: elsewhere than on Windows mode 0700, set on the open file
// whatever the umask; on Windows nothing is needed. Throws SystemError.
void make_startable(QFile& file, const QString& name);

// The Windows command line of a program and its arguments: each quoted as
// the C runtime reads it back (blanks, tabs and quotes inside quotes,
// backslashes doubled only before a quote).
QString command_line(const QString& program, const QStringList& arguments);

}  // namespace platform
