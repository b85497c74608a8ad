#include "platform/files.h"

#include "platform/system_error.h"

#include <QFile>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cerrno>
#else
#include <cstdio>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

void flush_to_disk(QFile& file)
{
    // QFile holds written bytes in a buffer of its own: a full disk shows here.
    if (!file.flush())
        throw SystemError(EIO, QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
        throw SystemError::last(file.fileName());
}

void replace_file(const QString& from, const QString& to)
{
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()), reinterpret_cast<const wchar_t*>(to.utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw SystemError::last(to);
}

#else

void flush_to_disk(QFile& file)
{
    if (!file.flush() || ::fsync(file.handle()) != 0)
        throw SystemError::last(file.fileName());
}

void replace_file(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw SystemError::last(to);
}

#endif

}  // namespace platform
