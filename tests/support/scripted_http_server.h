#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// A fake web server inside the test process, on a loopback address (127.0.0.1
// by default) and an ephemeral or a given port, that answers every connection with exactly the bytes a test scripts
// (pieces with pauses between them, then a close or silence) and keeps the
// request it received. Connections are served one after the other; a
// scripted reply stops when the client hangs up. The server stops on
// destruction.
class ScriptedHttpServer {
public:
    struct Step {
        QByteArray bytes;
        int delay_ms = 0;  // pause before sending these bytes
    };
    struct Script {
        QList<Step> steps;
        bool hold_open = false;  // after the steps, stay connected and mute until the server stops
    };

    // Everything at once, then the connection closes.
    static Script reply(const QByteArray& bytes);
    // One byte every `every_ms`, then the connection closes.
    static Script trickle(const QByteArray& bytes, int every_ms);
    // Not a byte: the connection stays open and mute.
    static Script silence();

    // address: an IPv4 loopback address; port 0 takes an ephemeral one.
    // Throws std::runtime_error when it cannot listen.
    explicit ScriptedHttpServer(Script script = reply("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n0"),
                                const QString& address = QStringLiteral("127.0.0.1"), int port = 0);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    int port() const { return port_; }
    // The heads of the requests received so far, each up to its blank line.
    QList<QByteArray> requests() const;
    // Bytes of the script sent so far, over every connection.
    qsizetype bytes_sent() const { return bytes_sent_; }

    // A loopback port on which nothing listens.
    static int closed_port();

private:
    void serve();
    void serve_connection(int fd);
    bool wait_readable(int fd, int timeout_ms) const;
    static bool client_gone(int fd);

    const Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<qsizetype> bytes_sent_{0};
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
    std::thread thread_;
};
