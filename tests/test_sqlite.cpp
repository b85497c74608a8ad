#include "app/events/sqlite.h"
#include "support/damaged_files.h"
#include "support/file_contents.h"
#include "support/sqlite_neighbour.h"

#include <QTemporaryDir>
#include <QTest>

// What a connection does to the file beside other programs: how long it
// waits for their locks, and what it leaves of a file it found damaged.
class TestSqlite : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString path() const
    {
        return dir_.filePath(QStringLiteral("%1_%2.db").arg(QTest::currentTestFunction()).arg(QTest::currentDataTag()));
    }

private Q_SLOTS:
    void init() { QVERIFY(dir_.isValid()); }

    // A table damaged, and a log of changes committed after the damage that
    // no checkpoint took in: what a program ended by a signal leaves. A
    // connection that meets the damage leaves the file and its log as they
    // were when it closes, the last one on the file; one for reading only
    // leaves the shared-memory file too.
    void a_damaged_file_is_left_as_it_was_data()
    {
        QTest::addColumn<bool>("read_only");
        QTest::newRow("for reading and writing") << false;
        QTest::newRow("for reading only") << true;
    }

    void a_damaged_file_is_left_as_it_was()
    {
        QFETCH(bool, read_only);
        const QString file = path();
        {
            sqlite::Connection c(file);
            c.execute_script("PRAGMA journal_mode=WAL; CREATE TABLE events (id INTEGER PRIMARY KEY, raw TEXT);"
                             " CREATE TABLE other (n INTEGER);"
                             " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                             " INSERT INTO events (raw) SELECT 'linha ' || i FROM n;");
        }
        damaged_files::noise_over_root(file, QStringLiteral("events"));
        damaged_files::commit_left_in_log(file, QStringLiteral("INSERT INTO other VALUES (1)"));
        const QStringList before = database_digests(file);
        {
            sqlite::Connection c(file, read_only ? sqlite::Connection::Access::ReadOnly
                                                 : sqlite::Connection::Access::ReadWrite);
            try {
                sqlite::Statement(c, "SELECT count(*) AS n FROM events").step();
                QFAIL("the damage went unnoticed");
            } catch (const sqlite::DatabaseError& e) {
                QVERIFY2(e.damaged(), qPrintable(e.message()));
            }
        }
        const QStringList after = database_digests(file);
        QCOMPARE(after.mid(0, 2), before.mid(0, 2));
        if (read_only)
            QCOMPARE(after.at(2), before.at(2));
    }

    // Another program in exclusive locking mode keeps readers out too while
    // it holds the file: every connection waits for it, up to the busy
    // timeout, before its first read fails.
    void a_lock_that_keeps_readers_out_is_waited_for_data()
    {
        QTest::addColumn<bool>("read_only");
        QTest::newRow("for reading and writing") << false;
        QTest::newRow("for reading only") << true;
    }

    void a_lock_that_keeps_readers_out_is_waited_for()
    {
        QFETCH(bool, read_only);
        const QString file = path();
        sqlite::Connection(file).execute_script("PRAGMA journal_mode=WAL; CREATE TABLE other (n INTEGER);");
        SqliteNeighbour neighbour(SqliteNeighbour::Mode::HoldAll, file, 2000);
        sqlite::Connection c(file, read_only ? sqlite::Connection::Access::ReadOnly
                                             : sqlite::Connection::Access::ReadWrite);
        sqlite::Statement statement(c, "SELECT count(*) AS n FROM sqlite_master");
        QVERIFY(statement.step());
        QCOMPARE(statement.integer("n"), std::int64_t(1));
        // Read only once the other program let go.
        QVERIFY(neighbour.wait_for("DONE", 5000));
    }
};

QTEST_MAIN(TestSqlite)
#include "test_sqlite.moc"
