#include "platform/files.h"

#include "platform/system_error.h"

#include <QFile>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

namespace {
SystemError last_error(const QString& what)
{
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString message = text ? QString::fromWCharArray(text).trimmed() : QString();
    LocalFree(text);
    return SystemError(static_cast<int>(code), QStringLiteral("%1: [WinError %2] %3").arg(what).arg(code).arg(message));
}
}  // namespace

void flush_to_disk(QFile& file)
{
    file.flush();
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (!FlushFileBuffers(handle))
        throw last_error(file.fileName());
}

void replace_file(const QString& from, const QString& to)
{
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()), reinterpret_cast<const wchar_t*>(to.utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw last_error(to);
}

#else

namespace {
SystemError errno_error(const QString& what)
{
    const int code = errno;
    return SystemError(code, QStringLiteral("%1: [Errno %2] %3").arg(what).arg(code).arg(QString::fromLocal8Bit(std::strerror(code))));
}
}  // namespace

void flush_to_disk(QFile& file)
{
    if (!file.flush() || ::fsync(file.handle()) != 0)
        throw errno_error(file.fileName());
}

void replace_file(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw errno_error(to);
}

#endif

}  // namespace platform
