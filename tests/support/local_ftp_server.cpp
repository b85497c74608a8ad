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

QString server_config(const QList<LocalFtpServer::User>& users, const QString& banner, const QString& address,
                      int port)
{
    QJsonArray user_list;
    for (const auto& user : users)
        user_list.append(to_json(user));
    const QJsonObject config{{"banner", banner}, {"host", address}, {"port", port}, {"users", user_list}};
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

}  // namespace

LocalFtpServer::LocalFtpServer(const QList<User>& users, const QString& banner, const QString& address, int port)
    : address_(address)
    , peer_(QStringLiteral(VYR_TEST_SUPPORT_DIR "/ftp_server.py"), {server_config(users, banner, address, port)},
            QStringLiteral("FTP server (is python3-pyftpdlib installed?)"))
{
}

