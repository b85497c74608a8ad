#pragma once

#include "app/update/release.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The release feed over HTTPS (Qt Network): certificate chain and host name
// always checked, no compression asked for, so every cap and digest applies to
// the bytes as served, and every read bounded while the data arrives. Each
// wait for data ends by the time-out, and each request as a whole by its own
// deadline, so a server that trickles its bytes cannot hold the caller. The
// calls block; they run on a pool thread, never on the GUI thread.
namespace updater {

// Where the feed is and what it trusts. The program uses the built-in feed;
// tests point it at a local server with their own certificate authority and
// release key. Nothing here is a setting the user can change.
struct Feed {
    QString base_url = BASE_URL;
    std::chrono::milliseconds timeout = TIMEOUT;
    // Trusted for this feed's connections in place of the system's roots.
    QList<QSslCertificate> extra_ca;
    // The key manifests are verified with (public_key() when none).
    std::optional<PublicKey> key;
};

// Run on every wake of a request's waits: each arrival of data, and at least
// every WAKE_INTERVAL while nothing arrives. It throws to give the request up
// (the user's cancel).
using WaitCheck = std::function<void()>;
inline constexpr std::chrono::milliseconds WAKE_INTERVAL{100};

// The feed in use, safe to read from any thread.
Feed current_feed();
// Replaces the feed (before any request runs); returns the one replaced.
Feed use_feed(Feed feed);

// A final HTTP status outside 2xx.
class HttpStatusFailure : public Error {
public:
    explicit HttpStatusFailure(int status);
    int status() const noexcept { return status_; }
    const char* type_name() const noexcept override { return "HttpStatusFailure"; }

private:
    int status_;
};

// No final status, or a body cut short: name resolution, a refused, reset or
// dropped connection, TLS, a time-out, a refused redirect. The message is the
// client's description of the cause.
class TransportFailure : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "TransportFailure"; }
};

// One GET on the feed's site, open once its final 2xx status has arrived.
class Response {
public:
    // Sends the request (User-Agent, "Cache-Control: no-cache", the feed's
    // time-out) and waits for the final status. Never buffers more than
    // `buffer` bytes of the body ahead of the reader. The whole request, body
    // included, must be over within the time-out plus `beyond`; past that it
    // fails as too slow (or, when nothing came for a whole time-out, as
    // silent). `check` runs on every wake of its waits.
    Response(const QString& url, const Feed& feed, qint64 buffer, std::chrono::milliseconds beyond = {},
             WaitCheck check = {});
    ~Response();
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;

    // The next `max` bytes of the body (at most `buffer`), fewer only where
    // the body ends; empty once it has ended. TransportFailure when it cannot
    // be read to its end, such as a body shorter than announced.
    QByteArray read(qint64 max);

private:
    // Runs this thread's events until `ready` holds.
    template <typename Ready>
    void wait_until(Ready ready);
    [[noreturn]] void fail();

    std::unique_ptr<QNetworkAccessManager> manager_;
    QNetworkReply* reply_ = nullptr;
    std::chrono::milliseconds timeout_;
    WaitCheck check_;
    // Aborts the reply once the request's time is up.
    QTimer deadline_;
    // Since the last bytes of the body came in.
    QElapsedTimer last_arrival_;
    // The deadline cut the request off while data still came in.
    bool too_slow_ = false;
};

// Opens `url` with the feed's settings (see Response): HttpStatusFailure or
// TransportFailure.
std::unique_ptr<Response> _open(const QString& url, qint64 buffer, std::chrono::milliseconds beyond = {},
                                WaitCheck check = {});

// The whole body of `url`, at most `limit` bytes, within the feed's time-out.
// UpdateError in Portuguese for every failure, "manifesto grande demais" for
// a longer body.
QByteArray _get(const QString& url, qint64 limit = 262144);

// Fetches the manifest and then its signature, and verifies them.
Release fetch_release();

}  // namespace updater
