#pragma once

#include "app/robot/mode_prefilter.h"

#include <string>
#include <string_view>
#include <vector>

// events.db as this version keeps it, in one list. Every open runs its steps
// in order, each making only what is missing: a new file gets all of it, and
// a file written by an earlier version gains, in place, what came after that
// version, and still opens there (every statement of the program names its
// columns, so an added column stands last and disturbs nothing).

// The version the stored rows were parsed for (PRAGMA user_version); a file
// of a lower one has its rows parsed again.
inline constexpr int SCHEMA_VERSION = 3;

// The first versions' tables and indexes, as one script.
inline constexpr std::string_view SCHEMA =
    "\n"
    "CREATE TABLE IF NOT EXISTS events (\n"
    "    id          INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    robot_id    TEXT NOT NULL,\n"
    "    received_at TEXT NOT NULL,\n"
    "    log_ts      TEXT NOT NULL DEFAULT '',\n"
    "    code        TEXT NOT NULL DEFAULT '',\n"
    "    category    TEXT NOT NULL DEFAULT '',\n"
    "    severity    TEXT NOT NULL,\n"
    "    text        TEXT NOT NULL,\n"
    "    raw         TEXT NOT NULL,\n"
    "    raw_hash    TEXT NOT NULL,\n"
    "    is_history  INTEGER NOT NULL DEFAULT 0,\n"
    "    acked       INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS ix_events_robot_hash ON events(robot_id, raw_hash);\n"
    "CREATE INDEX IF NOT EXISTS ix_events_unacked ON events(acked, severity);\n"
    "CREATE TABLE IF NOT EXISTS tail_state (\n"
    "    robot_id   TEXT PRIMARY KEY,\n"
    "    file_name  TEXT,\n"
    "    offset     INTEGER NOT NULL,\n"
    "    tail       BLOB NOT NULL,\n"
    "    partial    BLOB NOT NULL,\n"
    "    updated_at TEXT NOT NULL\n"
    ");\n";

// One step of the schema: a statement that makes only what is missing by
// itself (IF NOT EXISTS), or one that adds `column` to `table` and runs only
// when the table lacks it.
struct SchemaStep {
    std::string sql;
    std::string_view table = {};
    std::string_view column = {};
    // The index the step builds over the rows already stored, when it
    // builds one: over a long history, the steps that take time.
    std::string_view index = {};
};

// A fault (as Event::is_fault) not yet acknowledged.
inline constexpr std::string_view PENDING_FAULT = "acked = 0 AND severity = 'FALHA'";

inline const std::vector<SchemaStep> SCHEMA_STEPS = {
    {std::string(SCHEMA)},
    // The first files had no category.
    {"ALTER TABLE events ADD COLUMN category TEXT NOT NULL DEFAULT ''", "events", "category"},
    // Whether a file read anew goes on, and after which row (TailState).
    {"ALTER TABLE tail_state ADD COLUMN reread_after_row INTEGER", "tail_state", "reread_after_row"},
    // A robot's newest events, read without going through its older ones.
    {"CREATE INDEX IF NOT EXISTS ix_events_robot_newest ON events(robot_id, id)", {}, {}, "ix_events_robot_newest"},
    // Only the rows the mode code reads first (its prefilter), each robot's
    // in the order they were stored (as every index, by row id after its
    // columns). It replaces an index of the same rows in display order.
    {"DROP INDEX IF EXISTS ix_events_robot_mode"},
    {"CREATE INDEX IF NOT EXISTS ix_events_robot_mode_lines ON events(robot_id) WHERE " + std::string(MAY_ANNOUNCE_MODE),
     {}, {}, "ix_events_robot_mode_lines"},
    // Each robot's log folder (matching names and modification texts) as it
    // stood at the poll whose position is stored.
    {"CREATE TABLE IF NOT EXISTS log_files (robot_id TEXT NOT NULL, name TEXT NOT NULL, modified TEXT NOT NULL,"
     " PRIMARY KEY (robot_id, name)) WITHOUT ROWID"},
    // The size the folder's listing gave each name at that poll, where it gave one.
    {"ALTER TABLE log_files ADD COLUMN size INTEGER", "log_files", "size"},
    // While a read anew goes on: how many copies of each line its earlier
    // pieces skipped as stored before the read, kept with the position, a
    // row a line. Only read now, so that a read such a version left goes on.
    {"CREATE TABLE IF NOT EXISTS reread_skips (robot_id TEXT NOT NULL, raw_hash TEXT NOT NULL,"
     " skipped INTEGER NOT NULL, PRIMARY KEY (robot_id, raw_hash)) WITHOUT ROWID"},
    // Each robot's pending faults, counted at start without reading the rows.
    {"CREATE INDEX IF NOT EXISTS ix_events_robot_pending ON events(robot_id, acked, severity) WHERE "
         + std::string(PENDING_FAULT),
     {}, {}, "ix_events_robot_pending"},
    // Each robot's log files as the program first saw its folder: their
    // first bytes, which tell each under any later name, and their sizes then.
    {"CREATE TABLE IF NOT EXISTS log_first_sights (robot_id TEXT NOT NULL, head BLOB NOT NULL,"
     " size INTEGER NOT NULL, PRIMARY KEY (robot_id, head)) WITHOUT ROWID"},
    // While a read anew goes on: a row for each of its pieces, holding how
    // many copies of each line the piece changed the read's skips to
    // (SkipTallies::encode); later pieces' tallies replace earlier ones'.
    {"CREATE TABLE IF NOT EXISTS reread_skip_pieces (robot_id TEXT NOT NULL, piece INTEGER NOT NULL,"
     " tallies BLOB NOT NULL, PRIMARY KEY (robot_id, piece))"},
};
