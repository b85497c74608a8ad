/*
 * Puts Winsock and the POSIX socket library behind the same three functions, one set being chosen
 * at build time. POSIX needs no start, but its lookup codes are numbered apart from errno and so
 * have a text function of their own.
 */
#include "app/net/net_platform.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#else
#include <netdb.h>

#include <cstring>
#endif

namespace net::platform_net {

#ifdef _WIN32

void ensure_started()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

QString error_text(int code)
{
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, hence the cast pointer and LocalFree. On failure n is 0 and
    // buffer stays null, which LocalFree accepts.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0,
                                   reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = n ? QString::fromWCharArray(buffer, static_cast<qsizetype>(n)).trimmed()
                     : QStringLiteral("erro %1").arg(code);
    LocalFree(buffer);
    return text;
}

// getaddrinfo reports Winsock codes.
QString lookup_error_text(int code)
{
    return error_text(code);
}

#else

void ensure_started() {}

QString error_text(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString lookup_error_text(int code)
{
    return QString::fromLocal8Bit(gai_strerror(code));
}

#endif

}  // namespace net::platform_net
