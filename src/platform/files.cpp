#include "platform/files.h"

#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cerrno>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

void flush_to_disk(QFile& file, const QString& name)
{
    // QFile holds written bytes in a buffer of its own: a full disk shows here.
    if (!file.flush())
        throw SystemError(EIO, QStringLiteral("%1: %2").arg(name, file.errorString()));
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
        throw SystemError::last(name);
}

void replace_file(const QString& from, const QString& to)
{
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()), reinterpret_cast<const wchar_t*>(to.utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw SystemError::last(to);
}

void make_folders(const QString& path)
{
    if (!QDir().mkpath(path))
        throw SystemError::from_code(path, ERROR_PATH_NOT_FOUND);
}

void make_own_folder(const QString& path, bool)
{
    if (!QDir().mkpath(path))
        throw SystemError::from_code(path, ERROR_PATH_NOT_FOUND);
}

bool keep_for_owner(const QString& path, bool) noexcept
{
    const QFileInfo info(path);
    return info.isFile() && info.isWritable();
}

void create_private_file(const QString& path, QFile& file)
{
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw SystemError::last(path);
}

bool fails_only_this_item(int code)
{
    switch (code) {
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_TOO_LARGE:
        return true;
    default:
        return false;
    }
}

#else

namespace {

// Takes the group's and others' rights away from what stands at `name`, when
// it is of `type` and this user's own. The rights are changed on the file
// opened, never through a link, so that nothing swapped in after a look is
// changed instead.
void narrow_to_owner(const QByteArray& name, mode_t type)
{
    const int opened = ::open(name.constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (type == S_IFDIR ? O_DIRECTORY : 0));
    if (opened < 0)
        return;
    struct stat info {};
    if (::fstat(opened, &info) == 0 && (info.st_mode & S_IFMT) == type && info.st_uid == ::geteuid()
        && (info.st_mode & 077) != 0)
        ::fchmod(opened, info.st_mode & 07700);
    ::close(opened);
}

}  // namespace

void flush_to_disk(QFile& file, const QString& name)
{
    if (!file.flush() || ::fsync(file.handle()) != 0)
        throw SystemError::last(name);
}

void replace_file(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw SystemError::last(to);
}

void make_folders(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // From the top down: each step made if missing, with the mode asked for.
    qsizetype end = 0;
    while (end < absolute.size()) {
        end = absolute.indexOf(u'/', end + 1);
        if (end < 0)
            end = absolute.size();
        const QByteArray step = QFile::encodeName(absolute.left(end));
        if (::mkdir(step.constData(), 0755) != 0 && errno != EEXIST)
            throw SystemError::last(absolute.left(end));
    }
    struct stat info {};
    if (::stat(QFile::encodeName(absolute).constData(), &info) != 0)
        throw SystemError::last(path);
    if (!S_ISDIR(info.st_mode))
        throw SystemError::from_code(path, ENOTDIR);
}

void make_own_folder(const QString& path, bool narrow_existing)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw SystemError::last(parent);
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        throw SystemError::last(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        throw SystemError::last(path);
    if (!S_ISDIR(info.st_mode))
        throw SystemError::from_code(path, ENOTDIR);
    if (narrow_existing)
        narrow_to_owner(name, S_IFDIR);
}

bool keep_for_owner(const QString& path, bool owner_read_write) noexcept
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    const mode_t current = info.st_mode & 07777;
    const mode_t wanted = owner_read_write ? 0600 : current & 07700;
    // Without following a link: the C library looks through a descriptor
    // that only names the file (O_PATH), which takes and drops no lock.
    if (wanted != current && ::fchmodat(AT_FDCWD, name.constData(), wanted, AT_SYMLINK_NOFOLLOW) != 0)
        return (current & S_IWUSR) != 0;
    return (wanted & S_IWUSR) != 0;
}

void create_private_file(const QString& path, QFile& file)
{
    const QByteArray name = QFile::encodeName(path);
    // Whatever stood there goes, a link itself and not what it names; the
    // new file is made exclusively, so that a link put there meanwhile
    // fails the call instead of being written through.
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        throw SystemError::last(path);
    const int created = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (created < 0)
        throw SystemError::last(path);
    // The creation mode passed through the umask: the open file gets its own.
    if (::fchmod(created, 0600) != 0) {
        const SystemError failed = SystemError::last(path);
        ::close(created);
        throw failed;
    }
    if (!file.open(created, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(created);
        throw SystemError(EBADF, path + QStringLiteral(": ") + file.errorString());
    }
}

bool fails_only_this_item(int code)
{
    switch (code) {
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL:
    case EISDIR:
    case EEXIST:
    case EFBIG:
        return true;
    default:
        return false;
    }
}

#endif

}  // namespace platform
