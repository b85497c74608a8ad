#pragma once

#include "platform/system_error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class QFile;

namespace platform {

// A folder that was to be opened or written in is refused, never used: a
// symbolic link (or a junction), which the program never makes, or one of
// another user, who could change or replace what the program writes there.
class RefusedFolder : public SystemError {
public:
    enum class Reason { Link, OtherUser };
    RefusedFolder(Reason reason, const QString& path);
    Reason reason() const noexcept { return reason_; }
    const QString& path() const noexcept { return path_; }

private:
    Reason reason_;
    QString path_;
};

// What stands at a name, found without following a link.
struct Entry {
    enum class Kind { Missing, Folder, File, Link, Other };
    Kind kind = Kind::Missing;
    bool own = false;               // it belongs to this user
    qint64 links = 0;               // the names the file has
    bool others_may_write = false;  // its group or anyone may write it
    qint64 size = 0;
    QDateTime modified;
};

// A folder the program writes in on behalf of a controller or the update.
// The names inside it are made, opened, renamed and removed relative to the
// folder the program opened, never through a link: another user who swaps
// one of them, or the folder's own path, for a link at any moment changes
// nothing of where the program writes. Elsewhere than on Windows it holds a
// descriptor of the folder (O_DIRECTORY | O_NOFOLLOW); on Windows it holds
// the path and checks each name for a link or junction before using it.
class HeldFolder {
public:
    // The folder at `path`; links on the way to it are followed, as the
    // path is the user's choice. SystemError.
    static HeldFolder open(const QString& path);
    // The folder at `path`, made with its missing parents for this user
    // alone: elsewhere than on Windows (whose temporary folder is the
    // user's own) mode 0700, and an existing one must be a real folder (not
    // a link) owned by this user; its mode is narrowed to 0700. Whatever
    // another user has at the path is refused as theirs (OtherUser), a link
    // of this user's as a link. RefusedFolder, SystemError.
    static HeldFolder open_private(const QString& path);
    // A new folder for this user alone beside `prefix`, named `prefix`
    // followed by "-" and characters drawn so that nobody can have taken
    // the name first (mkdtemp). SystemError.
    static HeldFolder make_private_beside(const QString& prefix);

    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // The path the folder was opened at, and a name inside it, as the
    // program tells them.
    const QString& path() const { return path_; }
    QString path_of(const QString& name) const;

    // The folder `name` in this one: RefusedFolder when it is a link or
    // (elsewhere than on Windows) not this user's, SystemError when it
    // cannot be opened as a folder.
    HeldFolder folder(const QString& name) const;
    // Makes the folder `name`, which only its owner may write in whatever
    // the umask (mode 0755, which the umask may narrow further). SystemError,
    // EEXIST when anything has the name.
    void make_folder(const QString& name) const;
    // Makes the file `name`, which must not exist yet (not even as a link),
    // with `mode` where the platform has modes, and opens `file` on it for
    // writing, unbuffered. SystemError.
    void create_file(const QString& name, QFile& file, int mode) const;
    // Opens the regular file `name` for reading into `file` and tells what it
    // is, as the open file says; what is not a regular file (a link
    // included) is told and not opened. SystemError when it cannot be read.
    Entry open_file(const QString& name, QFile& file) const;
    Entry entry(const QString& name) const;
    // The names in the folder; empty when it cannot be read.
    QStringList names() const;
    // Renames `from` to `to` in this folder; an existing `to` is replaced only
    // with `replace`, and a folder never. Where the file system refuses to
    // rename without replacing (NFS, SMB), `to` is checked free first.
    // SystemError, EEXIST when `to` is taken.
    void rename(const QString& from, const QString& to, bool replace) const;
    // Removes the file or link `name`; false when it could not.
    bool remove(const QString& name) const noexcept;
    // Removes `name` and everything below it as far as it can; links are
    // removed themselves, never followed. A folder more than
    // MAX_REMOVED_DEPTH levels below it stays, and so do those above it.
    void remove_tree(const QString& name) const noexcept;
    static constexpr int MAX_REMOVED_DEPTH = 64;
    // Whether `path` still leads to this folder, and its last step is no link.
    bool is_at(const QString& path) const;
    // Whether the name `name` in this folder is the folder `held` itself, and
    // no link.
    bool has_at(const QString& name, const HeldFolder& held) const;

private:
#ifdef _WIN32
    explicit HeldFolder(QString path);
#else
    HeldFolder(int handle, QString path);
    int handle_ = -1;
#endif
    QString path_;
};

#ifndef _WIN32
// The call that renames without replacing (renameat2 with RENAME_NOREPLACE),
// replaceable so that a file system refusing the flag can be stood in for.
// Returns the one replaced; a null one restores the system's.
using NoReplaceRename = int (*)(int folder, const char* from, const char* to);
NoReplaceRename use_noreplace_rename(NoReplaceRename rename);
#endif

}  // namespace platform
