#include "platform/process_start.h"
#include "platform/system_error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestProcessStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void command_line_quotes_as_the_c_runtime_reads_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringList{"/VERYSILENT", "/NORESTART"} << "C:\\Temp\\setup.exe /VERYSILENT /NORESTART";
        QTest::newRow("blank") << QStringList{"a b"} << "C:\\Temp\\setup.exe \"a b\"";
        QTest::newRow("tab") << QStringList{"a\tb"} << "C:\\Temp\\setup.exe \"a\tb\"";
        QTest::newRow("empty") << QStringList{""} << "C:\\Temp\\setup.exe \"\"";
        QTest::newRow("quote") << QStringList{"say \"hi\""} << "C:\\Temp\\setup.exe \"say \\\"hi\\\"\"";
        QTest::newRow("backslashes before a quote") << QStringList{"a\\\\\"b"} << "C:\\Temp\\setup.exe \"a\\\\\\\\\\\"b\"";
        QTest::newRow("backslash at the end of a quoted one") << QStringList{"C:\\a b\\"} << "C:\\Temp\\setup.exe \"C:\\a b\\\\\"";
        QTest::newRow("backslashes alone stay") << QStringList{"C:\\a\\b\\"} << "C:\\Temp\\setup.exe C:\\a\\b\\";
    }

    void command_line_quotes_as_the_c_runtime_reads()
    {
        QFETCH(QStringList, arguments);
        QTEST(platform::command_line("C:\\Temp\\setup.exe", arguments), "line");
    }

    void command_line_quotes_a_program_path_with_blanks()
    {
        QCOMPARE(platform::command_line("C:\\Users\\Ana Paula\\AppData\\Local\\Temp\\VYRMonitor-atualizacao\\setup.exe", {"/NORESTART"}),
                 QString("\"C:\\Users\\Ana Paula\\AppData\\Local\\Temp\\VYRMonitor-atualizacao\\setup.exe\" /NORESTART"));
    }

    void start_detached_runs_the_program_without_waiting()
    {
        QTemporaryDir dir;
        const QString mark = dir.filePath("ran");
        platform::start_detached("/bin/sh", {"-c", "echo \"$0\" > \"$1\"", "primeiro argumento", mark});
        QTRY_VERIFY_WITH_TIMEOUT(QFile(mark).size() > 0, 10000);
        QFile file(mark);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("primeiro argumento\n"));
    }

    void start_detached_reports_a_missing_program()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(platform::SystemError, platform::start_detached(dir.filePath("setup.exe"), {"/VERYSILENT"}));
    }
};

QTEST_GUILESS_MAIN(TestProcessStart)
#include "test_process_start.moc"
