#pragma once

#include "app/util/errors.h"

#include <QByteArray>
#include <QString>

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A thin RAII layer over SQLite's C API. Values reach SQL only through bound
// parameters; statement texts are the callers' own constants.
namespace sqlite {

// How long every connection waits for another's lock before its statement
// fails: a reader too, since a lock held for the file's recovery, or taken
// by another program in exclusive locking mode, keeps readers out as well.
inline constexpr int DEFAULT_BUSY_TIMEOUT_MS = 15000;

// A failure reported by SQLite, with its extended result code, its message
// (SQLite's own English text), the file it concerns and the system's error
// code behind it (errno), when known.
class DatabaseError : public Error {
public:
    DatabaseError(int code, const QString& message, QString file = {}, int system_code = 0);
    int code() const noexcept { return code_; }
    const QString& file() const noexcept { return file_; }
    int system_code() const noexcept { return system_code_; }
    const char* type_name() const noexcept override { return "DatabaseError"; }

    // SQLite calls the file damaged, or no database at all.
    bool damaged() const noexcept;
    // Another connection held the file longer than the busy timeout.
    bool busy() const noexcept;
    // The failure as the user reads it: a Portuguese reason for the failures
    // a user meets (a file that cannot be opened, a full disk, a read-only
    // file, another program holding it, a damaged file, a failed read or
    // write), followed by the file; SQLite's own text for any other.
    QString reason() const override;

private:
    int code_;
    QString file_;
    int system_code_;
};

class Statement;

// One open database connection, for use by one thread at a time. One that
// met a damaged file leaves the file and its side files as they are when it
// closes: as the last connection it would otherwise fold the write-ahead log
// into the damaged file, before the user has said what becomes of it.
class Connection {
public:
    enum class Access { ReadWrite, ReadOnly };

    // Opens the file for reading and writing, creating it when missing, or
    // for reading only; a connection for reading only leaves the side files
    // SQLite keeps beside the file as they are, its shared-memory file too
    // where there is one. A link at the path is never followed: the open
    // fails, saying so. The first connection sets the library up. The busy
    // timeout is DEFAULT_BUSY_TIMEOUT_MS until set otherwise.
    explicit Connection(const QString& path, Access access = Access::ReadWrite);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void set_busy_timeout(int milliseconds);
    // Runs a script of one or more statements without parameters.
    void execute_script(const char* sql);
    std::int64_t last_insert_rowid() const;
    bool in_transaction() const;
    // Frees the pages its cache holds for no running statement.
    void release_cache();
    // Whether the file could only be opened for reading (its mode, or the
    // Access asked for).
    bool read_only() const;
    // Whether the file this connection opened was deleted, or another put in
    // its place, since.
    bool file_moved() const;
    // Whether a statement or script of this connection failed.
    bool failed() const { return failed_; }

    // The statement of `sql`, prepared at its first use on this connection
    // and kept with it (preparing parses the text again each time), reset
    // and without bindings. Reset it once its rows are read: a statement
    // left on a row holds a read of the file.
    Statement& kept(std::string_view sql);

    sqlite3* handle() const { return db_; }
    // Throws the connection's last error, reported for result code rc.
    [[noreturn]] void fail(int rc) const;

private:
    // Marks the connection failed, for result code rc.
    void note_failure(int rc) const;

    sqlite3* db_ = nullptr;
    mutable bool failed_ = false;
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> kept_;  // finalized before the close
};

// The failure of an open that found a link at `path`, which is never followed.
DatabaseError link_refused(const QString& path);

// The failure of a write to a file that could only be opened for reading.
DatabaseError read_only_file(const QString& path);

// A prepared statement. Parameters are numbered from 1 in the order bound;
// result columns are read by name.
class Statement {
public:
    Statement(Connection& connection, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    // Binds the values to parameters 1, 2, ... in order.
    template <typename... Values>
    Statement& bind(const Values&... values)
    {
        int index = 0;
        (bind_at(++index, values), ...);
        return *this;
    }
    void bind_at(int index, const QString& value);
    void bind_at(int index, const std::optional<QString>& value);  // NULL when absent
    void bind_at(int index, const std::optional<std::int64_t>& value);  // NULL when absent
    // Integers, booleans as 0 or 1.
    template <std::integral Integer>
    void bind_at(int index, Integer value)
    {
        bind_integer(index, static_cast<std::int64_t>(value));
    }
    // A BLOB; an empty array binds a zero-length BLOB, never NULL.
    void bind_at(int index, const QByteArray& value);

    // Steps once: true when a row is available.
    bool step();
    // Steps to the end, for statements that give no rows.
    void execute();
    // Makes the statement ready to run again with new bindings.
    void reset();

    QString text(std::string_view column) const;
    std::optional<QString> optional_text(std::string_view column) const;  // absent for NULL
    std::int64_t integer(std::string_view column) const;
    std::optional<std::int64_t> optional_integer(std::string_view column) const;  // absent for NULL
    QByteArray blob(std::string_view column) const;

private:
    void bind_integer(int index, std::int64_t value);
    void bind_null(int index);
    int column_index(std::string_view column) const;

    Connection* connection_;
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<std::string> columns_;
};

// A write transaction: BEGIN IMMEDIATE takes the write lock at once, so a
// writer waits out the busy timeout instead of failing when another
// connection committed first. Rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& connection_;
    bool done_ = false;
};

// A read transaction (BEGIN, deferred): the statements run in it read one
// state of the file under one read lock, where each would otherwise take
// and drop its own. It cannot become a write transaction (another
// connection's commit meanwhile would refuse that): end() it before one
// begins. Ended when it goes, too.
class ReadTransaction {
public:
    explicit ReadTransaction(Connection& connection);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

    void end();

private:
    Connection& connection_;
    bool done_ = false;
};

}  // namespace sqlite
