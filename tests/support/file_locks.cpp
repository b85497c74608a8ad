/*
 * Finds a lock by matching this process's id and the file's inode against the lines of the
 * kernel's lock table.
 */
#include "support/file_locks.h"

#include <QFile>
#include <QList>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

bool holds_a_lock_on(const QString& path)
{
#ifdef Q_OS_LINUX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // "1: POSIX  ADVISORY  READ <pid> <major>:<minor>:<inode> <start> <end>"
    const QByteArray pid = QByteArray::number(::getpid());
    // The colon anchors the match: for inode 12, ":12" ends "08:01:12" but not "08:01:112".
    const QByteArray inode = ':' + QByteArray::number(static_cast<qulonglong>(info.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The piece after the last newline has a single empty field, so the size is checked before
        // at().
        if (fields.size() > 5 && fields.at(1) == "POSIX" && fields.at(4) == pid && fields.at(5).endsWith(inode))
            return true;
    }
#else
    Q_UNUSED(path);
#endif
    return false;
}
