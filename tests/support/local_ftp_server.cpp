#include "support/local_ftp_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace {

// Debian's own interpreter: the first python3 on PATH may not see Debian's packages.
const QString PYTHON = QStringLiteral("/usr/bin/python3");
constexpr int START_MS = 15000;

QJsonObject to_json(const LocalFtpServer::User& user)
{
    QJsonArray folder_perms;
    for (const auto& [folder, perm] : user.folder_perms)
        folder_perms.append(QJsonArray{folder, perm});
    return QJsonObject{{"name", user.name}, {"password", user.password}, {"home", user.home},
                       {"perm", user.perm}, {"folder_perms", folder_perms}};
}

}  // namespace

LocalFtpServer::LocalFtpServer(const QList<User>& users, const QString& banner)
{
    QJsonArray user_list;
    for (const User& user : users)
        user_list.append(to_json(user));
    const QJsonObject config{{"banner", banner}, {"users", user_list}};

    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(PYTHON, {QStringLiteral(VYR_TEST_SUPPORT_DIR "/ftp_server.py"),
                            QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))});
    if (!process_.waitForStarted(START_MS))
        throw std::runtime_error("cannot start " + PYTHON.toStdString() + ": " + process_.errorString().toStdString());
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(START_MS))
            throw std::runtime_error("the FTP server did not report its port (is python3-pyftpdlib installed?)");
    }
    const QByteArray line = process_.readLine().trimmed();
    if (!line.startsWith("PORT "))
        throw std::runtime_error("unexpected output from the FTP server: " + line.toStdString());
    port_ = line.mid(5).toInt();
}

LocalFtpServer::~LocalFtpServer()
{
    // The server exits when its standard input closes.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}
