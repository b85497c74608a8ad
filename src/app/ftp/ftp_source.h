#pragma once

#include "app/core/config.h"
#include "app/ftp/ftp_client.h"
#include "app/ftp/log_folder.h"
#include "app/ftp/tailer.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The login was refused with a reply beginning "530"; the message is the
// whole reply, code included.
class AuthError : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "AuthError"; }
};

// No file of the log folder matches the robot's pattern.
class RemoteFileNotFound : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "RemoteFileNotFound"; }
};

// One FTP session with a robot's controller: logs in, enters the log folder,
// finds the newest file matching the log pattern and reads it from an offset,
// restarting transfers (REST) for as long as the server accepts them. A
// session is used by one thread: open() it, use it (for as many polls as the
// controller keeps it open), and let it go; the destructor closes it (with
// QUIT) however the scope ends. What it
// learns of the log folder goes to a LogFolder that outlives it: the robot
// worker's, or, without one, its own, which knows nothing at the start.
class FtpSource : public RemoteLog {
public:
    // One locate() asks no name its modification time once this many
    // time-outs have passed since it asked the first (each answer is due
    // within one time-out); the poll fails then, the times it was told
    // staying known to the folder.
    static constexpr int TIMING_TIMEOUTS = 3;

    FtpSource(RobotConfig robot, QString password, LogFolder* folder = nullptr);
    ~FtpSource() override;
    FtpSource(const FtpSource&) = delete;
    FtpSource& operator=(const FtpSource&) = delete;

    // Connects, logs in, enters the log folder and sets the image type. A
    // login refused with 530 raises AuthError; every other failure passes
    // unchanged. On failure nothing stays open.
    void open();
    // QUIT, or just a dropped connection when that fails; never throws.
    void close() noexcept;

    // The open control connection (null before open and after close): logged
    // in, in the log folder, in image type, for callers with commands of their own.
    FtpClient* ftp() const { return ftp_.get(); }
    // The server's greeting, kept from the moment it arrived.
    const QString& banner() const { return banner_; }
    // True until the server first refuses a restarted transfer.
    bool rest_supported() const { return rest_supported_; }

    // The bare file names of the log folder ("NLST" refused with 550: none).
    QStringList list_names();
    // Those whose lower-cased name matches the lower-cased file pattern.
    QStringList matching_names();
    // The same names, in listing order, with their sizes, from one LIST in
    // the DOS or the Unix form; from NLST, without sizes, when the server
    // refuses LIST or writes a line of another form.
    std::pair<QStringList, LogSizes> matching_files();
    // The file's size, absent when the server will not tell.
    std::optional<qint64> size(const QString& name);
    // The modification time as the server writes it, empty when refused.
    QString mdtm(const QString& name);

    // The matching file to follow now and its size, as LogFolder chooses it
    // from the listed sizes and the times it asks (log names need not sort
    // with time); names that
    // cannot all be asked in TIMING_TIMEOUTS time-outs raise
    // net::TimeoutError rather than give an older file.
    std::pair<QString, std::optional<qint64>> locate(const std::optional<QString>& followed) override;
    // The file a first read would follow.
    std::pair<QString, std::optional<qint64>> locate() { return locate(std::nullopt); }
    // The file's bytes from offset to its end; past FtpClient::MAX_RETRIEVAL
    // the read fails with FtpError.
    QByteArray read_from(const QString& name, qint64 offset);
    QByteArray read_from(const QString& name, qint64 offset, qint64 max_bytes) override;
    // As the folder tells them after the last locate().
    QStringList files_written_since(const QString& saved, const QString& newest) override;
    // As the folder keeps them: a first read of a folder the program never
    // saw (a worker's, with nothing stored of it) takes the first bytes and
    // sizes of its LogFolder::FIRST_SIGHT_FILES newest files.
    FirstSights first_sights() const override;
    // Open, and the server has written nothing since its last reply (a
    // session it closed, or announced closing with 421, has).
    bool open_for_next_poll() const override;

private:
    // The files of the folder (no folders) with the sizes a LIST gives;
    // absent when LIST is refused or a line reads in neither form.
    std::optional<std::pair<QStringList, LogSizes>> listed_files();
    // The first bytes and sizes of the folder's newest files, `located`
    // being the one chosen and its size.
    FirstSights first_sight(const std::pair<QString, std::optional<qint64>>& located);
    // The open client, or OSError when the session is not open.
    FtpClient& client() const;
    // read(true) restarts the transfer at offset while the server accepts
    // that; read(false) transfers the whole file.
    QByteArray restarted_or_whole(qint64 offset, const std::function<QByteArray(bool restart)>& read);

    RobotConfig robot_;
    QString password_;
    std::unique_ptr<FtpClient> ftp_;
    QString banner_;
    bool rest_supported_ = true;
    QHash<QString, qint64> sizes_;  // as the server last told them, to size read buffers
    std::unique_ptr<LogFolder> own_folder_;
    LogFolder* folder_;
};

// A name-list entry without the folders some servers put in front of it
// ("VD:\mem\progdata.lst" and "mem/progdata.lst" both give "progdata.lst").
QString bare_name(QString entry);

// The longest Sys_id taken from a greeting: it may become a robot's name
// and a log file's, and no controller's id comes near it.
inline constexpr qsizetype MAX_SYS_ID = 64;

// The controller's system id from an FTP greeting ("Sys_id: C5G-1234"),
// absent when the greeting names none, or one longer than MAX_SYS_ID.
std::optional<QString> parse_sys_id(const std::optional<QString>& banner);

// What the connection test saw.
struct ConnectionReport {
    QString banner;
    std::optional<QString> sys_id;
    QString pwd;
    QStringList listing;
    QList<std::pair<QString, std::optional<qint64>>> matches;
    std::optional<QString> chosen;
    std::optional<bool> rest_supported;
};

Q_DECLARE_METATYPE(ConnectionReport)

// Runs the steps of one log poll against the robot's controller and reports
// each; any failure ends the test with its error and no report.
ConnectionReport diagnose(const RobotConfig& robot, const QString& password);
