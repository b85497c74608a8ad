#pragma once

#include "app/net/socket.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>

// Host-name lookup with a bound on the wait. The platform's lookup cannot be
// interrupted and may hang for as long as its name servers do, so a name is
// looked up on a helper thread that the caller waits for at most its
// time-out; a lookup still running when another caller asks for the same
// name is shared rather than started twice, so a silent name server costs
// one thread per name, however often it is asked.
namespace net {

// One address to connect to: the platform's socket address, as bytes.
struct Address {
    int family = 0;      // AF_INET or AF_INET6
    QByteArray sockaddr;  // a sockaddr_in or sockaddr_in6
};

// The addresses of host for TCP port, in the platform's order. A numeric
// address is taken as it is, without a lookup. Failures: OSError for a name
// that does not resolve, TimeoutError when the lookup outlasts `timeout`.
QList<Address> resolve(const QString& host, int port, std::chrono::milliseconds timeout);

// The blocking lookup of a name; throws OSError when it does not resolve.
using NameLookup = std::function<QList<Address>(const QString& host, int port)>;

// Replaces the platform's lookup (tests install one they control); an
// empty function restores it. Done before lookups run.
void install_name_lookup(NameLookup lookup);

}  // namespace net
