#include "app/update/feed_client.h"

#include "app/util/rounding.h"

#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace updater {

namespace {

QMutex feed_mutex;
Feed feed_in_use;

int status_of(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool is_redirect(int status)
{
    return status >= 300 && status < 400;
}

// A QTimer counts in int milliseconds (about 24 days); a longer time is cut
// to that.
std::chrono::milliseconds timer_interval(std::chrono::milliseconds wanted)
{
    return std::min(wanted, std::chrono::milliseconds(std::numeric_limits<int>::max()));
}

}  // namespace

Feed current_feed()
{
    const QMutexLocker lock(&feed_mutex);
    return feed_in_use;
}

Feed use_feed(Feed feed)
{
    const QMutexLocker lock(&feed_mutex);
    std::swap(feed, feed_in_use);
    return feed;
}

HttpStatusFailure::HttpStatusFailure(int status)
    : Error(QStringLiteral("HTTP %1").arg(status)), status_(status)
{
}

Response::Response(const QString& url, const Feed& feed, qint64 buffer, std::chrono::milliseconds beyond,
                   WaitCheck check)
    : manager_(std::make_unique<QNetworkAccessManager>()), timeout_(feed.timeout), check_(std::move(check))
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, USER_AGENT);
    request.setRawHeader("Cache-Control", "no-cache");
    // Asking for the body as served keeps Qt from decompressing it behind
    // the size limits and the digest.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(int(feed.timeout.count()));
    if (!feed.extra_ca.isEmpty()) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificates(feed.extra_ca);
        request.setSslConfiguration(tls);
    }
    reply_ = manager_->get(request);
    reply_->setReadBufferSize(buffer);
    // Qt's transfer time-out restarts with every byte; this one does not. It
    // fires while a wait runs this thread's events, where a stalled request sits.
    deadline_.setSingleShot(true);
    // Cut off while data still came in, the request was too slow; with
    // nothing of the body for a whole time-out, it was silent. The headers
    // are no data of the file: a server that sends them and then nothing is
    // silent, whichever of this deadline and Qt's own time-out ends it.
    QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] { last_arrival_.start(); });
    QObject::connect(&deadline_, &QTimer::timeout, reply_, [this] {
        too_slow_ = last_arrival_.isValid() && last_arrival_.elapsed() < timeout_.count();
        reply_->abort();
    });
    deadline_.start(timer_interval(feed.timeout + beyond));
    // A redirect the client follows is not the final status.
    wait_until([this] {
        const int status = status_of(*reply_);
        return reply_->isFinished() || (status != 0 && !is_redirect(status));
    });
    const int status = status_of(*reply_);
    if (status != 0 && !is_redirect(status) && (status < 200 || status > 299))
        throw HttpStatusFailure(status);
    if (reply_->error() != QNetworkReply::NoError)
        fail();
    if (is_redirect(status))
        throw HttpStatusFailure(status);
}

Response::~Response()
{
    // Whatever of the body is still on its way is never read.
    reply_->abort();
}

QByteArray Response::read(qint64 max)
{
    wait_until([&] { return reply_->bytesAvailable() >= max || reply_->isFinished(); });
    // An aborted reply is closed, though it may still count bytes it holds.
    if (reply_->isOpen() && reply_->bytesAvailable() >= max)
        return reply_->read(max);
    // Fewer bytes than asked for: the body has ended, or was cut short (the
    // connection dropped, a time-out), and then what came of it is no body.
    if (reply_->error() != QNetworkReply::NoError)
        fail();
    return reply_->read(max);
}

template <typename Ready>
void Response::wait_until(Ready ready)
{
    // The reply changes only while this thread runs its events, so nothing
    // can happen between the test and the wait.
    QEventLoop loop;
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
    QObject::connect(reply_, &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(reply_, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer wake;
    if (check_) {
        QObject::connect(&wake, &QTimer::timeout, &loop, &QEventLoop::quit);
        wake.start(WAKE_INTERVAL);
    }
    while (!ready()) {
        loop.exec();
        if (check_)
            check_();
    }
}

void Response::fail()
{
    // The transfer time-out and the request's deadline are the only things
    // that cancel a reply that is still being read.
    if (reply_->error() == QNetworkReply::OperationCanceledError && too_slow_)
        throw TransportFailure(QStringLiteral("transferência lenta demais: não terminou em %1 s")
                                   .arg(std::max(1, rounding::half_even(double(deadline_.intervalAsDuration().count()) / 1000))));
    if (reply_->error() == QNetworkReply::OperationCanceledError)
        throw TransportFailure(QStringLiteral("nenhum dado em %1 s").arg(timeout_.count() / 1000.0));
    throw TransportFailure(reply_->errorString());
}

std::unique_ptr<Response> _open(const QString& url, qint64 buffer, std::chrono::milliseconds beyond, WaitCheck check)
{
    return std::make_unique<Response>(url, current_feed(), buffer, beyond, std::move(check));
}

QByteArray _get(const QString& url, qint64 limit)
{
    QByteArray body;
    try {
        const auto response = _open(url, limit + 1);
        body = response->read(limit + 1);
    } catch (const HttpStatusFailure& failure) {
        if (failure.status() == 404)
            throw UpdateError(QStringLiteral("ainda não há versão publicada no site"));
        throw UpdateError(QStringLiteral("o site respondeu %1").arg(failure.status()));
    } catch (const TransportFailure& failure) {
        throw UpdateError(QStringLiteral("sem acesso ao site da Veltrano (%1)").arg(failure.message()));
    }
    if (body.size() > limit)
        throw UpdateError(QStringLiteral("manifesto grande demais"));
    return body;
}

Release fetch_release()
{
    const Feed feed = current_feed();
    const QByteArray manifest = _get(feed.base_url + MANIFEST);
    const QByteArray signature = _get(feed.base_url + MANIFEST + QStringLiteral(".sig"), 1024);
    return verify_manifest(manifest, signature, feed.key);
}

}  // namespace updater
