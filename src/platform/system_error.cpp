#include "platform/system_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace platform {

#ifdef _WIN32

QString SystemError::wording(int code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString message = text ? QString::fromWCharArray(text).trimmed() : QString();
    LocalFree(text);
    return message;
}

SystemError SystemError::from_code(const QString& what, int code)
{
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
    return QString::fromLocal8Bit(std::strerror(code));
}

SystemError SystemError::from_code(const QString& what, int code)
{
    return SystemError(code, QStringLiteral("%1: [Errno %2] %3").arg(what).arg(code).arg(wording(code)));
}

int SystemError::last_code()
{
    return errno;
}

SystemError SystemError::last(const QString& what)
{
    return from_code(what, last_code());
}

#endif

}  // namespace platform
