/*
 * Turns a platform error code into the message a SystemError carries. last() reads the calling
 * thread's code and hands it to from_code(), which tries the Portuguese reasons first and
 * otherwise joins the number with the system's text from wording(). Because the code is per-thread
 * state that later calls may overwrite, last() belongs directly after the call that failed.
 */
#include "platform/system_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

#include <optional>

namespace platform {
namespace {

// The reasons a user meets on files, in the program's language; any other
// code keeps the platform's own wording beside its number.
std::optional<QString> reason_in_portuguese(int code)
{
    // Each platform compiles only its own labels, as one number can mean different things: 5 is
    // ERROR_ACCESS_DENIED on Windows but EIO on Linux.
    switch (code) {
#ifdef _WIN32
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
#else
    case ENOSPC:
#endif
        return QStringLiteral("Não há mais espaço no dispositivo");
#ifdef _WIN32
    case ERROR_DISK_QUOTA_EXCEEDED:
#else
    case EDQUOT:
#endif
        return QStringLiteral("Cota de disco excedida");
#ifdef _WIN32
    case ERROR_ACCESS_DENIED:
#else
    case EACCES:
#endif
        return QStringLiteral("Permissão negada");
#ifndef _WIN32
    case EPERM:
        return QStringLiteral("Operação não permitida");
#endif
#ifdef _WIN32
    case ERROR_WRITE_PROTECT:
#else
    case EROFS:
#endif
        return QStringLiteral("Sistema de arquivos somente para leitura");
#ifdef _WIN32
    case ERROR_DIRECTORY:
#else
    case ENOTDIR:
#endif
        return QStringLiteral("Não é uma pasta");
#ifndef _WIN32
    case EISDIR:
        return QStringLiteral("É uma pasta");
#endif
#ifdef _WIN32
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
#else
    case EEXIST:
#endif
        return QStringLiteral("Já existe");
#ifdef _WIN32
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
#else
    case ENOENT:
#endif
        return QStringLiteral("Arquivo ou pasta não encontrado");
#ifdef _WIN32
    case ERROR_IO_DEVICE:
#else
    case EIO:
#endif
        return QStringLiteral("Erro de entrada/saída");
#ifdef _WIN32
    case ERROR_TOO_MANY_OPEN_FILES:
#else
    case EMFILE:
    case ENFILE:
#endif
        return QStringLiteral("Arquivos abertos demais");
    default:
        return std::nullopt;
    }
}

}  // namespace

#ifdef _WIN32

QString SystemError::wording(int code)
{
    if (const auto reason = reason_in_portuguese(code))
        return *reason;
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, which stays null on failure.
    // Inserts such as %1 are left as they stand, since no arguments are passed.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Trimming drops the line break that system messages end with; a code without a message gives
    // an empty string.
    const QString message = text ? QString::fromWCharArray(text).trimmed() : QString();
    LocalFree(text);
    return message;
}

SystemError SystemError::from_code(const QString& what, int code)
{
    if (const auto reason = reason_in_portuguese(code))
        return SystemError(code, what + QStringLiteral(": ") + *reason);
    return SystemError(code, QStringLiteral("%1: [WinError %2] %3").arg(what).arg(code).arg(wording(code)));
}

int SystemError::last_code()
{
    return static_cast<int>(GetLastError());
}

SystemError SystemError::last(const QString& what)
{
    return from_code(what, last_code());
}

#else

QString SystemError::wording(int code)
{
    if (const auto reason = reason_in_portuguese(code))
        return *reason;
    return QString::fromLocal8Bit(std::strerror(code));
}

SystemError SystemError::from_code(const QString& what, int code)
{
    if (const auto reason = reason_in_portuguese(code))
        return SystemError(code, what + QStringLiteral(": ") + *reason);
    // On Linux, ELOOP for "a" gives "a: [Errno 40] " and the system's text, while ENOENT gives "a:
    // Arquivo ou pasta não encontrado" with no number.
    return SystemError(code, QStringLiteral("%1: [Errno %2] %3").arg(what).arg(code).arg(wording(code)));
}

int SystemError::last_code()
{
    return errno;
}

SystemError SystemError::last(const QString& what)
{
    // errno is read before from_code() builds its strings, whose allocations could change it.
    return from_code(what, last_code());
}

#endif

}  // namespace platform
