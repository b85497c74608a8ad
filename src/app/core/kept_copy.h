#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Files the program keeps beside themselves, under a name with the time,
// rather than lose them: the user's settings before a save that would drop
// some of what they hold, a damaged history before a new one takes its place.
namespace kept_copy {

// "config.json" becomes "config_20261227_120000.json" in the same folder,
// with "_2", "_3"… after the time while that name, or that name followed by
// one of `side_suffixes`, is taken.
QString stamped_name(const QString& path, const QDateTime& when, const QStringList& side_suffixes = {});

// Copies the file under its stamped name, for this user alone (mode 0600
// outside Windows), flushed to disk; gives the copy's path. Throws OSError.
QString copy_aside(const QString& path, const QDateTime& when);

// Renames the file, and each of its side files (its path followed by one of
// `side_suffixes`) that exists, to its stamped name; gives the file's new
// path. A rename that fails puts back what was moved and throws OSError.
QString move_aside(const QString& path, const QDateTime& when, const QStringList& side_suffixes);

}  // namespace kept_copy
