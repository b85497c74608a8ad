#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// What stands at a path, looked at without following a link.
struct PathEntry {
    bool link = false;     // a symbolic link (on Windows also a junction)
    bool regular = false;  // a regular file
    bool own = true;       // this user's own (on Windows always: its per-user folders keep their own rights)
    std::int64_t names = 1;  // the names the file has (hard links)
    // Which file it is. Unknown (zero) on Windows, where a file in use can
    // be neither moved nor deleted.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool same_file(const PathEntry& other) const
    {
        return inode != 0 && device == other.device && inode == other.inode;
    }
};

// Nothing when nothing stands at `path`, or it cannot be looked at.
std::optional<PathEntry> entry_at(const QString& path) noexcept;

}  // namespace platform
