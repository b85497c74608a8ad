#pragma once

#include "app/events/event.h"
#include "app/events/sqlite.h"
#include "app/ftp/log_times.h"
#include "app/ftp/tail_state.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class LineParser;

// events.db: every stored log event of every robot and each robot's tail
// position. One Store is shared by the GUI thread and every robot worker
// thread; each thread works on its own connection, and SQLite's single write
// lock, waited for up to the busy timeout, orders the writers.

inline constexpr int SCHEMA_VERSION = 3;
inline constexpr int BUSY_TIMEOUT_MS = 15000;
inline constexpr int RECENT_LIMIT = 5000;

// The schema script, run over every file opened: it creates only what is missing.
inline constexpr std::string_view SCHEMA =
    "\n"
    "CREATE TABLE IF NOT EXISTS events (\n"
    "    id          INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    robot_id    TEXT NOT NULL,\n"
    "    received_at TEXT NOT NULL,\n"
    "    log_ts      TEXT NOT NULL DEFAULT '',\n"
    "    code        TEXT NOT NULL DEFAULT '',\n"
    "    category    TEXT NOT NULL DEFAULT '',\n"
    "    severity    TEXT NOT NULL,\n"
    "    text        TEXT NOT NULL,\n"
    "    raw         TEXT NOT NULL,\n"
    "    raw_hash    TEXT NOT NULL,\n"
    "    is_history  INTEGER NOT NULL DEFAULT 0,\n"
    "    acked       INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS ix_events_robot_hash ON events(robot_id, raw_hash);\n"
    "CREATE INDEX IF NOT EXISTS ix_events_unacked ON events(acked, severity);\n"
    "CREATE TABLE IF NOT EXISTS tail_state (\n"
    "    robot_id   TEXT PRIMARY KEY,\n"
    "    file_name  TEXT,\n"
    "    offset     INTEGER NOT NULL,\n"
    "    tail       BLOB NOT NULL,\n"
    "    partial    BLOB NOT NULL,\n"
    "    updated_at TEXT NOT NULL\n"
    ");\n";

// Every column of events but raw_hash, in the order rows become events.
inline constexpr std::string_view COLUMNS =
    "id, robot_id, received_at, log_ts, code, category, severity, text, raw, is_history, acked";

// The accented letters of Portuguese: a repaired text must hold more of them.
inline const QString PT_LETTERS = QStringLiteral("ÀÁÂÃÇÉÊÍÓÔÕÚÜàáâãçéêíóôõúü");

// A pass over stored events in a query's order, a batch at a time, so a long
// history never sits in memory whole. It keeps its thread's connection open
// while it lives and must stay on that thread.
class EventCursor {
public:
    static constexpr qsizetype BATCH = 1000;

    EventCursor(std::shared_ptr<sqlite::Connection> connection, std::string_view sql);

    // Up to `max_count` further events; an empty list once every one was handed out.
    EventList next_batch(qsizetype max_count = BATCH);

private:
    std::shared_ptr<sqlite::Connection> connection_;  // declared first: outlives the statement
    sqlite::Statement statement_;
    bool done_ = false;
};

class Store {
public:
    // Opens (creating when missing) and upgrades the file on the calling
    // thread, whose connection stays open. The busy timeout is how long a
    // statement waits for another connection's write lock.
    explicit Store(const QString& path, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const QString& path() const { return path_; }

    // True while the file held events of an older schema that were not
    // re-parsed yet. The new schema version is written by the re-parse that
    // completes the upgrade, in its own transaction, so a start that fails
    // during that re-parse finds the upgrade still pending next time.
    bool needs_reprocess() const { return upgrade_pending_; }

    // Parses every stored row again (its raw line repaired first when a
    // code page is given): rows the parser now ignores are deleted, rows whose
    // fields change are updated, acknowledgement and history flags stay.
    // One transaction; gives the number of rows deleted plus updated.
    int reprocess(const LineParser& parser, const std::optional<QString>& repair_encoding = std::nullopt);

    // Closes the calling thread's connection; the next call opens a new one.
    void close();

    TailState load_state(const QString& robot_id);
    // Forgets the robot's position and its log folder.
    void reset_state(const QString& robot_id);
    // The robot's log folder as stored with its position; empty when none is.
    LogTimes load_log_times(const QString& robot_id);

    // Stores the poll's events (with dedupe, skipping lines already stored
    // for the robot, also those earlier in the list), the robot's new tail
    // position and what the poll changed in its log folder in one
    // transaction. The stored events get their id and, when empty,
    // received_at, in `events` itself; they are also returned, in order.
    EventList commit_poll(const QString& robot_id, const TailState& state, EventList& events, bool dedupe,
                          const LogTimesChange& folder = {});
    // Whether a line of this raw hash is stored for the robot.
    bool has_line(const QString& robot_id, const QString& raw_hash);

    // Newest stored first (largest id), at most `limit` in all; absent robot
    // ids mean every robot, an empty list none.
    EventList recent_events(const std::optional<QStringList>& robot_ids = std::nullopt, std::int64_t limit = RECENT_LIMIT);
    // The newest events of the given robots merged largest id first, each
    // robot's at most `per_robot` and at most `limit` in all: the beginning of
    // what recent_events of each robot would give, merged by id, read
    // without going further.
    EventList newest_events(const QStringList& robot_ids, std::int64_t per_robot, std::int64_t limit);
    // The robot's newest stored event in display order (below) for which
    // `announces_mode` answers true; none when no stored row does. Only rows
    // whose text may announce an operating mode are read, through an index
    // of their own, so however far back the line lies this is one query.
    std::optional<Event> newest_mode_line(const QString& robot_id,
                                          const std::function<bool(const Event&)>& announces_mode);
    // The whole history in display order: log time stamp, or the time of
    // receipt where there is none, newest first; then largest id first.
    EventCursor all_events();
    std::int64_t count_events();

    void ack(const QList<std::int64_t>& ids);
    void ack_all(const std::optional<QStringList>& robot_ids = std::nullopt);

private:
    std::shared_ptr<sqlite::Connection> shared_conn();
    sqlite::Connection& conn() { return *shared_conn(); }
    bool migrate();

    const QString path_;
    const int busy_timeout_ms_;
    const std::uint64_t serial_;  // keys this store's connection in each thread
    std::atomic<bool> upgrade_pending_{false};
};

// `text` as it reads when its Windows-1252 bytes are decoded with the named
// code page (resolved as the log decoding resolves it), but only when that
// gives more Portuguese accented letters; otherwise, and on any encoding or
// decoding fault, `text` unchanged.
QString repair_mojibake(const QString& text, const QString& encoding);
