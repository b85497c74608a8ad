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
        QList<std::pair<QString, QString>> folder_perms{};  // (absolute folder, letters) overrides
    };

    // A retrieval of a file of this name (in any folder) that stops after
    // `bytes` bytes with the control connection closed, the first `times` times.
    struct Drop {
        QString name;
        qint64 bytes = 0;
        int times = 1;
    };

    // Where the server listens and how it departs from the plain one.
    struct Behaviour {
        QString banner;
        QString address = QStringLiteral("127.0.0.1");
        int port = 0;
        // Once a session has entered a device ("CWD UD:"), a path beginning
        // with "/" names a folder of that device, as on a controller.
        bool device_roots = false;
        // The first connections answered "421" and closed, as a controller
        // whose FTP sessions are all in use.
        int busy_connections = 0;
        QList<Drop> drops;
        // Seconds every retrieval waits before it is answered, the whole
        // server with it, as a slow controller; 0 for none.
        double retrieval_delay = 0;
        // LIST also writes the entries "." and "..", as some servers do.
        bool list_dots = false;
        // LIST is refused (500), as by a server that offers NLST alone.
        bool refuse_list = false;
        // (start, reply): a command whose line begins with `start` is
        // answered with `reply` as it is, control characters and all, and
        // not carried out.
        QList<std::pair<QString, QString>> replies;
        // Seconds a session may stay without a command before the server
        // ends it ("421", then closed; IDLE_SESSION_CLOSED in the command
        // log once it is); 0 for pyftpdlib's own 300.
        double idle_timeout = 0;
    };

    // The command log's line for a session the server ended for its silence.
    static inline const QString IDLE_SESSION_CLOSED = QStringLiteral("-- idle session closed");

    explicit LocalFtpServer(const QList<User>& users, const QString& banner = {},
                            const QString& address = QStringLiteral("127.0.0.1"), int port = 0);
    LocalFtpServer(const QList<User>& users, const Behaviour& behaviour);
    QString host() const { return address_; }
    int port() const { return peer_.port(); }

    // Every command received so far, in order, without its line end (a
    // password shows as "PASS ******"). A command shows up before its reply
    // is sent. A session ended for its silence shows as IDLE_SESSION_CLOSED
    // once its connection is closed.
    QStringList commands() const;

private:
    QString address_;
    QTemporaryDir log_dir_;  // made before the server, which writes its command log there
    PythonPeer peer_;
};
