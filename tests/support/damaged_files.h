#pragma once

#include <QString>

// SQLite files damaged as a failing disk, a crash or a stray program leave
// them. Each works on a closed file: no connection of the test may be open.
namespace damaged_files {

// Keeps the first half of the file.
void cut_in_half(const QString& path);
// Writes `bytes` bytes of noise over the start of the file.
void noise_at_front(const QString& path, qint64 bytes = 4096);
// Writes a page of noise over the first page (the root) of the named table
// or index, once what the write-ahead log holds is in the file.
void noise_over_root(const QString& path, const QString& name);
// Writes a page of noise over the page that holds the first copy of
// `marker` (a row's text, say), once what the write-ahead log holds is in
// the file: a read that comes to that row fails, others do not.
void noise_over_page_holding(const QString& path, const QString& marker);
// Runs `sql` in another process that then ends without closing the file, as
// a program ended by a signal does: its commit stays in the write-ahead log,
// beside the shared-memory file, for the next program that opens the file.
void commit_left_in_log(const QString& path, const QString& sql);

}  // namespace damaged_files
