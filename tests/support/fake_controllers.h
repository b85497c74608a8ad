#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Fake controllers on the loopback addresses 127.0.0.2 to 127.0.0.7, every
// one on the same FTP port and the same web port, as a network scan expects:
//   .2  a controller: status word, a real FTP server greeting with SYS_ID,
//       the login USER / PASSWORD accepted;
//   .3  status word, a greeting with REFUSED_SYS_ID, every login refused (530);
//   .4  status word, an FTP server that accepts and never greets;
//   .5  a web server that answers 404;
//   .6  nothing listening;
//   .7  a web server that accepts and never answers.
// The ports are chosen free on all six addresses. The constructor throws
// std::runtime_error when the peers cannot start.
class FakeControllers {
public:
    static inline const QString USER = QStringLiteral("vyr");
    static inline const QString PASSWORD = QStringLiteral("c5g");
    static inline const QString SYS_ID = QStringLiteral("C5G-0042-TST");
    static inline const QString REFUSED_SYS_ID = QStringLiteral("C5G-0043");
    static inline const QString FIRST = QStringLiteral("127.0.0.2");
    static inline const QString LAST = QStringLiteral("127.0.0.7");

    FakeControllers();
    ~FakeControllers();
    FakeControllers(const FakeControllers&) = delete;
    FakeControllers& operator=(const FakeControllers&) = delete;

    int ftp_port() const { return ftp_port_; }
    int web_port() const { return web_port_; }

    // "127.0.0." followed by `last`.
    static QString address(int last);

private:
    struct Peers;

    QTemporaryDir home_;
    int ftp_port_ = 0;
    int web_port_ = 0;
    std::unique_ptr<Peers> peers_;
};
