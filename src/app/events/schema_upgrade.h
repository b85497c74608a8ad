#pragma once

namespace sqlite {
class Connection;
}

// events.db brought to the schema of this version (SCHEMA_STEPS), and the
// schema version (PRAGMA user_version) that tells which version's parser the
// stored rows were parsed with.
namespace schema_upgrade {

// Runs every step of the schema that is still to be made, each by itself:
// a file of this version is not written at all.
void make_what_is_missing(sqlite::Connection& connection);

// A file without the events table (new, or made again) gets the whole
// schema, with this version's number, before its first use: once, whichever
// connection comes first.
void make_when_new(sqlite::Connection& connection);

// Makes what the file lacks of this version's schema. Gives whether its rows
// were parsed for an older version and wait for the re-parse, which writes
// the new version when it completes, so that a start that fails during it
// finds the upgrade still pending next time. A file of this version is not
// written at all, so a start goes on while another program holds the write
// lock; one of a newer version gets this version's number.
bool migrate(sqlite::Connection& connection);

// Whether the file holds a history that opening it must prepare first, which
// takes time over many rows: an index to build over its stored rows, or rows
// of an older schema to parse again. False for a file without events.
bool history_to_prepare(sqlite::Connection& connection);

// Writes this version's number: the stored rows are parsed for it.
void mark_rows_parsed(sqlite::Connection& connection);

}  // namespace schema_upgrade
