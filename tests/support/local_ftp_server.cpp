#include "support/local_ftp_server.h"

#include <QFile>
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
                      int port, const QString& command_log)
{
    QJsonArray user_list;
    for (const auto& user : users)
        user_list.append(to_json(user));
    const QJsonObject config{{"banner", banner}, {"host", address}, {"port", port}, {"users", user_list},
                             {"command_log", command_log}};
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

}  // namespace

LocalFtpServer::LocalFtpServer(const QList<User>& users, const QString& banner, const QString& address, int port)
    : address_(address)
    , peer_(QStringLiteral(VYR_TEST_SUPPORT_DIR "/ftp_server.py"),
            {server_config(users, banner, address, port, log_dir_.filePath(QStringLiteral("commands.log")))},
            QStringLiteral("FTP server (is python3-pyftpdlib installed?)"))
{
}

QStringList LocalFtpServer::commands() const
{
    QFile log(log_dir_.filePath(QStringLiteral("commands.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
