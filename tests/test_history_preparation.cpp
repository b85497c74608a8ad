#include "app/core/config.h"
#include "app/events/schema.h"
#include "app/events/sqlite.h"
#include "app/events/store.h"
#include "support/sqlite_neighbour.h"
#include "ui/window/history_preparation.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>

namespace {

// The window that says the history is being prepared (or, given, what it
// says), while one is shown.
QWidget* shown_notice(const QString& text = PREPARING_HISTORY)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (label->text() == text)
                return widget;
    }
    return nullptr;
}

// An events.db as the previous version left it: its tables and first
// indexes, a row, and none of the indexes this version adds.
void write_previous_file(const QString& path)
{
    sqlite::Connection(path).execute_script(
        (std::string(SCHEMA)
         + "INSERT INTO events (robot_id, received_at, severity, text, raw, raw_hash)"
           " VALUES ('r1', '2024-05-14 07:31:05', 'INFO', 'Sistema em T1 estado', 'Sistema em T1 estado', 'x');"
           "PRAGMA user_version = 3;")
            .c_str());
}

QStringList index_names(const QString& path)
{
    sqlite::Connection connection(path);
    sqlite::Statement statement(connection, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix_%'"
                                            " ORDER BY name");
    QStringList names;
    while (statement.step())
        names.append(statement.text("name"));
    return names;
}

}  // namespace

class TestHistoryPreparation : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString path() const { return dir_.filePath(QStringLiteral("%1.db").arg(QTest::currentTestFunction())); }

private Q_SLOTS:
    // A file that lacks indexes over its rows is prepared while a window
    // says so, the event loop running: the notice is on the screen before
    // the preparation has begun, and gone once it has ended.
    void a_history_to_prepare_is_told_on_the_screen()
    {
        const QString file = path();
        write_previous_file(file);
        QVERIFY(Store::history_to_prepare(file));

        QSemaphore may_prepare;
        std::atomic<bool> preparing = false;
        bool seen_before_preparing = false;
        QTimer::singleShot(0, [&] {
            seen_before_preparing = shown_notice() != nullptr && !preparing;
            may_prepare.release();
        });
        // Waits for the look at the screen; gives up, rather than hang, when
        // no event loop runs to take it.
        bool looked_at = false;
        const std::shared_ptr<Store> store = open_history(file, AppConfig{}, [&] {
            looked_at = may_prepare.tryAcquire(1, 30000);
            preparing = true;
        });
        QVERIFY(looked_at);
        QVERIFY(preparing);
        QVERIFY(seen_before_preparing);
        QVERIFY(!shown_notice());
        QVERIFY(index_names(file).contains(QStringLiteral("ix_events_robot_mode_lines")));
        QVERIFY(!Store::history_to_prepare(file));
        QCOMPARE(store->count_events(), std::int64_t(1));
    }

    // A new file, or one this version has opened before, opens at once:
    // no notice, no thread.
    void a_prepared_history_opens_at_once_data()
    {
        QTest::addColumn<bool>("opened_before");
        QTest::newRow("new file") << false;
        QTest::newRow("opened before") << true;
    }

    void a_prepared_history_opens_at_once()
    {
        QFETCH(bool, opened_before);
        const QString file = path() + QTest::currentDataTag();
        if (opened_before) {
            write_previous_file(file);
            Store(file).close();
        }
        QVERIFY(!Store::history_to_prepare(file));
        bool asked = false;
        const std::shared_ptr<Store> store = open_history(file, AppConfig{}, [&] { asked = true; });
        QVERIFY(!asked);
        QVERIFY(!shown_notice());
        QCOMPARE(store->count_events(), std::int64_t(opened_before ? 1 : 0));
    }

    // Whether a history is to be prepared is only read: a log of changes left
    // by a program that ended without closing the file stays as it is (a
    // connection for writing would fold it into the file as it closes), and
    // only a table counts as the events table.
    void the_question_changes_nothing_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("to_prepare");
        QTest::newRow("older file, log of changes left behind")
            << QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE events (raw TEXT);"
                              " INSERT INTO events VALUES ('a');")
            << true;
        QTest::newRow("a view named events")
            << QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE other (raw TEXT); INSERT INTO other VALUES ('a');"
                              " CREATE VIEW events AS SELECT raw FROM other;")
            << false;
    }

    void the_question_changes_nothing()
    {
        QFETCH(QString, script);
        QFETCH(bool, to_prepare);
        const QString file = path() + QTest::currentDataTag();
        // Python's own sqlite3, ended at once: the file is never closed.
        const int exit_code = QProcess::execute(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import os, sqlite3, sys\n"
                            "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                            "c.executescript(sys.argv[2])\n"
                            "os._exit(0)\n"),
             file, script});
        QCOMPARE(exit_code, 0);
        const QString wal = file + QStringLiteral("-wal");
        const qint64 wal_size = QFileInfo(wal).size();
        QVERIFY(wal_size > 0);
        QCOMPARE(Store::history_to_prepare(file), to_prepare);
        QCOMPARE(QFileInfo(wal).size(), wal_size);
    }

    // Whether the history is to be prepared is asked beside another program
    // that keeps readers out too for a moment: the question waits for it.
    void the_question_waits_for_a_lock_on_readers()
    {
        const QString file = path();
        write_previous_file(file);
        SqliteNeighbour neighbour(SqliteNeighbour::Mode::HoldAll, file, 2000);
        QVERIFY(Store::history_to_prepare(file));
        QVERIFY(neighbour.wait_for("DONE", 5000));
    }

    // Another program holds the file past the busy timeout: the opening
    // waits for it as long as it holds the file, the notice saying so, and
    // the file opens, upgraded, once it lets go.
    void a_held_history_is_waited_for_data()
    {
        QTest::addColumn<bool>("prepared_before");
        QTest::addColumn<int>("mode");
        QTest::newRow("older file, write lock") << false << int(SqliteNeighbour::Mode::Hold);
        QTest::newRow("older file, readers kept out") << false << int(SqliteNeighbour::Mode::HoldAll);
        QTest::newRow("prepared file, readers kept out") << true << int(SqliteNeighbour::Mode::HoldAll);
    }

    void a_held_history_is_waited_for()
    {
        QFETCH(bool, prepared_before);
        QFETCH(int, mode);
        const QString file = path() + QTest::currentDataTag();
        write_previous_file(file);
        sqlite::Connection(file).execute_script("PRAGMA journal_mode=WAL");
        if (prepared_before)
            Store(file).close();
        SqliteNeighbour neighbour(static_cast<SqliteNeighbour::Mode>(mode), file, BUSY_TIMEOUT_MS + 3000);
        bool told = false;
        QTimer look;
        connect(&look, &QTimer::timeout, [&] { told = told || shown_notice(WAITING_FOR_HISTORY.arg(file)); });
        look.start(50);
        const std::shared_ptr<Store> store = open_history(file, AppConfig{});
        QVERIFY(neighbour.wait_for("DONE", 5000));
        QVERIFY(told);
        QVERIFY(!shown_notice(WAITING_FOR_HISTORY.arg(file)));
        QVERIFY(!Store::history_to_prepare(file));
        QCOMPARE(store->count_events(), std::int64_t(1));
    }

    // An older file's rows are parsed again behind the notice too.
    void an_older_file_is_parsed_again_behind_the_notice()
    {
        const QString file = path();
        write_previous_file(file);
        sqlite::Connection(file).execute_script("PRAGMA user_version = 2;");
        Store(file).close();
        QVERIFY(Store::history_to_prepare(file));
        bool told = false;
        const std::shared_ptr<Store> store = open_history(file, AppConfig{}, [&] { told = true; });
        QVERIFY(told);
        QVERIFY(!store->needs_reprocess());
        QVERIFY(!Store::history_to_prepare(file));
    }
};

QTEST_MAIN(TestHistoryPreparation)
#include "test_history_preparation.moc"
