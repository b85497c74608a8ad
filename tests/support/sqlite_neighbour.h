#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// Another program with connections of its own on an SQLite file, in a real
// second process (support/sqlite_neighbour.py run with /usr/bin/python3):
// what a database browser, a report script or a backup tool does beside the
// program. The constructor returns once it has done its work a first time
// (a hold: once it holds the write lock) and throws std::runtime_error when
// it does not come that far.
class SqliteNeighbour {
public:
    enum class Mode {
        Reopen,  // opens the file, reads it and closes it, over and over
        Write,   // writes rows of a table of its own in transactions held a while
        Hold,    // holds the write lock for `hold_ms`, once
        HoldAll, // the same in exclusive locking mode, which keeps readers out too
        Read,    // holds one read transaction open (a long report) until stopped
    };

    SqliteNeighbour(Mode mode, const QString& path, int hold_ms = 0);
    ~SqliteNeighbour();
    SqliteNeighbour(const SqliteNeighbour&) = delete;
    SqliteNeighbour& operator=(const SqliteNeighbour&) = delete;

    // Waits up to `ms` for the output line `line` ("DONE" after a hold).
    bool wait_for(const QByteArray& line, int ms);
    // Stops it and gives how many rounds it made; -1 when it failed, its
    // reason in `failure`.
    int stop(QByteArray* failure = nullptr);

private:
    QProcess process_;
};
