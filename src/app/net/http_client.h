#pragma once

#include "app/util/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <utility>

// A small blocking HTTP/1.1 client for plain GET requests to devices on the
// plant network (the controllers' web servers), on the program's own socket
// layer. One request per connection ("Connection: close"); no redirections,
// proxies or content encodings. Every wait for the peer lasts at most the
// request's time-out, and the whole exchange at most its deadline.
//
// Failures: OSError for the platform (net::TimeoutError for an expired
// time-out or deadline), net::ConnectionClosedError when the peer closes
// before the reply or its body is complete, HttpProtocolError for a reply
// that is not HTTP, ValueError for a host that cannot be put into a request.
namespace http {

// Base of the HTTP errors.
class HttpError : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "HttpError"; }
};

// The reply does not follow HTTP/1.x (status line, headers, framing).
class HttpProtocolError : public HttpError {
public:
    using HttpError::HttpError;
    const char* type_name() const noexcept override { return "HttpProtocolError"; }
};

// A final status other than the one asked for (see require_success).
class HttpStatusError : public HttpError {
public:
    HttpStatusError(int status, const QString& message) : HttpError(message), status_(status) {}
    int status() const noexcept { return status_; }
    const char* type_name() const noexcept override { return "HttpStatusError"; }

private:
    int status_;
};

// The status line and all header lines of a reply, interim ones included.
inline constexpr qsizetype MAX_HEAD_BYTES = 16 * 1024;

struct Request {
    QString host;            // name or address, written unchanged into the Host header
    int port = 80;
    QByteArray target;       // origin form, e.g. "/get?sys_state"
    std::chrono::milliseconds timeout{3000};   // per connect and per wait for data
    std::chrono::milliseconds deadline{6000};  // for the whole exchange
    qsizetype max_body = 64;                   // body bytes read at most; the rest is never read
};

struct Reply {
    int status = 0;
    QByteArray reason;
    QList<std::pair<QByteArray, QByteArray>> headers;  // names as sent, values trimmed
    QByteArray body;                                   // at most max_body bytes, de-chunked
};

// Throws ValueError for an empty host or one holding white space, control
// characters, "/", "@" or "?": such a text would change what is asked of whom.
void check_host(const QString& host);

// The exact bytes sent for the request.
QByteArray request_bytes(const Request& request);

// Sends the GET and reads the final reply (interim 1xx replies skipped).
Reply get(const Request& request);

// Throws HttpStatusError unless the status is 2xx.
void require_success(const Reply& reply);

}  // namespace http
