#pragma once

#include <QString>

class QFile;

namespace platform {

// Forces what was written to the open file (QFile's own buffer first) onto
// the disk. Throws SystemError when any of it cannot be written.
void flush_to_disk(QFile& file);

// Renames `from` to `to` in one step, replacing `to` when it exists (QFile::rename
// does not replace). Throws SystemError.
void replace_file(const QString& from, const QString& to);

}  // namespace platform
