/*
 * Damages database files by changing their bytes directly, behind SQLite's back. Where a certain
 * page is the target, a short-lived connection first empties the write-ahead log and tells the
 * page size, and is closed before the bytes are written. The checks are Qt Test macros, which
 * return from the helper at the first failure, so later steps do not run.
 */
#include "support/damaged_files.h"

#include "app/events/sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace damaged_files {
namespace {

// The same noise at every run.
QByteArray noise(qint64 bytes)
{
    QRandomGenerator generator(20261227);
    QByteArray out(bytes, '\0');
    for (char& c : out)
        c = static_cast<char>(generator.bounded(256));
    return out;
}

void write_at(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    // ReadWrite keeps the rest of the file; WriteOnly alone would truncate it.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(offset));
    QCOMPARE(f.write(bytes), bytes.size());
}

}  // namespace

void cut_in_half(const QString& path)
{
    QFile f(path);
    QVERIFY(f.size() > 0);
    QVERIFY(f.resize(f.size() / 2));
}

void noise_at_front(const QString& path, qint64 bytes)
{
    write_at(path, 0, noise(bytes));
}

void noise_over_root(const QString& path, const QString& name)
{
    std::int64_t page = 0;
    std::int64_t page_size = 0;
    {
        sqlite::Connection c(path);
        // Without this, a newer copy of the page in the log would be read in place of the noise.
        c.execute_script("PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite::Statement root(c, "SELECT rootpage FROM sqlite_master WHERE name = ?");
        root.bind(name);
        QVERIFY2(root.step(), qPrintable(name));
        page = root.integer("rootpage");
        sqlite::Statement size(c, "PRAGMA page_size");
        QVERIFY(size.step());
        page_size = size.integer("page_size");
    }
    // SQLite numbers pages from 1: page 3 of 4096 bytes starts at offset 8192.
    write_at(path, (page - 1) * page_size, noise(page_size));
}

void noise_over_page_holding(const QString& path, const QString& marker)
{
    std::int64_t page_size = 0;
    {
        sqlite::Connection c(path);
        c.execute_script("PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite::Statement size(c, "PRAGMA page_size");
        QVERIFY(size.step());
        page_size = size.integer("page_size");
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const qsizetype at = f.readAll().indexOf(marker.toUtf8());
    f.close();
    QVERIFY2(at >= 0, qPrintable(marker));
    // The division rounds down to the start of the page: a marker at 10000 with pages of 4096
    // bytes gives 8192.
    write_at(path, at / page_size * page_size, noise(page_size));
}

void commit_left_in_log(const QString& path, const QString& sql)
{
    // With isolation_level=None the statement commits by itself. os._exit then skips the normal
    // close, which would move the log into the file and delete it.
    const int exit_code = QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                            {QStringLiteral("-c"),
                                             QStringLiteral("import os, sqlite3, sys\n"
                                                            "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                                            "c.execute(sys.argv[2])\n"
                                                            "os._exit(0)\n"),
                                             path, sql});
    QCOMPARE(exit_code, 0);
    // The script does not choose the journal mode, so this fails for a file that is not already in
    // WAL mode.
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-shm")));
}

}  // namespace damaged_files
