/*
 * Reads, overwrites and hashes whole files, so a test can compare their digests before and after
 * an action.
 */
#include "support/file_contents.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTest>

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString file_digest(const QString& path)
{
    // Without this check a missing file would read as empty bytes, which have a SHA-256 of their
    // own, and could not be told from an empty file.
    if (!QFileInfo::exists(path))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(read_file(path), QCryptographicHash::Sha256).toHex());
}

QStringList database_digests(const QString& path)
{
    return {file_digest(path), file_digest(path + QStringLiteral("-wal")), file_digest(path + QStringLiteral("-shm"))};
}
