#pragma once

#include "app/core/config.h"
#include "app/ftp/listing.h"
#include "app/util/errors.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class FtpClient;

namespace platform {
class HeldFolder;
}

// The vocabulary of controller backups, shared by the engine that copies a
// controller's user disk, the queue that runs it for several robots, and the
// window that reports on it: folder names, session limits, result statuses,
// progress phases, the records, and the errors a run ends with. Callers
// compare statuses and phases with these constants, never with the texts.
//
// Then the engine: the local folder tree and its retention, the listing
// parser and the FTP session of one run, and run_backup, which copies one
// robot's user disk into a time-stamped folder.
namespace backup {

// Folder names. A run works in <stamp>PARTIAL and ends in <stamp> when the
// copy is complete, or in <stamp>INCOMPLETE when it is kept although not.

// QDateTime format of the stamp: the run's local start time, as
// 20240131_142501, so that folder names sort in time order.
inline const QString STAMP = QStringLiteral("yyyyMMdd_HHmmss");
inline const QString INCOMPLETE = QStringLiteral("_incompleto");
inline const QString PARTIAL = QStringLiteral(".parcial");

// A stored backup's whole folder name: group 1 the stamp (ASCII digits only,
// so that it reads back with STAMP), group 2 the INCOMPLETE suffix, absent for
// a complete backup. Case-sensitive; a work folder never matches.
extern const QRegularExpression FOLDER;
// One character that may not stand in a local file or folder name:
// < > : " / \ | ? * and the control characters U+0000 to U+001F.
extern const QRegularExpression BAD_CHARS;

// Limits of one run's FTP session.

// Reconnections after a dropped connection, over the session's whole life.
inline constexpr int RECONNECTS = 3;
// Connection attempts while the controller answers that it is busy (4xx).
inline constexpr int BUSY_TRIES = 4;
// Seconds between two such attempts; a cancel cuts the wait short.
inline constexpr double BUSY_WAIT = 5.0;
// Largest block of file data a transfer hands over at a time.
inline constexpr qsizetype TRANSFER_BLOCK = 32768;
// Folder levels below the disk's top folder that a run copies; deeper
// folders are noted as not copied.
inline constexpr int MAX_DEPTH = 32;
// Items (files and folders) a run takes from the listings of one disk: a
// controller that lists without end cannot hold a run for ever. The first
// item past it is noted as not copied, with everything after it.
inline constexpr qsizetype MAX_ITEMS = 100000;
// Lines and bytes of one folder's listing: as many lines as a run takes items
// from a whole disk, with room for a long name on each. A folder that lists
// more is noted as not copied, and the walk goes on over the same connection.
inline constexpr qsizetype MAX_FOLDER_LISTING_LINES = MAX_ITEMS;
inline constexpr qsizetype MAX_FOLDER_LISTING_BYTES = MAX_ITEMS * 400;

// Statuses of a BackupResult.
inline const QString OK = QStringLiteral("ok");                          // complete, kept under the bare stamp
inline const QString INCOMPLETE_STATUS = QStringLiteral("incompleto");   // kept, but not complete
inline const QString FAILED = QStringLiteral("falha");                   // nothing kept
inline const QString CANCELLED = QStringLiteral("cancelado");            // stopped by the user, nothing kept

// Phases of a Progress. Not the robot connection statuses of the same names.
inline const QString CONNECTING = QStringLiteral("conectando");
inline const QString LISTING = QStringLiteral("lendo pastas");
inline const QString DOWNLOADING = QStringLiteral("baixando");
inline const QString DONE = QStringLiteral("fim");

// One stored backup folder of a robot, as the listing of stored backups
// finds it.
struct BackupInfo {
    QString path;    // the backup folder itself
    QDateTime when;  // the stamp of its name, local time
    bool complete = false;  // its name has no INCOMPLETE suffix

    friend bool operator==(const BackupInfo&, const BackupInfo&) = default;
};

// The state of one running backup. The engine keeps one instance per run and
// updates it between reports; a receiver that keeps it copies it.
struct Progress {
    QString phase = CONNECTING;
    int files_done = 0;       // files copied or refused so far
    int files_total = 0;      // files the listing found so far
    qint64 bytes_done = 0;    // every block received, repeated transfers included
    qint64 bytes_total = 0;   // sum of the listed sizes; 0 when any size was missing
    int empty_files = 0;      // listed files of size 0, whose copying moves no bytes

    // From 0 to 1: 0 until the downloads begin, then the bytes (capped at 1)
    // or, with no byte total, the files; 1 once the run has ended. The share
    // of empty files, which the bytes cannot measure, follows the files.
    double fraction() const;

    friend bool operator==(const Progress&, const Progress&) = default;
};

// The program clock's local time, to the whole second: when a run starts.
QDateTime start_time();

// One robot's backup outcome: made with the robot's id and name (and a
// status other than FAILED where the maker knows it), then filled in.
struct BackupResult {
    BackupResult() = default;  // for queued signals
    BackupResult(QString robot_id, QString robot_name, QString status = FAILED)
        : robot_id(std::move(robot_id)), robot_name(std::move(robot_name)), status(std::move(status))
    {
    }

    QString robot_id;
    QString robot_name;           // the robot's name when the run started
    QString status = FAILED;
    std::optional<QString> path;  // the folder kept; absent when none remains
    int files = 0;                // files copied successfully
    qint64 bytes = 0;             // bytes of those files' last transfers
    QStringList failed;           // one entry per remote item not copied: refused, or past the run's bounds
    QStringList renamed;          // one entry per item copied under a numbered local name
    QString error;                // the reason shown to the user, empty when none
    QDateTime started = start_time();  // local, whole seconds; its STAMP form names the folders
    double seconds = 0.0;         // duration of the run
    int removed = 0;              // folders the retention step deleted after this run

    bool ok() const { return status == OK; }

    friend bool operator==(const BackupResult&, const BackupResult&) = default;
};

// The server refused the login (a reply beginning "530"); the message is the
// server's reply.
class LoginRefused : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "LoginRefused"; }
};

// The run's cancel flag was found set. It carries no message.
class Cancelled : public Error {
public:
    Cancelled() : Error(QString()) {}
    const char* type_name() const noexcept override { return "Cancelled"; }
};

// A file or folder of the local copy could not be made or written; the
// message names it and the reason. Never a dropped connection. When the
// cause lies in that one item (a name or size the local disk refuses) the run
// notes it and goes on; otherwise (disk full, a folder gone, no access) every
// later item would meet it too, and the run ends with this text.
class LocalDiskError : public Error {
public:
    LocalDiskError(const QString& message, bool only_this_item) : Error(message), only_this_item_(only_this_item) {}
    bool only_this_item() const noexcept { return only_this_item_; }
    const char* type_name() const noexcept override { return "LocalDiskError"; }

private:
    bool only_this_item_;
};

// Whether a failure of a listing or a transfer means the connection was lost
// and the session may reconnect: an operating-system error (time-outs
// included), the server closing the control connection, a temporary (4xx),
// unexpected or unreadable reply, or an over-long reply line. A permanent
// refusal (5xx) is not, nor a listing past its bound, after which the
// connection is still in step.
bool is_dropped(const std::exception& error);

// ---- Folder tree and retention ---------------------------------------------
//
// <root>/<safe robot name>/<stamp>[.parcial | _incompleto]. Nothing here
// creates a folder; only prune deletes, and only real folders (never through
// a symbolic link or junction) directly inside the robot folder it is given.

// <Documents or home>/VYR Monitor/Backups, moving a product folder of the
// former name to the current one first; it need not exist.
QString default_backup_dir();
// The configured backup folder as typed (a leading "~" is the home folder),
// or the default one when the setting is blank; it need not exist.
QString backup_root(const AppConfig& cfg);
// Creates the backup root and its missing parents, each of them writable by
// its owner alone whatever the umask; false when no folder stands there
// afterwards.
bool make_root(const QString& root);
// A name fit for a local file or folder: BAD_CHARS become "_", no blanks at
// either end, no dots or spaces at the end, a Windows device name (CON, NUL,
// COM1, COM¹, CONIN$...) gets "_" after its stem; "robo" when nothing is left.
QString safe_name(const QString& name);
// root/safe_name(robot.name); it need not exist.
QString robot_folder(const QString& root, const RobotConfig& robot);
// The stored backups in a robot folder, newest first (equal stamps in
// listing order). Only this user's own real folders whose name matches
// FOLDER with a stamp that is a real date and time count; empty when the
// folder cannot be read.
QList<BackupInfo> list_backups(const QString& folder);
std::optional<BackupInfo> last_complete(const QString& folder);
std::optional<BackupInfo> last_backup(const QString& folder);
// Whether an automatic backup of `robot` into `root` is due at `now`: its
// newest complete backup is `period` seconds old or more, or there is none.
// A stamp later than now (a clock once set ahead, a copy from another PC)
// tells nothing of when the last backup was made and is passed over. Only a
// robot folder a run would write in is read: a link at its path or another
// user's folder holds no backup here.
bool due_for_backup(const QString& root, const RobotConfig& robot, const QDateTime& now, qint64 period);
// Files below `path` and their total size, links to folders not followed;
// what cannot be read counts as nothing.
std::pair<int, qint64> folder_stats(const QString& path);
// What a robot folder's stored backups hold: how many, how many complete,
// their files and size in all, and the newest complete one with its own.
struct StoredBackups {
    int count = 0;
    int complete = 0;
    std::int64_t files = 0;
    qint64 bytes = 0;
    std::optional<BackupInfo> newest_complete;
    int newest_files = 0;
    qint64 newest_bytes = 0;
};
// Walks every stored copy: as long as the disk takes, never for the GUI thread.
StoredBackups measure_stored(const QString& folder);
// Retention after a run: removes the work folders left behind, and when
// `keep` > 0 the complete backups older than the keep-th newest complete one,
// the incomplete ones older than the newest complete one, and the incomplete
// ones past the keep-th newest incomplete one. Backups are ranked as the due
// check ranks them: one stamped later than now is neither counted nor
// removed. Never removes `current`, the work folder of a run still under way
// in this program, nor another user's folder. Returns the folders removed,
// in removal order.
QStringList prune(const QString& folder, int keep, const std::optional<QString>& current = std::nullopt);
// "512 B", "2 KB", "1,2 MB", "1,00 GB": halves round to even.
QString human_size(qint64 n);

// ---- Remote paths and failure texts --------------------------------------

// The remote path of `name` inside `folder`: "/" + name for the top folder.
QString _join(const QString& folder, const QString& name);
// The user's text for a failure of the session: a busy controller, a
// dropped connection, no connection, or the server's reply as it came.
QString _describe(const std::exception& error);

// ---- FTP session of one run ------------------------------------------------

// The cancel flag of one batch of backups: set from the window's thread,
// tested and waited on by every run of the batch.
class CancelEvent {
public:
    void set();
    void clear();
    bool is_set() const;
    // Waits at most `seconds` for the flag; true when it is set.
    bool wait(double seconds) const;

private:
    mutable QMutex mutex_;
    mutable QWaitCondition changed_;
    bool set_ = false;
};

// The waits of a session, in seconds; tests shorten them.
struct SessionTimes {
    double busy_wait = BUSY_WAIT;   // between attempts on a busy controller; a cancel cuts it short
    double reconnect_pause = 1.0;   // between a dropped connection and the next one; a cancel does not
    double timeout_floor = 20.0;    // the connection's time-out is never shorter, whatever the robot's
};

// The FTP connection of one backup run, separate from the log session: opens
// with a bounded number of attempts while the controller is busy, repairs a
// dropped connection at most RECONNECTS times over its life, lists one folder
// and fetches one file at a time. Used from one thread; closed on destruction.
class Session {
public:
    Session(RobotConfig robot, QString password, CancelEvent& cancel, SessionTimes times = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Connects and logs in (up to BUSY_TRIES attempts while the server answers
    // 4xx, a cancel ending the wait with Cancelled), enters "UD:" when the
    // server lets it, and sets the image type. A 530 reply raises
    // LoginRefused; other failures pass unchanged.
    void open();
    // QUIT, or the connection dropped when that fails; never throws.
    void close() noexcept;
    bool is_open() const { return ftp_ != nullptr; }
    int reconnects() const { return reconnects_; }

    // The entries of a remote folder ("/" for the disk's top).
    QList<ListEntry> list(const QString& path);
    // Copies a remote file into the new file `name` of `folder`, written anew
    // on every attempt, and returns the bytes of the attempt that succeeded;
    // on_bytes hears of every block received. A set cancel flag stops it with
    // Cancelled before the next block is written, and a local file that
    // cannot be made (something already has its name, a link included) or
    // written with LocalDiskError, without another attempt. On any failure
    // the file does not exist afterwards.
    qint64 fetch(const QString& path, const platform::HeldFolder& folder, const QString& name,
                 const std::function<void(qint64)>& on_bytes);

private:
    // Runs a listing or transfer, reconnecting after a dropped connection
    // while the budget lasts and no cancel is set, then running it again.
    template <typename Action>
    auto retry(const Action& action) -> decltype(action());
    // The open connection; OSError, without retrying, when a reconnection
    // left the session without one.
    FtpClient& client() const;

    RobotConfig robot_;
    QString password_;
    CancelEvent& cancel_;
    SessionTimes times_;
    std::unique_ptr<FtpClient> ftp_;
    int reconnects_ = 0;
};

// ---- Backup run of one robot -----------------------------------------------

// Hears of a run's progress, on the run's thread, always with the run's one
// live record: a receiver that keeps it copies it.
using ProgressCallback = std::function<void(const Progress&)>;

// Backs up the robot's user disk "UD:" into root/<robot>/<stamp>.parcial,
// then names that folder <stamp> when the copy is complete (a top-level
// STARTUP.cod, nothing refused, at least one file) or <stamp>_incompleto
// otherwise, and applies retention with `keep` (0 keeps all). Blocks the
// calling thread until done. Reports CONNECTING, LISTING after each folder,
// DOWNLOADING at the start and after each file, and DONE last on every way
// out. The robot folder, the work folder and every folder of the copy are
// written relative to the folder the run opened, never through a link: one
// that is, or becomes, a symbolic link or junction ends the run before
// anything is written through it, and a robot folder moved away during the
// run ends it with nothing kept. No failure escapes: every outcome is in the
// result. Without a cancel flag nothing can cancel it.
BackupResult run_backup(const RobotConfig& robot, const QString& password, const QString& root, int keep = 10,
                        CancelEvent* cancel = nullptr, const ProgressCallback& on_progress = {},
                        const SessionTimes& times = {});

}  // namespace backup

Q_DECLARE_METATYPE(backup::Progress)
Q_DECLARE_METATYPE(backup::BackupResult)
Q_DECLARE_METATYPE(backup::StoredBackups)
