#include "platform/process_start.h"

#include "platform/system_error.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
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

void start_detached(const QString& program, const QStringList& arguments)
{
    // The program is named apart too, so no part of its path is searched for.
    const std::wstring application = program.toStdWString();
    std::wstring line = command_line(program, arguments).toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &process))
        throw SystemError::last(program);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

void make_startable(QFile&, const QString&) {}

#else

void start_detached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!process.startDetached())
        throw SystemError(ENOENT, QStringLiteral("%1: %2").arg(program, process.errorString()));
}

void make_startable(QFile& file, const QString& name)
{
    if (::fchmod(file.handle(), S_IRWXU) != 0)
        throw SystemError::last(name);
}

#endif

}  // namespace platform
