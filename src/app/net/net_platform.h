#pragma once

#include <QString>

// The few things the socket layer needs of the platform's network library
// beyond the calls themselves.
namespace net::platform_net {

// Starts the platform's socket library once per process (Winsock; nothing
// elsewhere). Every socket or lookup call comes after it.
void ensure_started();

// The system's text for a socket error code.
QString error_text(int code);

// The system's text for a failed lookup's code (getaddrinfo's).
QString lookup_error_text(int code);

}  // namespace net::platform_net
