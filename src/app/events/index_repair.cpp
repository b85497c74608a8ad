#include "app/events/index_repair.h"

#include "app/events/sqlite.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace index_repair {
namespace {

struct Index {
    std::string name;
    std::string table;
    std::string sql;  // empty for one SQLite makes itself (a primary key's, a unique constraint's)
};

std::string quoted(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

std::vector<Index> indexes_of(sqlite::Connection& c)
{
    sqlite::Statement statement(c, "SELECT name, tbl_name, ifnull(sql, '') AS sql FROM sqlite_master WHERE type = 'index'");
    std::vector<Index> indexes;
    while (statement.step())
        indexes.push_back({statement.text("name").toStdString(), statement.text("tbl_name").toStdString(),
                           statement.text("sql").toStdString()});
    return indexes;
}

// Whether the statement fails because the file is damaged; other failures go on.
bool fails_damaged(sqlite::Connection& c, const std::string& sql)
{
    try {
        c.execute_script(sql.c_str());
        return false;
    } catch (const sqlite::DatabaseError& e) {
        if (!e.damaged())
            throw;
        return true;
    }
}

// Whether every row of the table reads whole, without any index.
bool table_reads(sqlite::Connection& c, const std::string& table)
{
    try {
        sqlite::Statement rows(c, "SELECT * FROM " + quoted(table) + " NOT INDEXED");
        while (rows.step()) {
        }
        return true;
    } catch (const sqlite::DatabaseError& e) {
        if (!e.damaged())
            throw;
        return false;
    }
}

// Takes the indexes out of the schema in one transaction; the new schema
// version sends every connection to read the schema again.
void take_out_of_schema(sqlite::Connection& c, const std::vector<Index>& indexes)
{
    sqlite::Transaction transaction(c);
    sqlite::Statement version(c, "PRAGMA schema_version");
    version.step();
    const std::int64_t next = version.integer("schema_version") + 1;
    version.reset();
    c.execute_script("PRAGMA writable_schema = ON");
    try {
        sqlite::Statement remove(c, "DELETE FROM sqlite_master WHERE type = 'index' AND name = ?");
        for (const Index& index : indexes) {
            remove.reset();
            remove.bind(QString::fromStdString(index.name)).execute();
        }
        c.execute_script(("PRAGMA schema_version = " + std::to_string(next)).c_str());
    } catch (...) {
        c.execute_script("PRAGMA writable_schema = OFF");
        throw;
    }
    c.execute_script("PRAGMA writable_schema = OFF");
    transaction.commit();
}

// Whether every table of the file reads whole, its schema included.
bool tables_read(sqlite::Connection& c)
{
    std::vector<std::string> tables;
    try {
        sqlite::Statement statement(c, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (statement.step())
            tables.push_back(statement.text("name").toStdString());
    } catch (const sqlite::DatabaseError& e) {
        if (!e.damaged())
            throw;
        return false;
    }
    return std::all_of(tables.begin(), tables.end(), [&](const std::string& table) { return table_reads(c, table); });
}

}  // namespace

bool mend_file(const QString& path, int busy_timeout_ms)
{
    {
        sqlite::Connection reader(path, sqlite::Connection::Access::ReadOnly);
        reader.set_busy_timeout(busy_timeout_ms);
        if (!tables_read(reader))
            return false;
    }
    sqlite::Connection connection(path);
    connection.set_busy_timeout(busy_timeout_ms);
    return rebuild_indexes(connection, busy_timeout_ms);
}

bool rebuild_indexes(sqlite::Connection& connection, int busy_timeout_ms)
{
    std::vector<Index> unreadable;
    for (const Index& index : indexes_of(connection)) {
        if (!fails_damaged(connection, "REINDEX " + quoted(index.name)))
            continue;
        if (index.sql.empty() || !table_reads(connection, index.table))
            return false;
        unreadable.push_back(index);
    }
    if (unreadable.empty())
        return true;
    take_out_of_schema(connection, unreadable);
    // This connection still knows the old schema: the indexes are made on a new one.
    sqlite::Connection fresh(QString::fromUtf8(sqlite3_db_filename(connection.handle(), "main")));
    fresh.set_busy_timeout(busy_timeout_ms);
    sqlite::Transaction transaction(fresh);
    for (const Index& index : unreadable)
        fresh.execute_script(index.sql.c_str());
    transaction.commit();
    return true;
}

}  // namespace index_repair
