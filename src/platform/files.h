#pragma once

#include <QString>

class QFile;

namespace platform {

// Forces what was written to the open file (QFile's own buffer first) onto
// the disk. Throws SystemError, naming the file `name`, when any of it cannot
// be written.
void flush_to_disk(QFile& file, const QString& name);

// Renames `from` to `to` in one step, replacing `to` when it exists (QFile::rename
// does not replace). Throws SystemError.
void replace_file(const QString& from, const QString& to);

// Creates the folder and its missing parents, each of them one that only
// its owner may write in whatever the umask: elsewhere than on Windows mode
// 0755, which the umask may narrow further. Throws SystemError when no
// folder stands at the path afterwards.
void make_folders(const QString& path);

// Creates the folder and its missing parents; the folder itself (not its
// parents) is made for this user alone: mode 0700 elsewhere than on Windows,
// whose per-user folders already are. With `narrow_existing`, an existing
// real folder (not a link) owned by this user is narrowed to its owner's
// rights too; any other existing folder is left as it is. Throws SystemError
// when no folder stands at the path afterwards.
void make_own_folder(const QString& path, bool narrow_existing);

// Elsewhere than on Windows: this user's own regular file at `path` loses
// the group's and others' rights or, with `owner_read_write`, gets mode 0600;
// a link, another user's file or nothing at the path is left as it is. The
// mode is changed by path, never through a link, and no descriptor of the
// file is opened: closing one would drop every POSIX lock the process holds
// on it, those of SQLite's open connections included. Gives whether such a
// file stands there, its owner able to write it. Does what it can, no more.
bool keep_for_owner(const QString& path, bool owner_read_write) noexcept;

// Opens `file` for writing on a new, empty file at `path`. Elsewhere than on
// Windows whatever stood at the path is removed first (a link itself, never
// what it names), and the file is made exclusively, never through a link,
// for this user alone (mode 0600, set on the open file); on Windows the file
// is opened and emptied. Throws SystemError.
void create_private_file(const QString& path, QFile& file);

// Whether a file-system error (errno, or GetLastError on Windows) met in
// creating or writing one file or folder lies in that item itself: a name or
// a size the file system refuses, so that the items beside it may still be
// written. Any other cause (disk full, a folder gone, no access, an I/O
// error) would meet every later item too.
bool fails_only_this_item(int code);

}  // namespace platform
