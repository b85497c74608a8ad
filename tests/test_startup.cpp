#include "app/core/config.h"
#include "app/events/sqlite.h"
#include "app/events/store.h"
#include "app/util/errors.h"
#include "support/damaged_files.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"
#include "support/message_box_recorder.h"
#include "support/scoped_env.h"
#include "ui/window/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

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

    // 3000 events in the store at `path`.
    static void fill_history(const QString& path)
    {
        Store store(path);
        EventList events;
        for (int i = 0; i < 3000; ++i) {
            Event event;
            event.robot_id = QStringLiteral("r1");
            event.raw = QStringLiteral("linha %1").arg(i);
            event.severity = QStringLiteral("INFO");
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
