#include "app/events/sqlite.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace sqlite {

namespace {

// Before SQLite is first used: with its memory statistics on, every
// allocation of every connection takes one global mutex, which the robot
// workers' threads would contend for, and nothing here reads them.
void set_up_library()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}

// Whether the system's code (GetLastError on Windows, errno elsewhere) says
// that the disk, or the user's share of it, is full.
bool disk_full(int system_code)
{
#ifdef _WIN32
    return system_code == 112 || system_code == 39;  // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
#else
    return system_code == ENOSPC || system_code == EDQUOT;
#endif
}

// The file of the connection's main database; empty for one in memory.
QString file_of(sqlite3* db)
{
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

}  // namespace

DatabaseError link_refused(const QString& path)
{
    return DatabaseError(SQLITE_CANTOPEN_SYMLINK,
                         QStringLiteral("%1 é um link que o programa não criou: o histórico de eventos não é aberto "
                                        "através dele. Remova o link para que o programa crie o próprio arquivo.")
                             .arg(path),
                         path);
}

DatabaseError read_only_file(const QString& path)
{
    return DatabaseError(SQLITE_READONLY, QStringLiteral("attempt to write a readonly database: %1").arg(path), path);
}

DatabaseError::DatabaseError(int code, const QString& message, QString file, int system_code)
    : Error(message), code_(code), file_(std::move(file)), system_code_(system_code)
{
}

bool DatabaseError::damaged() const noexcept
{
    const int primary = code_ & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool DatabaseError::busy() const noexcept
{
    const int primary = code_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

QString DatabaseError::reason() const
{
    // A refused link says what it is and what to do, in Portuguese already.
    if (code_ == SQLITE_CANTOPEN_SYMLINK)
        return message();
    QString reason;
    switch (code_ & 0xff) {
    case SQLITE_CANTOPEN:
        reason = QStringLiteral("o arquivo não pôde ser aberto");
        break;
    case SQLITE_FULL:
        reason = QStringLiteral("o disco está cheio");
        break;
    case SQLITE_READONLY:
        reason = QStringLiteral("o arquivo é somente leitura");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        reason = QStringLiteral("outro programa está usando o arquivo");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        reason = QStringLiteral("o arquivo está danificado");
        break;
    case SQLITE_IOERR:
        // A side file that cannot grow on a full disk fails as an I/O error.
        reason = disk_full(system_code_) ? QStringLiteral("o disco está cheio")
                                         : QStringLiteral("a leitura ou a gravação do arquivo falhou");
        break;
    default:
        return message();
    }
    return file_.isEmpty() ? reason : reason + QStringLiteral(" (%1)").arg(file_);
}

Connection::Connection(const QString& path, Access access)
{
    set_up_library();
    // Extended result codes from the open on: a refused link has its own.
    const int flags = SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    int rc = SQLITE_OK;
    const auto open = [&](const QByteArray& name, int mode) {
        rc = sqlite3_open_v2(name.constData(), &db_, mode | flags, nullptr);
        if (rc == SQLITE_OK)
            sqlite3_busy_timeout(db_, DEFAULT_BUSY_TIMEOUT_MS);
    };
    if (access == Access::ReadWrite) {
        open(path.toUtf8(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    } else if (QFileInfo::exists(path + QStringLiteral("-wal")) && QFileInfo::exists(path + QStringLiteral("-shm"))) {
        // A log of changes beside the file (another program has it open, or
        // one ended without closing it): its shared-memory file only read,
        // which the first connection to map it would otherwise build anew
        // from the log. Without a log the file alone is read.
        open("file:" + QUrl::toPercentEncoding(path, "/") + "?mode=ro&readonly_shm=1",
             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        // The log's last connection elsewhere may take both away meanwhile:
        // the file is then read the ordinary way.
        const int read = rc == SQLITE_OK
            ? sqlite3_exec(db_, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr)
            : SQLITE_OK;
        if ((read & 0xff) == SQLITE_CANTOPEN) {
            sqlite3_close_v2(std::exchange(db_, nullptr));
            open(path.toUtf8(), SQLITE_OPEN_READONLY);
        } else if (DatabaseError(read, {}).busy()) {
            // Told as the open's failure, for the same reason.
            rc = read;
        }
    } else {
        open(path.toUtf8(), SQLITE_OPEN_READONLY);
    }
    if (rc != SQLITE_OK) {
        const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        if (rc == SQLITE_CANTOPEN_SYMLINK)
            throw link_refused(path);
        throw DatabaseError(rc, QStringLiteral("%1: %2").arg(message, path), path);
    }
}

Connection::~Connection()
{
    kept_.clear();
    sqlite3_close_v2(db_);
}

Statement& Connection::kept(std::string_view sql)
{
    auto found = kept_.find(sql);
    if (found == kept_.end())
        found = kept_.emplace(std::string(sql), std::make_unique<Statement>(*this, sql)).first;
    found->second->reset();
    return *found->second;
}

void Connection::set_busy_timeout(int milliseconds)
{
    sqlite3_busy_timeout(db_, milliseconds);
}

void Connection::execute_script(const char* sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        note_failure(rc);
        const QString text = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        throw DatabaseError(rc, text, file_of(db_), sqlite3_system_errno(db_));
    }
}

std::int64_t Connection::last_insert_rowid() const
{
    return sqlite3_last_insert_rowid(db_);
}

bool Connection::in_transaction() const
{
    return sqlite3_get_autocommit(db_) == 0;
}

void Connection::release_cache()
{
    sqlite3_db_release_memory(db_);
}

bool Connection::read_only() const
{
    return sqlite3_db_readonly(db_, "main") == 1;
}

bool Connection::file_moved() const
{
    int moved = 0;
    return sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

void Connection::note_failure(int rc) const
{
    failed_ = true;
    if (DatabaseError(rc, {}).damaged())
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void Connection::fail(int rc) const
{
    note_failure(rc);
    throw DatabaseError(rc, QString::fromUtf8(sqlite3_errmsg(db_)), file_of(db_), sqlite3_system_errno(db_));
}

Statement::Statement(Connection& connection, std::string_view sql)
    : connection_(&connection)
{
    const int rc = sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        connection.fail(rc);
    const int count = sqlite3_column_count(stmt_);
    columns_.reserve(count);
    for (int i = 0; i < count; ++i)
        columns_.emplace_back(sqlite3_column_name(stmt_, i));
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), stmt_(std::exchange(other.stmt_, nullptr)), columns_(std::move(other.columns_))
{
}

void Statement::bind_at(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    const int rc = sqlite3_bind_text64(stmt_, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        connection_->fail(rc);
}

void Statement::bind_at(int index, const std::optional<QString>& value)
{
    if (value)
        bind_at(index, *value);
    else
        bind_null(index);
}

void Statement::bind_at(int index, const std::optional<std::int64_t>& value)
{
    if (value)
        bind_integer(index, *value);
    else
        bind_null(index);
}

void Statement::bind_null(int index)
{
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK)
        connection_->fail(rc);
}

void Statement::bind_integer(int index, std::int64_t value)
{
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK)
        connection_->fail(rc);
}

void Statement::bind_at(int index, const QByteArray& value)
{
    // A null data pointer would bind NULL, so an empty array takes the zero-blob path.
    const int rc = value.isEmpty()
        ? sqlite3_bind_zeroblob(stmt_, index, 0)
        : sqlite3_bind_blob64(stmt_, index, value.constData(), static_cast<sqlite3_uint64>(value.size()),
                              SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        connection_->fail(rc);
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    connection_->fail(rc);
}

void Statement::execute()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::column_index(std::string_view column) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == column)
            return static_cast<int>(i);
    throw DatabaseError(SQLITE_RANGE, QStringLiteral("no such column: %1").arg(QLatin1String(column)));
}

QString Statement::text(std::string_view column) const
{
    const int i = column_index(column);
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, i));
}

std::optional<QString> Statement::optional_text(std::string_view column) const
{
    if (sqlite3_column_type(stmt_, column_index(column)) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

std::int64_t Statement::integer(std::string_view column) const
{
    return sqlite3_column_int64(stmt_, column_index(column));
}

std::optional<std::int64_t> Statement::optional_integer(std::string_view column) const
{
    if (sqlite3_column_type(stmt_, column_index(column)) == SQLITE_NULL)
        return std::nullopt;
    return integer(column);
}

QByteArray Statement::blob(std::string_view column) const
{
    const int i = column_index(column);
    // A zero-length BLOB reads back as a null pointer: still an empty array.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
    const int size = sqlite3_column_bytes(stmt_, i);
    return data ? QByteArray(data, size) : QByteArray("");
}

Transaction::Transaction(Connection& connection)
    : connection_(connection)
{
    connection_.execute_script("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    // SQLite may already have rolled back by itself (a full disk, for one).
    if (!done_ && connection_.in_transaction())
        sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    connection_.execute_script("COMMIT");
    done_ = true;
}

ReadTransaction::ReadTransaction(Connection& connection)
    : connection_(connection)
{
    connection_.execute_script("BEGIN");
}

ReadTransaction::~ReadTransaction()
{
    if (!done_ && connection_.in_transaction())
        sqlite3_exec(connection_.handle(), "COMMIT", nullptr, nullptr, nullptr);
}

void ReadTransaction::end()
{
    connection_.execute_script("COMMIT");
    done_ = true;
}

}  // namespace sqlite
