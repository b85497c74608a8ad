#include "app/events/history_file.h"

#include "app/core/clock.h"
#include "app/events/schema_upgrade.h"
#include "app/events/sqlite.h"
#include "app/ftp/log_times.h"
#include "platform/files.h"
#include "platform/system_error.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>

#include <sqlite3.h>

#include <atomic>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

std::atomic<std::uint64_t> next_file_serial{1};

const std::string LIMIT_JOURNAL = "PRAGMA journal_size_limit = " + std::to_string(JOURNAL_SIZE_LIMIT);

// A robot's position and log folder as a file holds them.
struct Position {
    struct Log {
        QString name;
        QString modified;
        std::optional<std::int64_t> size;
    };
    QString robot_id;
    std::optional<QString> file_name;
    std::int64_t offset = 0;
    QByteArray tail;
    QByteArray partial;
    bool reread_goes_on = false;
    QList<Log> folder;
    FirstSights first_sights;
};

// A thread's open connection to one store's file, kept from call to call,
// the robots whose positions the thread read or stored through it, and the
// positions read from a file the thread left, still to be written into the
// file at the path.
struct ThreadConnection {
    std::shared_ptr<sqlite::Connection> connection;
    QSet<QString> robots;
    QList<Position> to_carry;
};

// This thread's open connections, one per store; they close when the thread
// ends, or when the store is closed on this thread.
thread_local std::unordered_map<std::uint64_t, ThreadConnection> thread_connections;

// What stands at `path` is not opened as the history: `message` says why
// and what to do, its %1 the path.
sqlite::DatabaseError refused(const QString& path, const QString& message)
{
    return sqlite::DatabaseError(SQLITE_PERM, message.arg(path), path);
}

// Refuses what stands at `path` unless it is nothing or this user's own file
// without another name. A link SQLite would follow; a file of another user,
// or a second name of a file kept elsewhere, would give what the program
// stores to whoever put it there.
void refuse_unless_own(const QString& path)
{
    const std::optional<platform::PathEntry> entry = platform::entry_at(path);
    if (!entry)
        return;
    if (entry->link)
        throw sqlite::link_refused(path);
    if (!entry->own)
        throw refused(path, QStringLiteral("%1 pertence a outro usuário: o histórico de eventos não é aberto nele. "
                                           "Remova o arquivo, ou peça a quem o criou que o remova, para que o "
                                           "programa crie o próprio."));
    if (entry->regular && entry->names > 1)
        throw refused(path, QStringLiteral("%1 tem mais de um nome no disco (um link físico que o programa não "
                                           "criou): o histórico de eventos não é aberto nele. Remova o outro nome, "
                                           "ou ponha no lugar uma cópia do arquivo, para que o programa o use."));
}

// The side files at `path`, refused as the database is, for this user
// alone; writable again, when the database is, if a run over a read-only
// database left them read-only.
void keep_side_files_for_owner(const QString& path, bool writable)
{
    for (const QString& side : SIDE_FILES) {
        refuse_unless_own(path + side);
        platform::keep_for_owner(path + side, writable);
    }
}

// Readies the files of the database at `path`, opened by `connection` and
// not yet read, for this user alone: by path, so that no lock of an open
// connection is lost. Gives whether the database is writable.
bool keep_files_for_owner(const QString& path, const sqlite::Connection& connection)
{
    refuse_unless_own(path);
    // The file looked at is the one opened.
    if (connection.file_moved())
        throw sqlite::DatabaseError(SQLITE_CANTOPEN,
                                    QStringLiteral("%1 foi trocado por outro arquivo enquanto era aberto").arg(path), path);
    const bool writable = platform::keep_for_owner(path, false);
    keep_side_files_for_owner(path, writable);
    return writable;
}

// Opens a connection; `small_cache` gives it a page cache of
// HistoryFile::WORKER_CACHE_KIB.
std::shared_ptr<sqlite::Connection> open_connection(const QString& path, int busy_timeout_ms, bool small_cache)
{
    // The data folder deleted while the program runs is made again, as the
    // program makes it, before SQLite makes the file in it.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        try {
            platform::make_own_folder(folder, false);
        } catch (const platform::SystemError& e) {
            // Told as the history that cannot be opened, with the folder's own reason.
            throw sqlite::DatabaseError(SQLITE_CANTOPEN, e.message(), path, e.code());
        }
    }
    auto connection = std::make_shared<sqlite::Connection>(path);
    // Before the first read, which makes the side files with the file's mode.
    const bool writable = keep_files_for_owner(path, *connection);
    connection->set_busy_timeout(busy_timeout_ms);
    sqlite::Statement(*connection, "PRAGMA journal_mode=WAL").execute();
    sqlite::Statement(*connection, LIMIT_JOURNAL).execute();
    // In WAL mode a commit then waits for no flush to the disk: it outlives
    // a crash of the program, a power cut may take the last ones, which were
    // stored with their positions and so are read again from the controller.
    sqlite::Statement(*connection, "PRAGMA synchronous=NORMAL").execute();
    if (small_cache)
        connection->execute_script(
            ("PRAGMA cache_size = -" + std::to_string(HistoryFile::WORKER_CACHE_KIB)).c_str());
    schema_upgrade::make_when_new(*connection);
    // Made by now, with the file's mode, which may let their owner run them.
    keep_side_files_for_owner(path, writable);
    return connection;
}

std::optional<Position> read_position(sqlite::Connection& from, const QString& robot_id)
{
    sqlite::Statement state(from, "SELECT file_name, offset, tail, partial, reread_after_row FROM tail_state"
                                  " WHERE robot_id = ?");
    if (!state.bind(robot_id).step())
        return std::nullopt;
    Position position{robot_id,           state.optional_text("file_name"), state.integer("offset"),
                      state.blob("tail"), state.blob("partial"),
                      state.optional_integer("reread_after_row").has_value(), {}, {}};
    sqlite::Statement folder(from, "SELECT name, modified, size FROM log_files WHERE robot_id = ?");
    folder.bind(robot_id);
    while (folder.step())
        position.folder.append({folder.text("name"), folder.text("modified"), folder.optional_integer("size")});
    sqlite::Statement seen(from, "SELECT head, size FROM log_first_sights WHERE robot_id = ?");
    seen.bind(robot_id);
    while (seen.step())
        position.first_sights.append(FirstSight{seen.blob("head"), seen.integer("size")});
    return position;
}

// A robot's position read from a file deleted or replaced since, written
// into the file of `to` when that holds no position of the robot: a worker
// goes on where it was, and the lines that came meanwhile are new lines,
// stored once. A read of the old file goes on there with none of the new
// file's rows before it.
void write_position(sqlite::Connection& to, const Position& position)
{
    sqlite::Transaction transaction(to);
    if (sqlite::Statement(to, "SELECT 1 FROM tail_state WHERE robot_id = ?").bind(position.robot_id).step())
        return;
    const std::optional<std::int64_t> reread =
        position.reread_goes_on ? std::optional<std::int64_t>(0) : std::nullopt;
    sqlite::Statement(to, "INSERT INTO tail_state (robot_id, file_name, offset, tail, partial, reread_after_row,"
                          " updated_at) VALUES (?,?,?,?,?,?,?)")
        .bind(position.robot_id, position.file_name, position.offset, position.tail, position.partial, reread,
              timestamp_text(clock_source::current().now()))
        .execute();
    sqlite::Statement put(to, "INSERT OR IGNORE INTO log_files (robot_id, name, modified, size) VALUES (?,?,?,?)");
    for (const Position::Log& log : position.folder) {
        put.reset();
        put.bind(position.robot_id, log.name, log.modified, log.size).execute();
    }
    sqlite::Statement seen(to, "INSERT OR IGNORE INTO log_first_sights (robot_id, head, size) VALUES (?,?,?)");
    for (const FirstSight& sight : position.first_sights) {
        seen.reset();
        seen.bind(position.robot_id, sight.head, sight.size).execute();
    }
    transaction.commit();
}

}  // namespace

HistoryFile::HistoryFile(const QString& path, int busy_timeout_ms)
    : path_(path), busy_timeout_ms_(busy_timeout_ms), serial_(next_file_serial++)
{
}

HistoryFile::~HistoryFile()
{
    close();
}

std::unique_ptr<sqlite::Connection> HistoryFile::open_read_only(const QString& path)
{
    auto connection = std::make_unique<sqlite::Connection>(path, sqlite::Connection::Access::ReadOnly);
    keep_files_for_owner(path, *connection);
    return connection;
}

std::shared_ptr<sqlite::Connection> HistoryFile::thread_connection()
{
    return ready_connection(nullptr);
}

sqlite::Connection& HistoryFile::connection_holding(const QString& robot_id)
{
    return *ready_connection(&robot_id);
}

void HistoryFile::close()
{
    thread_connections.erase(serial_);
}

std::shared_ptr<sqlite::Connection> HistoryFile::ready_connection(const QString* robot_id)
{
    ThreadConnection& slot = thread_connections[serial_];
    // The file was deleted or replaced since this connection opened it (its
    // folder deleted, or the file moved away, while the program runs): what
    // is stored from now on goes to the file at the path, so the thread
    // leaves the old one, taking along the positions it holds. They are read
    // through the old connection before anything is opened at the path.
    if (slot.connection && slot.connection->file_moved()) {
        const std::shared_ptr<sqlite::Connection> old = std::exchange(slot.connection, nullptr);
        for (const QString& robot : std::exchange(slot.robots, {})) {
            try {
                if (std::optional<Position> position = read_position(*old, robot))
                    slot.to_carry.append(std::move(*position));
            } catch (const sqlite::DatabaseError&) {
                // Nothing readable to carry: the robot's log is read from its start.
            }
        }
        // What was stored last goes into the file itself: one moved away
        // keeps it without the side files left at the path.
        try {
            old->execute_script("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const sqlite::DatabaseError&) {
            // Left in the old side files, which the old connections still read.
        }
    }
    // A connection that met an error is left for a new one, which may fare
    // better (a file made writable again, a side file deleted meanwhile).
    if (slot.connection && slot.connection->failed())
        slot.connection.reset();
    if (!slot.connection)
        slot.connection = open_at_path(robot_id != nullptr);
    for (const Position& position : std::exchange(slot.to_carry, {})) {
        try {
            write_position(*slot.connection, position);
        } catch (const sqlite::DatabaseError&) {
            // Not stored: the robot's log is read from its start.
        }
    }
    if (robot_id)
        slot.robots.insert(*robot_id);
    return slot.connection;
}

std::shared_ptr<sqlite::Connection> HistoryFile::open_at_path(bool small_cache)
{
    const std::lock_guard lock(opening_mutex_);
    const std::optional<platform::PathEntry> history = platform::entry_at(path_);
    const bool replaced = opened_history_ && !(history && history->same_file(*opened_history_));
    if (replaced) {
        // The side files of the file that left, which the connections still
        // open on it share. A new connection would take them as its own: the
        // old file's pages applied to another file, their index written over
        // under the old connections. They go; the old connections keep them.
        for (qsizetype i = 0; i < SIDE_FILES.size(); ++i) {
            const std::optional<platform::PathEntry> side = platform::entry_at(path_ + SIDE_FILES[i]);
            if (side && opened_sides_[i] && side->same_file(*opened_sides_[i]))
                QFile::remove(path_ + SIDE_FILES[i]);
        }
    }
    std::shared_ptr<sqlite::Connection> connection = open_connection(path_, busy_timeout_ms_, small_cache);
    // A file put in place of the one before (an older copy brought back)
    // gains what this version keeps, as at start.
    if (replaced)
        schema_upgrade::make_what_is_missing(*connection);
    opened_history_ = platform::entry_at(path_);
    for (qsizetype i = 0; i < SIDE_FILES.size(); ++i)
        opened_sides_[i] = platform::entry_at(path_ + SIDE_FILES[i]);
    return connection;
}
