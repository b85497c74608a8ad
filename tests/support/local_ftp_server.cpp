#include "support/local_ftp_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject to_json(const LocalFtpServer::User& user)
{
    QJsonArray folder_perms;
    for (const auto& [folder, perm] : user.folder_perms)
        folder_perms.append(QJsonArray{folder, perm});
    return QJsonObject{{"name", user.name}, {"password", user.password}, {"home", user.home},
                       {"perm", user.perm}, {"folder_perms", folder_perms}};
}

QString server_config(const QList<LocalFtpServer::User>& users, const LocalFtpServer::Behaviour& behaviour)
{
    QJsonArray user_list;
    for (const auto& user : users)
        user_list.append(to_json(user));
    QJsonArray drops;
    for (const auto& drop : behaviour.drops)
        drops.append(QJsonArray{drop.name, drop.bytes, drop.times});
    const QJsonObject config{{"banner", behaviour.banner},
                             {"users", user_list},
                             {"device_roots", behaviour.device_roots},
                             {"busy_connections", behaviour.busy_connections},
                             {"drops", drops}};
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

}  // namespace

namespace {

LocalFtpServer::Behaviour plain(const QString& banner)
{
    LocalFtpServer::Behaviour behaviour;
    behaviour.banner = banner;
    return behaviour;
}

}  // namespace

LocalFtpServer::LocalFtpServer(const QList<User>& users, const QString& banner)
    : LocalFtpServer(users, plain(banner))
{
}

LocalFtpServer::LocalFtpServer(const QList<User>& users, const Behaviour& behaviour)
    : peer_(QStringLiteral(VYR_TEST_SUPPORT_DIR "/ftp_server.py"), {server_config(users, behaviour)},
            QStringLiteral("FTP server (is python3-pyftpdlib installed?)"))
{
}

