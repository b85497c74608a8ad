#pragma once

#include "support/python_peer.h"
#include "support/test_pki.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

// The maker's site for tests: a real HTTPS server (Python's http.server and
// ssl, run with /usr/bin/python3) on 127.0.0.1, answering each file of the
// release folder as the test says and logging every request it receives.
// Files not set are answered 404. It stops on destruction.
class ReleaseServer {
public:
    // Serves with the given certificate and key (see TestPki).
    explicit ReleaseServer(const TestPki::ServerFiles& identity);

    int port() const { return peer_->port(); }
    // https://localhost:<port>/downloads/vyr-monitor/
    QString base_url() const;

    // What GET of the release folder's `name` answers from now on.
    void serve(const QString& name, const QByteArray& body, int status = 200);
    void redirect(const QString& name, const QString& location);
    // Reads the request and never answers.
    void silence(const QString& name);
    // Announces all of `body`, sends its first `sent` bytes, then nothing.
    void stall(const QString& name, const QByteArray& body, qint64 sent);
    // Announces all of `body`, sends its first `sent` bytes, then closes the
    // connection: a body cut short by the network.
    void cut(const QString& name, const QByteArray& body, qint64 sent);
    // Announces all of `body` and sends it `step` bytes at a time, one piece
    // every `every`: a trickle, or a slow but steady link.
    void pace(const QString& name, const QByteArray& body, qint64 step, std::chrono::milliseconds every);

    struct Request {
        QString name;  // within the release folder, or the whole path when outside it
        QMap<QString, QString> headers;
    };
    QList<Request> requests() const;
    QStringList requested() const;

private:
    void set_route(const QString& name, QJsonObject route);
    QString keep(const QByteArray& body);

    QTemporaryDir dir_;
    QJsonObject routes_;
    int files_ = 0;
    std::unique_ptr<PythonPeer> peer_;
};
