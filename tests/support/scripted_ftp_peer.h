#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// A fake FTP server inside the test process, on a loopback address and an
// ephemeral port, for the exact answers a real server will not give. It
// serves one folder of files with a plain built-in dialogue (USER 331, PASS
// 230, TYPE 200, CWD 250, PWD 257 "/", PASV/EPSV, REST 350, NLST, LIST,
// RETR, SIZE, MDTM, QUIT 221, anything else 502); a test replaces any of its
// answers with on(), and reads back every command received with commands().
// Sessions are served one after the other; the peer stops on destruction.
class ScriptedFtpPeer {
public:
    // What the peer does in answer to a command.
    struct Reply {
        QByteArray raw;                    // sent as it is
        std::optional<QByteArray> data;    // when set: raw, then this over the data connection, then after
        QByteArray after = "226 Done\r\n";
        bool close = false;                // close the control connection after sending
        bool silent = false;               // send nothing, ever again, in this session (commands are still recorded)
        std::function<void()> before;      // run on the peer's thread just before it answers
        // A misbehaving server. These apply to the data of a transfer, else to raw.
        int trickle_ms = 0;                // pieces of trickle_bytes this many ms apart
        qsizetype trickle_bytes = 1;
        bool endless = false;              // sent over and over until the client hangs up

        // The lines, each followed by CR LF.
        static Reply lines(const QStringList& lines);
        static Reply line(const QString& text) { return lines({text}); }
        // raw, then the control connection closes.
        static Reply closing(const QByteArray& raw = {});
        // No answer: the session stays open and mute.
        static Reply silence();
        // "150", the data over the data connection, then the final reply.
        static Reply transfer(const QByteArray& data, const QByteArray& after = "226 Done\r\n");
        // raw in pieces of `bytes`, every_ms apart.
        static Reply trickled(const QByteArray& raw, int every_ms, qsizetype bytes = 1);
        // raw over and over, never ending.
        static Reply endless_reply(const QByteArray& raw);
        // A transfer whose data comes in pieces of `bytes`, every_ms apart.
        static Reply trickled_transfer(const QByteArray& data, int every_ms, qsizetype bytes = 1);
        // A transfer whose data repeats without end.
        static Reply endless_transfer(const QByteArray& data);
    };

    // address: "127.0.0.1" or "::1" (or another loopback address); port 0
    // takes an ephemeral one. Throws std::runtime_error when it cannot listen.
    explicit ScriptedFtpPeer(const QString& address = QStringLiteral("127.0.0.1"), int port = 0);
    ~ScriptedFtpPeer();
    ScriptedFtpPeer(const ScriptedFtpPeer&) = delete;
    ScriptedFtpPeer& operator=(const ScriptedFtpPeer&) = delete;

    const QString& host() const { return address_; }
    int port() const { return port_; }

    // Set these before a client connects.
    void set_greeting(const Reply& greeting);
    // A file of the folder: listed by NLST and LIST, served by SIZE, MDTM and
    // RETR. A name added again is the same file with new content and time.
    void add_file(const QString& name, const QByteArray& content, const QString& mdtm = QStringLiteral("20240101000000"));
    // The address a 227 answer announces (default: the listening one).
    void set_pasv_address(const QString& dotted_quad);
    // Every command that begins with prefix gets reply instead of the
    // built-in answer, the next `times` such commands only when times > 0;
    // the first matching rule in the order added wins.
    void on(const QString& prefix, const Reply& reply, int times = 0);
    // Several rules (prefix, reply) at once.
    using Rules = QList<std::pair<QString, Reply>>;
    void on(const Rules& rules, int times = 0);

    // Every command received so far, in order, without its line end.
    QStringList commands() const;
    int sessions() const { return sessions_; }
    // Bytes sent so far, on control and data connections, in every session.
    qint64 bytes_sent() const { return bytes_sent_; }

private:
    struct File {
        QString name;
        QByteArray content;
        QString mdtm;
    };

    enum class Next { Continue, Close, Mute };

    void serve();
    void serve_session(int control);
    Next answer(int control, const QString& command, std::optional<int>& data_listener, qint64& rest);
    Next send_reply(int control, const Reply& reply, std::optional<int>& data_listener);
    // Sends bytes as the reply's misbehaviour asks; false once the client has gone.
    bool send_as(int fd, const QByteArray& bytes, const Reply& reply);
    bool send_bytes(int fd, const QByteArray& bytes);
    std::optional<const File*> file(const QString& name) const;
    // Listens on `wanted` (0: an ephemeral port) and reports the port taken.
    int open_listener(int* port, int wanted = 0) const;
    bool wait_readable(int fd, int timeout_ms) const;

    QString address_;
    bool ipv6_ = false;
    int port_ = 0;
    int listener_ = -1;
    Reply greeting_ = Reply::lines({QStringLiteral("220 Pronto")});
    QList<File> files_;
    QString pasv_address_;
    struct Rule {
        QString prefix;
        Reply reply;
        int times_left;  // 0: every time
    };
    QList<Rule> rules_;

    mutable std::mutex mutex_;
    QStringList commands_;
    std::atomic<int> sessions_{0};
    std::atomic<qint64> bytes_sent_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
