#pragma once

#include "support/python_peer.h"

#include <QList>
#include <QString>

#include <utility>

// A real FTP server for integration tests: Debian's pyftpdlib, run with
// /usr/bin/python3 on 127.0.0.1 and a free port (or another loopback address
// and a fixed port), serving folders of this machine to the configured users. It starts in the constructor (which
// throws std::runtime_error when it cannot) and stops on destruction.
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

private:
    QString address_;
    PythonPeer peer_;
};
