#include "app/backup/backup.h"

#include "app/ftp/ftp_errors.h"
#include "app/net/socket.h"
#include "app/robot/metatypes.h"
#include "support/fake_clock.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <stdexcept>

// Emits the records the backup queue sends to the window, from whatever
// thread calls it.
class RecordSender : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void progress(const QString& robot_id, const backup::Progress& progress);
    void robot_done(const QString& robot_id, const backup::BackupResult& result);
    void all_done(const QList<backup::BackupResult>& results, bool automatic);
};

namespace {

std::unique_ptr<std::exception> make_failure(const QString& kind)
{
    if (kind == "OSError")
        return std::make_unique<OSError>(111, "Connection refused");
    if (kind == "TimeoutError")
        return std::make_unique<net::TimeoutError>("timed out");
    if (kind == "ConnectionClosedError")
        return std::make_unique<net::ConnectionClosedError>("closed");
    if (kind == "FtpTransientError")
        return std::make_unique<FtpTransientError>("421 Too many users");
    if (kind == "FtpReplyError")
        return std::make_unique<FtpReplyError>("150 Opening");
    if (kind == "FtpProtocolError")
        return std::make_unique<FtpProtocolError>("garbage");
    if (kind == "FtpError")
        return std::make_unique<FtpError>("line too long");
    if (kind == "FtpPermanentError")
        return std::make_unique<FtpPermanentError>("550 No access");
    if (kind == "LoginRefused")
        return std::make_unique<backup::LoginRefused>("530 Login incorrect");
    if (kind == "Cancelled")
        return std::make_unique<backup::Cancelled>();
    if (kind == "ValueError")
        return std::make_unique<ValueError>("bad");
    return std::make_unique<std::runtime_error>("foreign");
}

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fraction_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("files_done");
        QTest::addColumn<int>("files_total");
        QTest::addColumn<qint64>("bytes_done");
        QTest::addColumn<qint64>("bytes_total");
        QTest::addColumn<double>("fraction");

        using namespace backup;
        QTest::newRow("connecting") << CONNECTING << 0 << 0 << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("listing ignores the files") << LISTING << 3 << 10 << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("listing ignores the bytes") << LISTING << 0 << 0 << qint64(50) << qint64(100) << 0.0;
        QTest::newRow("bytes") << DOWNLOADING << 1 << 4 << qint64(250) << qint64(1000) << 0.25;
        QTest::newRow("bytes win over files") << DOWNLOADING << 3 << 4 << qint64(100) << qint64(1000) << 0.1;
        QTest::newRow("bytes capped at one") << DOWNLOADING << 4 << 4 << qint64(1500) << qint64(1000) << 1.0;
        QTest::newRow("files without byte total") << DOWNLOADING << 1 << 4 << qint64(77) << qint64(0) << 0.25;
        QTest::newRow("nothing to copy") << DOWNLOADING << 0 << 0 << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("large byte counts") << DOWNLOADING << 0 << 1 << qint64(3) * (qint64(1) << 32)
                                           << qint64(4) * (qint64(1) << 32) << 0.75;
        QTest::newRow("done without totals") << DONE << 0 << 0 << qint64(0) << qint64(0) << 1.0;
        QTest::newRow("done after a failure") << DONE << 1 << 9 << qint64(10) << qint64(900) << 1.0;
    }

    void fraction()
    {
        QFETCH(QString, phase);
        QFETCH(int, files_done);
        QFETCH(int, files_total);
        QFETCH(qint64, bytes_done);
        QFETCH(qint64, bytes_total);
        QFETCH(double, fraction);

        const backup::Progress progress{phase, files_done, files_total, bytes_done, bytes_total};
        QCOMPARE(progress.fraction(), fraction);
    }

    void fraction_follows_the_fields()
    {
        backup::Progress progress;
        QCOMPARE(progress.phase, backup::CONNECTING);
        QCOMPARE(progress.fraction(), 0.0);

        progress.phase = backup::DOWNLOADING;
        progress.files_total = 2;
        progress.files_done = 1;
        QCOMPARE(progress.fraction(), 0.5);
        progress.files_done = 2;
        QCOMPARE(progress.fraction(), 1.0);
        progress.phase = backup::DONE;
        progress.files_done = 0;
        QCOMPARE(progress.fraction(), 1.0);
    }

    void folder_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QDateTime>("when");

        const QDateTime jan31(QDate(2024, 1, 31), QTime(14, 25, 1));
        QTest::newRow("stamp") << "20240131_142501" << true << true << jan31;
        QTest::newRow("kept incomplete") << "20240131_142501_incompleto" << true << false << jan31;
        QTest::newRow("work folder") << "20240131_142501.parcial" << false << false << QDateTime();
        QTest::newRow("suffix in capitals") << "20240131_142501_INCOMPLETO" << false << false << QDateTime();
        QTest::newRow("other suffix") << "20240131_142501_copia" << false << false << QDateTime();
        QTest::newRow("trailing blank") << "20240131_142501 " << false << false << QDateTime();
        QTest::newRow("leading blank") << " 20240131_142501" << false << false << QDateTime();
        QTest::newRow("trailing line break") << "20240131_142501\n" << false << false << QDateTime();
        QTest::newRow("line break after suffix") << "20240131_142501_incompleto\n" << false << false << QDateTime();
        QTest::newRow("seven date digits") << "2024013_142501" << false << false << QDateTime();
        QTest::newRow("seven time digits") << "20240131_1425011" << false << false << QDateTime();
        QTest::newRow("Arabic-Indic digits")
            << QString::fromUtf8("٢٠٢٤٠١٣١_١٤٢٥٠١") << false << false << QDateTime();
        QTest::newRow("full-width digit")
            << QString::fromUtf8("2024013１_142501") << false << false << QDateTime();
        QTest::newRow("no underscore") << "20240131-142501" << false << false << QDateTime();
    }

    void folder_names()
    {
        QFETCH(QString, name);
        QFETCH(bool, backup);
        QFETCH(bool, complete);
        QFETCH(QDateTime, when);

        const QRegularExpressionMatch match = backup::FOLDER.match(name);
        QCOMPARE(match.hasMatch(), backup);
        if (!backup)
            return;
        QCOMPARE(match.captured(2).isEmpty(), complete);
        QCOMPARE(QDateTime::fromString(match.captured(1), backup::STAMP), when);
    }

    void stamp_reads_back_to_the_second()
    {
        const FakeClock clock(QDateTime(QDate(2024, 1, 31), QTime(9, 5, 7, 980)));
        const backup::BackupResult result{"r1", "Robô 1"};

        QCOMPARE(result.started, QDateTime(QDate(2024, 1, 31), QTime(9, 5, 7)));
        const QString stamp = result.started.toString(backup::STAMP);
        QCOMPARE(stamp, "20240131_090507");
        QVERIFY(backup::FOLDER.match(stamp + backup::INCOMPLETE).hasMatch());
        QVERIFY(!backup::FOLDER.match(stamp + backup::PARTIAL).hasMatch());
        QCOMPARE(QDateTime::fromString(stamp, backup::STAMP), result.started);
    }

    void dos_lines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QString>("size_or_dir");
        QTest::addColumn<QString>("name");

        QTest::newRow("folder, two-digit year")
            << "01-15-24  10:30AM       <DIR>          PROGRAMS" << true << "<DIR>" << "PROGRAMS";
        QTest::newRow("marker and AM in lower case")
            << "01-15-24  10:30am       <dir>          PROGRAMS" << true << "<dir>" << "PROGRAMS";
        QTest::newRow("four-digit year, 24-hour time, inner blank")
            << "01-15-2024  14:05      1234 MY FILE.COD" << true << "1234" << "MY FILE.COD";
        QTest::newRow("pm") << "12-31-99 9:41PM 0 a.txt" << true << "0" << "a.txt";
        QTest::newRow("blank before PM") << "12-31-99 09:41 PM 17 b" << true << "17" << "b";
        QTest::newRow("tabs between fields") << "01-15-24\t10:30\t<DIR>\tSYS" << true << "<DIR>" << "SYS";
        QTest::newRow("no-break space between fields")
            << QString::fromUtf8("01-15-24\u00a010:30\u00a012\u00a0X") << true << "12" << "X";
        QTest::newRow("trailing line break") << "01-15-24  10:30AM  <DIR>  PROGRAMS\n" << false << "" << "";
        QTest::newRow("one-digit year") << "01-15-4  10:30  12 X" << false << "" << "";
        QTest::newRow("five-digit year") << "01-15-20245  10:30  12 X" << false << "" << "";
        QTest::newRow("ISO date") << "2024-01-15 10:30 <DIR> NEW  DIR" << false << "" << "";
        QTest::newRow("no name") << "01-15-24  10:30  12" << false << "" << "";
        QTest::newRow("size in other digits")
            << QString::fromUtf8("01-15-24  10:30  ١٢ X") << false << "" << "";
        QTest::newRow("Unix form") << "-rw-r--r-- 1 user group 1234 Jan 15 10:30 file" << false << "" << "";
    }

    void dos_lines()
    {
        QFETCH(QString, line);
        QFETCH(bool, matches);
        QFETCH(QString, size_or_dir);
        QFETCH(QString, name);

        const QRegularExpressionMatch match = backup::DOS_LINE.match(line);
        QCOMPARE(match.hasMatch(), matches);
        if (!matches)
            return;
        QCOMPARE(match.captured(1), size_or_dir);
        QCOMPARE(match.captured(2), name);
    }

    void bad_chars_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("bad");

        for (const char* c : {"<", ">", ":", "\"", "/", "\\", "|", "?", "*"})
            QTest::newRow(c) << QString::fromLatin1(c) << true;
        QTest::newRow("NUL") << QString(QChar(0)) << true;
        QTest::newRow("tab") << "\t" << true;
        QTest::newRow("line feed") << "\n" << true;
        QTest::newRow("U+001F") << QString(QChar(0x1f)) << true;
        QTest::newRow("DEL") << QString(QChar(0x7f)) << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("blank") << " " << false;
        QTest::newRow("letter") << "a" << false;
        QTest::newRow("accented letter") << QString::fromUtf8("ô") << false;
        QTest::newRow("no-break space") << QString(QChar(0xa0)) << false;
        QTest::newRow("C1 control") << QString(QChar(0x85)) << false;
    }

    void bad_chars()
    {
        QFETCH(QString, character);
        QFETCH(bool, bad);
        QCOMPARE(backup::BAD_CHARS.match(character).hasMatch(), bad);
    }

    void every_control_character_is_bad()
    {
        for (char16_t c = 0; c < 0x20; ++c)
            QVERIFY2(backup::BAD_CHARS.match(QString(QChar(c))).hasMatch(), QByteArray::number(int(c)));
        QCOMPARE(QString("A/B:C").replace(backup::BAD_CHARS, "_"), "A_B_C");
    }

    void new_result_defaults()
    {
        const FakeClock clock(QDateTime(QDate(2024, 5, 2), QTime(14, 0, 0, 500)));
        const backup::BackupResult result{"id1", "R1"};

        QCOMPARE(result.robot_id, "id1");
        QCOMPARE(result.robot_name, "R1");
        QCOMPARE(result.status, backup::FAILED);
        QVERIFY(!result.ok());
        QVERIFY(!result.path);
        QCOMPARE(result.files, 0);
        QCOMPARE(result.bytes, qint64(0));
        QVERIFY(result.failed.isEmpty());
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.started, QDateTime(QDate(2024, 5, 2), QTime(14, 0, 0)));
        QCOMPARE(result.seconds, 0.0);
        QCOMPARE(result.removed, 0);
    }

    void ok_follows_the_status_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("ok");

        QTest::newRow("ok") << backup::OK << true;
        QTest::newRow("incomplete") << backup::INCOMPLETE_STATUS << false;
        QTest::newRow("failed") << backup::FAILED << false;
        QTest::newRow("cancelled") << backup::CANCELLED << false;
        QTest::newRow("ok in capitals") << "OK" << false;
    }

    void ok_follows_the_status()
    {
        QFETCH(QString, status);
        QFETCH(bool, ok);

        backup::BackupResult result{"id", "name"};
        result.status = status;
        QCOMPARE(result.ok(), ok);
    }

    void results_never_share_their_failed_list()
    {
        backup::BackupResult first{"a", "A"};
        backup::BackupResult second{"b", "B"};
        first.failed.append("/SYS/ (550 No access)");
        QCOMPARE(second.failed, QStringList{});

        backup::BackupResult copy = first;
        copy.failed.append("/x.cod (550 Busy)");
        QCOMPARE(first.failed, QStringList{"/SYS/ (550 No access)"});
        QCOMPARE(copy.failed.size(), 2);
    }

    void result_with_a_status()
    {
        const backup::BackupResult skipped("r2", "R2", backup::CANCELLED);
        QCOMPARE(skipped.status, backup::CANCELLED);
        QVERIFY(!skipped.ok());
        QVERIFY(!skipped.path);
        QVERIFY(skipped.error.isEmpty());
    }

    void dropped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dropped");

        QTest::newRow("operating-system error") << "OSError" << true;
        QTest::newRow("time-out") << "TimeoutError" << true;
        QTest::newRow("connection closed") << "ConnectionClosedError" << true;
        QTest::newRow("temporary reply") << "FtpTransientError" << true;
        QTest::newRow("unexpected reply") << "FtpReplyError" << true;
        QTest::newRow("unreadable reply") << "FtpProtocolError" << true;
        QTest::newRow("over-long line") << "FtpError" << true;
        QTest::newRow("permanent reply") << "FtpPermanentError" << false;
        QTest::newRow("login refused") << "LoginRefused" << false;
        QTest::newRow("cancelled") << "Cancelled" << false;
        QTest::newRow("bad value") << "ValueError" << false;
        QTest::newRow("foreign exception") << "runtime_error" << false;
    }

    void dropped()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dropped);
        QCOMPARE(backup::is_dropped(*make_failure(kind)), dropped);
    }

    void errors_describe_themselves()
    {
        QCOMPARE(describe_error(backup::LoginRefused("530 Login incorrect.")), "LoginRefused: 530 Login incorrect.");
        const backup::Cancelled cancelled;
        QCOMPARE(cancelled.message(), QString());
        QCOMPARE(describe_error(cancelled), "Cancelled: ");
        QVERIFY(dynamic_cast<const Error*>(&cancelled));
    }

    void records_cross_threads()
    {
        register_metatypes();
        RecordSender sender;
        QObject receiver;
        QList<std::pair<QString, backup::Progress>> progress;
        QList<backup::BackupResult> done;
        QList<QList<backup::BackupResult>> batches;
        connect(&sender, &RecordSender::progress, &receiver,
                [&](const QString& id, const backup::Progress& p) { progress.append({id, p}); });
        connect(&sender, &RecordSender::robot_done, &receiver,
                [&](const QString&, const backup::BackupResult& r) { done.append(r); });
        connect(&sender, &RecordSender::all_done, &receiver,
                [&](const QList<backup::BackupResult>& rs, bool) { batches.append(rs); });

        backup::Progress live{backup::DOWNLOADING, 1, 4, 100, 400};
        backup::BackupResult result("r1", "R1", backup::INCOMPLETE_STATUS);
        result.path = "/b/R1/20240131_142501_incompleto";
        result.files = 3;
        result.bytes = qint64(5) << 32;
        result.failed = QStringList{"/a/ (550 no)"};
        result.error = "STARTUP.cod não veio";
        result.seconds = 12.5;
        result.removed = 2;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            Q_EMIT sender.progress("r1", live);
            live.files_done = 4;  // the engine changes its record after the report
            Q_EMIT sender.robot_done("r1", result);
            Q_EMIT sender.all_done({result}, true);
        }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QVERIFY(progress.isEmpty());  // queued: nothing is delivered before the loop runs

        QTRY_COMPARE(batches.size(), 1);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress[0].first, "r1");
        QCOMPARE(progress[0].second, (backup::Progress{backup::DOWNLOADING, 1, 4, 100, 400}));
        QCOMPARE(progress[0].second.fraction(), 0.25);
        QCOMPARE(done, QList<backup::BackupResult>{result});
        QCOMPARE(batches[0], QList<backup::BackupResult>{result});
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
