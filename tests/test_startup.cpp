#include "app/core/config.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Starts the real program on a data folder of the test's own.
class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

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

    void runs_until_closed(QProcess& program)
    {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(config_file()), 20000);
        // Still running once the configuration is written: it waits for the user.
        QVERIFY(!program.waitForFinished(500));
        program.kill();
        program.waitForFinished();
    }

private Q_SLOTS:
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
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
