#include "app/core/config.h"
#include "app/events/schema.h"
#include "app/events/sqlite.h"
#include "app/events/store.h"
#include "app/util/errors.h"
#include "support/another_user.h"
#include "support/damaged_files.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"
#include "support/local_ftp_server.h"
#include "support/message_box_recorder.h"
#include "support/scoped_env.h"
#include "support/sqlite_neighbour.h"
#include "ui/window/history_preparation.h"
#include "ui/window/startup.h"

#include "support/listed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <grp.h>
#include <unistd.h>

#include <memory>

namespace {

// A configuration of two robots whose members have unsuitable types, and
// whose ids are the same: its user and address are not to be lost.
const QByteArray MISTYPED_CONFIG = R"({"config_version": 4, "update_check": "não",
    "robots": [{"id": "aaaaaaaa", "name": "Solda 1", "host": "127.0.0.1", "port": "2121", "user": "op"},
               {"id": "aaaaaaaa", "name": "Solda 2", "host": "127.0.0.2", "port": 1, "user": "op"}]})";

// Whether a descriptor of this process is open on the file.
bool held_open(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            return true;
    return false;
}

}  // namespace

// The start-up steps on a data folder of the test's own, in this process
// and in the real program.
class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    ScopedEnv home_variable_{"VYR_MONITOR_HOME", home_.path().toUtf8()};

    void start(QProcess& program)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VYR_MONITOR_HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VYR_BUILD_DIR "/VYRMonitor"), {});
        QVERIFY(program.waitForStarted());
    }

    QString config_file() const { return home_.filePath(QStringLiteral("config.json")); }

    // 3000 events in the store at `path`, every tenth a fault not acknowledged.
    static void fill_history(const QString& path)
    {
        Store store(path);
        EventList events;
        for (int i = 0; i < 3000; ++i) {
            Event event;
            event.robot_id = QStringLiteral("r1");
            event.raw = QStringLiteral("linha %1").arg(i);
            event.severity = i % 10 == 0 ? QStringLiteral("FALHA") : QStringLiteral("INFO");
            event.text = event.raw;
            events.append(event);
        }
        store.commit_poll(QStringLiteral("r1"), TailState{}, events);
    }
    QString events_file() const { return home_.filePath(QStringLiteral("events.db")); }
    // The files of the data folder that are neither config.json nor events.db and its own side files.
    QStringList kept_files() const
    {
        QStringList kept;
        for (const QString& name : QDir(home_.path()).entryList(QDir::Files, QDir::Name))
            if (name != QLatin1String("config.json") && !name.startsWith(QLatin1String("events.db")))
                kept.append(name);
        return kept;
    }

    void runs_until_closed(QProcess& program)
    {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(config_file()), 20000);
        // Still running once the configuration is written: it waits for the user.
        QVERIFY(!program.waitForFinished(500));
        program.kill();
        program.waitForFinished();
    }

private Q_SLOTS:
    void init()
    {
        QDir folder(home_.path());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            QVERIFY(folder.remove(name));
        reset_data_dir_for_tests();
    }

    void first_start_writes_the_defaults()
    {
        QProcess program;
        start(program);
        runs_until_closed(program);
        const QByteArray written = read_file(config_file());
        const AppConfig loaded = load_config(config_file());
        QCOMPARE(loaded.robots.size(), 1);
        QVERIFY(loaded.robots.first().is_placeholder());
        // The defaults, in the exact written form, with the id drawn at start.
        AppConfig defaults;
        defaults.robots.first().id = loaded.robots.first().id;
        QCOMPARE(written, config_json(defaults));
    }

    void older_format_is_migrated_at_start()
    {
        QFile f(config_file());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The robot with a login is monitored at once: its address is on loopback, where nothing listens.
        f.write(R"({"robots": [{"id": "12345678", "name": "Robô 10", "host": "127.0.0.1", "port": 1, "user": "op",
                                 "file_pattern": "history_CNTRLC5G_*.log"},
                                {"id": "9abcdef0", "name": "Robô 2"}],
                    "code_regex": "\\b\\d{5}-\\d{2}\\b|\\b\\d{5}\\b"})");
        f.close();
        QProcess program;
        start(program);
        QTRY_VERIFY_WITH_TIMEOUT(read_file(config_file()).contains("\"config_version\": 4"), 20000);
        program.kill();
        program.waitForFinished();
        const AppConfig cfg = load_config(config_file());
        QCOMPARE(cfg.robots.size(), 2);
        QCOMPARE(cfg.robots.at(0).id, QStringLiteral("9abcdef0"));
        QCOMPARE(cfg.robots.at(1).id, QStringLiteral("12345678"));
        QCOMPARE(cfg.robots.at(1).file_pattern, DEFAULT_FILE_PATTERN);
        QCOMPARE(cfg.code_regex, DEFAULT_CODE_REGEX);
        QCOMPARE(read_file(config_file()), config_json(cfg));
    }

    void failure_exits_with_status_one()
    {
        QFile f(config_file());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{broken");
        f.close();
        QProcess program;
        start(program);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(program.readAllStandardError().contains("ValueError"), "the error is reported on standard error");
        QCOMPARE(read_file(config_file()), QByteArray("{broken"));
    }

    // A start that fails says why in a box too, in Portuguese: a program
    // started from the desktop has no standard error to read.
    void failed_start_is_told_in_a_box_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("told");
        QTest::newRow("config.json not JSON") << "config" << "O VYR Monitor não pôde iniciar: config.json não é JSON válido";
        QTest::newRow("events.db cannot be opened")
            << "history" << "O VYR Monitor não pôde iniciar: o arquivo não pôde ser aberto ({home}/pasta/events.db).";
    }

    void failed_start_is_told_in_a_box()
    {
        QFETCH(QString, fault);
        QFETCH(QString, told);
        MessageBoxRecorder boxes;
        QString path = events_file();
        if (fault == "config") {
            write_file(config_file(), "{broken");
        } else {
            // A file where the history's folder should be.
            write_file(home_.filePath(QStringLiteral("pasta")), "");
            path = home_.filePath(QStringLiteral("pasta/events.db"));
        }
        try {
            QStringList notices;
            const AppConfig cfg = startup::load_settings(notices);
            startup::open_events(path, cfg, notices, [](const std::shared_ptr<Store>&) {});
            QFAIL("the start went through");
        } catch (const std::exception& e) {
            startup::tell_failure(e);
        }
        QCOMPARE(boxes.requests().size(), 1);
        QCOMPARE(boxes.requests().at(0).icon, QMessageBox::Critical);
        QVERIFY2(boxes.requests().at(0).text.startsWith(told.replace(QStringLiteral("{home}"), home_.path())),
                 qPrintable(boxes.requests().at(0).text));
    }

    // What was noticed before a start failed is not lost with it.
    void failure_box_carries_what_was_noticed()
    {
        MessageBoxRecorder boxes;
        write_file(config_file(), config_json(AppConfig{}));
        QStringList notices;
        try {
            const AppConfig cfg = [&] {
                const FileSizeLimit full(16);
                return startup::load_settings(notices);
            }();
            write_file(home_.filePath(QStringLiteral("pasta")), "");
            startup::open_events(home_.filePath(QStringLiteral("pasta/events.db")), cfg, notices,
                                 [](const std::shared_ptr<Store>&) {});
            QFAIL("the start went through");
        } catch (const std::exception& e) {
            startup::tell_failure(e, notices);
        }
        QCOMPARE(notices.size(), 1);
        QCOMPARE(boxes.requests().size(), 1);
        const QStringList told = boxes.requests().at(0).text.split(QStringLiteral("\n\n"));
        QCOMPARE(told.size(), 2);
        QVERIFY(told.at(0).startsWith(startup::NOT_STARTED + QStringLiteral(": o arquivo não pôde ser aberto (")));
        QCOMPARE(told.at(1), notices.at(0));
    }

    // Where no one can answer a box (the offscreen platform, as in a
    // service), none is shown and the start is not held.
    void no_box_without_a_display()
    {
        QVERIFY(!message_box::can_be_answered());
        startup::tell_failure(ValueError(QStringLiteral("config.json não é JSON válido")));
        write_file(events_file(), QByteArray(8192, 'Z'));
        QStringList notices;
        QVERIFY_THROWS_EXCEPTION(sqlite::DatabaseError,
                                 startup::open_events(events_file(), AppConfig{}, notices, [](const std::shared_ptr<Store>&) {}));
        QCOMPARE(read_file(events_file()), QByteArray(8192, 'Z'));
        QVERIFY(kept_files().isEmpty());
    }

    // A full disk at start: the settings read are used, and the failed
    // save is told.
    void failed_first_save_lets_the_start_go_on()
    {
        AppConfig stored;
        stored.robots.first().host = QStringLiteral("10.0.0.7");
        stored.robots.first().user = QStringLiteral("op");
        write_file(config_file(), config_json(stored));
        QStringList notices;
        AppConfig cfg;
        {
            const FileSizeLimit full(16);
            QVERIFY(full.holds());
            cfg = startup::load_settings(notices);
        }
        QCOMPARE(cfg, stored);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.at(0).startsWith(QStringLiteral("As configurações não foram salvas: %1: ")
                                              .arg(home_.filePath(QStringLiteral("config.tmp")))),
                 qPrintable(notices.at(0)));
        QVERIFY(notices.at(0).endsWith(QStringLiteral("O config.json ficou como estava.")));
        QCOMPARE(read_file(config_file()), config_json(stored));
    }

    // A file the reading did not take as written is kept before the save
    // at start replaces it, and the user learns what took its default.
    void settings_not_read_as_written_are_kept_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("as written") << QByteArray(R"({"config_version": 4, "robots": []})") << QStringList();
        QTest::newRow("wrong types and one id twice")
            << MISTYPED_CONFIG
            << QStringList{"Com tipo errado, ficaram com o valor padrão: update_check, port do robô \"Solda 1\".",
                           "Com o id de outro robô, receberam um id novo: Solda 2."};
        QTest::newRow("unknown member") << QByteArray(R"({"config_version": 4, "robots": [], "cor": "azul"})")
                                        << QStringList{"Desconhecidos, foram descartados: cor."};
    }

    void settings_not_read_as_written_are_kept()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, told);
        write_file(config_file(), file);
        QStringList notices;
        const AppConfig cfg = startup::load_settings(notices);
        QCOMPARE(read_file(config_file()), config_json(cfg));
        if (told.isEmpty()) {
            QCOMPARE(notices, QStringList());
            QCOMPARE(kept_files(), QStringList());
            return;
        }
        const QStringList kept = kept_files();
        qWarning() << kept;
        QCOMPARE(kept.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^config_\\d{8}_\\d{6}\\.json$")).match(kept.at(0)).hasMatch(),
                 qPrintable(kept.at(0)));
        const QString copy = home_.filePath(kept.at(0));
        QCOMPARE(read_file(copy), file);
        QCOMPARE(QFileInfo(copy).permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(notices.size(), 1);
        const QStringList lines = notices.at(0).split(u'\n');
        QCOMPARE(lines.at(0), QStringLiteral("O config.json não foi lido inteiro como estava escrito; o arquivo como "
                                             "estava foi guardado em %1.").arg(copy));
        QCOMPARE(lines.mid(1), told);
    }

    // No copy, no save over the user's file.
    void file_that_cannot_be_kept_is_not_saved_over()
    {
        write_file(config_file(), MISTYPED_CONFIG);
        QStringList notices;
        {
            const FileSizeLimit full(16);
            QVERIFY(full.holds());
            startup::load_settings(notices);
        }
        QCOMPARE(read_file(config_file()), MISTYPED_CONFIG);
        QCOMPARE(kept_files(), QStringList());
        QCOMPARE(notices.size(), 2);
        QVERIFY(notices.at(0).startsWith(QStringLiteral("O config.json não foi lido inteiro como estava escrito.\n")));
        QVERIFY2(notices.at(1).startsWith(QStringLiteral("O config.json não foi regravado, pois a cópia dele não pôde ser "
                                                         "guardada: %1/config_")
                                              .arg(home_.path())),
                 qPrintable(notices.at(1)));
    }

    // A damaged events.db, found in the opening or in the window's first
    // reads, is offered to be kept aside, and a new history begins.
    void damaged_history_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("start_anew");
        for (const bool anew : {true, false}) {
            const char* answer = anew ? "kept aside" : "refused";
            QTest::addRow("cut in half, %s", answer) << "half" << anew;
            QTest::addRow("noise at the front, %s", answer) << "front" << anew;
            QTest::addRow("noise over the events table, %s", answer) << "table" << anew;
        }
    }

    void damaged_history()
    {
        QFETCH(QString, damage);
        QFETCH(bool, start_anew);
        fill_history(events_file());
        if (damage == "half")
            damaged_files::cut_in_half(events_file());
        else if (damage == "front")
            damaged_files::noise_at_front(events_file());
        else
            damaged_files::noise_over_root(events_file(), QStringLiteral("events"));
        const QByteArray damaged = read_file(events_file());

        MessageBoxRecorder boxes;
        boxes.answer_custom(start_anew ? 0 : 1);
        QStringList notices;
        std::shared_ptr<Store> opened;
        // As the window does first: the newest events of its robots.
        const auto first_reads = [&](const std::shared_ptr<Store>& store) {
            store->newest_events({QStringLiteral("r1")}, 200, 20000);
            opened = store;
        };
        try {
            startup::open_events(events_file(), AppConfig{}, notices, first_reads);
            QVERIFY(start_anew);
        } catch (const sqlite::DatabaseError& e) {
            QVERIFY2(!start_anew, qPrintable(describe_error(e)));
            QVERIFY(e.damaged());
        }
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY2(boxes.requests().at(0).text.startsWith(
                     QStringLiteral("O histórico de eventos não pôde ser aberto: o arquivo está danificado (")),
                 qPrintable(boxes.requests().at(0).text));
        QCOMPARE(boxes.requests().at(0).custom.size(), 2);
        // What the opening writes in the header (the file's change counter) aside.
        const auto content = [](const QByteArray& file) { return file.mid(100); };
        if (!start_anew) {
            QVERIFY(!held_open(events_file()));
            QCOMPARE(content(read_file(events_file())), content(damaged));
            QCOMPARE(kept_files(), QStringList());
            return;
        }
        QVERIFY(opened);
        QCOMPARE(opened->count_events(), std::int64_t(0));
        // The kept file, and the side files SQLite left beside it, moved along.
        const QStringList kept = kept_files();
        QVERIFY(!kept.isEmpty());
        const QString aside = home_.filePath(kept.at(0));
        QVERIFY2(QRegularExpression(QStringLiteral("^events_\\d{8}_\\d{6}\\.db$")).match(kept.at(0)).hasMatch(),
                 qPrintable(kept.at(0)));
        for (const QString& side : kept.mid(1))
            QVERIFY2(side == kept.at(0) + QLatin1String("-wal") || side == kept.at(0) + QLatin1String("-shm"),
                     qPrintable(side));
        QVERIFY(!held_open(aside));
        QCOMPARE(content(read_file(aside)), content(damaged));
        QCOMPARE(notices, QStringList{QStringLiteral("O histórico danificado foi guardado em %1; um histórico novo "
                                                     "começou.").arg(aside)});
        opened->close();
    }

    // Damage to an index the window reads first is mended at start as it
    // is while running, from the table: no box, no history set aside.
    void damaged_index_is_mended_at_start_data()
    {
        QTest::addColumn<QString>("index");
        QTest::newRow("pending faults") << "ix_events_robot_pending";
        QTest::newRow("newest events") << "ix_events_robot_newest";
    }

    void damaged_index_is_mended_at_start()
    {
        QFETCH(QString, index);
        fill_history(events_file());
        damaged_files::noise_over_root(events_file(), index);
        MessageBoxRecorder boxes;
        boxes.answer_custom(0);
        QStringList notices;
        QHash<QString, PendingFaults> pending;
        QList<EventPtr> newest;
        // As the window does first: the pending faults, the newest events.
        startup::open_events(events_file(), AppConfig{}, notices, [&](const std::shared_ptr<Store>& store) {
            pending = store->pending_faults();
            newest = store->newest_events({QStringLiteral("r1")}, RECENT_LIMIT, RECENT_LIMIT);
        });
        QCOMPARE(boxes.requests().size(), 0);
        QCOMPARE(notices, QStringList());
        QVERIFY(kept_files().isEmpty());
        QCOMPARE(pending.value(QStringLiteral("r1")).count, std::int64_t(300));
        QCOMPARE(newest.size(), 3000);
        QCOMPARE(newest.first()->raw(), QStringLiteral("linha 2999"));
    }

    // A damaged table beside a log of changes no checkpoint took in (what a
    // program ended by a signal leaves): nothing of the file or its side
    // files changes before the user's answer, and the file set aside keeps
    // all three as they were.
    void damaged_history_with_a_live_log_data()
    {
        QTest::addColumn<bool>("start_anew");
        QTest::newRow("kept aside") << true;
        QTest::newRow("refused") << false;
    }

    void damaged_history_with_a_live_log()
    {
        QFETCH(bool, start_anew);
        fill_history(events_file());
        damaged_files::noise_over_root(events_file(), QStringLiteral("events"));
        damaged_files::commit_left_in_log(events_file(),
                                          QStringLiteral("INSERT INTO tail_state (robot_id, offset, tail, partial,"
                                                         " updated_at) VALUES ('r2', 0, x'', x'', '2026-12-27 10:00:00')"));
        const QStringList before = database_digests(events_file());
        MessageBoxRecorder boxes;
        boxes.answer_custom(start_anew ? 0 : 1);
        QStringList notices;
        try {
            startup::open_events(events_file(), AppConfig{}, notices, [](const std::shared_ptr<Store>& store) {
                store->newest_events({QStringLiteral("r1")}, RECENT_LIMIT, RECENT_LIMIT);
            });
            QVERIFY(start_anew);
        } catch (const sqlite::DatabaseError& e) {
            QVERIFY2(!start_anew && e.damaged(), qPrintable(describe_error(e)));
        }
        QCOMPARE(boxes.requests().size(), 1);
        if (!start_anew) {
            QCOMPARE(database_digests(events_file()), before);
            return;
        }
        const QStringList kept = kept_files();
        QCOMPARE(kept.size(), 3);
        QCOMPARE(database_digests(home_.filePath(kept.at(0))), before);
    }

    // An events.db its user may only read: the window opens, and the notice
    // over it says, as other failures at start, why no event is stored.
    void read_only_history_is_told()
    {
#ifdef Q_OS_WIN
        QSKIP("the per-user application-data folder keeps its own rights");
#endif
        Store(events_file()).close();
        QVERIFY(QFile::setPermissions(events_file(), QFile::ReadOwner));
        // Root writes any file: the program runs as another user, who owns the folder.
        const bool as_other_user = geteuid() == 0;
        if (as_other_user) {
            for (const QString& path : {home_.path(), events_file()})
                QCOMPARE(::chown(QFile::encodeName(path).constData(), ANOTHER_USER, ANOTHER_USER), 0);
        }
        QProcess program;
        if (as_other_user) {
            program.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(ANOTHER_USER) != 0 || ::setuid(ANOTHER_USER) != 0)
                    ::_exit(127);
            });
        }
        start(program);
        QByteArray said;
        const QByteArray told = QStringLiteral("Os eventos novos não estão sendo guardados: o arquivo é somente leitura (%1).")
                                    .arg(events_file())
                                    .toUtf8();
        QTRY_VERIFY2_WITH_TIMEOUT((said += program.readAllStandardError()).contains(told), said.constData(), 20000);
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();
        if (as_other_user)
            QCOMPARE(::chown(QFile::encodeName(home_.path()).constData(), 0, 0), 0);
    }

    // An events.db of an earlier version held by another program past the
    // busy timeout, under a write lock or one that keeps readers out too:
    // the program starts, says that it waits, upgrades the file once the
    // other program lets go, and stores every line of the robot's log once,
    // those logged meanwhile too.
    void held_older_history_is_waited_for_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("version");
        QTest::newRow("write lock, rows to parse again") << int(SqliteNeighbour::Mode::Hold) << 2;
        QTest::newRow("readers kept out, indexes to make") << int(SqliteNeighbour::Mode::HoldAll) << 3;
    }

    void held_older_history_is_waited_for()
    {
        QFETCH(int, mode);
        QFETCH(int, version);
        sqlite::Connection(events_file())
            .execute_script((std::string(SCHEMA) + "PRAGMA journal_mode=WAL; PRAGMA user_version = "
                             + std::to_string(version) + ";")
                                .c_str());
        const QTemporaryDir controller;
        const LocalFtpServer ftp({{QStringLiteral("robo"), QStringLiteral("s3nha"), controller.path()}});
        const QString log = controller.filePath(QStringLiteral("history_1.log"));
        const auto log_line = [](int n) {
            return QStringLiteral("2026-12-27 10:00:%1 %2.20001/00 SYS : evento %3\r\n")
                .arg(n, 2, 10, QLatin1Char('0'))
                .arg(100 + n)
                .arg(n);
        };
        QStringList lines;
        for (int n = 1; n <= 20; ++n)
            lines.append(log_line(n));
        write_file(log, lines.mid(0, 10).join(QString()).toUtf8());
        AppConfig cfg;
        RobotConfig& robot = cfg.robots.first();
        robot.id = QStringLiteral("espera01");
        robot.host = ftp.host();
        robot.port = ftp.port();
        robot.user = QStringLiteral("robo");
        robot.password_enc = QStringLiteral("b64:") + QString::fromLatin1(QByteArray("s3nha").toBase64());
        robot.remote_dir = QStringLiteral("/");
        robot.poll_seconds = 2;
        robot.program_seconds = 0;
        write_file(config_file(), config_json(cfg));

        SqliteNeighbour neighbour(static_cast<SqliteNeighbour::Mode>(mode), events_file(), BUSY_TIMEOUT_MS + 5000);
        QProcess program;
        start(program);
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT((said += program.readAllStandardError()).contains(WAITING_FOR_HISTORY.arg(events_file()).toUtf8()),
                                  said.constData(), 30000);
        // Logged while the program waits.
        write_file(log, lines.join(QString()).toUtf8());
        QVERIFY(neighbour.wait_for("DONE", 30000));
        const auto stored = [&] {
            sqlite::Connection c(events_file());
            sqlite::Statement rows(c, "SELECT raw FROM events WHERE robot_id = 'espera01' ORDER BY id");
            QStringList raws;
            while (rows.step())
                raws.append(rows.text("raw") + QStringLiteral("\r\n"));
            return raws;
        };
        QTRY_COMPARE_WITH_TIMEOUT(stored(), lines, 30000);
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();
        sqlite::Connection c(events_file());
        sqlite::Statement upgraded(c, "SELECT (SELECT user_version FROM pragma_user_version) AS version,"
                                      " (SELECT count(*) FROM sqlite_master WHERE name = 'ix_events_robot_pending') AS n");
        QVERIFY(upgraded.step());
        QCOMPARE(upgraded.integer("version"), std::int64_t(SCHEMA_VERSION));
        QCOMPARE(upgraded.integer("n"), std::int64_t(1));
    }

    // The real program on a file it did not read as written: the file is
    // kept, what changed is told, and the robots no longer share an id.
    void program_keeps_settings_it_did_not_read_as_written()
    {
        write_file(config_file(), MISTYPED_CONFIG);
        QProcess program;
        start(program);
        QTRY_VERIFY_WITH_TIMEOUT(kept_files().size() == 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(read_file(config_file()).contains("\"config_version\": 4\n}"), 20000);
        QVERIFY(!program.waitForFinished(500));
        program.kill();
        program.waitForFinished();
        QCOMPARE(read_file(home_.filePath(kept_files().at(0))), MISTYPED_CONFIG);
        const QByteArray said = program.readAllStandardError();
        QVERIFY2(said.contains("ficaram com o valor padrão: update_check, port do robô \"Solda 1\"."), said.constData());
        QVERIFY2(said.contains("receberam um id novo: Solda 2."), said.constData());
        const AppConfig cfg = load_config(config_file());
        QCOMPARE(cfg.robots.size(), 2);
        QVERIFY(cfg.robots.at(0).id != cfg.robots.at(1).id);
        QCOMPARE(cfg.robots.at(0).user, QStringLiteral("op"));
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
