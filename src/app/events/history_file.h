#pragma once

#include "platform/path_entry.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace sqlite {
class Connection;
}

// The side files SQLite keeps beside the history in WAL mode.
inline const QStringList SIDE_FILES = {QStringLiteral("-wal"), QStringLiteral("-shm")};

// The size the write-ahead log is cut back to once written into the file:
// without a limit it keeps the size of its largest burst.
inline constexpr std::int64_t JOURNAL_SIZE_LIMIT = 4 * 1024 * 1024;

// events.db as the threads of one store reach it. Each thread works on its
// own connection, kept from call to call (opening one reads the whole schema
// again), and SQLite's single write lock, waited for up to the busy timeout,
// orders the writers. The file and its side files are for this user alone,
// their modes changed by path only: closing a descriptor of the file would
// drop the locks of the open connections, which other programs on the file
// rely on. A link at the path is refused, and so is a file of another user
// or one with a second name. A file deleted or moved away while the program
// runs (its folder too), or replaced, is made again, schema and all, or
// made what this version keeps, by the next connection, and every thread
// then leaves the old one, carrying over the positions of the robots it
// holds.
class HistoryFile {
public:
    HistoryFile(const QString& path, int busy_timeout_ms);
    // Closes the calling thread's connection, also when the store being built
    // on it fails: the connection must not stay open on a file the caller
    // may move away.
    ~HistoryFile();
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    // The existing file at `path` opened for reading only, its files readied
    // for this user alone.
    static std::unique_ptr<sqlite::Connection> open_read_only(const QString& path);

    const QString& path() const { return path_; }
    int busy_timeout_ms() const { return busy_timeout_ms_; }

    // The calling thread's own connection, opened when it has none, when its
    // own met an error, or when the file was deleted or replaced since.
    std::shared_ptr<sqlite::Connection> thread_connection();
    // The same, recording that the thread holds the robot's position: a
    // file deleted or replaced meanwhile hands it on to the new one.
    sqlite::Connection& connection_holding(const QString& robot_id);
    // Closes the calling thread's connection; the next call opens a new one.
    void close();

    // SQLite's page cache, in KiB, of each connection opened to hold a
    // robot's position: the robot workers' connections, one per robot,
    // each touching a few pages a poll; at SQLite's own 2 MiB each they
    // could grow with events.db to some 200 MB for 100 robots.
    static constexpr int WORKER_CACHE_KIB = 256;

private:
    // The calling thread's connection, ready for use; with a robot, one
    // through which the thread holds the robot's position.
    std::shared_ptr<sqlite::Connection> ready_connection(const QString* robot_id);
    // A new connection at the path, for the calling thread; `small_cache`
    // gives it a page cache of WORKER_CACHE_KIB.
    std::shared_ptr<sqlite::Connection> open_at_path(bool small_cache);

    const QString path_;
    const int busy_timeout_ms_;
    const std::uint64_t serial_;  // keys this file's connection in each thread
    // Orders the openings at the path, and guards what they saw there.
    std::mutex opening_mutex_;
    // The history and its side files at the path when a connection last
    // opened there; each absent until then.
    std::optional<platform::PathEntry> opened_history_;
    std::optional<platform::PathEntry> opened_sides_[2];
};
