#pragma once

#include "app/util/errors.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <utility>

// The vocabulary of controller backups, shared by the engine that copies a
// controller's user disk, the queue that runs it for several robots, and the
// window that reports on it: folder names, session limits, result statuses,
// progress phases, the records, and the errors a run ends with. Callers
// compare statuses and phases with these constants, never with the texts.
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
// One whole line of a DOS-form FTP listing, in any letter case: date, time
// with an optional AM or PM, then group 1 "<DIR>" or the size in bytes and
// group 2 the name, inner blanks included.
extern const QRegularExpression DOS_LINE;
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

    // From 0 to 1: 0 until the downloads begin, then the bytes (capped at 1)
    // or, with no byte total, the files; 1 once the run has ended.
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
    QStringList failed;           // one entry per remote item the server refused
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

// Whether a failure of a listing or a transfer means the connection was lost
// and the session may reconnect: an operating-system error (time-outs
// included), the server closing the control connection, a temporary (4xx),
// unexpected or unreadable reply, or an over-long reply line. A permanent
// refusal (5xx) is not.
bool is_dropped(const std::exception& error);

}  // namespace backup

Q_DECLARE_METATYPE(backup::Progress)
Q_DECLARE_METATYPE(backup::BackupResult)
