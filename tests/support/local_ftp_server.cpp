/*
 * Passes the users and the wanted behaviour to a Python script as one JSON argument, and reads
 * back the commands the script logs. The log's path links the two directions: it goes out in the
 * configuration, and commands() opens the same path later.
 */
#include "support/local_ftp_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The folder overrides become an array of [folder, letters] pairs, which keeps their order; a JSON
// object would sort them by folder.
QJsonObject to_json(const LocalFtpServer::User& user)
{
    QJsonArray folder_perms;
    for (const auto& [folder, perm] : user.folder_perms)
        folder_perms.append(QJsonArray{folder, perm});
    return QJsonObject{{"name", user.name}, {"password", user.password}, {"home", user.home},
                       {"perm", user.perm}, {"folder_perms", folder_perms}};
}

// Drops and replies travel as bare arrays, such as ["a.cod", 100, 1] for name, bytes and times, so
// the order of the values here is part of what the script must agree with.
QString server_config(const QList<LocalFtpServer::User>& users, const LocalFtpServer::Behaviour& behaviour,
                      const QString& command_log)
{
    QJsonArray user_list;
    for (const auto& user : users)
        user_list.append(to_json(user));
    QJsonArray drops;
    for (const auto& drop : behaviour.drops)
        drops.append(QJsonArray{drop.name, drop.bytes, drop.times});
    QJsonArray replies;
    for (const auto& [start, reply] : behaviour.replies)
        replies.append(QJsonArray{start, reply});
    const QJsonObject config{{"banner", behaviour.banner},
                             {"host", behaviour.address},
                             {"port", behaviour.port},
                             {"users", user_list},
                             {"command_log", command_log},
                             {"device_roots", behaviour.device_roots},
                             {"busy_connections", behaviour.busy_connections},
                             {"drops", drops},
                             {"retrieval_delay", behaviour.retrieval_delay},
                             {"list_dots", behaviour.list_dots},
                             {"refuse_list", behaviour.refuse_list},
                             {"replies", replies},
                             {"idle_timeout", behaviour.idle_timeout}};
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

// Sets three fields and leaves the rest at the defaults of Behaviour, so a departure added there
// with a neutral default needs no change here.
LocalFtpServer::Behaviour plain(const QString& banner, const QString& address, int port)
{
    LocalFtpServer::Behaviour behaviour;
    behaviour.banner = banner;
    behaviour.address = address;
    behaviour.port = port;
    return behaviour;
}

}  // namespace

LocalFtpServer::LocalFtpServer(const QList<User>& users, const QString& banner, const QString& address, int port)
    : LocalFtpServer(users, plain(banner, address, port))
{
}

// Members are destroyed in reverse order, so the peer goes before the folder that holds its log is
// removed.
LocalFtpServer::LocalFtpServer(const QList<User>& users, const Behaviour& behaviour)
    : address_(behaviour.address)
    , peer_(QStringLiteral(VYR_TEST_SUPPORT_DIR "/ftp_server.py"),
            {server_config(users, behaviour, log_dir_.filePath(QStringLiteral("commands.log")))},
            QStringLiteral("FTP server (is python3-pyftpdlib installed?)"))
{
}

// Reads the whole log anew on each call. The list is empty while there is no log to open, and
// skipping empty parts drops the piece after the last newline: "NOOP\nQUIT\n" gives two commands.
QStringList LocalFtpServer::commands() const
{
    QFile log(log_dir_.filePath(QStringLiteral("commands.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
