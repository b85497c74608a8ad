#pragma once

#include <QString>

// Whether this process holds a POSIX lock on the file at `path` (SQLite holds
// one for as long as a connection to the file is open), as Linux lists the
// locks in /proc/locks. False elsewhere.
bool holds_a_lock_on(const QString& path);
