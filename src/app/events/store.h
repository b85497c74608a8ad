#pragma once

#include "app/events/event.h"
#include "app/events/history_file.h"
#include "app/events/listed_event.h"
#include "app/events/skip_tallies.h"
#include "app/events/sqlite.h"
#include "app/ftp/log_times.h"
#include "app/ftp/tail_state.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

class LineParser;

// events.db: every stored log event of every robot and each robot's tail
// position. One Store is shared by the GUI thread and every robot worker
// thread, each working on its own connection to the file (HistoryFile).

inline constexpr int BUSY_TIMEOUT_MS = sqlite::DEFAULT_BUSY_TIMEOUT_MS;
inline constexpr int RECENT_LIMIT = 5000;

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

// A poll's place in a read anew of the robot's log file, whose lines stored
// before the read are not stored again.
struct ReadAnew {
    enum class Piece {
        Whole,  // the whole read, in one call: the rows before it are those stored before the call
        First,  // the first piece of a read that spans several calls
        Next,   // a piece after the first, not the last
        Last,   // the last piece of a read that spans several calls
    };
    Piece piece = Piece::Whole;
    std::int64_t began_after = 0;  // of a First or Next piece: the last row stored before the read
    // The caller's tallies of the read, kept from piece to piece; without
    // them, or when they count another read, a piece takes them from events.db.
    SkipTallies* tallies = nullptr;
};

// A robot's stored faults not yet acknowledged: how many, and the row id of the newest.
struct PendingFaults {
    std::int64_t count = 0;
    std::int64_t newest_id = 0;
};

class Store {
public:
    // Opens (creating when missing) and upgrades the file on the calling
    // thread, whose connection stays open. The busy timeout is how long a
    // statement waits for another connection's write lock.
    explicit Store(const QString& path, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Whether the file at `path` holds a history that opening it must
    // prepare first, which takes time over many rows: an index to build
    // over its stored rows, or rows of an older schema to parse again.
    // False for a missing or empty file. Reads the file, changes nothing.
    static bool history_to_prepare(const QString& path);

    const QString& path() const { return file_.path(); }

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
    // Forgets the robot's position, with its log folder (as first seen too) and skip tallies.
    void reset_state(const QString& robot_id);
    // The robot's log folder as stored with its position; empty when none is.
    LogTimes load_log_times(const QString& robot_id);
    // The sizes its listing gave, stored beside those texts.
    LogSizes load_log_sizes(const QString& robot_id);
    // Its log files as the program first saw the folder, in no order.
    FirstSights load_first_sights(const QString& robot_id);

    // Stores the poll's events, the robot's new tail position and what the
    // poll changed in its log folder in one transaction. Outside a read anew
    // every event is stored (the lines appended since the last poll). In
    // one, a line is skipped only as many times as it stands in the robot's
    // rows stored before the read, so two copies of a line in the log are
    // both stored unless both were before. A read anew that spans several
    // calls counts its skips across them: each of its pieces goes on from
    // the tallies of the pieces before unless it is the first, and keeps
    // them with the position unless it is the last; any other call drops
    // them, the last piece in its own transaction. The caller's tallies
    // change only once the piece is committed. The stored
    // events get their id and, when empty, received_at, in `events` itself;
    // they are also returned, in order.
    //
    // An index found damaged is rebuilt, once a run, and the poll stored
    // again; when that does not mend it, the error says that the history is
    // damaged.
    EventList commit_poll(const QString& robot_id, const TailState& state, EventList& events,
                          const std::optional<ReadAnew>& read_anew = std::nullopt, const LogTimesChange& folder = {});
    // The id of the row stored last, 0 for none: a read anew that begins now
    // skips the copies of lines among the rows up to it.
    std::int64_t last_row_id();
    // Whether a line of this raw hash is stored for the robot.
    bool has_line(const QString& robot_id, const QString& raw_hash);

    // Newest stored first (largest id), at most `limit` in all; absent robot
    // ids mean every robot, an empty list none.
    EventList recent_events(const std::optional<QStringList>& robot_ids = std::nullopt, std::int64_t limit = RECENT_LIMIT);
    // The newest events of the given robots merged largest id first, each
    // robot's at most `per_robot` and at most `limit` in all: the beginning of
    // what recent_events of each robot would give, merged by id, read
    // without going further, each into a record of its own to be shared.
    QList<EventPtr> newest_events(const QStringList& robot_ids, std::int64_t per_robot, std::int64_t limit);
    // Of those, the newest `count` of one robot, newest first: what a list of
    // them shows of that robot at its top. The other robots' rows are
    // walked in their index alone, none of them read.
    QList<EventPtr> newest_events_of(const QString& robot_id, const QStringList& robot_ids, std::int64_t per_robot,
                                     std::int64_t limit, std::int64_t count);
    // The robot's event stored last for which `accepts` answers true (the
    // order the lines came in, whatever their time stamps say), among the
    // rows that pass `prefilter`: SQL over the events columns, a constant of
    // the caller's module that the schema indexes too, so that however far
    // back the line lies this is one query. None when no such row is stored.
    std::optional<Event> newest_line(const QString& robot_id, std::string_view prefilter,
                                     const std::function<bool(const Event&)>& accepts);
    // The whole history in display order: log time stamp, or the time of
    // receipt where there is none, newest first; then largest id first.
    EventCursor all_events();
    std::int64_t count_events();

    void ack(const QList<std::int64_t>& ids);
    void ack_all(const std::optional<QStringList>& robot_ids = std::nullopt);
    // The robot's faults not yet acknowledged, stored up to row `last_id`,
    // acknowledged: a fault stored later may not have been shown yet.
    void ack_faults_through(const QString& robot_id, std::int64_t last_id);
    // Every robot's stored faults not yet acknowledged; a robot without any is absent.
    QHash<QString, PendingFaults> pending_faults();
    // The robot's faults not yet acknowledged stored before row `before_id`,
    // newest first, at most `limit`.
    QList<EventPtr> pending_faults_before(const QString& robot_id, std::int64_t before_id, std::int64_t limit);

private:
    // The poll stored in the file at the path: made again there when the
    // file left its path while the poll waited for the write lock.
    EventList commit_in_file_at_path(const QString& robot_id, TailState state, EventList& events,
                                     std::optional<ReadAnew> read_anew, const LogTimesChange& folder);
    // Nothing when the file left its path before the write lock was held:
    // nothing was stored.
    std::optional<EventList> commit_poll_once(const QString& robot_id, const TailState& state, EventList& events,
                                              const std::optional<ReadAnew>& read_anew, const LogTimesChange& folder);
    // Whether the indexes were rebuilt; tried once a run, the threads that
    // meet the damage meanwhile waiting for that try.
    bool mend_indexes();
    sqlite::Connection& conn() { return *file_.thread_connection(); }

    HistoryFile file_;
    std::atomic<bool> upgrade_pending_{false};
    std::mutex mend_mutex_;
    std::optional<bool> indexes_mended_;  // guarded by mend_mutex_
};

// `text` as it reads when its Windows-1252 bytes are decoded with the named
// code page (resolved as the log decoding resolves it), but only when that
// gives more Portuguese accented letters; otherwise, and on any encoding or
// decoding fault, `text` unchanged.
QString repair_mojibake(const QString& text, const QString& encoding);

// Test hook: called on the committing thread right before a poll's commit
// asks for the write lock, which it may wait for; set while no poll commits.
void set_before_write_lock_for_tests(std::function<void()> hook);
