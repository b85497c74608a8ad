#include "app/events/store.h"

#include "app/core/clock.h"
#include "app/core/config.h"
#include "app/events/index_repair.h"
#include "app/events/parser.h"
#include "app/events/schema.h"
#include "app/events/schema_upgrade.h"
#include "app/util/codepage.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <limits>
#include <queue>
#include <string>
#include <utility>
#include <vector>

namespace {

std::function<void()> before_write_lock;

// Whether a robot has a line of a given raw hash stored.
constexpr std::string_view KNOWN_LINE = "SELECT 1 FROM events WHERE robot_id = ? AND raw_hash = ? LIMIT 1";

// The statements of every poll, kept with the connection that runs them.
constexpr std::string_view LOAD_POSITION =
    "SELECT file_name, offset, tail, partial, reread_after_row FROM tail_state WHERE robot_id = ?";
constexpr std::string_view PUT_POSITION =
    "INSERT INTO tail_state (robot_id, file_name, offset, tail, partial, reread_after_row, updated_at)"
    " VALUES (?,?,?,?,?,?,?) ON CONFLICT(robot_id) DO UPDATE SET file_name=excluded.file_name,"
    " offset=excluded.offset, tail=excluded.tail, partial=excluded.partial,"
    " reread_after_row=excluded.reread_after_row, updated_at=excluded.updated_at";
constexpr std::string_view INSERT_EVENT =
    "INSERT INTO events (robot_id, received_at, log_ts, code, category, severity, text, raw, raw_hash, is_history,"
    " acked) VALUES (?,?,?,?,?,?,?,?,?,?,?)";
// A line's copies among the robot's rows up to ?3.
constexpr std::string_view COUNT_COPIES =
    "SELECT count(*) AS n FROM events WHERE robot_id = ?1 AND raw_hash = ?2 AND id <= ?3";
// A read anew's skip tallies: a row per piece holding what the piece
// changed, and the rows of earlier versions, a row per line.
constexpr std::string_view LOAD_LINE_TALLIES = "SELECT raw_hash, skipped FROM reread_skips WHERE robot_id = ?";
constexpr std::string_view LOAD_PIECE_TALLIES =
    "SELECT piece, tallies FROM reread_skip_pieces WHERE robot_id = ? ORDER BY piece";
constexpr std::string_view PUT_PIECE_TALLIES =
    "INSERT OR REPLACE INTO reread_skip_pieces (robot_id, piece, tallies) VALUES (?,?,?)";
constexpr std::string_view DROP_LINE_TALLIES = "DELETE FROM reread_skips WHERE robot_id = ?";
constexpr std::string_view DROP_PIECE_TALLIES = "DELETE FROM reread_skip_pieces WHERE robot_id = ?";
constexpr std::string_view PUT_LOG_FILE =
    "INSERT INTO log_files (robot_id, name, modified, size) VALUES (?,?,?,?)"
    " ON CONFLICT(robot_id, name) DO UPDATE SET modified=excluded.modified, size=excluded.size";
constexpr std::string_view DROP_LOG_FILE = "DELETE FROM log_files WHERE robot_id = ? AND name = ?";

// When an event happened, as the lists order events: its log time stamp, else the time it was received.
const std::string EVENT_TIME = "COALESCE(NULLIF(log_ts, ''), received_at)";

// Rows of the whole history are read this many at a time by the re-parse.
constexpr std::int64_t REPROCESS_BATCH = 1000;

// The tallies of the robot's read anew under way as events.db keeps them:
// the rows an earlier version kept a line each, then each piece's changes
// in the order of the pieces.
void load_tallies(sqlite::Connection& c, const QString& robot_id, std::int64_t began_after, SkipTallies& tallies)
{
    tallies.begin(began_after);
    sqlite::Statement& lines = c.kept(LOAD_LINE_TALLIES);
    lines.bind(robot_id);
    SkipTallies::Changes earlier;
    while (lines.step())
        earlier.push_back({SkipTallies::key_of(lines.text("raw_hash")),
                           static_cast<std::uint32_t>(lines.integer("skipped"))});
    lines.reset();
    tallies.apply(earlier);
    sqlite::Statement& pieces = c.kept(LOAD_PIECE_TALLIES);
    pieces.bind(robot_id);
    while (pieces.step()) {
        tallies.apply(SkipTallies::decode(pieces.blob("tallies")));
        tallies.counted_piece(pieces.integer("piece"));
    }
    pieces.reset();
}

struct RobotFilter {
    std::string condition;  // empty, or beginning with a blank
    QStringList robot_ids;  // bound to the condition's placeholders, in order
};

// Absent means every robot; an empty list matches none (SQLite accepts "IN ()").
RobotFilter robot_filter(const std::optional<QStringList>& robot_ids)
{
    if (!robot_ids)
        return {};
    std::string marks;
    for (qsizetype i = 0; i < robot_ids->size(); ++i)
        marks += i == 0 ? "?" : ",?";
    return {" WHERE robot_id IN (" + marks + ")", *robot_ids};
}

void bind_robot_ids(sqlite::Statement& statement, const QStringList& robot_ids)
{
    int index = 0;
    for (const QString& id : robot_ids)
        statement.bind_at(++index, id);
}

Event row_to_event(const sqlite::Statement& r)
{
    return Event{
        .robot_id = r.text("robot_id"),
        .raw = r.text("raw"),
        .log_ts = r.text("log_ts"),
        .code = r.text("code"),
        .category = r.text("category"),
        .severity = r.text("severity"),
        .text = r.text("text"),
        .received_at = r.text("received_at"),
        .is_history = r.integer("is_history") != 0,
        .acked = r.integer("acked") != 0,
        .id = r.integer("id"),
    };
}

bool same_parse(const Event& a, const Event& b)
{
    return a.log_ts == b.log_ts && a.code == b.code && a.category == b.category && a.severity == b.severity
        && a.text == b.text && a.raw == b.raw;
}

}  // namespace

EventCursor::EventCursor(std::shared_ptr<sqlite::Connection> connection, std::string_view sql)
    : connection_(std::move(connection)), statement_(*connection_, sql)
{
}

EventList EventCursor::next_batch(qsizetype max_count)
{
    EventList batch;
    while (!done_ && batch.size() < max_count) {
        if (statement_.step())
            batch.append(row_to_event(statement_));
        else
            done_ = true;
    }
    return batch;
}

Store::Store(const QString& path, int busy_timeout_ms) : file_(path, busy_timeout_ms)
{
    upgrade_pending_ = schema_upgrade::migrate(conn());
}

bool Store::history_to_prepare(const QString& path)
{
    return QFileInfo::exists(path) && schema_upgrade::history_to_prepare(*HistoryFile::open_read_only(path));
}

void Store::close()
{
    file_.close();
}

int Store::reprocess(const LineParser& parser, const std::optional<QString>& repair_encoding)
{
    sqlite::Connection& c = conn();
    const bool repair = repair_encoding && !repair_encoding->isEmpty();
    int count = 0;
    sqlite::Transaction transaction(c);
    sqlite::Statement select(c, "SELECT " + std::string(COLUMNS) + " FROM events WHERE id > ? ORDER BY id LIMIT ?");
    sqlite::Statement remove(c, "DELETE FROM events WHERE id = ?");
    sqlite::Statement update(c, "UPDATE events SET log_ts=?, code=?, category=?, severity=?, text=?, raw=?, raw_hash=?"
                                " WHERE id=?");
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        // Each batch is read whole before any of its rows changes.
        std::vector<Event> rows;
        select.reset();
        select.bind(after, REPROCESS_BATCH);
        while (select.step())
            rows.push_back(row_to_event(select));
        if (rows.empty())
            break;
        after = *rows.back().id;
        for (const Event& row : rows) {
            const QString line = repair ? repair_mojibake(row.raw, *repair_encoding) : row.raw;
            if (parser.is_ignored(line)) {
                remove.reset();
                remove.bind(*row.id).execute();
                ++count;
                continue;
            }
            const Event parsed = parser.parse(row.robot_id, line);
            if (same_parse(parsed, row))
                continue;
            update.reset();
            update.bind(parsed.log_ts, parsed.code, parsed.category, parsed.severity, parsed.text, parsed.raw,
                        parsed.raw_hash(), *row.id)
                .execute();
            ++count;
        }
    }
    if (upgrade_pending_)
        schema_upgrade::mark_rows_parsed(c);
    transaction.commit();
    upgrade_pending_ = false;
    return count;
}

TailState Store::load_state(const QString& robot_id)
{
    sqlite::Statement& statement = file_.connection_holding(robot_id).kept(LOAD_POSITION);
    statement.bind(robot_id);
    TailState state;
    if (statement.step())
        state = {statement.optional_text("file_name"), statement.integer("offset"), statement.blob("tail"),
                 statement.blob("partial"), statement.optional_integer("reread_after_row")};
    statement.reset();
    return state;
}

void Store::reset_state(const QString& robot_id)
{
    sqlite::Connection& c = conn();
    sqlite::Transaction transaction(c);
    sqlite::Statement(c, "DELETE FROM tail_state WHERE robot_id = ?").bind(robot_id).execute();
    sqlite::Statement(c, "DELETE FROM log_files WHERE robot_id = ?").bind(robot_id).execute();
    sqlite::Statement(c, "DELETE FROM log_first_sights WHERE robot_id = ?").bind(robot_id).execute();
    sqlite::Statement(c, DROP_LINE_TALLIES).bind(robot_id).execute();
    sqlite::Statement(c, DROP_PIECE_TALLIES).bind(robot_id).execute();
    transaction.commit();
}

LogTimes Store::load_log_times(const QString& robot_id)
{
    sqlite::Statement statement(file_.connection_holding(robot_id), "SELECT name, modified FROM log_files WHERE robot_id = ?");
    statement.bind(robot_id);
    LogTimes times;
    while (statement.step())
        times.insert(statement.text("name"), statement.text("modified"));
    return times;
}

LogSizes Store::load_log_sizes(const QString& robot_id)
{
    sqlite::Statement statement(file_.connection_holding(robot_id),
                                "SELECT name, size FROM log_files WHERE robot_id = ? AND size IS NOT NULL");
    statement.bind(robot_id);
    LogSizes sizes;
    while (statement.step())
        sizes.insert(statement.text("name"), statement.integer("size"));
    return sizes;
}

FirstSights Store::load_first_sights(const QString& robot_id)
{
    sqlite::Statement statement(file_.connection_holding(robot_id),
                                "SELECT head, size FROM log_first_sights WHERE robot_id = ?");
    statement.bind(robot_id);
    FirstSights sights;
    while (statement.step())
        sights.append(FirstSight{statement.blob("head"), statement.integer("size")});
    return sights;
}

bool Store::has_line(const QString& robot_id, const QString& raw_hash)
{
    return sqlite::Statement(conn(), KNOWN_LINE).bind(robot_id, raw_hash).step();
}

std::int64_t Store::last_row_id()
{
    sqlite::Statement statement(conn(), "SELECT ifnull(max(id), 0) AS id FROM events");
    statement.step();
    return statement.integer("id");
}

EventList Store::commit_poll(const QString& robot_id, const TailState& state, EventList& events,
                             const std::optional<ReadAnew>& read_anew, const LogTimesChange& folder)
{
    const auto damaged_history = [](const sqlite::DatabaseError& e) {
        return sqlite::DatabaseError(e.code(), QStringLiteral("O histórico de eventos está danificado: ") + e.message(),
                                     e.file(), e.system_code());
    };
    try {
        return commit_in_file_at_path(robot_id, state, events, read_anew, folder);
    } catch (const sqlite::DatabaseError& e) {
        if (!e.damaged())
            throw;
        if (!mend_indexes())
            throw damaged_history(e);
    }
    try {
        return commit_in_file_at_path(robot_id, state, events, read_anew, folder);
    } catch (const sqlite::DatabaseError& e) {
        if (e.damaged())
            throw damaged_history(e);
        throw;
    }
}

EventList Store::commit_in_file_at_path(const QString& robot_id, TailState state, EventList& events,
                                        std::optional<ReadAnew> read_anew, const LogTimesChange& folder)
{
    // Made again for as long as the file leaves its path while the poll
    // waits for the write lock.
    for (;;) {
        if (std::optional<EventList> stored = commit_poll_once(robot_id, state, events, read_anew, folder))
            return std::move(*stored);
        // The poll goes on in the file now at the path, as its carried
        // position does: none of that file's rows came before its read anew.
        if (read_anew && read_anew->piece != ReadAnew::Piece::Whole)
            read_anew->began_after = 0;
        if (state.reread_after_row)
            state.reread_after_row = 0;
    }
}

bool Store::mend_indexes()
{
    const std::lock_guard lock(mend_mutex_);
    if (indexes_mended_)
        return *indexes_mended_;
    try {
        indexes_mended_ = index_repair::rebuild_indexes(conn(), file_.busy_timeout_ms());
    } catch (const sqlite::DatabaseError& e) {
        // Kept from the rebuild by something else (a lock held too long):
        // the next poll that meets the damage tries again.
        if (e.damaged())
            indexes_mended_ = false;
    }
    // This thread's connection knows the schema from before.
    close();
    return indexes_mended_.value_or(false);
}

std::optional<EventList> Store::commit_poll_once(const QString& robot_id, const TailState& state, EventList& events,
                                                 const std::optional<ReadAnew>& read_anew,
                                                 const LogTimesChange& folder)
{
    const QString now = timestamp_text(clock_source::current().now());
    sqlite::Connection& c = file_.connection_holding(robot_id);
    // Begun right before the first write: the duplicate checks made before
    // it read without holding the write lock. The lock may be waited for,
    // while the file leaves its path: whether it is still there is known
    // once the lock is held, and a file that left takes nothing.
    std::optional<sqlite::Transaction> transaction;
    // The counts before the first write share one read; they concern rows
    // no other connection writes (the robot's, or those before the read).
    std::optional<sqlite::ReadTransaction> reading;
    const auto begin = [&] {
        if (reading) {
            reading->end();
            reading.reset();
        }
        if (before_write_lock)
            before_write_lock();
        transaction.emplace(c);
        return !c.file_moved();
    };
    // How often each line stands in the robot's rows stored before the read,
    // asked at its first copy in this call (no copy of it is stored by this
    // call before), and how many of those copies the read has skipped: its
    // earlier pieces, and this call.
    struct Copies {
        std::int64_t before = 0;
        std::int64_t skipped = 0;
        std::int64_t skipped_earlier = 0;
        SkipTallies::Key key{};
    };
    QHash<QString, Copies> copies;
    const ReadAnew::Piece piece = read_anew ? read_anew->piece : ReadAnew::Piece::Whole;
    const bool after_first = piece == ReadAnew::Piece::Next || piece == ReadAnew::Piece::Last;
    const bool read_goes_on = piece == ReadAnew::Piece::First || piece == ReadAnew::Piece::Next;
    // The last row stored before the read: of a read in one call, the last before the call.
    const std::int64_t before_read =
        piece != ReadAnew::Piece::Whole ? read_anew->began_after : std::numeric_limits<std::int64_t>::max();
    sqlite::Statement& count = c.kept(COUNT_COPIES);
    sqlite::Statement& insert = c.kept(INSERT_EVENT);
    if (read_anew)
        reading.emplace(c);
    // The skips of the read's earlier pieces: the caller's, or else events.db's.
    SkipTallies taken;
    const SkipTallies* earlier = &taken;
    if (after_first && read_anew->tallies && read_anew->tallies->count_read(before_read))
        earlier = read_anew->tallies;
    else if (after_first)
        load_tallies(c, robot_id, before_read, taken);
    else
        taken.begin(before_read);
    // The stored events once a line was skipped; until then, those of `events` so far.
    std::optional<EventList> stored;
    for (qsizetype at = 0; at < events.size(); ++at) {
        Event& event = events[at];
        const QString hash = event.raw_hash();
        if (read_anew) {
            auto seen = copies.find(hash);
            if (seen == copies.end()) {
                count.bind(robot_id, hash, before_read).step();
                Copies found{count.integer("n")};
                // Reset at once: a statement left on its row would hold a
                // read of the file, which the write lock could not follow.
                count.reset();
                // A line of none of the rows before a read in pieces has
                // nothing to skip, whatever this call stores: no need to
                // keep it (the rows stored now lie after those).
                if (found.before == 0 && piece != ReadAnew::Piece::Whole) {
                    seen = copies.end();
                } else {
                    if (piece != ReadAnew::Piece::Whole) {
                        found.key = SkipTallies::key_of(hash);
                        found.skipped = found.skipped_earlier = earlier->skipped(found.key);
                    }
                    seen = copies.insert(hash, found);
                }
            }
            if (seen != copies.end() && seen->skipped < seen->before) {
                ++seen->skipped;
                if (!stored)
                    stored = events.first(at);
                continue;
            }
        }
        if (event.received_at.isEmpty())
            event.received_at = now;
        if (!transaction && !begin())
            return std::nullopt;
        insert.reset();
        insert.bind(robot_id, event.received_at, event.log_ts, event.code, event.category, event.severity, event.text,
                    event.raw, hash, event.is_history, event.acked)
            .execute();
        event.id = c.last_insert_rowid();
        if (stored)
            stored->append(event);
    }
    if (!transaction && !begin())
        return std::nullopt;
    c.kept(PUT_POSITION)
        .bind(robot_id, state.file_name, state.offset, state.tail, state.partial, state.reread_after_row, now)
        .execute();
    // The skip tallies go with the position: a read anew that goes on adds a
    // row of what its piece changed; any other commit drops the robot's, the
    // read's last piece with them.
    if (piece != ReadAnew::Piece::Next) {
        c.kept(DROP_LINE_TALLIES).bind(robot_id).execute();
        c.kept(DROP_PIECE_TALLIES).bind(robot_id).execute();
    }
    SkipTallies::Changes changed;
    if (read_goes_on) {
        for (const Copies& line : copies) {
            if (line.skipped != line.skipped_earlier)
                changed.push_back({line.key, static_cast<std::uint32_t>(line.skipped)});
        }
        if (!changed.empty())
            c.kept(PUT_PIECE_TALLIES).bind(robot_id, earlier->pieces(), SkipTallies::encode(changed)).execute();
    }
    if (!folder.put.isEmpty()) {
        sqlite::Statement& put = c.kept(PUT_LOG_FILE);
        for (auto it = folder.put.cbegin(); it != folder.put.cend(); ++it) {
            const auto size = folder.sizes.constFind(it.key());
            put.reset();
            put.bind(robot_id, it.key(), it.value(),
                     size == folder.sizes.cend() ? std::nullopt : std::optional<std::int64_t>(*size))
                .execute();
        }
    }
    if (!folder.gone.isEmpty()) {
        sqlite::Statement& gone = c.kept(DROP_LOG_FILE);
        for (const QString& name : folder.gone) {
            gone.reset();
            gone.bind(robot_id, name).execute();
        }
    }
    if (!folder.first_sights.isEmpty()) {
        sqlite::Statement seen(c, "INSERT OR IGNORE INTO log_first_sights (robot_id, head, size) VALUES (?,?,?)");
        for (const FirstSight& sight : folder.first_sights) {
            seen.reset();
            seen.bind(robot_id, sight.head, sight.size).execute();
        }
    }
    transaction->commit();
    // Kept until the next poll, the pages would serve nothing: another
    // robot's commit meanwhile makes SQLite drop them at the next read. A
    // hundred robots would hold their last commits' pages for good.
    c.release_cache();
    if (read_anew && read_anew->tallies) {
        SkipTallies& held = *read_anew->tallies;
        if (!read_goes_on) {
            held.forget();
        } else {
            if (earlier != &held)
                held = std::move(taken);
            if (!changed.empty()) {
                held.apply(changed);
                held.counted_piece(held.pieces());
            }
        }
    }
    // Every event stored: the list itself, shared, not a copy of each.
    return stored ? *std::move(stored) : events;
}

EventList Store::recent_events(const std::optional<QStringList>& robot_ids, std::int64_t limit)
{
    const RobotFilter filter = robot_filter(robot_ids);
    sqlite::Statement statement(conn(), "SELECT " + std::string(COLUMNS) + " FROM events" + filter.condition
                                            + " ORDER BY id DESC LIMIT ?");
    bind_robot_ids(statement, filter.robot_ids);
    statement.bind_at(static_cast<int>(filter.robot_ids.size()) + 1, limit);
    EventList events;
    while (statement.step())
        events.append(row_to_event(statement));
    return events;
}

namespace {

// Walks the newest rows of the given robots merged largest id first, each
// robot's at most `per_robot` and at most `limit` in all, one cursor per
// robot: `visit` gets the robot's place in the list and its cursor on the
// row, and stops the walk by answering false. A robot `whole` answers false
// for is read from the index alone: its cursor holds the row's id only.
void walk_newest(sqlite::Connection& c, const QStringList& robot_ids, std::int64_t per_robot, std::int64_t limit,
                 const std::function<bool(qsizetype)>& whole,
                 const std::function<bool(qsizetype, const sqlite::Statement&)>& visit)
{
    std::vector<sqlite::Statement> cursors;
    cursors.reserve(static_cast<std::size_t>(robot_ids.size()));
    std::priority_queue<std::pair<std::int64_t, qsizetype>> heads;
    for (qsizetype at = 0; at < robot_ids.size(); ++at) {
        const std::string columns = whole(at) ? std::string(COLUMNS) : std::string("id");
        sqlite::Statement& cursor = cursors.emplace_back(
            c, "SELECT " + columns + " FROM events WHERE robot_id = ? ORDER BY id DESC LIMIT ?");
        cursor.bind(robot_ids.at(at), per_robot);
        if (cursor.step())
            heads.emplace(cursor.integer("id"), at);
    }
    for (std::int64_t taken = 0; taken < limit && !heads.empty(); ++taken) {
        const qsizetype at = heads.top().second;
        heads.pop();
        sqlite::Statement& cursor = cursors[static_cast<std::size_t>(at)];
        if (!visit(at, cursor))
            return;
        if (cursor.step())
            heads.emplace(cursor.integer("id"), at);
    }
}

}  // namespace

QList<EventPtr> Store::newest_events(const QStringList& robot_ids, std::int64_t per_robot, std::int64_t limit)
{
    QList<EventPtr> events;
    events.reserve(std::max<std::int64_t>(0, std::min<std::int64_t>(limit, per_robot * robot_ids.size())));
    walk_newest(
        conn(), robot_ids, per_robot, limit, [](qsizetype) { return true; },
        [&events](qsizetype, const sqlite::Statement& row) {
            events.append(std::make_shared<ListedEvent>(row_to_event(row)));
            return true;
        });
    return events;
}

QList<EventPtr> Store::newest_events_of(const QString& robot_id, const QStringList& robot_ids, std::int64_t per_robot,
                                        std::int64_t limit, std::int64_t count)
{
    QList<EventPtr> events;
    if (count <= 0)
        return events;
    const auto is_robot = [&robot_ids, &robot_id](qsizetype at) { return robot_ids.at(at) == robot_id; };
    walk_newest(conn(), robot_ids, per_robot, limit, is_robot, [&](qsizetype at, const sqlite::Statement& row) {
        if (is_robot(at))
            events.append(std::make_shared<ListedEvent>(row_to_event(row)));
        return events.size() < count;
    });
    return events;
}

std::optional<Event> Store::newest_line(const QString& robot_id, std::string_view prefilter,
                                        const std::function<bool(const Event&)>& accepts)
{
    sqlite::Statement statement(conn(), "SELECT " + std::string(COLUMNS) + " FROM events WHERE robot_id = ? AND "
                                            + std::string(prefilter) + " ORDER BY id DESC");
    statement.bind(robot_id);
    while (statement.step()) {
        Event ev = row_to_event(statement);
        if (accepts(ev))
            return ev;
    }
    return std::nullopt;
}

EventCursor Store::all_events()
{
    return EventCursor(file_.thread_connection(),
                       "SELECT " + std::string(COLUMNS) + " FROM events ORDER BY " + EVENT_TIME + " DESC, id DESC");
}

std::int64_t Store::count_events()
{
    sqlite::Statement statement(conn(), "SELECT COUNT(*) AS n FROM events");
    statement.step();
    return statement.integer("n");
}

void Store::ack(const QList<std::int64_t>& ids)
{
    sqlite::Connection& c = conn();
    sqlite::Transaction transaction(c);
    sqlite::Statement update(c, "UPDATE events SET acked = 1 WHERE id = ?");
    for (const std::int64_t id : ids) {
        update.reset();
        update.bind(id).execute();
    }
    transaction.commit();
}

void Store::ack_all(const std::optional<QStringList>& robot_ids)
{
    const RobotFilter filter = robot_filter(robot_ids);
    const std::string condition = filter.condition.empty() ? " WHERE acked = 0" : filter.condition + " AND acked = 0";
    sqlite::Connection& c = conn();
    sqlite::Transaction transaction(c);
    sqlite::Statement update(c, "UPDATE events SET acked = 1" + condition);
    bind_robot_ids(update, filter.robot_ids);
    update.execute();
    transaction.commit();
}

void Store::ack_faults_through(const QString& robot_id, std::int64_t last_id)
{
    sqlite::Statement(conn(), "UPDATE events SET acked = 1 WHERE robot_id = ? AND id <= ? AND " + std::string(PENDING_FAULT))
        .bind(robot_id, last_id)
        .execute();
}

QHash<QString, PendingFaults> Store::pending_faults()
{
    // Counted in the index of these rows alone: the planner would rather
    // take the wider index of unacknowledged rows and read each row's robot
    // from the table, ten times slower over a long history.
    sqlite::Statement statement(conn(), "SELECT robot_id, count(*) AS n, max(id) AS newest FROM events"
                                        " INDEXED BY ix_events_robot_pending WHERE "
                                            + std::string(PENDING_FAULT) + " GROUP BY robot_id");
    QHash<QString, PendingFaults> pending;
    while (statement.step())
        pending.insert(statement.text("robot_id"), {statement.integer("n"), statement.integer("newest")});
    return pending;
}

QList<EventPtr> Store::pending_faults_before(const QString& robot_id, std::int64_t before_id, std::int64_t limit)
{
    sqlite::Statement statement(conn(), "SELECT " + std::string(COLUMNS) + " FROM events INDEXED BY"
                                            " ix_events_robot_pending WHERE robot_id = ? AND id < ? AND "
                                            + std::string(PENDING_FAULT) + " ORDER BY id DESC LIMIT ?");
    statement.bind(robot_id, before_id, limit);
    QList<EventPtr> faults;
    while (statement.step())
        faults.append(std::make_shared<ListedEvent>(row_to_event(statement)));
    return faults;
}

QString repair_mojibake(const QString& text, const QString& encoding)
{
    const auto score = [](const QString& s) {
        return std::count_if(s.begin(), s.end(), [](QChar c) { return PT_LETTERS.contains(c); });
    };
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text;
    // As in the log decoding, an empty name means the controllers' default.
    const auto codec = codepage::lookup(encoding.isEmpty() ? DEFAULT_LOG_ENCODING : encoding);
    if (!codec)
        return text;
    try {
        const QString decoded =
            codepage::decode_strict(codepage::encode_strict(text, codepage::Codec::Cp1252), *codec);
        return score(decoded) > score(text) ? decoded : text;
    } catch (const ValueError&) {
        return text;
    }
}

void set_before_write_lock_for_tests(std::function<void()> hook)
{
    before_write_lock = std::move(hook);
}
