#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <thread>

namespace sqlite {
class Connection;
}

// The side files SQLite keeps beside the history in WAL mode.
inline const QStringList SIDE_FILES = {QStringLiteral("-wal"), QStringLiteral("-shm")};

// events.db as the threads of one store reach it. Each thread works on its
// own connection, kept from call to call (opening one reads the whole schema
// again), and SQLite's single write lock, waited for up to the busy timeout,
// orders the writers. The file and its side files are for this user alone,
// their modes changed by path only: closing a descriptor of the file would
// drop the locks of the open connections, which other programs on the file
// rely on. A link at the path is refused. A file deleted while the program
// runs (its folder too) is made again, schema and all, by the next
// connection, and every thread then leaves the deleted one, carrying over
// the positions of the robots it holds.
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

    // SQLite's page cache of each connection opened on a thread other than
    // the one that made the file, in KiB: the robot workers' connections,
    // one per robot, each touching a few pages a poll; at SQLite's own
    // 2 MiB each they would grow with events.db to some 200 MB for 100
    // robots over the first hours of a run.
    static constexpr int WORKER_CACHE_KIB = 256;

private:
    const QString path_;
    const int busy_timeout_ms_;
    const std::uint64_t serial_;  // keys this file's connection in each thread
    const std::thread::id owner_;  // the thread that made the file: its connection keeps SQLite's cache
};
