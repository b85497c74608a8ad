/*
 * Drives an HTTPS server in a child process through files in a temporary folder. The setters store
 * a body where one is needed, then rewrite the whole route table, so a test can change an answer
 * while the server runs. What the server received comes back through a log file, which is parsed
 * afresh whenever the test asks for it.
 */
#include "support/release_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <stdexcept>

namespace {

const QString FOLDER = QStringLiteral("/downloads/vyr-monitor/");

void write_whole(const QString& path, const QByteArray& bytes)
{
    // Replaced in one step, so a request never reads half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace

ReleaseServer::ReleaseServer(const TestPki::ServerFiles& identity)
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    // Both files are there before the server starts. The empty log also lets requests() return an
    // empty list, where a missing file would make it throw.
    write_whole(dir_.filePath(QStringLiteral("routes.json")), "{}");
    write_whole(dir_.filePath(QStringLiteral("requests.log")), "");
    // The peer is the last member and so the first destroyed: the server stops before its folder
    // is removed.
    peer_ = std::make_unique<PythonPeer>(
        QStringLiteral(VYR_TEST_SUPPORT_DIR "/release_server.py"),
        QStringList{identity.certificate, identity.key, dir_.filePath(QStringLiteral("routes.json")),
                    dir_.filePath(QStringLiteral("requests.log"))},
        QStringLiteral("release server"));
}

QString ReleaseServer::base_url() const
{
    return QStringLiteral("https://localhost:%1").arg(port()) + FOLDER;
}

void ReleaseServer::serve(const QString& name, const QByteArray& body, int status)
{
    // keep() runs first, as an argument, so the body is on disk before a route names it.
    set_route(name, QJsonObject{{"status", status}, {"file", keep(body)}});
}

void ReleaseServer::redirect(const QString& name, const QString& location)
{
    set_route(name, QJsonObject{{"redirect", location}});
}

void ReleaseServer::silence(const QString& name)
{
    set_route(name, QJsonObject{{"silence", true}});
}

void ReleaseServer::stall(const QString& name, const QByteArray& body, qint64 sent)
{
    set_route(name, QJsonObject{{"file", keep(body)}, {"stall_after", sent}});
}

void ReleaseServer::cut(const QString& name, const QByteArray& body, qint64 sent)
{
    set_route(name, QJsonObject{{"file", keep(body)}, {"cut_after", sent}});
}

void ReleaseServer::pace(const QString& name, const QByteArray& body, qint64 step, std::chrono::milliseconds every)
{
    // The route takes the pause in seconds, and dividing by 1000.0 keeps the fraction: 250 ms
    // becomes 0.25.
    set_route(name, QJsonObject{{"file", keep(body)}, {"pace", QJsonArray{step, every.count() / 1000.0}}});
}

QList<ReleaseServer::Request> ReleaseServer::requests() const
{
    QFile log(dir_.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the request log");
    QList<Request> out;
    // The log holds one JSON object a line. Splitting leaves an empty piece after the last line
    // break, which is skipped.
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        Request request;
        request.name = entry.value("path").toString();
        if (request.name.startsWith(FOLDER))
            request.name = request.name.mid(FOLDER.size());
        const QJsonObject headers = entry.value("headers").toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            request.headers.insert(it.key(), it.value().toString());
        out.append(request);
    }
    return out;
}

QStringList ReleaseServer::requested() const
{
    QStringList names;
    for (const Request& request : requests())
        names.append(request.name);
    return names;
}

void ReleaseServer::set_route(const QString& name, QJsonObject route)
{
    // Setting a name again replaces its route, and the routes of other names stay in the table.
    routes_.insert(FOLDER + name, route);
    write_whole(dir_.filePath(QStringLiteral("routes.json")), QJsonDocument(routes_).toJson());
}

QString ReleaseServer::keep(const QByteArray& body)
{
    // The counter gives each body its own file (body0, body1), so a later body does not overwrite
    // one that another route still names.
    const QString path = dir_.filePath(QStringLiteral("body%1").arg(files_++));
    write_whole(path, body);
    return path;
}
