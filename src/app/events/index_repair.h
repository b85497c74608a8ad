#pragma once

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

}  // namespace index_repair
