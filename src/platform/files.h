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

// Creates the folder and its missing parents; the folder itself (not its
// parents) is made for this user alone: mode 0700 elsewhere than on Windows,
// whose per-user folders already are. With `narrow_existing`, an existing
// real folder (not a link) owned by this user is narrowed to its owner's
// rights too; any other existing folder is left as it is. Throws SystemError
// when no folder stands at the path afterwards.
void make_own_folder(const QString& path, bool narrow_existing);

// Elsewhere than on Windows: a missing file is created empty with mode 0600,
// and this user's own regular file (not a link) is narrowed to its owner's
// rights, on the file opened. Does what it can and nothing more: a file that
// cannot be made here fails again, with its own error, where it is opened
// next.
void make_private_file(const QString& path) noexcept;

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
