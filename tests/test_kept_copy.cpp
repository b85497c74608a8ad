/*
 * Exercises setting a file aside under a time-stamped name in the same folder, by copy or by move,
 * with real files in a temporary folder. The tests share that folder, emptied before each run, and
 * one fixed time, so the expected names can be spelled out. Beyond the choice of a free name, they
 * check contents, permissions, side files and what remains after a failure.
 */
#include "app/core/kept_copy.h"
#include "app/util/errors.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime WHEN(QDate(2026, 12, 27), QTime(12, 0, 5));



QStringList names_in(const QString& folder)
{
    // Hidden files are listed too, so a leftover whose name begins with a dot also shows up;
    // sorting gives the comparisons a fixed order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

class TestKeptCopy : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString path(const QString& name) const { return dir_.filePath(name); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so files made for one row
    // cannot take a name in the next.
    void init()
    {
        QDir folder(dir_.path());
        for (const QString& name : names_in(dir_.path()))
            QVERIFY(folder.remove(name));
    }

    void stamped_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("stamped");
        QTest::newRow("config.json") << "config.json" << QStringList() << "config_20261227_120005.json";
        QTest::newRow("no extension") << "config" << QStringList() << "config_20261227_120005";
        // Only the last dot starts the extension: the stamp goes between events.old and .db.
        QTest::newRow("two dots") << "events.old.db" << QStringList() << "events.old_20261227_120005.db";
        // The first choice carries no number; when it is taken, counting starts at 2 and goes up
        // until a name is free.
        QTest::newRow("name taken") << "config.json" << QStringList{"config_20261227_120005.json"}
                                    << "config_20261227_120005_2.json";
        QTest::newRow("names taken") << "config.json"
                                     << QStringList{"config_20261227_120005.json", "config_20261227_120005_2.json"}
                                     << "config_20261227_120005_3.json";
        // A database is never put beside side files that are not its own.
        QTest::newRow("side file taken") << "events.db" << QStringList{"events_20261227_120005.db-wal"}
                                         << "events_20261227_120005_2.db";
    }

    void stamped_names()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, present);
        QFETCH(QString, stamped);
        for (const QString& file : present)
            write_file(path(file), "x");
        QCOMPARE(kept_copy::stamped_name(path(name), WHEN, {QStringLiteral("-wal")}), path(stamped));
    }

    void copy_is_the_file_for_this_user_alone()
    {
        const QByteArray bytes = "{\"robots\": [{\"user\": \"op\", \"password_enc\": \"segredo\"}]}";
        write_file(path(QStringLiteral("config.json")), bytes);
        // Group and others may read the original, so the check below can tell an owner-only copy
        // from one that took over these permissions.
        QVERIFY(QFile::setPermissions(path(QStringLiteral("config.json")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
        const QString copy = kept_copy::copy_aside(path(QStringLiteral("config.json")), WHEN);
        QCOMPARE(copy, path(QStringLiteral("config_20261227_120005.json")));
        QCOMPARE(read_file(copy), bytes);
        QCOMPARE(read_file(path(QStringLiteral("config.json"))), bytes);
        // Qt also reports the current user's rights as ReadUser and WriteUser; they are masked out
        // so that the comparison is about owner, group and others.
        QCOMPARE(QFileInfo(copy).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
    }

    // A copy that cannot be written whole is not left behind half made.
    void copy_on_a_full_disk_fails_and_leaves_nothing()
    {
        write_file(path(QStringLiteral("config.json")), QByteArray(4000, 'x'));
        {
            // The limit of 1000 lies below the 4000 bytes to copy, so the copy cannot be
            // completed.
            const FileSizeLimit full(1000);
            QVERIFY(full.holds());
            QVERIFY_THROWS_EXCEPTION(OSError, kept_copy::copy_aside(path(QStringLiteral("config.json")), WHEN));
        }
        QCOMPARE(names_in(dir_.path()), QStringList{"config.json"});
    }

    void move_takes_the_side_files_along()
    {
        write_file(path(QStringLiteral("events.db")), "db");
        write_file(path(QStringLiteral("events.db-wal")), "wal");
        write_file(path(QStringLiteral("events.db-shm")), "shm");
        // No -journal file exists here: an absent side file is passed over, whereas an absent main
        // file throws.
        const QString kept = kept_copy::move_aside(path(QStringLiteral("events.db")), WHEN,
                                                   {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")});
        QCOMPARE(kept, path(QStringLiteral("events_20261227_120005.db")));
        QCOMPARE(names_in(dir_.path()), (QStringList{"events_20261227_120005.db", "events_20261227_120005.db-shm",
                                                     "events_20261227_120005.db-wal"}));
        QCOMPARE(read_file(kept), QByteArray("db"));
        QCOMPARE(read_file(kept + QStringLiteral("-wal")), QByteArray("wal"));
    }

    void move_of_a_missing_file_fails()
    {
        QVERIFY_THROWS_EXCEPTION(OSError, kept_copy::move_aside(path(QStringLiteral("events.db")), WHEN, {}));
    }
};

QTEST_GUILESS_MAIN(TestKeptCopy)
#include "test_kept_copy.moc"
