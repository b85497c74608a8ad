#pragma once

class QString;

namespace sqlite {
class Connection;
}

// Mending a database whose indexes SQLite finds damaged, from their tables,
// which hold every stored value: the indexes can always be made again.
namespace index_repair {

// Rebuilds each index with REINDEX. An index whose pages cannot be read even
// for that (REINDEX clears the old pages first) is taken out of the schema
// without reading it, and made again from its own statement on a new
// connection; its old pages stay in the file, unused. Gives true when every
// index was rebuilt; false when the damage lies elsewhere (a table, or an
// index the schema cannot make again), where nothing is taken out. Throws
// the other failures (a lock not obtained, a full disk). The new connection
// waits up to `busy_timeout_ms` for another's write lock.
//
// The connection keeps the schema it had: its caller closes it and works on
// a new one. Other connections read the new schema at their next statement.
bool rebuild_indexes(sqlite::Connection& connection, int busy_timeout_ms);

// The same repair for the file at `path` that no connection of the caller
// holds open, made only where every table reads whole: that is read first on
// a connection for reading only, so a file whose damage lies in a table is
// left as it was, side files and all. Gives false for such a file.
bool mend_file(const QString& path, int busy_timeout_ms);

}  // namespace index_repair
