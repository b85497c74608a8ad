#pragma once

#include "app/ftp/ftp_errors.h"
#include "app/net/floor_rate.h"
#include "app/net/socket.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A blocking FTP client (RFC 959, with SIZE, MDTM and REST from RFC 3659):
// passive data connections only, Latin-1 text, and one time-out that bounds
// the connect and every later read and write on the control connection and
// on each data connection. Shared by everything that talks to a controller's
// FTP server: the log session, the program reader, the backup engine and the
// network scan.
//
// A broken or hostile server cannot hold a caller: each command and its reply
// (the greeting too) must be over within the time-out, and each transfer
// within the time-out plus its bytes at FLOOR_RATE, so a slow but steady link
// completes while a trickle ends (net::TimeoutError); a transfer that brings
// no byte at all ends as a silence. A session that has timed out is closed
// at once: a late answer would be read as the next one's, and a QUIT would
// wait once more. A reply of more than MAX_REPLY_LINES lines or
// MAX_REPLY_BYTES characters is broken: it raises FtpProtocolError and the
// connection is closed. A listing past its bound (DEFAULT_LISTING_LINES
// lines and DEFAULT_LISTING_BYTES bytes unless the caller gives others)
// raises ListingTooLarge, an FtpProtocolError after which the connection
// stays in step.
//
// Replies of class 1, 2 or 3 are accepted; class 4 raises FtpTransientError,
// class 5 FtpPermanentError, anything else FtpProtocolError. A completion
// command also requires class 2 and raises FtpReplyError otherwise. Network
// failures arrive as OSError (net::TimeoutError for an expired time-out) and
// a control connection the server closed as net::ConnectionClosedError. A
// command holding CR, LF or a character Latin-1 cannot encode is refused
// with ValueError before anything is sent; that error never quotes the
// command's argument, so a password never appears in it.
class FtpClient {
public:
    // Longest reply or listing line, line end included.
    static constexpr qsizetype MAX_LINE = 8192;
    // Most lines and characters of one reply, its line feeds included.
    static constexpr qsizetype MAX_REPLY_LINES = 256;
    static constexpr qsizetype MAX_REPLY_BYTES = 64 * 1024;
    // Most lines and bytes of a listing whose caller gives no bound of its own.
    static constexpr qsizetype DEFAULT_LISTING_LINES = 10000;
    static constexpr qsizetype DEFAULT_LISTING_BYTES = 4 * 1024 * 1024;
    // Slowest transfer let run, in bytes per second, once the time-out has passed.
    static constexpr qint64 FLOOR_RATE = net::FLOOR_RATE;
    // Block size of retrievals.
    static constexpr qsizetype BLOCK_SIZE = 8192;
    // Largest file retrieve() holds in memory.
    static constexpr qsizetype MAX_RETRIEVAL = 64 * 1024 * 1024;

    // How much one listing may hold.
    struct ListingLimits {
        qsizetype max_lines = DEFAULT_LISTING_LINES;
        qsizetype max_bytes = DEFAULT_LISTING_BYTES;
    };

    using LineHandler = std::function<void(const QString& line)>;
    using BlockHandler = std::function<void(QByteArrayView block)>;

    explicit FtpClient(net::Timeout timeout);

    // Connects and reads the greeting, which it returns and keeps. A greeting
    // of class 4 or 5 raises its error; on any failure the client stays closed.
    QString connect(const QString& host, int port);
    // The greeting, the lines of a multi-line one joined by line feeds.
    const QString& welcome() const { return welcome_; }

    // USER (an empty name is sent as "anonymous"), then PASS after a class 3
    // reply, then an empty ACCT after another; the last reply must be of class 2.
    QString login(const QString& user, const QString& password);

    // Sends one command and returns its accepted reply.
    QString command(const QString& text);
    // The same, requiring a completion reply (class 2).
    QString completion_command(const QString& text);

    // A listing (for example "NLST" or "LIST path"): "TYPE A", a passive data
    // connection, then one call per received line without its line end
    // (lines end at CR LF, LF or a lone CR). Returns the final reply.
    QString list_lines(const QString& command, const LineHandler& on_line);
    QString list_lines(const QString& command, const LineHandler& on_line, ListingLimits limits);
    // The names a plain "NLST" lists, in the server's order.
    QStringList nlst();

    // A binary retrieval (for example "RETR name"): "TYPE I", a passive data
    // connection, "REST offset" when one is given, the command, then one call
    // per received block of at most block_size bytes. Returns the final reply.
    QString retrieve_blocks(const QString& command, const BlockHandler& on_block,
                            qsizetype block_size = BLOCK_SIZE, std::optional<qint64> rest = std::nullopt);
    // "RETR name" into memory; past MAX_RETRIEVAL bytes the transfer is
    // abandoned with FtpError. expected_size, when known, is reserved up
    // front, which spares a large file its repeated growth.
    QByteArray retrieve(const QString& name, std::optional<qint64> rest = std::nullopt, qint64 expected_size = 0);
    // At most max_bytes (and no more than MAX_RETRIEVAL) of the file from
    // offset on: a restarted transfer ("REST offset") when restart is set,
    // otherwise a whole one whose first offset bytes are passed over. Once
    // max_bytes are in, the rest of the transfer is given up. expected_size,
    // when known, is the file's size.
    QByteArray retrieve_part(const QString& name, qint64 offset, qint64 max_bytes, bool restart,
                             qint64 expected_size = 0);

    // "SIZE name": the size of a 213 reply, absent for another accepted
    // reply; a 213 reply that holds no number raises ValueError.
    std::optional<qint64> size(const QString& name);
    // "MDTM name" as a completion command: the reply from its fifth character
    // on, trimmed (the fourteen digits of the time for "213 YYYYMMDDHHMMSS").
    QString mdtm(const QString& name);
    // "PWD" as a completion command: the folder quoted in a 257 reply
    // (a doubled quote stands for one), the empty text for another reply.
    QString pwd();

    // "QUIT" as a completion command; the connection is closed afterwards
    // whether or not the server answered as expected.
    QString quit();
    // QUIT for a polite end, whatever the server answers or fails to; the
    // connection is closed either way. Nothing is sent once it is closed.
    void quit_quietly() noexcept;
    // Closes the control connection without a command.
    void close() noexcept;
    bool is_open() const { return control_.is_open(); }
    // Open, with nothing from the server since its last reply: a server
    // that closed the session, or announced it would (421), has written.
    bool idle() const { return control_.quiet(); }

private:
    // Takes a block of a transfer; false when no more is wanted.
    using BlockSink = std::function<bool(QByteArrayView block)>;

    void send_line(const QString& text);
    QString read_line();
    QString read_reply();
    // A reply the server sends without a command of its own (the greeting,
    // the end of a transfer), within the time-out.
    QString await_reply();
    QString complete(const QString& reply);
    // Runs one step of the session; a step that runs out of time (or is
    // stopped) closes the connection before its error passes on.
    template <typename Step>
    auto ending_on_timeout(const Step& step) -> decltype(step());
    net::Socket open_passive();
    net::Socket start_transfer(const QString& command, std::optional<qint64> rest);
    // Receives blocks of at most block_size bytes until the server closes
    // the data connection (true) or on_block wants no more (false, the
    // transfer given up); every block is due by the time-out plus the bytes
    // so far at FLOOR_RATE. A failing on_block gives the transfer up too.
    bool receive_data(net::Socket& data, const BlockSink& on_block, qsizetype block_size);
    // "TYPE I", then the transfer of command (restarted at rest when given)
    // into on_block: the final reply once the server ends the transfer, none
    // when on_block wants no more and the transfer is given up.
    std::optional<QString> binary_transfer(const QString& command, std::optional<qint64> rest,
                                           const BlockSink& on_block, qsizetype block_size);
    // After a transfer given up on our side: reads the server's answer to the
    // abort so the next command's reply is its own, or closes the connection.
    void abandon_transfer(net::Socket& data) noexcept;

    net::Timeout timeout_;
    // Error texts of the time-outs, made once: commands come many a second.
    QString exchange_expired_;
    QString transfer_silent_;
    QString transfer_too_slow_;
    net::Socket control_;
    QString welcome_;
};
