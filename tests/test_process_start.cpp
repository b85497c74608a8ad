/*
 * Checks how a program and its arguments are joined into one quoted command line, and how a
 * program is started without waiting for it. The start tests launch real processes through
 * /bin/sh, so they need a Unix-like system. A started program reports back through a mark file,
 * which the test polls for because start_detached returns at once. A StartableFile is built from a
 * file that is already open, and that file is what must run.
 */
#include "platform/process_start.h"
#include "platform/system_error.h"
#include "support/file_contents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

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
        // Without the quotes an empty argument would vanish from the line.
        QTest::newRow("empty") << QStringList{""} << "C:\\Temp\\setup.exe \"\"";
        QTest::newRow("quote") << QStringList{"say \"hi\""} << "C:\\Temp\\setup.exe \"say \\\"hi\\\"\"";
        // Two backslashes before a quote become four, and a fifth escapes the quote itself.
        QTest::newRow("backslashes before a quote") << QStringList{"a\\\\\"b"} << "C:\\Temp\\setup.exe \"a\\\\\\\\\\\"b\"";
        // The last backslash is doubled, or it would escape the closing quote.
        QTest::newRow("backslash at the end of a quoted one") << QStringList{"C:\\a b\\"} << "C:\\Temp\\setup.exe \"C:\\a b\\\\\"";
        // With no blank or quote in the argument, backslashes have no special meaning and stay
        // single.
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
        QFile shell("/bin/sh");
        QVERIFY(shell.open(QIODevice::ReadOnly));
        const platform::StartableFile program(shell, shell.fileName());
        // After -c and its script, sh takes the next argument as $0 and the one after as $1. The
        // blank in the first shows that arguments arrive unsplit.
        platform::start_detached(program, {"-c", "echo \"$0\" > \"$1\"", "primeiro argumento", mark});
        // Waits for content, not mere existence: the shell creates the file empty before echo
        // writes to it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(mark).size() > 0, 10000);
        QCOMPARE(read_file(mark), QByteArray("primeiro argumento\n"));
    }

    void start_detached_reports_a_program_that_cannot_start()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("setup.exe");
        write_file(path, "MZ");
        // No execute permission for anyone, which is what makes the start fail with EACCES.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const platform::StartableFile program(file, path);
        try {
            platform::start_detached(program, {"/VERYSILENT"});
            QFAIL("a file nobody may start must be reported");
        } catch (const platform::SystemError& e) {
            QCOMPARE(e.code(), EACCES);
            QVERIFY2(e.message().startsWith(path + ": "), qPrintable(e.message()));
        }
    }

    // What starts is the file held when it was checked, a script included,
    // though another file stands at its path by the start, in another
    // folder put where the first one was.
    void the_held_file_starts_whatever_stands_at_its_path()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("atualizacao");
        QVERIFY(QDir().mkdir(folder));
        const QString mark = dir.filePath("ran");
        // Each script writes its own word and its arguments to a temporary file and then renames
        // it, so the mark never appears half written.
        const auto script = [&mark](const QByteArray& who) {
            return "#!/bin/sh\nprintf '%s %s\\n' " + who + " \"$*\" > '" + QFile::encodeName(mark) + ".tmp' && mv '"
                   + QFile::encodeName(mark) + ".tmp' '" + QFile::encodeName(mark) + "'\n";
        };
        const QString path = folder + "/setup.exe";
        write_file(path, script("checked"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QFile checked(path);
        QVERIFY(checked.open(QIODevice::ReadOnly));
        const platform::StartableFile program(checked, path);
        // Closing this handle must not matter: the program keeps its own hold on the file.
        checked.close();

        // From here the path leads to the second script, while the first lives on in the moved
        // folder.
        QVERIFY(QDir().rename(folder, dir.filePath("moved")));
        QVERIFY(QDir().mkdir(folder));
        write_file(path, script("planted"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        platform::start_detached(program, {"/VERYSILENT", "/NORESTART"});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mark), 10000);
        // The word "checked" proves that the held script ran and not the one now at the path.
        QCOMPARE(read_file(mark), QByteArray("checked /VERYSILENT /NORESTART\n"));
    }
};

QTEST_GUILESS_MAIN(TestProcessStart)
#include "test_process_start.moc"
