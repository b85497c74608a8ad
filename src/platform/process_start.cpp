#include "platform/process_start.h"

#include "platform/system_error.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>
#endif

namespace platform {

namespace {

QString quoted_argument(const QString& argument)
{
    const bool plain = std::none_of(argument.begin(), argument.end(), [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'"';
    });
    if (!argument.isEmpty() && plain)
        return argument;
    QString out = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped;
        // elsewhere they stand for themselves.
        out += QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote follows: the backslashes before it are doubled.
    out += QString(backslashes * 2, u'\\');
    return out + u'"';
}

}  // namespace

QString command_line(const QString& program, const QStringList& arguments)
{
    QStringList parts{quoted_argument(program)};
    for (const QString& argument : arguments)
        parts.append(quoted_argument(argument));
    return parts.join(u' ');
}

#ifdef _WIN32

StartableFile::StartableFile(const QFile& opened, QString path) : path_(std::move(path))
{
    // Shared for reading alone: nobody writes, renames or deletes the file,
    // nor renames a folder above it, while the handle is held.
    handle_ = CreateFileW(reinterpret_cast<const wchar_t*>(path_.utf16()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE)
        throw SystemError::last(path_);
    // The path must still lead to the file checked.
    BY_HANDLE_FILE_INFORMATION held{};
    BY_HANDLE_FILE_INFORMATION checked{};
    const auto checked_handle = reinterpret_cast<HANDLE>(_get_osfhandle(opened.handle()));
    if (!GetFileInformationByHandle(handle_, &held) || checked_handle == INVALID_HANDLE_VALUE
        || !GetFileInformationByHandle(checked_handle, &checked)
        || held.dwVolumeSerialNumber != checked.dwVolumeSerialNumber || held.nFileIndexHigh != checked.nFileIndexHigh
        || held.nFileIndexLow != checked.nFileIndexLow) {
        CloseHandle(handle_);
        throw SystemError::from_code(path_, ERROR_FILE_INVALID);
    }
}

StartableFile::~StartableFile()
{
    CloseHandle(handle_);
}

void start_detached(const StartableFile& program, const QStringList& arguments)
{
    // The program is named apart too, so no part of its path is searched for.
    const std::wstring application = program.path().toStdWString();
    std::wstring line = command_line(program.path(), arguments).toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &process))
        throw SystemError::last(program.path());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

void make_startable(QFile&, const QString&) {}

#else

namespace {

// Tells the starting process why the start failed, and ends this one. Only
// calls a process forked from a threaded one may make before exec.
[[noreturn]] void report_and_exit(int report, int code)
{
    while (::write(report, &code, sizeof code) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

}  // namespace

StartableFile::StartableFile(const QFile& opened, QString path)
    : handle_(::fcntl(opened.handle(), F_DUPFD_CLOEXEC, 0)), path_(std::move(path))
{
    if (handle_ < 0)
        throw SystemError::last(path_);
}

StartableFile::~StartableFile()
{
    ::close(handle_);
}

void start_detached(const StartableFile& program, const QStringList& arguments)
{
    // Everything the new process needs is made before the fork.
    QList<QByteArray> words{QFile::encodeName(program.path())};
    for (const QString& argument : arguments)
        words.append(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Closed by a successful start; a failed one writes its errno first.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw SystemError::last(program.path());
    const pid_t child = ::fork();
    if (child < 0) {
        const SystemError failed = SystemError::last(program.path());
        ::close(report[0]);
        ::close(report[1]);
        throw failed;
    }
    if (child == 0) {
        ::close(report[0]);
        // A session of its own, and a parent that ends at once: the program
        // outlives ours and is nobody's child here.
        if (::setsid() < 0)
            report_and_exit(report[1], errno);
        const pid_t grandchild = ::fork();
        if (grandchild < 0)
            report_and_exit(report[1], errno);
        if (grandchild > 0)
            ::_exit(0);
        // Left open across the start: the interpreter of a script reads the
        // file through /dev/fd.
        const int own = ::dup(program.handle_);
        if (own < 0)
            report_and_exit(report[1], errno);
        ::fexecve(own, argv.data(), environ);
        report_and_exit(report[1], errno);
    }
    ::close(report[1]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    int code = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == sizeof code)
        throw SystemError::from_code(program.path(), code);
}

void make_startable(QFile& file, const QString& name)
{
    if (::fchmod(file.handle(), S_IRWXU) != 0)
        throw SystemError::last(name);
}

#endif

}  // namespace platform
