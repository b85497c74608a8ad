/*
 * Tells what stands at a path without following a final link, from one lstat or, on Windows, from
 * several QFileInfo queries.
 */
#include "platform/path_entry.h"

#ifdef _WIN32
#include <QFileInfo>
#else
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

std::optional<PathEntry> entry_at(const QString& path) noexcept
{
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone needs isSymLink() to count as
    // present.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    PathEntry entry;
    entry.link = info.isSymLink() || info.isJunction();
    // isFile() follows links too: without the first test a link to a file would pass as regular.
    entry.regular = !entry.link && info.isFile();
    return entry;
}

#else

std::optional<PathEntry> entry_at(const QString& path) noexcept
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    PathEntry entry;
    entry.link = S_ISLNK(info.st_mode);
    entry.regular = S_ISREG(info.st_mode);
    entry.own = info.st_uid == ::geteuid();
    entry.names = static_cast<std::int64_t>(info.st_nlink);
    entry.device = static_cast<std::uint64_t>(info.st_dev);
    entry.inode = static_cast<std::uint64_t>(info.st_ino);
    return entry;
}

#endif

}  // namespace platform
