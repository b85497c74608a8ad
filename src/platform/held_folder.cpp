#include "platform/held_folder.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#ifdef _WIN32
#include <QRandomGenerator>

#include <windows.h>
#else
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

QString refused_text(RefusedFolder::Reason reason, const QString& path)
{
    return (reason == RefusedFolder::Reason::Link
                ? QStringLiteral("A pasta '%1' é um link para outro lugar, que o programa não criou")
                : QStringLiteral("A pasta '%1' pertence a outro usuário"))
        .arg(path);
}

}  // namespace

QString HeldFolder::path_of(const QString& name) const
{
    return QDir(path_).filePath(name);
}

#ifdef _WIN32

namespace {

bool is_link(const QFileInfo& info)
{
    return info.isSymLink() || info.isJunction();
}

const wchar_t* native(const QString& path)
{
    return reinterpret_cast<const wchar_t*>(path.utf16());
}

}  // namespace

RefusedFolder::RefusedFolder(Reason reason, const QString& path)
    : SystemError(reason == Reason::Link ? ERROR_CANT_ACCESS_FILE : ERROR_ACCESS_DENIED, refused_text(reason, path)),
      reason_(reason),
      path_(path)
{
}

HeldFolder::HeldFolder(QString path) : path_(std::move(path)) {}
HeldFolder::HeldFolder(HeldFolder&& other) noexcept = default;
HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept = default;
HeldFolder::~HeldFolder() = default;

HeldFolder HeldFolder::open(const QString& path)
{
    if (!QFileInfo(path).isDir())
        throw SystemError::from_code(path, ERROR_PATH_NOT_FOUND);
    return HeldFolder(path);
}

HeldFolder HeldFolder::open_private(const QString& path)
{
    if (is_link(QFileInfo(path)))
        throw RefusedFolder(RefusedFolder::Reason::Link, path);
    make_own_folder(path, false);
    return HeldFolder(path);
}

HeldFolder HeldFolder::make_private_beside(const QString& prefix)
{
    // The user's own temporary folder: a name drawn afresh until one is free.
    for (;;) {
        const QString path =
            prefix + QStringLiteral("-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        if (CreateDirectoryW(native(path), nullptr))
            return HeldFolder(path);
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw SystemError::last(path);
    }
}

HeldFolder HeldFolder::folder(const QString& name) const
{
    const QString path = path_of(name);
    const QFileInfo info(path);
    if (is_link(info))
        throw RefusedFolder(RefusedFolder::Reason::Link, path);
    if (!info.isDir())
        throw SystemError::from_code(path, info.exists() ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
    return HeldFolder(path);
}

void HeldFolder::make_folder(const QString& name) const
{
    if (!CreateDirectoryW(native(path_of(name)), nullptr))
        throw SystemError::last(path_of(name));
}

void HeldFolder::create_file(const QString& name, QFile& file, int) const
{
    const QString path = path_of(name);
    if (is_link(QFileInfo(path)))
        throw RefusedFolder(RefusedFolder::Reason::Link, path);
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw SystemError::last(path);
}

Entry HeldFolder::open_file(const QString& name, QFile& file) const
{
    const Entry found = entry(name);
    if (found.kind != Entry::Kind::File)
        return found;
    file.setFileName(path_of(name));
    if (!file.open(QIODevice::ReadOnly))
        throw SystemError::last(path_of(name));
    return found;
}

Entry HeldFolder::entry(const QString& name) const
{
    const QFileInfo info(path_of(name));
    Entry found;
    if (is_link(info))
        found.kind = Entry::Kind::Link;
    else if (info.isDir())
        found.kind = Entry::Kind::Folder;
    else if (info.isFile())
        found.kind = Entry::Kind::File;
    else if (info.exists())
        found.kind = Entry::Kind::Other;
    // The user's own folders keep their own rights: what is in them is the user's.
    found.own = found.kind != Entry::Kind::Missing;
    found.links = found.own ? 1 : 0;
    found.size = info.size();
    found.modified = info.lastModified();
    return found;
}

QStringList HeldFolder::names() const
{
    return QDir(path_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
}

void HeldFolder::rename(const QString& from, const QString& to, bool replace) const
{
    if (!MoveFileExW(native(path_of(from)), native(path_of(to)), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        throw SystemError::last(path_of(to));
}

bool HeldFolder::remove(const QString& name) const noexcept
{
    // A link to a folder is removed as a folder entry.
    return QFile::remove(path_of(name)) || QDir().rmdir(path_of(name));
}

void HeldFolder::remove_tree(const QString& name) const noexcept
{
    const QString path = path_of(name);
    const QFileInfo info(path);
    if (is_link(info) || !info.isDir()) {
        remove(name);
        return;
    }
    const HeldFolder inner(path);
    for (const QString& entry : inner.names())
        inner.remove_tree(entry);
    QDir().rmdir(path);
}

bool HeldFolder::is_at(const QString& path) const
{
    const QFileInfo info(path);
    return !is_link(info) && info.isDir();
}

bool HeldFolder::has_at(const QString& name, const HeldFolder& held) const
{
    // Only the path is held here: the name must still lead to it.
    return QDir::cleanPath(path_of(name)).compare(QDir::cleanPath(held.path_), Qt::CaseInsensitive) == 0
           && held.is_at(path_of(name));
}

#else

namespace {

QByteArray encoded(const QString& name)
{
    return QFile::encodeName(name);
}

Entry::Kind kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return Entry::Kind::Folder;
    if (S_ISREG(mode))
        return Entry::Kind::File;
    if (S_ISLNK(mode))
        return Entry::Kind::Link;
    return Entry::Kind::Other;
}

Entry entry_of(const struct stat& info)
{
    Entry found;
    found.kind = kind_of(info.st_mode);
    found.own = info.st_uid == ::geteuid();
    found.links = static_cast<qint64>(info.st_nlink);
    found.others_may_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    found.size = static_cast<qint64>(info.st_size);
    found.modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
    return found;
}

// An open descriptor, closed when left.
class Descriptor {
public:
    explicit Descriptor(int handle) : handle_(handle) {}
    ~Descriptor()
    {
        if (handle_ >= 0)
            ::close(handle_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return handle_; }
    int release() { return std::exchange(handle_, -1); }

private:
    int handle_;
};

int system_noreplace_rename(int folder, const char* from, const char* to)
{
    return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
}

std::atomic<NoReplaceRename> noreplace_rename{system_noreplace_rename};

// The folder `name` relative to `parent` (a descriptor, or AT_FDCWD for a
// path), never through a link at its last step.
int open_folder_at(int parent, const QString& name, const QString& path)
{
    const QByteArray bytes = encoded(name);
    const int handle = ::openat(parent, bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle >= 0)
        return handle;
    const int code = errno;
    struct stat info {};
    const bool found = ::fstatat(parent, bytes.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (code == ELOOP || (code == ENOTDIR && found && S_ISLNK(info.st_mode)))
        throw RefusedFolder(RefusedFolder::Reason::Link, path);
    // Another user's folder that this one may not read is told as theirs.
    if (code == EACCES && found && info.st_uid != ::geteuid())
        throw RefusedFolder(RefusedFolder::Reason::OtherUser, path);
    throw SystemError::from_code(path, code);
}

// The folder that `handle` holds, refused unless it is this user's own.
void check_own(int handle, const QString& path)
{
    struct stat info {};
    if (::fstat(handle, &info) != 0)
        throw SystemError::last(path);
    if (info.st_uid != ::geteuid())
        throw RefusedFolder(RefusedFolder::Reason::OtherUser, path);
}

}  // namespace

RefusedFolder::RefusedFolder(Reason reason, const QString& path)
    : SystemError(reason == Reason::Link ? ELOOP : EPERM, refused_text(reason, path)), reason_(reason), path_(path)
{
}

HeldFolder::HeldFolder(int handle, QString path) : handle_(handle), path_(std::move(path)) {}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_))
{
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
    std::swap(handle_, other.handle_);
    std::swap(path_, other.path_);
    return *this;
}

HeldFolder::~HeldFolder()
{
    if (handle_ >= 0)
        ::close(handle_);
}

HeldFolder HeldFolder::open(const QString& path)
{
    const int handle = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        throw SystemError::last(path);
    return HeldFolder(handle, path);
}

HeldFolder HeldFolder::open_private(const QString& path)
{
    // Whatever another user has at the path is theirs, and a link of this
    // user's is told as one, even a broken one; the folder is then opened
    // without following one, whatever stands there by then.
    struct stat there {};
    if (::lstat(encoded(path).constData(), &there) == 0) {
        if (there.st_uid != ::geteuid())
            throw RefusedFolder(RefusedFolder::Reason::OtherUser, path);
        if (S_ISLNK(there.st_mode))
            throw RefusedFolder(RefusedFolder::Reason::Link, path);
    }
    make_own_folder(path, false);
    HeldFolder folder(open_folder_at(AT_FDCWD, path, path), path);
    check_own(folder.handle_, path);
    struct stat info {};
    if (::fstat(folder.handle_, &info) != 0)
        throw SystemError::last(path);
    if ((info.st_mode & 07777) != 0700 && ::fchmod(folder.handle_, 0700) != 0)
        throw SystemError::last(path);
    return folder;
}

HeldFolder HeldFolder::make_private_beside(const QString& prefix)
{
    QByteArray name = encoded(prefix + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(name.data()))
        throw SystemError::last(prefix);
    const QString path = QFile::decodeName(name);
    HeldFolder folder(open_folder_at(AT_FDCWD, path, path), path);
    check_own(folder.handle_, path);
    return folder;
}

HeldFolder HeldFolder::folder(const QString& name) const
{
    HeldFolder inner(open_folder_at(handle_, name, path_of(name)), path_of(name));
    check_own(inner.handle_, inner.path_);
    return inner;
}

void HeldFolder::make_folder(const QString& name) const
{
    // The umask can only take rights away from what is asked for here.
    if (::mkdirat(handle_, encoded(name).constData(), 0755) != 0)
        throw SystemError::last(path_of(name));
}

void HeldFolder::create_file(const QString& name, QFile& file, int mode) const
{
    Descriptor created(::openat(handle_, encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                static_cast<mode_t>(mode)));
    if (created.get() < 0)
        throw SystemError::last(path_of(name));
    if (!file.open(created.get(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        throw SystemError(EBADF, path_of(name) + QStringLiteral(": ") + file.errorString());
    created.release();
}

Entry HeldFolder::open_file(const QString& name, QFile& file) const
{
    // Not held up by a pipe planted at the name: opened without waiting, and
    // read only once it is known to be a regular file.
    Descriptor opened(::openat(handle_, encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (opened.get() < 0) {
        if (errno == ENOENT || errno == ELOOP)
            return entry(name);
        throw SystemError::last(path_of(name));
    }
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0)
        throw SystemError::last(path_of(name));
    const Entry found = entry_of(info);
    if (found.kind != Entry::Kind::File)
        return found;
    if (!file.open(opened.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw SystemError(EBADF, path_of(name) + QStringLiteral(": ") + file.errorString());
    opened.release();
    return found;
}

Entry HeldFolder::entry(const QString& name) const
{
    struct stat info {};
    if (::fstatat(handle_, encoded(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return entry_of(info);
}

QStringList HeldFolder::names() const
{
    QStringList names;
    // A descriptor of its own, reading from the start: a copy of the held
    // one would share its reading place with every other listing.
    const int own = ::openat(handle_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return names;
    DIR* listing = ::fdopendir(own);
    if (!listing) {
        ::close(own);
        return names;
    }
    while (const dirent* item = ::readdir(listing)) {
        const QByteArray name(item->d_name);
        if (name != "." && name != "..")
            names.append(QFile::decodeName(name));
    }
    ::closedir(listing);
    return names;
}

void HeldFolder::rename(const QString& from, const QString& to, bool replace) const
{
    const QByteArray old_name = encoded(from);
    const QByteArray new_name = encoded(to);
    if (replace) {
        if (::renameat(handle_, old_name.constData(), handle_, new_name.constData()) != 0)
            throw SystemError::last(path_of(to));
        return;
    }
    if (noreplace_rename.load()(handle_, old_name.constData(), new_name.constData()) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        throw SystemError::last(path_of(to));
    // The file system does not take the flag: the name is checked free,
    // then taken. Only someone who may write in this folder could slip in
    // between, and a folder renamed onto theirs replaces it only when empty.
    struct stat there {};
    if (::fstatat(handle_, new_name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        throw SystemError::from_code(path_of(to), EEXIST);
    if (errno != ENOENT)
        throw SystemError::last(path_of(to));
    if (::renameat(handle_, old_name.constData(), handle_, new_name.constData()) != 0)
        throw SystemError::last(path_of(to));
}

bool HeldFolder::remove(const QString& name) const noexcept
{
    return ::unlinkat(handle_, encoded(name).constData(), 0) == 0;
}

void HeldFolder::remove_tree(const QString& name) const noexcept
{
    // Walked without recursion and, below its top, without allocating: the
    // folders on the way down, each listed through its own descriptor, with
    // the name each has in the one above. A folder past the bound stays.
    struct Level {
        DIR* listing;
        char name[NAME_MAX + 1];
    };
    std::array<Level, MAX_REMOVED_DEPTH + 1> levels;
    int depth = 0;
    const auto descend = [&](int parent, const char* child) {
        const int inner = ::openat(parent, child, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0)
            return false;  // a file or a link, or nothing
        DIR* listing = ::fdopendir(inner);
        if (!listing) {
            ::close(inner);
            return true;  // a folder, which cannot be read
        }
        levels[depth].listing = listing;
        // A name in a folder is at most NAME_MAX bytes long.
        const std::size_t length = std::min<std::size_t>(std::strlen(child), NAME_MAX);
        std::memcpy(levels[depth].name, child, length);
        levels[depth].name[length] = '\0';
        ++depth;
        return true;
    };
    {
        const QByteArray top = encoded(name);
        if (!descend(handle_, top.constData()))
            ::unlinkat(handle_, top.constData(), 0);
    }
    while (depth > 0) {
        Level& here = levels[depth - 1];
        const int folder = ::dirfd(here.listing);
        if (const dirent* item = ::readdir(here.listing)) {
            if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
                continue;
            // Past the bound a folder stays: unlinking it fails.
            if (depth > MAX_REMOVED_DEPTH || !descend(folder, item->d_name))
                ::unlinkat(folder, item->d_name, 0);
            continue;
        }
        ::closedir(here.listing);
        --depth;
        ::unlinkat(depth > 0 ? ::dirfd(levels[depth - 1].listing) : handle_, here.name, AT_REMOVEDIR);
    }
}

bool HeldFolder::is_at(const QString& path) const
{
    struct stat there {};
    struct stat held {};
    return ::lstat(encoded(path).constData(), &there) == 0 && ::fstat(handle_, &held) == 0 && S_ISDIR(there.st_mode)
           && there.st_dev == held.st_dev && there.st_ino == held.st_ino;
}

bool HeldFolder::has_at(const QString& name, const HeldFolder& held) const
{
    struct stat there {};
    struct stat inner {};
    return ::fstatat(handle_, encoded(name).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
           && ::fstat(held.handle_, &inner) == 0 && S_ISDIR(there.st_mode) && there.st_dev == inner.st_dev
           && there.st_ino == inner.st_ino;
}

NoReplaceRename use_noreplace_rename(NoReplaceRename rename)
{
    return noreplace_rename.exchange(rename ? rename : system_noreplace_rename);
}

#endif

}  // namespace platform
