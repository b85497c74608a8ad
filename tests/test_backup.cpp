/*
 * Checks the backup engine's parts that need no controller: progress and result records, folder
 * names, listing parsing, error texts, and the rules that choose which stored copies stay. Most
 * tests pair a table of rows with a slot that runs once per row. Tests on stored copies build real
 * folders in a temporary directory, call the function, and compare both what it returned and what
 * is left on disk. Folder names carry the time of a copy, so a test sets a copy's age through its
 * name.
 */
#include "app/backup/backup.h"

#include "app/backup/backup_local.h"
#include "app/core/app_constants.h"
#include "app/ftp/ftp_errors.h"
#include "app/net/socket.h"
#include "app/robot/metatypes.h"
#include "app/util/rounding.h"
#include "support/fake_clock.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <stdexcept>
#include <unistd.h>

// Emits the records the backup queue sends to the window, from whatever
// thread calls it.
class RecordSender : public QObject {
    Q_OBJECT

Q_SIGNALS:
    // The window gets these through queued connections, which copy the arguments; a later change
    // to the sender's record must not show in what arrives.
    void progress(const QString& robot_id, const backup::Progress& progress);
    void robot_done(const QString& robot_id, const backup::BackupResult& result);
    void all_done(const QList<backup::BackupResult>& results, bool automatic);
};

namespace {

// A failure of the given kind (a type name) carrying `message`.
std::unique_ptr<std::exception> make_failure(const QString& kind, const QString& message = QStringLiteral("failure"))
{
    // The caller gets a base pointer, but the object keeps its real type. The functions under test
    // can therefore tell the kinds apart just as they would in a catch by reference.
    if (kind == "OSError")
        return std::make_unique<OSError>(111, message);
    if (kind == "TimeoutError")
        return std::make_unique<net::TimeoutError>(message);
    if (kind == "ConnectionClosedError")
        return std::make_unique<net::ConnectionClosedError>(message);
    if (kind == "FtpTransientError")
        return std::make_unique<FtpTransientError>(message);
    if (kind == "FtpReplyError")
        return std::make_unique<FtpReplyError>(message);
    if (kind == "FtpProtocolError")
        return std::make_unique<FtpProtocolError>(message);
    if (kind == "FtpError")
        return std::make_unique<FtpError>(message);
    if (kind == "ListingTooLarge")
        return std::make_unique<ListingTooLarge>(message);
    if (kind == "LocalDiskError")
        return std::make_unique<backup::LocalDiskError>(message, false);
    if (kind == "FtpPermanentError")
        return std::make_unique<FtpPermanentError>(message);
    if (kind == "LoginRefused")
        return std::make_unique<backup::LoginRefused>(message);
    if (kind == "Cancelled")
        return std::make_unique<backup::Cancelled>();
    if (kind == "ValueError")
        return std::make_unique<ValueError>(message);
    // Any other name ends here, "runtime_error" among them, and stands for an exception the
    // program did not define.
    return std::make_unique<std::runtime_error>(message.toStdString());
}

// An entry as "name|d" for a folder, "name|size" or "name|-" for a file.
QString entry_text(const ListEntry& entry)
{
    // A folder should carry no size. If one does, the added question mark makes the text differ
    // from the expected "name|d".
    if (entry.is_dir)
        return entry.name + QStringLiteral("|d") + (entry.size ? QStringLiteral("?") : QString());
    // A size of zero prints as "name|0" and an unknown size as "name|-", so the two cannot be
    // confused.
    return entry.name + u'|' + (entry.size ? QString::number(*entry.size) : QStringLiteral("-"));
}

void write_file(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A failed check in a helper leaves the helper alone: the failure is recorded, but the calling
    // test goes on.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// Makes each of `names` a folder inside `folder`.
void make_folders(const QString& folder, const QStringList& names)
{
    // mkpath creates the missing folders in between as well, so a name such as "PROG/sub" is
    // enough to make both levels.
    for (const QString& name : names)
        QVERIFY2(QDir(folder).mkpath(name), qPrintable(name));
}

// Keeps the order of the paths, because the tests also check the order in which copies are listed
// or removed.
QStringList names_of(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

QStringList entries_in(const QString& folder)
{
    // The System filter is needed to list broken links. Hidden entries are left out, so a test
    // that makes one cannot find it here.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    // Sorted by character code, so an expected list must be sorted the same way before it is
    // compared.
    names.sort();
    return names;
}

// The robot folder of the worked retention example.
const QStringList EXAMPLE_FOLDERS = {
    "20240106_090000_incompleto", "20240105_100000", "20240104_100000_incompleto", "20240103_100000",
    "20240102_100000", "20240101_100000_incompleto", "20231231_235959.parcial", "Minhas cópias"};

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
        // Before the download phase the counters tell nothing about how much is left, so the
        // fraction stays at zero whatever they hold.
        QTest::newRow("connecting") << CONNECTING << 0 << 0 << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("listing ignores the files") << LISTING << 3 << 10 << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("listing ignores the bytes") << LISTING << 0 << 0 << qint64(50) << qint64(100) << 0.0;
        QTest::newRow("bytes") << DOWNLOADING << 1 << 4 << qint64(250) << qint64(1000) << 0.25;
        // By files this would be 3/4, but a known byte total takes over and gives 100/1000 = 0.1.
        QTest::newRow("bytes win over files") << DOWNLOADING << 3 << 4 << qint64(100) << qint64(1000) << 0.1;
        // More bytes can arrive than were listed; 1500/1000 is cut to 1 so that a progress bar
        // never runs past its end.
        QTest::newRow("bytes capped at one") << DOWNLOADING << 4 << 4 << qint64(1500) << qint64(1000) << 1.0;
        // With no byte total the 77 bytes are ignored and the files decide: 1/4 = 0.25.
        QTest::newRow("files without byte total") << DOWNLOADING << 1 << 4 << qint64(77) << qint64(0) << 0.25;
        // Both totals are zero here, which must give zero and not a division by zero.
        QTest::newRow("nothing to copy") << DOWNLOADING << 0 << 0 << qint64(0) << qint64(0) << 0.0;
        // Both counts exceed 32 bits, so arithmetic in a plain int would not give 0.75.
        QTest::newRow("large byte counts") << DOWNLOADING << 0 << 1 << qint64(3) * (qint64(1) << 32)
                                           << qint64(4) * (qint64(1) << 32) << 0.75;
        // The finished phase counts as complete even if totals are missing or files failed.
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

        // The number of empty files stays at its default here, which leaves the plain rule of
        // bytes before files.
        const backup::Progress progress{phase, files_done, files_total, bytes_done, bytes_total};
        QCOMPARE(progress.fraction(), fraction);
    }

    // Empty files move no bytes: their share of the listed files follows
    // the file count, the rest the bytes.
    void fraction_with_empty_files_data()
    {
        QTest::addColumn<int>("files_done");
        QTest::addColumn<int>("files_total");
        QTest::addColumn<int>("empty_files");
        QTest::addColumn<qint64>("bytes_done");
        QTest::addColumn<qint64>("bytes_total");
        QTest::addColumn<int>("percent");

        // Worked out: empty files make up 12000/12023 of the list, and that share advances with
        // 10545/12023 of the files done. The product is about 0.875, shown as 88 percent, although
        // no byte has moved yet.
        QTest::newRow("many empty files copied, no byte yet")
            << 10545 << 12023 << 12000 << qint64(0) << qint64(4000000) << 88;
        QTest::newRow("the empty files done, the bytes under way")
            << 12010 << 12023 << 12000 << qint64(2000000) << qint64(4000000) << 100;
        // Half the weight goes to the file count and half to the bytes: 0.5 * 5/10 + 0.5 *
        // 1000/1000 = 0.75. In the next row the byte part is zero, which leaves 0.25.
        QTest::newRow("half empty, the bytes first") << 5 << 10 << 5 << qint64(1000) << qint64(1000) << 75;
        QTest::newRow("half empty, the empty ones first") << 5 << 10 << 5 << qint64(0) << qint64(1000) << 25;
        // With nothing but empty files there is no byte share, so 3 of 4 files give 75 percent.
        QTest::newRow("all empty") << 3 << 4 << 4 << qint64(0) << qint64(0) << 75;
        QTest::newRow("no empty file: the bytes") << 3 << 4 << 0 << qint64(100) << qint64(1000) << 10;
        QTest::newRow("every file done") << 12023 << 12023 << 12000 << qint64(4000000) << qint64(4000000) << 100;
    }

    void fraction_with_empty_files()
    {
        QFETCH(int, files_done);
        QFETCH(int, files_total);
        QFETCH(int, empty_files);
        QFETCH(qint64, bytes_done);
        QFETCH(qint64, bytes_total);
        QFETCH(int, percent);

        backup::Progress progress{backup::DOWNLOADING, files_done, files_total, bytes_done, bytes_total};
        progress.empty_files = empty_files;
        // The percentage is rounded for comparison, as the exact fractions have no short decimal
        // form.
        QCOMPARE(rounding::half_even(progress.fraction() * 100), percent);
        QVERIFY(progress.fraction() <= 1.0);
    }

    void fraction_follows_the_fields()
    {
        // One record is changed step by step, which shows that the fraction is worked out from the
        // current fields at each call and not stored.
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
        // Going back to zero files shows that the finished phase alone gives the 1.0, not the
        // files counted before.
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
        // A work folder must not match: it belongs to a copy that has not ended and must not be
        // listed as a backup.
        QTest::newRow("work folder") << "20240131_142501.parcial" << false << false << QDateTime();
        QTest::newRow("suffix in capitals") << "20240131_142501_INCOMPLETO" << false << false << QDateTime();
        QTest::newRow("other suffix") << "20240131_142501_copia" << false << false << QDateTime();
        QTest::newRow("trailing blank") << "20240131_142501 " << false << false << QDateTime();
        QTest::newRow("leading blank") << " 20240131_142501" << false << false << QDateTime();
        // In a regular expression a plain end mark also matches before a final line break, so the
        // pattern has to insist on the very end of the name.
        QTest::newRow("trailing line break") << "20240131_142501\n" << false << false << QDateTime();
        QTest::newRow("line break after suffix") << "20240131_142501_incompleto\n" << false << false << QDateTime();
        QTest::newRow("seven date digits") << "2024013_142501" << false << false << QDateTime();
        QTest::newRow("seven time digits") << "20240131_1425011" << false << false << QDateTime();
        // Digits of other scripts must not match, since the captured stamp is read back as a date
        // afterwards.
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
        // Without a match there are no captures to look at.
        if (!backup)
            return;
        // The second group holds the suffix of an incomplete copy, so an empty one means a
        // complete copy.
        QCOMPARE(match.captured(2).isEmpty(), complete);
        QCOMPARE(QDateTime::fromString(match.captured(1), backup::STAMP), when);
    }

    void stamp_reads_back_to_the_second()
    {
        // The clock must be set before the result is created, because the result takes its start
        // time at that moment.
        const FakeClock clock(QDateTime(QDate(2024, 1, 31), QTime(9, 5, 7, 980)));
        const backup::BackupResult result{"r1", "Robô 1"};

        // The 980 milliseconds are cut off, not rounded up to second 8. A folder name holds whole
        // seconds, so the time read back from it can equal the start time.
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
        // The no-break space counts as blank between fields, like an ordinary space or a tab.
        QTest::newRow("no-break space between fields")
            << QString::fromUtf8("01-15-24\u00a010:30\u00a012\u00a0X") << true << "12" << "X";
        // The pattern itself refuses a trailing line break; parse_list has to strip it first, as
        // the row with two carriage returns in listings_data shows.
        QTest::newRow("trailing line break") << "01-15-24  10:30AM  <DIR>  PROGRAMS\n" << false << "" << "";
        QTest::newRow("one-digit year") << "01-15-4  10:30  12 X" << false << "" << "";
        QTest::newRow("five-digit year") << "01-15-20245  10:30  12 X" << false << "" << "";
        // This layout is left to the looser rule in parse_list, which reads the same line as a
        // folder.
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

        const QRegularExpressionMatch match = DOS_LIST_LINE.match(line);
        QCOMPARE(match.hasMatch(), matches);
        if (!matches)
            return;
        // The first group keeps the marker as it was written, "<dir>" as well as "<DIR>", so
        // whoever reads it must ignore the case.
        QCOMPARE(match.captured(1), size_or_dir);
        QCOMPARE(match.captured(2), name);
    }

    void bad_chars_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("bad");

        for (const char* c : {"<", ">", ":", "\"", "/", "\\", "|", "?", "*"})
            QTest::newRow(c) << QString::fromLatin1(c) << true;
        // Built from a character because a C string would end at the NUL and give an empty text.
        QTest::newRow("NUL") << QString(QChar(0)) << true;
        QTest::newRow("tab") << "\t" << true;
        QTest::newRow("line feed") << "\n" << true;
        QTest::newRow("U+001F") << QString(QChar(0x1f)) << true;
        // Only the control characters below U+0020 are refused; DEL and the upper control range
        // stay allowed.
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
        // Each bad character becomes one underscore, so "A/B:C" keeps its length.
        QCOMPARE(QString("A/B:C").replace(backup::BAD_CHARS, "_"), "A_B_C");
    }

    void new_result_defaults()
    {
        const FakeClock clock(QDateTime(QDate(2024, 5, 2), QTime(14, 0, 0, 500)));
        // A new result starts out as failed, so a run that ends early without setting a status is
        // never taken for a success.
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
        // The half second of the clock is dropped, as the folder stamp has no room for it.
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
        // The status is compared exactly, so a text that differs only in letter case is not a
        // success.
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
        // Two separate results must not see each other's failures, and neither must a copy and its
        // source. The list shares its memory until one side changes it, and the change has to
        // reach that side alone.
        first.failed.append("/SYS/ (550 No access)");
        QCOMPARE(second.failed, QStringList{});

        backup::BackupResult copy = first;
        copy.failed.append("/x.cod (550 Busy)");
        QCOMPARE(first.failed, QStringList{"/SYS/ (550 No access)"});
        QCOMPARE(copy.failed.size(), 2);
    }

    void result_with_a_status()
    {
        // A robot that was never started gets its final status at construction, with no path and
        // no error text.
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

        // Dropped means that the connection can no longer be relied on: network faults, temporary
        // or unexpected replies, and replies that could not be read.
        QTest::newRow("operating-system error") << "OSError" << true;
        QTest::newRow("time-out") << "TimeoutError" << true;
        QTest::newRow("connection closed") << "ConnectionClosedError" << true;
        QTest::newRow("temporary reply") << "FtpTransientError" << true;
        QTest::newRow("unexpected reply") << "FtpReplyError" << true;
        QTest::newRow("unreadable reply") << "FtpProtocolError" << true;
        QTest::newRow("over-long line") << "FtpError" << true;
        // An oversized listing, a full or failing disk and a permanent reply say nothing against
        // the connection, so they must not count as a drop. The general FtpError in the row above
        // does count, which makes the exact type matter.
        QTest::newRow("listing past its bound") << "ListingTooLarge" << false;
        QTest::newRow("local disk") << "LocalDiskError" << false;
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
        // The failure is passed by reference to its base type, so the answer has to come from the
        // object's real type.
        QCOMPARE(backup::is_dropped(*make_failure(kind)), dropped);
    }

    void errors_describe_themselves()
    {
        QCOMPARE(describe_error(backup::LoginRefused("530 Login incorrect.")), "LoginRefused: 530 Login incorrect.");
        const backup::Cancelled cancelled;
        QCOMPARE(cancelled.message(), QString());
        // The type name and the colon stay even with an empty message, which leaves a blank at the
        // end.
        QCOMPARE(describe_error(cancelled), "Cancelled: ");
        // Since this type derives from Error, a handler for Error also takes a cancellation; code
        // that treats it apart must catch it first.
        QVERIFY(dynamic_cast<const Error*>(&cancelled));
    }

    void records_cross_threads()
    {
        // Queued delivery copies the arguments through Qt's type system, so the record types are
        // registered first, as the window rig does too.
        register_metatypes();
        RecordSender sender;
        QObject receiver;
        QList<std::pair<QString, backup::Progress>> progress;
        QList<backup::BackupResult> done;
        QList<QList<backup::BackupResult>> batches;
        // The receiver as context object decides where the lambda runs. It lives in the test's
        // thread and the signal comes from the worker, so each call is queued.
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
        // More than 32 bits, so a byte count narrowed on the way would show.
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
        // Once the worker has ended nothing writes to the records any more, so the test can read
        // them without a lock.
        QVERIFY(worker->wait(10000));
        QVERIFY(progress.isEmpty());  // queued: nothing is delivered before the loop runs

        // This signal is sent last and queued calls arrive in order, so the other two must have
        // been delivered by now.
        QTRY_COMPARE(batches.size(), 1);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress[0].first, "r1");
        // The copy still says one file, although the sender's own record was set to four right
        // after the signal.
        QCOMPARE(progress[0].second, (backup::Progress{backup::DOWNLOADING, 1, 4, 100, 400}));
        QCOMPARE(progress[0].second.fraction(), 0.25);
        QCOMPARE(done, QList<backup::BackupResult>{result});
        QCOMPARE(batches[0], QList<backup::BackupResult>{result});
    }

    // ---- local names ----------------------------------------------------

    void safe_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");

        // A name with nothing left after cleaning falls back to "robo", so a robot always has a
        // folder of its own below the root.
        QTest::newRow("empty") << "" << "robo";
        QTest::newRow("blanks") << "   " << "robo";
        QTest::newRow("dots and blanks") << ". . ." << "robo";
        QTest::newRow("slash") << "A/B" << "A_B";
        QTest::newRow("colon") << "A:B" << "A_B";
        // Replacement goes character by character; two bad ones in a row give two underscores.
        QTest::newRow("two in a row") << "a<>b" << "a__b";
        QTest::newRow("tab") << "a\tb" << "a_b";
        QTest::newRow("accents stay, final dot goes") << QString::fromUtf8("Robô 1.") << QString::fromUtf8("Robô 1");
        // Dots and blanks are trimmed at the end but a leading dot stays, because it is an
        // ordinary part of a name.
        QTest::newRow("leading dot stays") << ".hidden" << ".hidden";
        QTest::newRow("blanks around") << "  x  " << "x";
        QTest::newRow("dots and spaces at the end") << "x. . " << "x";
        // Windows reserves these names for devices, in either letter case and with any extension,
        // so a file of that name could not be created there.
        QTest::newRow("device") << "CON" << "CON_";
        QTest::newRow("device in lower case") << "con" << "con_";
        QTest::newRow("device with an extension") << "NUL.x" << "NUL_.x";
        // The underscore goes before the first dot, since the part up to there is what makes the
        // name a device: "nul.tar.gz" becomes "nul_.tar.gz".
        QTest::newRow("device with two extensions") << "nul.tar.gz" << "nul_.tar.gz";
        QTest::newRow("serial port") << "COM1" << "COM1_";
        QTest::newRow("printer port") << "lpt9.txt" << "lpt9_.txt";
        // The blank before the dot does not save the name: "AUX" is still found, and the
        // underscore goes in front of the blank.
        QTest::newRow("device before a blank") << "AUX .txt" << "AUX_ .txt";
        // Trimming comes before the device check. The other way round, "PRN." could pass and then
        // become the bare device name.
        QTest::newRow("device that lost its final dot") << "PRN." << "PRN_";
        QTest::newRow("superscript serial port") << QString::fromUtf8("COM¹") << QString::fromUtf8("COM¹_");
        QTest::newRow("superscript printer port") << QString::fromUtf8("lpt³.txt") << QString::fromUtf8("lpt³_.txt");
        QTest::newRow("console input") << "CONIN$" << "CONIN$_";
        QTest::newRow("console output") << "conout$.log" << "conout$_.log";
        // The next rows mark the limits of the rule: superscript four, port 0 and port 10 are no
        // devices, nor is a longer word that merely contains one.
        QTest::newRow("superscript four is no device") << QString::fromUtf8("COM⁴") << QString::fromUtf8("COM⁴");
        QTest::newRow("port 0 is no device") << "COM0" << "COM0";
        QTest::newRow("port 10 is no device") << "COM10" << "COM10";
        QTest::newRow("longer word") << "CONSOLE.txt" << "CONSOLE.txt";
        QTest::newRow("device inside a word") << "xNUL" << "xNUL";
        QTest::newRow("device after a dot") << "a.NUL" << "a.NUL";
    }

    void safe_names()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(backup::safe_name(name), safe);
    }

    void robot_folder_is_the_safe_name()
    {
        RobotConfig robot;
        robot.name = "A/B";
        QCOMPARE(backup::robot_folder("/b", robot), "/b/A_B");
        robot.name = "A:B";
        QCOMPARE(backup::robot_folder("/b", robot), "/b/A_B");  // one folder for both robots
        robot.name = " ";
        // An empty-looking name gets the fallback, and a relative root stays relative.
        QCOMPARE(backup::robot_folder("rel", robot), "rel/robo");
    }

    void unique_local_names_data()
    {
        QTest::addColumn<QStringList>("remote");
        QTest::addColumn<bool>("fold_case");
        QTest::addColumn<QStringList>("local");  // a "*" marks a renamed entry

        QTest::newRow("distinct") << QStringList{"a", "b"} << false << QStringList{"a", "b"};
        QTest::newRow("two become one") << QStringList{"A:B", "A|B"} << false << QStringList{"A_B", "A_B (2)*"};
        // The number goes before the extension, so the file keeps its type.
        QTest::newRow("number before the extension")
            << QStringList{"x:y.txt", "x|y.txt"} << false << QStringList{"x_y.txt", "x_y (2).txt*"};
        // The second entry would become "x_y (2).txt", but a later entry already has that as its
        // own name. Names that need no change are therefore set aside first, and the number moves
        // on to 3.
        QTest::newRow("a later entry keeps its own name")
            << QStringList{"x:y.txt", "x|y.txt", "x_y (2).txt"} << false
            << QStringList{"x_y.txt", "x_y (3).txt*", "x_y (2).txt"};
        QTest::newRow("many repeats") << QStringList{"a", "a", "a"} << false << QStringList{"a", "a (2)*", "a (3)*"};
        // The clash can come from the cleaning itself: "NUL" turns into "NUL_", which the second
        // entry already bears, so the second one gets a number.
        QTest::newRow("device name") << QStringList{"NUL", "NUL_"} << false << QStringList{"NUL_", "NUL_ (2)*"};
        // A leading dot starts no extension, so the number goes after the whole name.
        QTest::newRow("leading dot") << QStringList{".cfg", ".cfg"} << false << QStringList{".cfg", ".cfg (2)*"};
        QTest::newRow("letter case, case-sensitive disk")
            << QStringList{"Data", "DATA"} << false << QStringList{"Data", "DATA"};
        // Case is ignored for clashes here: "DATA" meets "Data", number 2 is taken by "data (2)",
        // and so it gets 3. The written case of each name is kept.
        QTest::newRow("letter case, case-blind disk")
            << QStringList{"Data", "DATA", "data (2)"} << true << QStringList{"Data", "DATA (3)*", "data (2)"};
    }

    void unique_local_names()
    {
        QFETCH(QStringList, remote);
        QFETCH(bool, fold_case);
        QFETCH(QStringList, local);

        QStringList got;
        // The mark covers numbering alone. "A:B" cleaned to "A_B" carries no mark, while the
        // second entry numbered to avoid it does.
        for (const backup::local::LocalName& name : backup::local::unique_names(remote, fold_case))
            got.append(name.name + (name.renamed ? "*" : ""));
        QCOMPARE(got, local);
    }

    // ---- listing parser -------------------------------------------------

    void listings_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("entries");

        QTest::newRow("DOS folder") << QStringList{"01-15-24  10:30AM       <DIR>          PROGRAMS"}
                                    << QStringList{"PROGRAMS|d"};
        QTest::newRow("DOS folder in lower case") << QStringList{"01-15-24  10:30am       <dir>          PROGRAMS"}
                                                  << QStringList{"PROGRAMS|d"};
        QTest::newRow("DOS file with a blank in its name")
            << QStringList{"01-15-2024  14:05      1234 MY FILE.COD"} << QStringList{"MY FILE.COD|1234"};
        // Blanks around a line of the DOS form are cut off, whereas a Unix line keeps those at its
        // end, since they may belong to the name.
        QTest::newRow("DOS line with blanks around") << QStringList{"  01-15-24 10:30 7  A.TXT  "}
                                                     << QStringList{"A.TXT|7"};
        QTest::newRow("Unix file, two blanks kept")
            << QStringList{"-rw-r--r-- 1 user group 1234 Jan 15 10:30 my  file.txt"} << QStringList{"my  file.txt|1234"};
        QTest::newRow("Unix file, trailing blanks kept")
            << QStringList{"-rw-r--r-- 1 user group 5 Jan 15 10:30 name  "} << QStringList{"name  |5"};
        QTest::newRow("Unix folder has no size")
            << QStringList{"drwxr-xr-x 2 user group 4096 Jan 15 10:30 data"} << QStringList{"data|d"};
        // A link is taken as a file under the whole text, arrow and target included; the parser
        // does not split it.
        QTest::newRow("Unix link is a file")
            << QStringList{"lrwxrwxrwx 1 user group 7 Jan 15 10:30 a -> b"} << QStringList{"a -> b|7"};
        QTest::newRow("Unix size not a number")
            << QStringList{"-rw-r--r-- 1 user group 12k Jan 15 10:30 f"} << QStringList{"f|-"};
        // The number has twenty digits and does not fit in 64 bits. The size is then unknown, not
        // a wrapped value that would spoil the byte total.
        QTest::newRow("Unix size too large to count")
            << QStringList{"-rw-r--r-- 1 u g 99999999999999999999 Jan 15 10:30 big"} << QStringList{"big|-"};
        // The first letter decides: a dash, "d" and "l" are read, but a character device has
        // nothing to copy.
        QTest::newRow("Unix device skipped") << QStringList{"crw-r--r-- 1 root root 4 Jan 15 10:30 tty"}
                                             << QStringList{};
        // This looser layout is split at blanks and joined again, so two blanks inside a name
        // shrink to one. The two stricter forms keep them.
        QTest::newRow("other DOS layout, folder")
            << QStringList{"2024-01-15 10:30 <DIR> NEW  DIR"} << QStringList{"NEW DIR|d"};
        QTest::newRow("other DOS layout, file") << QStringList{"2024-01-15 10:30 512 A.TXT"} << QStringList{"A.TXT|512"};
        QTest::newRow("other DOS layout, no size") << QStringList{"2024-01-15 10:30 - A.TXT"} << QStringList{"A.TXT|-"};
        // Nine fields would suit the Unix form, but the line does not start with a known type
        // letter. The looser rule skips two fields, finds no size in "y" and takes the rest as the
        // name.
        QTest::newRow("nine fields, not a Unix type")
            << QStringList{"7 x y 5 Jan 15 10:30 my file"} << QStringList{"5 Jan 15 10:30 my file|-"};
        QTest::newRow("total, empty and one-word lines skipped")
            << QStringList{"total 12", "", "word", "   "} << QStringList{};
        // The entries for the folder itself and its parent must vanish in each form, or a walk
        // through the tree would go in circles.
        QTest::newRow("dot entries in every form")
            << QStringList{"01-15-24 10:30AM <DIR> .", "01-15-24 10:30AM <DIR> ..",
                           "drwxr-xr-x 2 u g 4096 Jan 15 10:30 .", "drwxr-xr-x 2 u g 4096 Jan 15 10:30 ..",
                           "2024-01-15 10:30 <DIR> .."}
            << QStringList{};
        QTest::newRow("three dots are a name") << QStringList{"drwxr-xr-x 2 u g 4096 Jan 15 10:30 ..."}
                                               << QStringList{"...|d"};
        // The parser reports such names unchanged. Whoever uses its result must refuse them before
        // building a path.
        QTest::newRow("names with slashes are kept for the walk to refuse")
            << QStringList{"-rw-r--r-- 1 u g 5 Jan 15 10:30 ../etc/passwd", "01-15-24 10:30 <DIR> a/b",
                           "01-15-24 10:30 3 ..\\x"}
            << QStringList{"../etc/passwd|5", "a/b|d", "..\\x|3"};
        // All line-end characters go before the line is matched; otherwise the strict DOS pattern
        // would not accept it.
        QTest::newRow("two carriage returns and a line feed")
            << QStringList{"01-15-24  10:30AM  12 A.TXT\r\r\n"} << QStringList{"A.TXT|12"};
        // The form is chosen line by line, so one listing may mix them, and the entries keep the
        // order of the lines.
        QTest::newRow("order kept")
            << QStringList{"01-15-24 10:30 <DIR> B", "total 2", "-rw-r--r-- 1 u g 1 Jan 15 10:30 a",
                           "2024-01-15 10:30 2 c"}
            << QStringList{"B|d", "a|1", "c|2"};
    }

    void listings()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, entries);

        QStringList got;
        for (const ListEntry& entry : parse_list(lines))
            got.append(entry_text(entry));
        QCOMPARE(got, entries);
    }

    void remote_paths_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");

        QTest::newRow("top") << "/" << "a" << "/a";
        QTest::newRow("sub-folder") << "/PROG" << "a b" << "/PROG/a b";
        // Slashes at the end of the folder are dropped before one is added, so "/PROG//" and "a"
        // give "/PROG/a".
        QTest::newRow("trailing slashes") << "/PROG//" << "a" << "/PROG/a";
        // An empty folder is read as the top, which keeps the path absolute.
        QTest::newRow("empty folder") << "" << "a" << "/a";
    }

    void remote_paths()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(backup::_join(folder, name), path);
    }

    void descriptions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");

        // Only a temporary reply that starts with 421 gets the text about a busy controller.
        // Another temporary code, or 421 in a permanent reply, is shown as it came.
        QTest::newRow("busy controller") << "FtpTransientError" << "421 Too many users"
                                         << QString::fromUtf8("Controlador ocupado (sessões FTP esgotadas): 421 Too many users");
        QTest::newRow("other temporary reply") << "FtpTransientError" << "425 No data connection"
                                               << "425 No data connection";
        // The original message is dropped here, while other network errors keep theirs after a
        // fixed beginning.
        QTest::newRow("connection closed") << "ConnectionClosedError" << "fechou" << QString::fromUtf8("A conexão caiu");
        QTest::newRow("time-out") << "TimeoutError" << "timed out" << QString::fromUtf8("Sem conexão: timed out");
        QTest::newRow("refused") << "OSError" << "Connection refused" << QString::fromUtf8("Sem conexão: Connection refused");
        // With no message the type name takes its place, so the user never sees an empty reason.
        QTest::newRow("empty message") << "OSError" << "" << QString::fromUtf8("Sem conexão: OSError");
        QTest::newRow("permanent reply") << "FtpPermanentError" << "550 No access" << "550 No access";
        QTest::newRow("421 as a permanent reply") << "FtpPermanentError" << "421 odd" << "421 odd";
        QTest::newRow("unexpected reply") << "FtpReplyError" << "150 Opening" << "150 Opening";
        QTest::newRow("empty reply") << "FtpProtocolError" << "" << "FtpProtocolError";
        QTest::newRow("foreign") << "runtime_error" << "foreign" << "foreign";
    }

    void descriptions()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(backup::_describe(*make_failure(kind, message)), text);
    }

    void human_sizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");

        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("below a kilobyte") << qint64(1023) << "1023 B";
        QTest::newRow("one kilobyte") << qint64(1024) << "1 KB";
        // Halves go to the even neighbour: 1536 bytes are 1.5 KB and become 2, 2560 bytes are 2.5
        // KB and become 2 as well, and 3584 bytes are 3.5 KB and become 4.
        QTest::newRow("1.5 KB rounds to even") << qint64(1536) << "2 KB";
        QTest::newRow("2.5 KB rounds to even") << qint64(2560) << "2 KB";
        QTest::newRow("3.5 KB rounds to even") << qint64(3584) << "4 KB";
        // The unit is chosen from the byte count before rounding. One byte short of a megabyte is
        // still counted in kilobytes and rounds up to 1024.
        QTest::newRow("just below a megabyte") << qint64(1048575) << "1024 KB";
        QTest::newRow("one megabyte") << qint64(1048576) << "1,0 MB";
        // Megabytes have one decimal and gigabytes two, both with a comma. The value 1.25 is an
        // exact half at one decimal, so it goes to the even 1,2.
        QTest::newRow("1.25 MB rounds to even") << qint64(1310720) << "1,2 MB";
        QTest::newRow("1.75 MB rounds to even") << qint64(1835008) << "1,8 MB";
        QTest::newRow("just below a gigabyte") << qint64(1073741823) << "1024,0 MB";
        QTest::newRow("one gigabyte") << qint64(1073741824) << "1,00 GB";
        QTest::newRow("1.125 GB rounds to even") << qint64(1207959552) << "1,12 GB";
        QTest::newRow("1.375 GB rounds to even") << qint64(1476395008) << "1,38 GB";
        // The count is about 1.01 times a gigabyte; the zero after the comma must not get lost, or
        // it would read as 1,1.
        QTest::newRow("hundredths with a zero") << qint64(1084479242) << "1,01 GB";
        // There is no larger unit, so five times 1024 gigabytes stays a number in GB.
        QTest::newRow("no unit above GB") << qint64(5497558138880) << "5120,00 GB";
    }

    void human_sizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(backup::human_size(bytes), text);
    }

    // ---- folder tree ----------------------------------------------------

    void default_root_data()
    {
        QTest::addColumn<QStringList>("folders");   // made in the home folder first
        QTest::addColumn<QStringList>("files");     // the same
        QTest::addColumn<QString>("root");          // relative to the home folder
        QTest::addColumn<QStringList>("product");   // what the base holds afterwards

        // The expected root is a path only; the empty last column says that asking for it creates
        // no folder.
        QTest::newRow("no Documents folder") << QStringList{} << QStringList{} << "VYR Monitor/Backups"
                                             << QStringList{};
        QTest::newRow("Documents folder") << QStringList{"Documents"} << QStringList{}
                                          << "Documents/VYR Monitor/Backups" << QStringList{};
        // A plain file of that name is no place for backups, so the home folder itself is used.
        QTest::newRow("a file named Documents") << QStringList{} << QStringList{"Documents"} << "VYR Monitor/Backups"
                                                << QStringList{"Documents"};
        QTest::newRow("former product folder moved")
            << QStringList{"Documents/Ostrel Monitor/Backups/R1"} << QStringList{} << "Documents/VYR Monitor/Backups"
            << QStringList{"VYR Monitor"};
        QTest::newRow("former product folder beside no Documents")
            << QStringList{"Ostrel Monitor"} << QStringList{} << "VYR Monitor/Backups" << QStringList{"VYR Monitor"};
        // With both folders present a move would have to merge them, so each stays where it is.
        QTest::newRow("both product folders: nothing moves")
            << QStringList{"Documents/Ostrel Monitor", "Documents/VYR Monitor"} << QStringList{}
            << "Documents/VYR Monitor/Backups" << QStringList{"Ostrel Monitor", "VYR Monitor"};
    }

    void default_root()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(QString, root);
        QFETCH(QStringList, product);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        make_folders(home.path(), folders);
        for (const QString& file : files)
            write_file(home.path() + u'/' + file, "not a folder");
        // Pointing HOME at the temporary folder keeps the test, which may move folders, away from
        // the real user's files.
        const ScopedEnv env("HOME", home.path().toUtf8());

        QCOMPARE(backup::default_backup_dir(), home.path() + u'/' + root);
        AppConfig cfg;
        // A setting of nothing but blanks counts as unset. This second call also runs after any
        // move, so it shows that asking again gives the same folder.
        cfg.backup_dir = " \t";
        QCOMPARE(backup::backup_root(cfg), home.path() + u'/' + root);
        // Nothing is created; a former product folder has moved, contents and all.
        const QString base = QFileInfo(home.path() + "/Documents").isDir() ? home.path() + "/Documents" : home.path();
        QCOMPARE(entries_in(base), product);
    }

    void configured_root_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("root");  // "~" stands for the home folder

        QTest::newRow("absolute") << "/srv/backups" << "/srv/backups";
        // Blanks around a real path are kept, since they are legal in a folder name.
        QTest::newRow("blanks kept") << " /srv/b " << " /srv/b ";
        QTest::newRow("relative") << "backups" << "backups";
        QTest::newRow("home") << "~" << "~";
        QTest::newRow("in the home folder") << "~/Cópias" << "~/Cópias";
        // The backslash also ends the tilde part, and it stays in the path as written: only the
        // tilde itself is replaced.
        QTest::newRow("backslash after the tilde") << "~\\b" << "~\\b";
        // A tilde counts at the very start alone; elsewhere it is an ordinary character.
        QTest::newRow("tilde inside") << "/a/~/b" << "/a/~/b";
    }

    void configured_root()
    {
        QFETCH(QString, setting);
        QFETCH(QString, root);

        // The home folder has an accented letter, so its bytes must be decoded properly when the
        // tilde is replaced.
        const ScopedEnv env("HOME", QByteArray("/home/técnico"));
        AppConfig cfg;
        cfg.backup_dir = setting;
        QCOMPARE(backup::backup_root(cfg), root.startsWith(u'~') ? QString::fromUtf8("/home/técnico") + root.mid(1) : root);
    }

    void stored_backups_are_listed_newest_first()
    {
        QTemporaryDir robot;
        QVERIFY(robot.isValid());
        make_folders(robot.path(), EXAMPLE_FOLDERS);
        // The name fits the pattern and would be the newest, but a plain file is not a stored
        // copy.
        write_file(robot.path() + "/20240107_000000", "a file named like a stamp");

        const QList<backup::BackupInfo> found = backup::list_backups(robot.path());
        QStringList names;
        for (const backup::BackupInfo& info : found) {
            names.append(QFileInfo(info.path).fileName());
            QCOMPARE(info.path, robot.path() + u'/' + names.last());
            // The suffix in the name is the only mark of an incomplete copy that this test sets;
            // the folders themselves are all empty.
            QCOMPARE(info.complete, !names.last().endsWith(backup::INCOMPLETE));
        }
        QCOMPARE(names, (QStringList{"20240106_090000_incompleto", "20240105_100000", "20240104_100000_incompleto",
                                      "20240103_100000", "20240102_100000", "20240101_100000_incompleto"}));
        QCOMPARE(found.first().when, QDateTime(QDate(2024, 1, 6), QTime(9, 0, 0)));
        QCOMPARE(backup::last_backup(robot.path())->path, robot.path() + "/20240106_090000_incompleto");
        // The newest copy of all is incomplete, so the last complete one is the next in line, from
        // 5 January.
        QCOMPARE(backup::last_complete(robot.path())->path, robot.path() + "/20240105_100000");
    }

    void nothing_stored()
    {
        QTemporaryDir robot;
        QVERIFY(robot.isValid());
        // Neither folder is a complete copy, yet the incomplete one still counts as the last
        // backup. The work folder has an earlier stamp and is not listed at all.
        make_folders(robot.path(), {"20240101_000000.parcial", "20240102_000000_incompleto"});
        QVERIFY(!backup::last_complete(robot.path()));
        QCOMPARE(backup::last_backup(robot.path())->complete, false);

        // A folder that was never made is read as an empty one; a robot without a first backup is
        // no error.
        const QString missing = robot.path() + "/falta";
        QVERIFY(backup::list_backups(missing).isEmpty());
        QVERIFY(!backup::last_backup(missing));
        QVERIFY(backup::prune(missing, 1).isEmpty());
    }

    void impossible_stamps_are_passed_over_data()
    {
        QTest::addColumn<QString>("name");
        // These names have the right shape but name no real moment, so matching the pattern is not
        // enough; the stamp must also be read as a date.
        QTest::newRow("month 13") << "20241301_000000";
        QTest::newRow("month 00") << "20240001_000000";
        QTest::newRow("day 00") << "20240100_000000";
        QTest::newRow("30 February") << "20240230_000000";
        QTest::newRow("29 February outside a leap year") << "20230229_120000_incompleto";
        QTest::newRow("hour 24") << "20240101_240000";
        QTest::newRow("minute 60") << "20240101_006000";
        QTest::newRow("second 60") << "20240101_000060";
        QTest::newRow("year 0000") << "00000101_000000";
    }

    void impossible_stamps_are_passed_over()
    {
        QFETCH(QString, name);

        QTemporaryDir robot;
        QVERIFY(robot.isValid());
        make_folders(robot.path(), {name, "20240101_000000", "20240102_000000", "20240103_000000.parcial"});

        const QList<backup::BackupInfo> found = backup::list_backups(robot.path());
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.first().path, robot.path() + "/20240102_000000");
        // One complete copy is kept, so the older one goes, after the work folder. The impossible
        // name is neither counted nor removed, as nothing shows that a backup run made it.
        QCOMPARE(names_of(backup::prune(robot.path(), 1)), (QStringList{"20240103_000000.parcial", "20240101_000000"}));
        QStringList left{name, "20240102_000000"};
        left.sort();
        QCOMPARE(entries_in(robot.path()), left);
    }

    void retention_of_the_worked_example_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addColumn<QStringList>("removed");

        // The complete copies of 5 and 3 January stay and the one of the 2nd goes. Incomplete
        // copies older than the newest complete one go too, while that of the 6th is newer and
        // stays. Work folders come first in the result, then the rest from new to old.
        QTest::newRow("keep 2") << 2
                                << QStringList{"20231231_235959.parcial", "20240104_100000_incompleto", "20240102_100000",
                                               "20240101_100000_incompleto"};
        // There are only three complete copies, so none goes, but the outdated incomplete ones do
        // not depend on that number.
        QTest::newRow("keep 5") << 5
                                << QStringList{"20231231_235959.parcial", "20240104_100000_incompleto",
                                               "20240101_100000_incompleto"};
        QTest::newRow("keep 1") << 1
                                << QStringList{"20231231_235959.parcial", "20240104_100000_incompleto", "20240103_100000",
                                               "20240102_100000", "20240101_100000_incompleto"};
        // Zero or less switches the limit off: no copy is removed for its age, though abandoned
        // work folders still are.
        QTest::newRow("keep 0") << 0 << QStringList{"20231231_235959.parcial"};
        QTest::newRow("keep below 0") << -3 << QStringList{"20231231_235959.parcial"};
    }

    void retention_of_the_worked_example()
    {
        QFETCH(int, keep);
        QFETCH(QStringList, removed);

        QTemporaryDir robot;
        QVERIFY(robot.isValid());
        make_folders(robot.path(), EXAMPLE_FOLDERS);
        // With a file inside, removing this copy at "keep 1" shows that a folder is removed with
        // its contents.
        write_file(robot.path() + "/20240103_100000/STARTUP.cod", "cod");
        // Two plain files with fitting names are added, and both must be among what is left in
        // every row.
        write_file(robot.path() + "/19990101_000000", "a file named like a stamp");
        write_file(robot.path() + "/x.parcial", "a file named like a work folder");

        const QStringList paths = backup::prune(robot.path(), keep);
        QCOMPARE(names_of(paths), removed);
        for (const QString& path : paths)
            QCOMPARE(QFileInfo(path).path(), robot.path());
        QStringList left = EXAMPLE_FOLDERS + QStringList{"19990101_000000", "x.parcial"};
        for (const QString& name : removed)
            left.removeOne(name);
        left.sort();
        QCOMPARE(entries_in(robot.path()), left);
    }

    // Besides the complete copies, at most `keep` incomplete ones stay: a
    // controller that never gives a complete copy must not fill the disk.
    void retention_bounds_incomplete_copies_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<int>("keep");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("removed");

        const QStringList incomplete{"20240104_000000_incompleto", "20240103_000000_incompleto",
                                     "20240102_000000_incompleto", "20240101_000000_incompleto"};
        // No complete copy exists, so the limit applies to the incomplete ones: the two newest
        // stay.
        QTest::newRow("no complete copy, keep 2")
            << incomplete << 2 << "" << QStringList{"20240102_000000_incompleto", "20240101_000000_incompleto"};
        QTest::newRow("no complete copy, keep 1")
            << incomplete << 1 << ""
            << QStringList{"20240103_000000_incompleto", "20240102_000000_incompleto", "20240101_000000_incompleto"};
        QTest::newRow("no complete copy, keep 0 keeps all") << incomplete << 0 << "" << QStringList{};
        // Both incomplete copies are newer than the complete one, so age alone would keep them;
        // the limit of one removes the older of the two.
        QTest::newRow("newer than the newest complete one")
            << QStringList{"20240103_000000_incompleto", "20240102_000000_incompleto", "20240101_000000"} << 1 << ""
            << QStringList{"20240102_000000_incompleto"};
        // An incomplete copy with the very same stamp is not older than the complete one and
        // stays. The copy of 1 January is older and goes, although the limit of two has room for
        // it.
        QTest::newRow("same stamp as the newest complete one")
            << QStringList{"20240102_000000_incompleto", "20240102_000000", "20240101_000000_incompleto"} << 2 << ""
            << QStringList{"20240101_000000_incompleto"};
        // The newest copy takes the single place, and the calling run's own folder stays besides,
        // whatever its date.
        QTest::newRow("the calling run's copy, dated oldest, stays")
            << incomplete << 1 << "20240101_000000_incompleto"
            << QStringList{"20240103_000000_incompleto", "20240102_000000_incompleto"};
        // A stamp ahead of the clock tells nothing of when its copy was made:
        // it ranks nothing, as for the due check, and stays itself.
        QTest::newRow("a complete copy stamped years ahead beside incomplete ones")
            << QStringList{"20991231_235959", "20240103_000000_incompleto", "20240102_000000_incompleto",
                           "20240101_000000_incompleto"}
            << 3 << "20240103_000000_incompleto" << QStringList{};
        // If the two copies from 2099 were counted, they would fill both places and push out the
        // two real ones.
        QTest::newRow("complete copies stamped ahead take no place among those kept")
            << QStringList{"20991231_235959", "20990101_000000", "20240102_000000", "20240101_000000"} << 2 << ""
            << QStringList{};
        QTest::newRow("incomplete copies stamped ahead take no place among those kept")
            << QStringList{"20991231_235959_incompleto", "20990101_000000_incompleto", "20240102_000000_incompleto",
                           "20240101_000000_incompleto"}
            << 2 << "" << QStringList{};
        // The copy of 3 January fills the single place, the one of the 2nd goes, and the
        // incomplete one is older than the newest counted complete copy. The copy from 2099 stays
        // but plays no part in this.
        QTest::newRow("stamped ahead, and older ones past the keep")
            << QStringList{"20991231_235959", "20240103_000000", "20240102_000000", "20240101_000000_incompleto"} << 1
            << "" << QStringList{"20240102_000000", "20240101_000000_incompleto"};
    }

    void retention_bounds_incomplete_copies()
    {
        QFETCH(QStringList, folders);
        QFETCH(int, keep);
        QFETCH(QString, current);
        QFETCH(QStringList, removed);

        QTemporaryDir robot;
        QVERIFY(robot.isValid());
        make_folders(robot.path(), folders);
        // No value means that no run is calling, which is different from a run whose folder has an
        // empty path.
        const std::optional<QString> own = current.isEmpty() ? std::nullopt : std::optional(robot.path() + u'/' + current);

        QCOMPARE(names_of(backup::prune(robot.path(), keep, own)), removed);
        QStringList left = folders;
        for (const QString& name : removed)
            left.removeOne(name);
        left.sort();
        QCOMPARE(entries_in(robot.path()), left);
    }

    // Another user who may write in the robot folder can leave folders of
    // theirs there: retention neither counts them nor removes them.
    void retention_passes_over_another_users_folders_data()
    {
        QTest::addColumn<QStringList>("ours");
        QTest::addColumn<QStringList>("theirs");
        QTest::addColumn<int>("keep");
        QTest::addColumn<QStringList>("removed");

        // If their copy counted as the newest complete one, our incomplete copy would be older
        // than it and would be removed.
        QTest::newRow("their complete copy newer than our incomplete one")
            << QStringList{"20240101_000000_incompleto", "20231231_000000"} << QStringList{"20240102_000000"} << 2
            << QStringList{};
        // Their two copies are the newest, so counting them would fill both places and cost us
        // ours.
        QTest::newRow("their complete copies take no place among ours")
            << QStringList{"20240102_000000", "20240101_000000"} << QStringList{"20240104_000000", "20240103_000000"} << 2
            << QStringList{};
        // With a limit of one, our older copy and our work folder go, while all three of theirs
        // stay, even the older complete one.
        QTest::newRow("their work folder and old copies stay, ours go")
            << QStringList{"20240105_000000", "20240104_000000", "20240103_000000.parcial"}
            << QStringList{"20240101_000000.parcial", "20240102_000000", "20240103_000000_incompleto"} << 1
            << QStringList{"20240103_000000.parcial", "20240104_000000"};
    }

    void retention_passes_over_another_users_folders()
    {
        QFETCH(QStringList, ours);
        QFETCH(QStringList, theirs);
        QFETCH(int, keep);
        QFETCH(QStringList, removed);
        // Changing the owner of a folder needs root; without it the rows cannot be set up, so they
        // are skipped and not failed.
        if (geteuid() != 0)
            QSKIP("only root can give a folder to another user");

        QTemporaryDir robot;
        QVERIFY(robot.isValid());
        make_folders(robot.path(), ours + theirs);
        // The ids only have to differ from the test's own, since ownership is what the rule looks
        // at.
        for (const QString& name : theirs)
            QCOMPARE(chown(QFile::encodeName(robot.path() + u'/' + name).constData(), 65534, 65534), 0);

        QCOMPARE(names_of(backup::prune(robot.path(), keep)), removed);
        QStringList left = ours + theirs;
        for (const QString& name : removed)
            left.removeOne(name);
        left.sort();
        QCOMPARE(entries_in(robot.path()), left);
        // The listing follows the same rule as retention: of the folders left it shows ours alone,
        // and no work folders.
        QCOMPARE(backup::list_backups(robot.path()).size(),
                 std::count_if(left.cbegin(), left.cend(), [&ours](const QString& name) {
                     return ours.contains(name) && !name.endsWith(backup::PARTIAL);
                 }));
    }

    void only_work_folders()
    {
        QTemporaryDir robot;
        QVERIFY(robot.isValid());
        make_folders(robot.path(), {"20240101_000000.parcial", "20240102_000000.parcial", "x.PARCIAL"});
        // The folder passed as the current one is spared, as the run still writes to it. The
        // suffix is matched with its letter case, so "x.PARCIAL" is not taken for a work folder.
        QCOMPARE(names_of(backup::prune(robot.path(), 3, robot.path() + "/20240102_000000.parcial")),
                 QStringList{"20240101_000000.parcial"});
        QCOMPARE(entries_in(robot.path()), (QStringList{"20240102_000000.parcial", "x.PARCIAL"}));
    }

    // A clock stepped back gives the fresh backup the oldest stamp: retention
    // must still keep it.
    void the_calling_runs_folder_is_kept()
    {
        QTemporaryDir robot;
        QVERIFY(robot.isValid());
        make_folders(robot.path(), {"20240105_000000", "20240106_000000", "20240101_000000"});
        // The extra "/./" gives the same folder a different text, so the current folder must be
        // recognised by place and not by comparing strings.
        const QString current = robot.path() + "/./20240101_000000";

        // The copy of the 6th takes the one place and the current folder is exempt, which leaves
        // the copy of the 5th to go.
        QCOMPARE(names_of(backup::prune(robot.path(), 1, current)), QStringList{"20240105_000000"});
        QCOMPARE(entries_in(robot.path()), (QStringList{"20240101_000000", "20240106_000000"}));
    }

    void another_runs_work_folder_is_kept()
    {
        QTemporaryDir robot;
        QVERIFY(robot.isValid());
        make_folders(robot.path(), {"20240101_000000.parcial", "20240102_000000.parcial"});
        {
            // The claim lasts as long as this object, so the inner block plays the other run that
            // is still working.
            const backup::local::WorkFolderClaim claim(robot.path() + "/20240101_000000.parcial");
            QVERIFY(claim.held());
            // The second path goes up and back into the same folder. It must be refused, or one
            // folder could be claimed twice under two spellings.
            const backup::local::WorkFolderClaim second(robot.path() + "/../" + QFileInfo(robot.path()).fileName()
                                                        + "/20240101_000000.parcial");
            QVERIFY(!second.held());
            // The limit is off, yet the unclaimed work folder goes; only the claim protects the
            // other one.
            QCOMPARE(names_of(backup::prune(robot.path(), 0)), QStringList{"20240102_000000.parcial"});
        }
        // The same call removes the folder now, because the claim ended with the block above.
        QCOMPARE(names_of(backup::prune(robot.path(), 0)), QStringList{"20240101_000000.parcial"});
    }

    void links_are_never_followed()
    {
        QTemporaryDir robot;
        QTemporaryDir outside;
        QVERIFY(robot.isValid() && outside.isValid());
        make_folders(outside.path(), {"kept"});
        write_file(outside.path() + "/kept/precious.txt", "precious");
        // The older copy will be removed at a limit of one, so the link placed inside it is met
        // during the removal.
        make_folders(robot.path(), {"20240101_000000", "20240105_000000"});
        // A link inside an old backup, and links named like a backup and a work folder.
        QVERIFY(QFile::link(outside.path() + "/kept", robot.path() + "/20240101_000000/link"));
        QVERIFY(QFile::link(outside.path() + "/kept", robot.path() + "/20240102_000000"));
        QVERIFY(QFile::link(outside.path() + "/kept", robot.path() + "/20240103_000000.parcial"));

        QCOMPARE(backup::list_backups(robot.path()).size(), 2);
        QCOMPARE(names_of(backup::prune(robot.path(), 1)), QStringList{"20240101_000000"});
        // The links that bear backup names are still there: they were neither counted as copies
        // nor removed as leftovers.
        QCOMPARE(entries_in(robot.path()), (QStringList{"20240102_000000", "20240103_000000.parcial", "20240105_000000"}));
        // Removing the old copy took away the link inside it, not the file it led to.
        QCOMPARE(entries_in(outside.path() + "/kept"), QStringList{"precious.txt"});
    }

    // An automatic backup is due when the robot folder holds no complete
    // backup of the last period, as a run would read it.
    void an_automatic_backup_is_due_data()
    {
        QTest::addColumn<QStringList>("stored");  // in the robot folder
        QTest::addColumn<QString>("robot_folder");  // "own", "link" to a folder holding `stored`, or "foreign"
        QTest::addColumn<QStringList>("theirs");  // folders of another user beside `stored`
        QTest::addColumn<bool>("due");

        QTest::newRow("nothing stored") << QStringList() << "own" << QStringList() << true;
        // The check runs at 14:00:00 on 2 May with a period of 24 hours. A copy exactly that old
        // is already due, and one made a second later is not.
        QTest::newRow("a period old") << QStringList{"20240501_140000"} << "own" << QStringList() << true;
        QTest::newRow("within the period") << QStringList{"20240501_140001"} << "own" << QStringList() << false;
        QTest::newRow("only an incomplete one of late") << QStringList{"20240502_130000_incompleto"} << "own" << QStringList() << true;
        // A stamp ahead of the clock cannot prove a recent copy. Trusting it would put off
        // automatic backups until that date.
        QTest::newRow("stamped years ahead") << QStringList{"20991231_235959"} << "own" << QStringList() << true;
        QTest::newRow("ahead, and one within the period")
            << QStringList{"20991231_235959", "20240502_100000"} << "own" << QStringList() << false;
        QTest::newRow("ahead, and one a period old")
            << QStringList{"20991231_235959", "20240430_100000"} << "own" << QStringList() << true;
        // The copy behind the link is recent enough, yet it does not count, because a backup run
        // does not accept a link in place of the robot's folder.
        QTest::newRow("a link at the robot folder") << QStringList{"20240502_100000"} << "link" << QStringList() << true;
        QTest::newRow("another user's robot folder") << QStringList{"20240502_100000"} << "foreign" << QStringList() << true;
        QTest::newRow("another user's copy within the period")
            << QStringList() << "own" << QStringList{"20240502_130000"} << true;
        // The recent copy is not ours, so our own older one decides, and a backup is due.
        QTest::newRow("another user's copy, and ours a period old")
            << QStringList{"20240430_100000"} << "own" << QStringList{"20240502_130000"} << true;
        QTest::newRow("another user's copy, and ours within the period")
            << QStringList{"20240502_100000"} << "own" << QStringList{"20240502_130000"} << false;
    }

    void an_automatic_backup_is_due()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, robot_folder);
        QFETCH(QStringList, theirs);
        QFETCH(bool, due);
        if ((robot_folder == "foreign" || !theirs.isEmpty()) && geteuid() != 0)
            QSKIP("only root can give a folder to another user");

        QTemporaryDir root;
        QTemporaryDir elsewhere;
        QVERIFY(root.isValid() && elsewhere.isValid());
        RobotConfig robot;
        robot.name = QString::fromUtf8("Robô P");
        const QString folder = backup::robot_folder(root.path(), robot);
        // For a link the copies go to a folder elsewhere. The robot's own path is then left
        // unmade, so that the link can be created there.
        const QString holding = robot_folder == "link" ? elsewhere.path() : folder;
        QVERIFY(QDir().mkpath(holding));
        make_folders(holding, stored);
        if (robot_folder == "link")
            QVERIFY(QFile::link(holding, folder));
        // Only the robot folder changes hands here; the copies in it still belong to the test's
        // user, so the folder's owner alone must settle the answer.
        if (robot_folder == "foreign")
            QCOMPARE(chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        make_folders(holding, theirs);
        for (const QString& name : theirs)
            QCOMPARE(chown(QFile::encodeName(holding + u'/' + name).constData(), 65534, 65534), 0);

        // The time is passed in, so this test needs no fake clock and gives the same answer on any
        // day.
        const QDateTime now(QDate(2024, 5, 2), QTime(14, 0, 0));
        QCOMPARE(backup::due_for_backup(root.path(), robot, now, 24 * 3600), due);
    }

    void folder_stats_count_files()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString backup = root.path() + "/b";
        // The folder does not exist yet; like the tree of empty folders below, it counts as no
        // files and no bytes.
        QCOMPARE(backup::folder_stats(backup), (std::pair<int, qint64>{0, 0}));
        make_folders(backup, {"empty", "PROG/sub"});
        QCOMPARE(backup::folder_stats(backup), (std::pair<int, qint64>{0, 0}));

        write_file(backup + "/STARTUP.cod", QByteArray(100, 'c'));
        write_file(backup + "/PROG/a.pdl", QByteArray(20, 'p'));
        write_file(backup + "/PROG/sub/.hidden", QByteArray(3, 'h'));
        write_file(root.path() + "/outside.bin", QByteArray(1000, 'o'));
        make_folders(root.path(), {"other"});
        write_file(root.path() + "/other/x", QByteArray(5000, 'x'));
        QVERIFY(QFile::link(root.path() + "/outside.bin", backup + "/file-link"));    // the file's size
        QVERIFY(QFile::link(root.path() + "/other", backup + "/folder-link"));         // not followed
        QVERIFY(QFile::link(root.path() + "/gone", backup + "/broken-link"));          // not counted

        // Three files of 100, 20 and 3 bytes, the hidden one included, and the link to a file of
        // 1000 bytes make 4 files and 1123 bytes. The 5000 bytes behind the folder link stay out.
        QCOMPARE(backup::folder_stats(backup), (std::pair<int, qint64>{4, 1123}));
        // A path to a plain file has no contents to count, so the result is zero and not the
        // file's own size.
        QCOMPARE(backup::folder_stats(backup + "/STARTUP.cod"), (std::pair<int, qint64>{0, 0}));
    }
};

// A core application is enough, since no test paints anything; its event loop is what delivers the
// queued records.
QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
