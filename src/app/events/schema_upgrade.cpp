/*
 * Runs the schema's steps on an open database and keeps user_version in line with how its rows
 * were parsed. A file without the events table gets schema and version in one transaction. One
 * that has the table gets the steps, but an older version number stays until mark_rows_parsed is
 * called after the re-parse.
 */
#include "app/events/schema_upgrade.h"

#include "app/events/schema.h"
#include "app/events/sqlite.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace schema_upgrade {
namespace {

const std::string SET_SCHEMA_VERSION = "PRAGMA user_version = " + std::to_string(SCHEMA_VERSION);

std::int64_t user_version(sqlite::Connection& c)
{
    sqlite::Statement statement(c, "PRAGMA user_version");
    return statement.step() ? statement.integer("user_version") : 0;
}

bool has_column(sqlite::Connection& c, std::string_view table, std::string_view column)
{
    sqlite::Statement statement(c, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    statement.bind(QString::fromUtf8(table.data(), table.size()), QString::fromUtf8(column.data(), column.size()));
    return statement.step();
}

bool has_events_table(sqlite::Connection& c)
{
    return sqlite::Statement(c, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'events'").step();
}

bool has_index(sqlite::Connection& c, std::string_view name)
{
    return sqlite::Statement(c, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?")
        .bind(QString::fromUtf8(name.data(), name.size()))
        .step();
}

}  // namespace

void make_what_is_missing(sqlite::Connection& c)
{
    for (const SchemaStep& step : SCHEMA_STEPS) {
        // ADD COLUMN has no IF NOT EXISTS and fails on a column already there: in a new file the
        // first script has made category, so that step is passed over.
        if (step.column.empty() || !has_column(c, step.table, step.column))
            c.execute_script(step.sql.c_str());
    }
}

void make_when_new(sqlite::Connection& connection)
{
    if (has_events_table(connection))
        return;
    sqlite::Transaction transaction(connection);
    // Asked again under the write lock, since another connection may have made the schema between
    // the first look and BEGIN IMMEDIATE.
    if (!has_events_table(connection)) {
        make_what_is_missing(connection);
        mark_rows_parsed(connection);
    }
    transaction.commit();
}

bool migrate(sqlite::Connection& connection)
{
    // The connection has made a new file's schema, with its version.
    const std::int64_t version = user_version(connection);
    make_what_is_missing(connection);
    // A file at 4 is set to 3 and gives false; one at 2 stays at 2 and gives true.
    if (version > SCHEMA_VERSION)
        mark_rows_parsed(connection);
    return version < SCHEMA_VERSION;
}

bool history_to_prepare(sqlite::Connection& connection)
{
    // The rows looked for in the table itself (the planner would take the
    // smallest index): a table found damaged here, on a connection for
    // reading only, is left as it was for the user to decide about.
    if (!has_events_table(connection)
        || !sqlite::Statement(connection, "SELECT 1 FROM events NOT INDEXED LIMIT 1").step())
        return false;
    return user_version(connection) < SCHEMA_VERSION
        || std::any_of(SCHEMA_STEPS.begin(), SCHEMA_STEPS.end(), [&](const SchemaStep& step) {
               // A missing table or column alone does not count, only a missing index.
               return !step.index.empty() && !has_index(connection, step.index);
           });
}

void mark_rows_parsed(sqlite::Connection& connection)
{
    connection.execute_script(SET_SCHEMA_VERSION.c_str());
}

}  // namespace schema_upgrade
