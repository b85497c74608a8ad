#pragma once

#include "support/python_peer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

// A real FTP server for integration tests: Debian's pyftpdlib, run with
// /usr/bin/python3 on 127.0.0.1 and a free port (or another loopback address
// and a fixed port), serving folders of this machine to the configured users.
// As on a controller, a path that starts with a device ("UD:", "VD:/mem") is
// absolute: it names the folder of that name (such as "VD:") in the user's
// home. It starts in the constructor (which throws std::runtime_error when it
// cannot) and stops on destruction.
class LocalFtpServer {
public:
    struct User {
        QString name;
        QString password;
        QString home;                                  // an existing absolute folder
        QString perm = QStringLiteral("elr");          // pyftpdlib permission letters
        QList<std::pair<QString, QString>> folder_perms;  // (absolute folder, letters) overrides
    };

    explicit LocalFtpServer(const QList<User>& users, const QString& banner = {},
                            const QString& address = QStringLiteral("127.0.0.1"), int port = 0);
    QString host() const { return address_; }
    int port() const { return peer_.port(); }

    // Every command received so far, in order, without its line end (a
    // password shows as "PASS ******"). A command shows up before its reply
    // is sent.
    QStringList commands() const;

private:
    QString address_;
    QTemporaryDir log_dir_;  // made before the server, which writes its command log there
    PythonPeer peer_;
};
