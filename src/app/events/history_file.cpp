#include "app/events/history_file.h"

#include "app/core/clock.h"
#include "app/events/schema_upgrade.h"
#include "app/events/sqlite.h"
#include "platform/files.h"
#include "platform/system_error.h"

#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <atomic>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

std::atomic<std::uint64_t> next_file_serial{1};

// A thread's open connection to one store's file, kept from call to call,
// and the robots whose positions the thread read or stored through it.
struct ThreadConnection {
    std::shared_ptr<sqlite::Connection> connection;
    QSet<QString> robots;
};

// This thread's open connections, one per store; they close when the thread
// ends, or when the store is closed on this thread.
thread_local std::unordered_map<std::uint64_t, ThreadConnection> thread_connections;

// Readies the files of the database at `path`, opened and not yet read, for
// this user alone: by path, so that no lock of an open connection is lost.
// Side files left read-only by a run over a read-only database are made
// writable again once the database is. A link put at a side file, which
// SQLite would follow, is refused as the database's own open refuses one.
void keep_files_for_owner(const QString& path)
{
    const bool writable = platform::keep_for_owner(path, false);
    for (const QString& side : SIDE_FILES) {
        if (QFileInfo(path + side).isSymLink())
            throw sqlite::link_refused(path + side);
        platform::keep_for_owner(path + side, writable);
    }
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
    keep_files_for_owner(path);
    connection->set_busy_timeout(busy_timeout_ms);
    sqlite::Statement(*connection, "PRAGMA journal_mode=WAL").execute();
    // In WAL mode a commit then waits for no flush to the disk: it outlives
    // a crash of the program, a power cut may take the last ones, which were
    // stored with their positions and so are read again from the controller.
    sqlite::Statement(*connection, "PRAGMA synchronous=NORMAL").execute();
    if (small_cache)
        connection->execute_script(
            ("PRAGMA cache_size = -" + std::to_string(HistoryFile::WORKER_CACHE_KIB)).c_str());
    schema_upgrade::make_when_new(*connection);
    return connection;
}

// The robot's position and log folder, read through the connection `from` to
// a file deleted or replaced since, written into the file of `to` when that
// holds no position of the robot: a worker goes on where it was, and the
// lines that came meanwhile are new lines, stored once. A read of the old
// file goes on there with none of the new file's rows before it.
void carry_position(sqlite::Connection& from, sqlite::Connection& to, const QString& robot_id)
{
    sqlite::Statement state(from, "SELECT file_name, offset, tail, partial, reread_after_row FROM tail_state"
                                  " WHERE robot_id = ?");
    if (!state.bind(robot_id).step())
        return;
    sqlite::Statement folder(from, "SELECT name, modified FROM log_files WHERE robot_id = ?");
    folder.bind(robot_id);
    sqlite::Transaction transaction(to);
    if (sqlite::Statement(to, "SELECT 1 FROM tail_state WHERE robot_id = ?").bind(robot_id).step())
        return;
    const std::optional<std::int64_t> reread =
        state.optional_integer("reread_after_row") ? std::optional<std::int64_t>(0) : std::nullopt;
    sqlite::Statement(to, "INSERT INTO tail_state (robot_id, file_name, offset, tail, partial, reread_after_row,"
                          " updated_at) VALUES (?,?,?,?,?,?,?)")
        .bind(robot_id, state.optional_text("file_name"), state.integer("offset"), state.blob("tail"),
              state.blob("partial"), reread, timestamp_text(clock_source::current().now()))
        .execute();
    sqlite::Statement put(to, "INSERT OR IGNORE INTO log_files (robot_id, name, modified) VALUES (?,?,?)");
    while (folder.step()) {
        put.reset();
        put.bind(robot_id, folder.text("name"), folder.text("modified")).execute();
    }
    transaction.commit();
}

// The calling thread's slot of the file, with a connection that can be used.
ThreadConnection& ready_slot(std::uint64_t serial, const QString& path, int busy_timeout_ms, bool small_cache)
{
    ThreadConnection& slot = thread_connections[serial];
    // The file was deleted or replaced since this connection opened it (its
    // folder deleted while the program runs): what is stored from now on
    // goes to the file at the path, so the thread leaves the old one, taking
    // along the positions it holds.
    if (slot.connection && slot.connection->file_moved()) {
        const std::shared_ptr<sqlite::Connection> old =
            std::exchange(slot.connection, open_connection(path, busy_timeout_ms, small_cache));
        for (const QString& robot : std::exchange(slot.robots, {})) {
            try {
                carry_position(*old, *slot.connection, robot);
            } catch (const sqlite::DatabaseError&) {
                // Nothing readable to carry: the robot's log is read from its start.
            }
        }
    }
    // A connection that met an error is left for a new one, which may fare
    // better (a file made writable again, a side file deleted meanwhile).
    if (slot.connection && slot.connection->failed())
        slot.connection.reset();
    if (!slot.connection)
        slot.connection = open_connection(path, busy_timeout_ms, small_cache);
    return slot;
}

}  // namespace

HistoryFile::HistoryFile(const QString& path, int busy_timeout_ms)
    : path_(path), busy_timeout_ms_(busy_timeout_ms), serial_(next_file_serial++), owner_(std::this_thread::get_id())
{
}

HistoryFile::~HistoryFile()
{
    close();
}

std::unique_ptr<sqlite::Connection> HistoryFile::open_read_only(const QString& path)
{
    auto connection = std::make_unique<sqlite::Connection>(path, sqlite::Connection::Access::ReadOnly);
    keep_files_for_owner(path);
    return connection;
}

std::shared_ptr<sqlite::Connection> HistoryFile::thread_connection()
{
    return ready_slot(serial_, path_, busy_timeout_ms_, std::this_thread::get_id() != owner_).connection;
}

sqlite::Connection& HistoryFile::connection_holding(const QString& robot_id)
{
    ThreadConnection& slot = ready_slot(serial_, path_, busy_timeout_ms_, std::this_thread::get_id() != owner_);
    slot.robots.insert(robot_id);
    return *slot.connection;
}

void HistoryFile::close()
{
    thread_connections.erase(serial_);
}
