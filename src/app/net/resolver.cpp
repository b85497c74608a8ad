/*
 * Turns a host and port into socket addresses without letting a slow name server hold the caller
 * much past its time-out. resolve first tries the host as digits, then waits on a detached helper
 * thread, because getaddrinfo cannot be interrupted. Callers asking for the same host and port
 * meanwhile share one Pending; it leaves the map once the lookup ends, so results are not cached.
 * The map's mutex and a Pending's mutex are never held together.
 */
#include "app/net/resolver.h"

#include "app/net/net_platform.h"
#include "app/net/stop.h"

#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace net {

namespace {

// getaddrinfo for TCP; the error code of a failed call, 0 on success.
int addresses_of(const QString& host, int port, int flags, QList<Address>& out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
    if (rc != 0)
        return rc;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
    // Each address is copied out as raw bytes, because the list is freed on return.
    for (const addrinfo* ai = addresses.get(); ai; ai = ai->ai_next)
        out.append({ai->ai_family, QByteArray(reinterpret_cast<const char*>(ai->ai_addr), static_cast<qsizetype>(ai->ai_addrlen))});
    return 0;
}

OSError lookup_failed(const QString& host, int code)
{
    return OSError(code, QStringLiteral("Não foi possível resolver '%1': %2").arg(host, platform_net::lookup_error_text(code)));
}

QList<Address> platform_lookup(const QString& host, int port)
{
    QList<Address> found;
    if (const int rc = addresses_of(host, port, 0, found); rc != 0)
        throw lookup_failed(host, rc);
    return found;
}

// An address written as digits needs no name server.
std::optional<QList<Address>> numeric_addresses(const QString& host, int port)
{
    QList<Address> found;
    const int rc = addresses_of(host, port, AI_NUMERICHOST, found);
    // With AI_NUMERICHOST this code means the host is not written as digits, so resolve goes on to
    // a real lookup; other failures are final.
    if (rc == EAI_NONAME)
        return std::nullopt;
    if (rc != 0)
        throw lookup_failed(host, rc);
    return found;
}

// One lookup running on its helper thread, and what it found.
struct Pending {
    // Guards done, addresses and failure. Shared ownership keeps the object alive for the helper
    // thread after the waiting callers have timed out.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QList<Address> addresses;
    std::exception_ptr failure;
};

struct Lookups {
    std::mutex mutex;
    NameLookup installed;
    std::map<QString, std::shared_ptr<Pending>> running;  // by host and port
};

// Never destroyed: a helper thread may still be waiting on its name server
// when the program ends.
Lookups& lookups()
{
    static auto* all = new Lookups;
    return *all;
}

void run_lookup(const std::shared_ptr<Pending>& pending, const QString& key, const NameLookup& lookup,
                const QString& host, int port)
{
    QList<Address> found;
    std::exception_ptr failure;
    try {
        found = lookup(host, port);
    } catch (...) {
        // An exception leaving a thread's function would end the program, so it is kept here and
        // rethrown to the callers in resolve.
        failure = std::current_exception();
    }
    {
        Lookups& all = lookups();
        const std::lock_guard lock(all.mutex);
        // The entry goes before the waiters are woken, so a later caller starts a fresh lookup.
        // Comparing the pointer spares an entry that belongs to another lookup.
        if (const auto it = all.running.find(key); it != all.running.end() && it->second == pending)
            all.running.erase(it);
    }
    {
        const std::lock_guard lock(pending->mutex);
        pending->addresses = std::move(found);
        pending->failure = failure;
        pending->done = true;
    }
    pending->finished.notify_all();
}

// The lookup of host and port under way, started now when none is.
std::shared_ptr<Pending> lookup_under_way(const QString& host, int port)
{
    Lookups& all = lookups();
    const QString key = host + u'\n' + QString::number(port);
    const std::lock_guard lock(all.mutex);
    std::shared_ptr<Pending>& slot = all.running[key];
    if (slot)
        return slot;
    auto pending = std::make_shared<Pending>();
    const NameLookup lookup = all.installed ? all.installed : NameLookup(platform_lookup);
    try {
        // The helper may finish at once, but it needs the map's mutex, held here until return, to
        // remove its entry; so slot is filled before that removal.
        std::thread(run_lookup, pending, key, lookup, host, port).detach();
    } catch (const std::exception&) {
        all.running.erase(key);
        throw OSError(EAGAIN, QStringLiteral("Não foi possível resolver '%1': sem recursos para a consulta").arg(host));
    }
    slot = pending;
    return pending;
}

}  // namespace

QList<Address> resolve(const QString& host, int port, std::chrono::milliseconds timeout)
{
    platform_net::ensure_started();
    if (auto numeric = numeric_addresses(host, port))
        return *std::move(numeric);
    const std::shared_ptr<Pending> pending = lookup_under_way(host, port);
    const auto until = SteadyClock::now() + timeout;
    std::unique_lock lock(pending->mutex);
    while (!pending->done) {
        // What is left is worked out anew each turn, so early wake-ups do not lengthen the wait. A
        // caller that gives up leaves the lookup running for the others.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
        if (left <= std::chrono::milliseconds(0))
            throw TimeoutError::waiting(timeout, QStringLiteral("resolver '%1'").arg(host));
        pending->finished.wait_for(lock, stop_slice(left));
    }
    if (pending->failure)
        std::rethrow_exception(pending->failure);
    return pending->addresses;
}

void install_name_lookup(NameLookup lookup)
{
    Lookups& all = lookups();
    const std::lock_guard lock(all.mutex);
    // Lookups already running keep the function they were started with, as each took its own copy;
    // an empty one brings back platform_lookup.
    all.installed = std::move(lookup);
}

}  // namespace net
