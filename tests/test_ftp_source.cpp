/*
 * Drives the FTP log source, its folder memory, the connection report and the tailer through whole
 * sessions, against either a scripted peer that records the commands it hears or a real local
 * server over a temporary folder. With the peer, a test sets files and replies, opens a source,
 * calls it, then compares both the result and the recorded commands, so an extra, absent or
 * reordered command fails as surely as a wrong value. Expected commands build on the login
 * sequence that opening sends, which is why that sequence is cut off before later commands are
 * compared. Tests that span several polls carry a folder, a store or a tail state from one session
 * to the next, while each test makes its own server and data.
 */
#include "app/ftp/ftp_source.h"
#include "app/ftp/log_folder.h"
#include "app/ftp/tailer.h"

#include "app/events/store.h"
#include "app/net/socket.h"
#include "app/robot/worker.h"
#include "support/error_kind.h"
#include "support/local_ftp_server.h"
#include "support/scripted_ftp_peer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <thread>

using Reply = ScriptedFtpPeer::Reply;
using Rules = ScriptedFtpPeer::Rules;
using Matches = QList<std::pair<QString, std::optional<qint64>>>;

// Test table columns keep their values by meta-type, and this lets a scripted Reply be one, for
// addColumn and QFETCH. The macro must stand at global scope, so it cannot move into the namespace
// below.
Q_DECLARE_METATYPE(Reply)

namespace {

// The commands open() sends with the default log folder.
const QStringList OPEN = {"USER robo", "PASS s3nha", "CWD VD:/file", "TYPE I"};

// The password is not part of what is set here: tests hand it to FtpSource or diagnose beside the
// config. The file pattern keeps its default, which the history_*.log names below rely on. Tests
// that must run into a time-out lower the 5 seconds to 1 on their own copy.
RobotConfig robot_at(const QString& host, int port, const QString& remote_dir = QStringLiteral("VD:/file"))
{
    RobotConfig robot;
    robot.host = host;
    robot.port = port;
    robot.user = QStringLiteral("robo");
    robot.remote_dir = remote_dir;
    robot.timeout_seconds = 5;
    return robot;
}

RobotConfig robot_at(const ScriptedFtpPeer& peer, const QString& remote_dir = QStringLiteral("VD:/file"))
{
    return robot_at(peer.host(), peer.port(), remote_dir);
}

// The commands after open(), QUIT included once the source is closed.
QStringList after_open(const ScriptedFtpPeer& peer)
{
    // Cuts the first four commands by count, so it fits sessions opened with a log folder and
    // accepted throughout. Where a second session follows on the same peer, its login commands
    // stay in the result.
    return peer.commands().mid(OPEN.size());
}

// Writes the content and then sets the file's age, which decides which log the server reports as
// newest. A failed QVERIFY leaves this helper but does not by itself stop the test that called it.
void write_file(const QString& path, const QByteArray& content, const QDateTime& modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing comes before the time is set: bytes flushed afterwards would move the modification
    // time back to the present.
    file.close();
    // The time is set as an age relative to now, so the epochs of QDateTime and the file clock
    // need not be matched. A time in the future works too: for tomorrow secsTo() gives about
    // -86400, and subtracting that moves the file time forward by a day.
    std::filesystem::last_write_time(path.toStdString(),
                                     std::filesystem::file_time_type::clock::now()
                                         - std::chrono::seconds(modified.secsTo(QDateTime::currentDateTime())));
}

// The robot's stored lines, oldest first.
QStringList raws_of_robot(Store& store, const QString& robot_id)
{
    QStringList raws;
    // Prepending turns the store's order round, so the last element is the event the store lists
    // first.
    for (const Event& ev : store.recent_events(QStringList{robot_id}))
        raws.prepend(ev.raw);
    return raws;
}

void append_file(const QString& path, const QByteArray& content)
{
    // The modification time is left to the write itself and becomes the present. The file is
    // flushed and closed when it goes out of scope, before the caller polls again.
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(content);
}

}  // namespace

// QTest pairs a slot with the slot of the same name ending in _data and runs it once for each row
// that one adds. Column names in addColumn and QFETCH must agree in name and type, since the match
// is made at run time.
class TestFtpSource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void open_and_close_data()
    {
        QTest::addColumn<QString>("remote_dir");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("log folder") << "VD:/file" << QStringList{"USER robo", "PASS s3nha", "CWD VD:/file", "TYPE I", "QUIT"};
        QTest::newRow("blanks around the folder") << "  /logs \t" << QStringList{"USER robo", "PASS s3nha", "CWD /logs", "TYPE I", "QUIT"};
        // A folder of blanks trims to nothing, so CWD is left out and the session stays in the
        // folder the login put it in. The tailing test against the real server uses this to work
        // in the account's root.
        QTest::newRow("only blanks: no folder change") << "   " << QStringList{"USER robo", "PASS s3nha", "TYPE I", "QUIT"};
    }

    // The client exists just between open() and close(), but the banner outlives it and can still
    // be read afterwards. A greeting of several lines is kept whole, joined by line feeds with its
    // reply codes in place.
    void open_and_close()
    {
        QFETCH(QString, remote_dir);
        QFETCH(QStringList, sent);
        ScriptedFtpPeer peer;
        peer.set_greeting(Reply::lines({"220-Controlador", "220 Sys_id: C5G-77"}));
        {
            FtpSource source(robot_at(peer, remote_dir), QStringLiteral("s3nha"));
            QVERIFY(!source.ftp());
            source.open();
            QVERIFY(source.ftp());
            QCOMPARE(source.banner(), QStringLiteral("220-Controlador\n220 Sys_id: C5G-77"));
            source.close();
            QVERIFY(!source.ftp());
            source.close();
            QCOMPARE(source.banner(), QStringLiteral("220-Controlador\n220 Sys_id: C5G-77"));
        }
        // Compared after the source is destroyed: the single QUIT shows that neither the second
        // close() nor the destructor sent another.
        QCOMPARE(peer.commands(), sent);
    }

    // In each row the expected commands end with the one whose answer made open() fail. This pins
    // both that the later login steps are skipped and that no QUIT follows.
    void failed_open_sends_no_quit_data()
    {
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("sent");
        const QStringList login = {"USER robo", "PASS s3nha"};
        // Of the refusals to PASS tried here, 530 is the one reported as AuthError. The next row
        // answers 550 and stays a plain permanent error, so a blocked account is not taken for a
        // wrong password.
        QTest::newRow("530: AuthError") << Rules{{"PASS", Reply::line("530 Login incorrect.")}} << "AuthError" << login;
        QTest::newRow("other class 5 login refusal")
            << Rules{{"PASS", Reply::line("550 Conta bloqueada")}} << "FtpPermanentError" << login;
        QTest::newRow("class 4 login answer") << Rules{{"PASS", Reply::line("421 Ocupado")}} << "FtpTransientError" << login;
        // 332 asks for an account, so an ACCT with an empty argument is sent, hence the trailing
        // blank in the expected command. The 331 that answers it asks for still more, and open()
        // gives up with a reply error instead of going round again.
        QTest::newRow("login leaves the server asking") << Rules{{"PASS", Reply::line("332 Conta?")}, {"ACCT", Reply::line("331 ?")}}
                                                        << "FtpReplyError" << login + QStringList{"ACCT "};
        QTest::newRow("wrong log folder") << Rules{{"CWD", Reply::line("550 Não existe")}} << "FtpPermanentError"
                                          << login + QStringList{"CWD VD:/file"};
        QTest::newRow("image type refused") << Rules{{"TYPE", Reply::line("504 Não")}} << "FtpPermanentError" << OPEN;
        QTest::newRow("connection closed during login") << Rules{{"PASS", Reply::closing()}} << "ConnectionClosedError"
                                                        << login;
    }

    void failed_open_sends_no_quit()
    {
        QFETCH(Rules, rules);
        QFETCH(QString, error);
        QFETCH(QStringList, sent);
        ScriptedFtpPeer peer;
        peer.set_greeting(Reply::line("220 Sys_id: C5G-77"));
        peer.on(rules);
        {
            FtpSource source(robot_at(peer), QStringLiteral("s3nha"));
            QCOMPARE(error_kind([&] { source.open(); }), error);
            QVERIFY(!source.ftp());
            // The greeting was read before the login failed, and it stays available so that the
            // robot can still be identified.
            QCOMPARE(source.banner(), QStringLiteral("220 Sys_id: C5G-77"));
        }
        QCOMPARE(peer.commands(), sent);
    }

    void auth_error_carries_the_reply_and_its_cause()
    {
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("PASS"), Reply::lines({"530-Login incorrect.", "530 Tente de novo"}));
        FtpSource source(robot_at(peer), QStringLiteral("s3nha"));
        try {
            source.open();
            QFAIL("no error");
        } catch (const AuthError& e) {
            QCOMPARE(e.message(), QStringLiteral("530-Login incorrect.\n530 Tente de novo"));
            // AuthError carries the client's own error nested inside it. rethrow_if_nested() does
            // nothing when there is no nested exception, so this check also fails if the cause is
            // dropped.
            QVERIFY_THROWS_EXCEPTION(FtpPermanentError, std::rethrow_if_nested(e));
        }
    }

    // Names are cut to what follows the last slash or backslash: "VD:\\file\\history_a.log"
    // becomes "history_a.log". The plain list keeps blank lines and repeats as they came. Matching
    // then drops the blank and other.txt, ignores letter case, and keeps the repeated name and the
    // listing order.
    void names_from_the_listing()
    {
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("NLST"),
                Reply::transfer("VD:\\file\\history_a.log\r\nsub/HISTORY_B.LOG\r\nother.txt\r\n\r\nhistory_a.log\r\n"));
        FtpSource source(robot_at(peer), QStringLiteral("s3nha"));
        source.open();
        QCOMPARE(source.list_names(), (QStringList{"history_a.log", "HISTORY_B.LOG", "other.txt", "", "history_a.log"}));
        QCOMPARE(source.matching_names(), (QStringList{"history_a.log", "HISTORY_B.LOG", "history_a.log"}));
    }

    // A log poll takes the names and their sizes from one LIST, in the DOS
    // or the Unix form; a line of another form leaves the names to NLST.
    void files_and_sizes_from_one_listing_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sizes");  // "name=size"
        QTest::addColumn<bool>("nlst");
        // The "total" line is passed over without being taken for a line of another form. The
        // folder is dropped although its name matches the pattern, and notes.txt is dropped by the
        // pattern. Both date columns, with a clock time or with a year, must parse.
        QTest::newRow("Unix form")
            << QByteArray("total 3\r\n-rw-r--r--   1 ftp ftp  1234 Dec 27 11:55 history_1.log\r\n"
                          "drwxr-xr-x 2 ftp ftp 4096 Dec 27 11:55 history_dir.log\r\n"
                          "-rw-r--r-- 1 ftp ftp 9 Jan 01  2024 notes.txt\r\n")
            << QStringList{"history_1.log"} << QStringList{"history_1.log=1234"} << false;
        // In this form <DIR> stands where the size would be and marks a folder, so history_old.log
        // is dropped. HISTORY_2.LOG matches whatever its case, and its name is returned as the
        // server spelled it.
        QTest::newRow("DOS form")
            << QByteArray("12-27-26  11:55AM                 1234 history_1.log\r\n"
                          "12-27-26  11:56AM       <DIR>          history_old.log\r\n"
                          "12-27-26  11:57AM                   77 HISTORY_2.LOG\r\n")
            << QStringList{"history_1.log", "HISTORY_2.LOG"} << QStringList{"history_1.log=1234", "HISTORY_2.LOG=77"}
            << false;
        // The name ends before the arrow. Taking the rest of the line as well would give a name
        // the server cannot find. The size is the one in the link's own line, 20.
        QTest::newRow("a link: its own name")
            << QByteArray("lrwxrwxrwx 1 ftp ftp 20 Dec 27 11:55 history_1.log -> /var/log/history_9.log\r\n")
            << QStringList{"history_1.log"} << QStringList{"history_1.log=20"} << false;
        // The "." and ".." lines are recognised as folders. If they counted as lines of another
        // form, such a listing would fall back to NLST at every poll and lose its sizes.
        QTest::newRow("the folder's own entries")
            << QByteArray("drwxr-xr-x 2 ftp ftp 4096 Dec 27 11:55 .\r\n"
                          "drwxr-xr-x 9 ftp ftp 4096 Dec 27 11:55 ..\r\n"
                          "-rw-r--r-- 1 ftp ftp 1234 Dec 27 11:55 history_1.log\r\n")
            << QStringList{"history_1.log"} << QStringList{"history_1.log=1234"} << false;
        QTest::newRow("the folder's own entries, DOS form")
            << QByteArray("12-27-26  11:55AM       <DIR>          .\r\n"
                          "12-27-26  11:55AM       <DIR>          ..\r\n"
                          "12-27-26  11:57AM                   77 history_2.log\r\n")
            << QStringList{"history_2.log"} << QStringList{"history_2.log=77"} << false;
        // A link whose target is listed beside it is left out, so one log does not show up under
        // two names. The target counts as beside it both as "history_2.log" and as
        // "./history_2.log".
        QTest::newRow("a link to a file beside it")
            << QByteArray("lrwxrwxrwx 1 ftp ftp 13 Dec 27 11:55 history_link.log -> history_2.log\r\n"
                          "-rw-r--r-- 1 ftp ftp 77 Dec 27 11:55 history_2.log\r\n"
                          "lrwxrwxrwx 1 ftp ftp 15 Dec 27 11:55 history_x.log -> ./history_2.log\r\n")
            << QStringList{"history_2.log"} << QStringList{"history_2.log=77"} << false;
        // The link points to old/history_2.log, a different file from the history_2.log listed
        // here, so it stays. Comparing just the last part of the target would wrongly drop
        // history_1.log.
        QTest::newRow("a link to a name listed in another folder")
            << QByteArray("lrwxrwxrwx 1 ftp ftp 20 Dec 27 11:55 history_1.log -> old/history_2.log\r\n"
                          "-rw-r--r-- 1 ftp ftp 77 Dec 27 11:55 history_2.log\r\n")
            << QStringList{"history_1.log", "history_2.log"} << QStringList{"history_1.log=20", "history_2.log=77"}
            << false;
        // One unreadable line discards the whole LIST, including the size 1234 already found for
        // history_1.log: names then come from NLST and the sizes are empty. A partial result would
        // hide history_2.log.
        QTest::newRow("a line of another form")
            << QByteArray("-rw-r--r-- 1 ftp ftp 1234 Dec 27 11:55 history_1.log\r\nhistory_2.log 77 bytes\r\n")
            << QStringList{"history_1.log", "history_2.log"} << QStringList{} << true;
    }

    void files_and_sizes_from_one_listing()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QStringList, names);
        QFETCH(QStringList, sizes);
        QFETCH(bool, nlst);
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("LIST"), Reply::transfer(listing));
        // NLST is scripted in every row, even where it should go unused, so a needless fallback
        // shows up in the recorded commands instead of as a failed request.
        peer.on(QStringLiteral("NLST"), Reply::transfer("history_1.log\r\nhistory_2.log\r\nnotes.txt\r\n"));
        FtpSource source(robot_at(peer), QStringLiteral("s3nha"));
        source.open();
        const auto [listed, listed_sizes] = source.matching_files();
        QCOMPARE(listed, names);
        QStringList got;
        for (auto it = listed_sizes.cbegin(); it != listed_sizes.cend(); ++it)
            got.append(it.key() + u'=' + QString::number(it.value()));
        // The sizes are compared as a sorted list of "name=size", because the order of the map
        // says nothing. The order of the names themselves was compared above and does matter.
        got.sort();
        sizes.sort();
        QCOMPARE(got, sizes);
        // contains() matches a whole element, so this asks whether the bare NLST command was sent,
        // which is the sign of the fallback.
        QCOMPARE(peer.commands().contains(QStringLiteral("NLST")), nlst);
    }

    void listing_refusals_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("550 is an empty folder") << Reply::line("550 No files found") << "RemoteFileNotFound";
        QTest::newRow("other class 5") << Reply::line("500 Não") << "FtpPermanentError";
        QTest::newRow("class 4") << Reply::line("450 Depois") << "FtpTransientError";
    }

    // Locating turns a 550 answer to the listing into "no matching file", while other refusals
    // keep their own class. diagnose() differs here: a 550 to LIST stays a permanent error there,
    // as its failure rows show.
    void listing_refusals()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        ScriptedFtpPeer peer;
        // A refused LIST leaves the names to NLST.
        peer.on(QStringLiteral("LIST"), reply);
        // Both listings get the same reply. With LIST alone refused, NLST would answer from the
        // peer's files and the refusal would not surface.
        peer.on(QStringLiteral("NLST"), reply);
        RobotConfig robot = robot_at(peer, QStringLiteral(" VD:/file "));
        robot.file_pattern = QStringLiteral("History_*.LOG");
        FtpSource source(robot, QStringLiteral("s3nha"));
        source.open();
        try {
            source.locate();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(QString::fromLatin1(e.type_name()), error);
            // The message quotes the pattern and the folder as configured, with the blanks round
            // the folder kept, although CWD is sent the trimmed form.
            if (error == u"RemoteFileNotFound")
                QCOMPARE(e.message(), QStringLiteral("Nenhum arquivo 'History_*.LOG' em ' VD:/file '"));
        }
    }

    void locate_data()
    {
        QTest::addColumn<QStringList>("files");  // name=time, "-" for a refused MDTM
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("sent");
        // With one matching name there is nothing to compare, so no time is asked. notes.txt has
        // the later date but does not match the pattern, so it neither wins nor causes an MDTM.
        QTest::newRow("one file: no MDTM") << QStringList{"history_1.log=20240101000000", "notes.txt=20250101000000"}
                                           << "history_1.log" << QStringList{"TYPE I", "SIZE history_1.log"};
        QTest::newRow("the later time wins")
            << QStringList{"history_2.log=20240301000000", "history_1.log=20240201000000"} << "history_2.log"
            << QStringList{"MDTM history_2.log", "MDTM history_1.log", "TYPE I", "SIZE history_2.log"};
        QTest::newRow("the later time wins over the greater name")
            << QStringList{"history_1.log=20240301000000", "history_2.log=20240201000000"} << "history_1.log"
            << QStringList{"MDTM history_1.log", "MDTM history_2.log", "TYPE I", "SIZE history_1.log"};
        // With three equal times the name decides: history_c.log wins although it is listed in the
        // middle. This keeps the choice the same from poll to poll when the server reorders its
        // listing.
        QTest::newRow("equal times: the greater name")
            << QStringList{"history_b.log=20240301000000", "history_c.log=20240301000000", "history_a.log=20240301000000"}
            << "history_c.log"
            << QStringList{"MDTM history_b.log", "MDTM history_c.log", "MDTM history_a.log", "TYPE I", "SIZE history_c.log"};
        // A file whose time is refused loses to one with a time, even under a greater name. It
        // stays a candidate, though: in the next row no file has a time, and the greatest name,
        // history_3.log, is chosen.
        QTest::newRow("a refused time ranks lowest")
            << QStringList{"history_2.log=-", "history_1.log=20240101000000"} << "history_1.log"
            << QStringList{"MDTM history_2.log", "MDTM history_1.log", "TYPE I", "SIZE history_1.log"};
        QTest::newRow("all refused: the greater name")
            << QStringList{"history_1.log=-", "history_3.log=-", "history_2.log=-"} << "history_3.log"
            << QStringList{"MDTM history_1.log", "MDTM history_3.log", "MDTM history_2.log", "TYPE I", "SIZE history_3.log"};
    }

    void locate()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, chosen);
        QFETCH(QStringList, sent);
        ScriptedFtpPeer peer;
        for (const QString& file : files) {
            const QString name = file.section(u'=', 0, 0);
            const QString time = file.section(u'=', 1);
            // The file's content is its own name, so the expected size is the length of the name:
            // 13 bytes for history_1.log. A size taken from the wrong file would go unseen here,
            // but the command list catches it.
            peer.add_file(name, name.toLatin1(), time);
            // The refusal is scripted for the full command with its file name, so the other files
            // still answer with their times.
            if (time == u"-")
                peer.on(QStringLiteral("MDTM ") + name, Reply::line("550 Não"));
        }
        FtpSource source(robot_at(peer), QStringLiteral("s3nha"));
        source.open();
        const auto [name, size] = source.locate();
        QCOMPARE(name, chosen);
        QCOMPARE(size, std::optional<qint64>(chosen.size()));
        QCOMPARE(after_open(peer), QStringList({"TYPE A", "PASV", "LIST"}) + sent);
    }

    // Log names need not sort with time: every matching name is timed, once
    // and in listing order, so the newest is found whatever its name sorts as.
    void locate_times_every_name_data()
    {
        QTest::addColumn<QStringList>("names");  // oldest first
        QStringList counters;
        QStringList day_first;
        QStringList ring;
        // In each table the last name is the newest but not the greatest as text. Counters end at
        // history_100.log, which sorts before history_2.log. Dates end at errors_01-03-2024.log,
        // below errors_31-12-2023.log. The ring runs from 021 through 099 and 000 to 020, so its
        // newest name lies in the middle.
        for (int i = 1; i <= 100; ++i) {
            counters.append(QStringLiteral("history_%1.log").arg(i));
            day_first.append(QDate(2024, 3, 1).addDays(i - 100).toString(QStringLiteral("'errors_'dd-MM-yyyy'.log'")));
            ring.append(QStringLiteral("ring_%1.log").arg((i + 20) % 100, 3, 10, QChar(u'0')));
        }
        QTest::newRow("counters without leading zeros") << counters;
        QTest::newRow("day-first dates") << day_first;
        QTest::newRow("a ring of files reused") << ring;
    }

    void locate_times_every_name()
    {
        QFETCH(QStringList, names);
        ScriptedFtpPeer peer;
        QStringList asked;
        for (int i = 0; i < names.size(); ++i) {
            // Puts "2024" before the index padded to ten digits, so index 5 gives 20240000000005.
            // These are 14 digits that rise with the index but are not real dates, so they serve
            // just for ordering.
            peer.add_file(names.at(i), names.at(i).toLatin1(), QStringLiteral("2024%1").arg(i, 10, 10, QChar(u'0')));
            asked.append(QStringLiteral("MDTM ") + names.at(i));
        }
        RobotConfig robot = robot_at(peer);
        robot.file_pattern = QStringLiteral("*.log");
        FtpSource source(robot, QStringLiteral("s3nha"));
        source.open();
        QCOMPARE(source.locate().first, names.last());
        // The whole list of MDTM commands is compared, which proves that no name is skipped, asked
        // twice or asked out of listing order.
        QCOMPARE(after_open(peer).filter(QStringLiteral("MDTM ")), asked);
    }

    // Names that cannot all be timed within the locate's bound fail the poll
    // as a time-out, which the worker shows in the robot's connection state;
    // no file is chosen from the names timed so far.
    void timing_past_its_bound_fails()
    {
        ScriptedFtpPeer peer;
        const int count = 200;
        for (int i = 0; i < count; ++i)
            peer.add_file(QStringLiteral("history_%1.log").arg(i), "x");
        Reply slow = Reply::line("213 20240101000000");
        // One answer takes 40 ms, well inside the 1 second allowed for a single reply, so no
        // single command times out. All 200 together need at least 8 seconds, and just the bound
        // on the timing as a whole can stop them.
        slow.before = [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); };
        peer.on(QStringLiteral("MDTM"), slow);
        RobotConfig robot = robot_at(peer);
        robot.timeout_seconds = 1;
        FtpSource source(robot, QStringLiteral("s3nha"));
        source.open();
        try {
            source.locate();
            QFAIL("locate chose a file");
        } catch (const net::TimeoutError& e) {
            // The seconds in the message equal TIMING_TIMEOUTS because the bound is that many
            // time-outs and the time-out here is 1 second. With another timeout_seconds the
            // expected number would have to be multiplied.
            QCOMPARE(e.message(), QStringLiteral("Tempo de espera esgotado (%1 s) ao consultar a data de modificação"
                                                 " dos %2 arquivos de log")
                                      .arg(FtpSource::TIMING_TIMEOUTS)
                                      .arg(count));
            QCOMPARE(classify_failure(e), FailureKind::Network);
        }
        const QStringList sent = after_open(peer);
        // Fewer MDTM commands than names shows that the timing stopped early. The absence of SIZE
        // shows that no file was chosen from the part that was timed.
        QVERIFY(sent.filter(QStringLiteral("MDTM ")).size() < count);
        QVERIFY(sent.filter(QStringLiteral("SIZE ")).isEmpty());
    }

    // The times told before a poll failed on its bound stay known to the
    // worker's folder: the next poll asks the names left, besides the few
    // every poll asks again, and chooses.
    void timing_goes_on_where_a_failed_poll_stopped()
    {
        ScriptedFtpPeer peer;
        const int count = 200;
        for (int i = 0; i < count; ++i)
            peer.add_file(QStringLiteral("history_%1.log").arg(i), "x", QStringLiteral("2025%1").arg(i, 10, 10, QChar(u'0')));
        // The first half answer slowly, past the bound of one poll.
        Reply slow = Reply::line("213 20240101000000");
        // The slow rule answers the first 100 MDTM commands, about 4 seconds in all, and then runs
        // out, so the later names answer at once with their 2025 times. The slow names are told a
        // 2024 date, which keeps history_199.log the newest.
        slow.before = [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); };
        peer.on(QStringLiteral("MDTM"), slow, count / 2);
        RobotConfig robot = robot_at(peer);
        robot.timeout_seconds = 1;
        LogFolder folder;
        // The folder is loaded, here with nothing stored, before a source uses it. It lives
        // outside the loop because each poll makes a new source, and the times learned must
        // outlast the one that failed.
        folder.load({});
        int failed = 0;
        std::optional<QString> chosen;
        // Three failures end the loop, so a folder that forgets its times makes the test fail on
        // the count below instead of running without end.
        while (!chosen && failed < 3) {
            FtpSource source(robot, QStringLiteral("s3nha"), &folder);
            source.open();
            try {
                chosen = source.locate().first;
            } catch (const net::TimeoutError&) {
                ++failed;
            }
        }
        QCOMPARE(failed, 1);
        QCOMPARE(chosen, std::optional<QString>(QStringLiteral("history_199.log")));
        // Over both polls each of the 200 names is asked once, plus the RETIMED_PER_POLL names
        // that the second poll asks again. A second poll that started over would go well past this
        // sum.
        QCOMPARE(peer.commands().filter(QStringLiteral("MDTM ")).size(), count + LogFolder::RETIMED_PER_POLL);
    }

    // The robot's worker keeps the times it learned, also across its
    // replacement (a restart, a settings save): after the first poll, a poll
    // asks the time of the followed file and of a few others, as many as
    // with five names however many old logs the folder keeps; a name reused
    // for the newest log is still found within a bounded number of polls.
    void polls_time_a_handful_of_names_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("5 names") << 5;
        QTest::newRow("500 names") << 500;
    }

    void polls_time_a_handful_of_names()
    {
        QFETCH(int, count);
        ScriptedFtpPeer peer;
        const auto name = [](int i) { return QStringLiteral("history_%1.log").arg(i); };
        const auto time = [](int i) { return QStringLiteral("2024%1").arg(i, 10, 10, QChar(u'0')); };
        for (int i = 0; i < count; ++i)
            peer.add_file(name(i), "2024-05-02 10:00:00 1.1/00 SYS : linha " + QByteArray::number(i) + "\n", time(i));
        QTemporaryDir dir;
        const auto store = std::make_shared<Store>(dir.filePath(QStringLiteral("events.db")));
        RobotConfig robot = robot_at(peer);
        robot.id = QStringLiteral("r1");
        // The worker gets no password argument, so the config must carry it in its stored form: a
        // "b64:" mark followed by the base64 text.
        robot.password_enc = QStringLiteral("b64:") + QString::fromLatin1(QByteArray("s3nha").toBase64());
        const auto shared_robot = std::make_shared<const RobotConfig>(robot);
        AppConfig cfg;
        cfg.robots = {robot};
        const auto shared_cfg = std::make_shared<const AppConfig>(cfg);
        auto worker = std::make_unique<RobotWorker>(shared_robot, shared_cfg, store);
        // Runs one poll and returns how many MDTM commands it added. The peer's record grows over
        // the whole test, so the count before the poll is subtracted.
        const auto times_asked = [&] {
            const qsizetype before = peer.commands().filter(QStringLiteral("MDTM ")).size();
            worker->poll();
            return peer.commands().filter(QStringLiteral("MDTM ")).size() - before;
        };
        constexpr int handful = 5;

        // The first poll knows no times and must ask for them all. The polls after it are held to
        // the same handful of 5 for both table rows, which shows that the cost does not grow with
        // the folder.
        QCOMPARE(times_asked(), count);
        for (int poll = 0; poll < 3; ++poll)
            QVERIFY(times_asked() <= handful);
        // The new worker shares nothing with the old one but the config and the store, so the low
        // count that follows shows that the times were kept in the store.
        worker = std::make_unique<RobotWorker>(shared_robot, shared_cfg, store);
        QVERIFY(times_asked() <= handful);
        // The first read took the newest file alone, with its single line, and the replacement
        // went on from the stored position. A second event here would mean an older log was read
        // or the same line stored twice.
        QCOMPARE(store->count_events(), std::int64_t(1));

        // The newest log goes to an old name in the middle of the listing.
        peer.add_file(name(count / 2), "2024-05-02 10:00:01 1.1/00 SYS : reusado\n", time(count));
        int polls = 0;
        do {
            times_asked();
            // A new event is the sign that the reused file was found. The limit of count polls
            // ends the loop when that does not happen.
            ++polls;
        } while (store->count_events() == 1 && polls < count);
        // The bound allows for three names asked again per poll, plus two polls of slack. In whole
        // numbers that is 5 / 3 + 2 = 3 polls for 5 names and 500 / 3 + 2 = 168 for 500.
        QVERIFY2(polls <= count / (handful - 2) + 2, qPrintable(QString::number(polls)));
        QCOMPARE(raws_of_robot(*store, robot.id).last(), QStringLiteral("2024-05-02 10:00:01 1.1/00 SYS : reusado"));
    }

    void files_written_since_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QStringList>("between");
        // Both ends are left out: after history_1.log (1 January) and before history_4.log (4
        // January) come history_3.log of the 2nd and then history_2.log of the 3rd. The order is
        // by time, not by name.
        QTest::newRow("by time, oldest first") << "history_1.log" << QStringList{"history_3.log", "history_2.log"};
        QTest::newRow("equal times by name") << "history_3.log" << QStringList{"history_2.log"};
        // When the older file is unknown, or has no time as in the next row, there is no point to
        // start from. The answer is then empty, not a guess that could bring back old logs.
        QTest::newRow("older file gone") << "history_0.log" << QStringList{};
        QTest::newRow("older file without time") << "history_x.log" << QStringList{};
    }

    // Where no folder is stored, by the times the last locate() was told; a
    // refused time is no time.
    void files_written_since()
    {
        QFETCH(QString, older);
        QFETCH(QStringList, between);
        ScriptedFtpPeer peer;
        peer.add_file(QStringLiteral("history_1.log"), "1", QStringLiteral("20240101000000"));
        peer.add_file(QStringLiteral("history_2.log"), "2", QStringLiteral("20240103000000"));
        peer.add_file(QStringLiteral("history_3.log"), "3", QStringLiteral("20240102000000"));
        peer.add_file(QStringLiteral("history_4.log"), "4", QStringLiteral("20240104000000"));
        peer.add_file(QStringLiteral("history_x.log"), "x", QStringLiteral("20240101000000"));
        peer.on(QStringLiteral("MDTM history_x.log"), Reply::line("550 Não"));
        FtpSource source(robot_at(peer), QStringLiteral("s3nha"));
        source.open();
        // The locate() is needed for more than its result: it collects the times that
        // files_written_since() then works from. history_x.log had its time refused, so it is
        // absent from all the expected lists.
        QCOMPARE(source.locate().first, QStringLiteral("history_4.log"));
        QCOMPARE(source.files_written_since(older, QStringLiteral("history_4.log")), between);
    }

    void bounded_reads_data()
    {
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("max_bytes");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("sent");
        const QStringList restarted = {"TYPE I", "PASV", "REST 3", "RETR h.log"};
        const QStringList whole = {"TYPE I", "PASV", "RETR h.log"};
        // From "0123456789", offset 3 and a limit of 4 give "3456". The transfer is cut once the
        // limit is reached, and no further command is expected for it.
        QTest::newRow("restarted and cut") << Rules{} << qint64(3) << qint64(4) << QByteArray("3456") << restarted;
        // Offset 0 needs no restart, so REST is not sent. A limit of 100 past the end of the file
        // just returns the 10 bytes there are.
        QTest::newRow("from the start") << Rules{} << qint64(0) << qint64(100) << QByteArray("0123456789") << whole;
        QTest::newRow("REST refused: passed over in a whole transfer")
            << Rules{{"REST", Reply::line("502 Não")}} << qint64(3) << qint64(4) << QByteArray("3456") << restarted.mid(0, 3) + whole;
    }

    void bounded_reads()
    {
        QFETCH(Rules, rules);
        QFETCH(qint64, offset);
        QFETCH(qint64, max_bytes);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, sent);
        ScriptedFtpPeer peer;
        peer.add_file(QStringLiteral("h.log"), "0123456789");
        peer.on(rules);
        FtpSource source(robot_at(peer), QStringLiteral("s3nha"));
        source.open();
        QCOMPARE(source.read_from(QStringLiteral("h.log"), offset, max_bytes), bytes);
        QCOMPARE(after_open(peer), sent);
    }

    void refused_size_is_absent_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("class 5") << Reply::line("550 Não");
        // A 211 reports success but is not the 213 that carries a size, so its text must not be
        // read as a number.
        QTest::newRow("another accepted reply") << Reply::line("211 Hm");
    }

    void refused_size_is_absent()
    {
        QFETCH(Reply, reply);
        ScriptedFtpPeer peer;
        peer.add_file(QStringLiteral("history_1.log"), "abc");
        peer.on(QStringLiteral("SIZE"), reply);
        FtpSource source(robot_at(peer), QStringLiteral("s3nha"));
        source.open();
        // The file is still chosen, with no size instead of 0, which would look like an empty log.
        // The size comes from SIZE alone: the figure in the LIST line does not stand in for it.
        QCOMPARE(source.locate(), (std::pair<QString, std::optional<qint64>>(QStringLiteral("history_1.log"), std::nullopt)));
    }

    void read_from_restarts_transfers()
    {
        ScriptedFtpPeer peer;
        peer.add_file(QStringLiteral("h.log"), "0123456789");
        FtpSource source(robot_at(peer), QStringLiteral("s3nha"));
        source.open();
        QCOMPARE(source.read_from(QStringLiteral("h.log"), 0), QByteArray("0123456789"));
        QCOMPARE(source.read_from(QStringLiteral("h.log"), 7), QByteArray("789"));
        QVERIFY(source.rest_supported());
        // A restart is asked for just where the offset is above zero. Each read sets the type and
        // opens a passive connection anew, since a data connection serves one transfer.
        QCOMPARE(after_open(peer), (QStringList{"TYPE I", "PASV", "RETR h.log", "TYPE I", "PASV", "REST 7", "RETR h.log"}));
    }

    void refused_rest_falls_back_to_whole_files_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<Reply>("reply");
        // Holds the failed attempt as far as it got, followed by the complete second attempt
        // without REST.
        QTest::addColumn<QStringList>("first_read");
        const QStringList whole = {"TYPE I", "PASV", "RETR h.log"};
        QTest::newRow("REST refused") << "REST" << Reply::line("502 Não") << QStringList{"TYPE I", "PASV", "REST 3"} + whole;
        // A server may accept REST and object just at RETR. The file does hold 10 bytes here, so
        // the refusal must lead to a second transfer and not to an empty result.
        QTest::newRow("restarted RETR refused")
            << "RETR" << Reply::line("554 REST position (3) > file size") << QStringList{"TYPE I", "PASV", "REST 3", "RETR h.log"} + whole;
        QTest::newRow("restarted RETR answered class 3")
            << "RETR" << Reply::line("350 ?") << QStringList{"TYPE I", "PASV", "REST 3", "RETR h.log"} + whole;
        QTest::newRow("image type refused") << "TYPE I" << Reply::line("504 Não") << QStringList{"TYPE I"} + whole;
    }

    void refused_rest_falls_back_to_whole_files()
    {
        QFETCH(QString, refused);
        QFETCH(Reply, reply);
        QFETCH(QStringList, first_read);
        ScriptedFtpPeer peer;
        peer.add_file(QStringLiteral("h.log"), "0123456789");
        {
            FtpSource source(robot_at(peer), QStringLiteral("s3nha"));
            source.open();
            peer.on(refused, reply, 1);
            QCOMPARE(source.read_from(QStringLiteral("h.log"), 3), QByteArray("3456789"));
            QVERIFY(!source.rest_supported());
            // Later reads of the session go without REST; past the end is empty.
            QCOMPARE(source.read_from(QStringLiteral("h.log"), 12), QByteArray());
            QCOMPARE(after_open(peer), first_read + QStringList({"TYPE I", "PASV", "RETR h.log"}));
        }
        // A new session tries the restart again.
        FtpSource again(robot_at(peer), QStringLiteral("s3nha"));
        // The refusal is remembered by the source object, so a new one starts by trusting REST
        // again. The earlier source had to be closed by its block first, because the peer serves
        // one session at a time.
        again.open();
        QVERIFY(again.rest_supported());
        QCOMPARE(again.read_from(QStringLiteral("h.log"), 8), QByteArray("89"));
        QVERIFY(peer.commands().endsWith(QStringLiteral("RETR h.log")));
        // Picks the last command but one, which shows that REST 8 came directly before the final
        // RETR.
        QCOMPARE(peer.commands().mid(peer.commands().size() - 2, 1), QStringList{"REST 8"});
    }

    void close_survives_a_failing_quit_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("refused") << Reply::line("500 Não");
        QTest::newRow("connection closed") << Reply::closing();
    }

    void close_survives_a_failing_quit()
    {
        QFETCH(Reply, reply);
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("QUIT"), reply);
        FtpSource source(robot_at(peer), QStringLiteral("s3nha"));
        source.open();
        source.close();
        QVERIFY(!source.ftp());
        source.close();
        // The client is let go even though QUIT failed, so the second close() finds nothing to
        // send, and the count stays at one.
        QCOMPARE(peer.commands().count(QStringLiteral("QUIT")), 1);
        // Use after close() is reported as an error of the connection kind and does not touch the
        // client that is gone.
        QVERIFY_THROWS_EXCEPTION(OSError, source.locate());
    }

    // A QUIT after a time-out would only wait a time-out more for a server
    // that has stopped answering: such a session is just dropped.
    void timed_out_session_ends_without_quit()
    {
        ScriptedFtpPeer peer;
        // LIST goes unanswered once. With the time-out lowered to 1 second, locate() gives up
        // quickly while the control connection is still open.
        peer.on(QStringLiteral("LIST"), Reply::silence(), 1);
        RobotConfig robot = robot_at(peer);
        robot.timeout_seconds = 1;
        {
            FtpSource source(robot, QStringLiteral("s3nha"));
            source.open();
            QVERIFY_THROWS_EXCEPTION(net::TimeoutError, source.locate());
        }
        // The peer takes the next session only once it has heard the first to its end.
        FtpSource next(robot, QStringLiteral("s3nha"));
        next.open();
        // Read while the second source is still open, so a QUIT in this list could come from the
        // first session alone. Its absence between LIST and the second login is the point of the
        // test.
        QCOMPARE(peer.commands(), (OPEN + QStringList{"TYPE A", "PASV", "LIST"} + OPEN));
    }

    void parse_sys_id_data()
    {
        QTest::addColumn<std::optional<QString>>("banner");
        QTest::addColumn<std::optional<QString>>("sys_id");
        using Text = std::optional<QString>;
        // A blank may stand before the colon, and the name may hold letters, digits, hyphens, dots
        // and underscores.
        QTest::newRow("marker") << Text("220 Sys_id : C5G-12.a_b") << Text("C5G-12.a_b");
        // The accented letter belongs to the name, so letters are not limited to ASCII. The slash
        // ends it.
        QTest::newRow("cut at a foreign character") << Text("220 Sys_id:ROBÔ_1/extra") << Text(QStringLiteral("ROBÔ_1"));
        // The name stops at the escape character, so the colour sequence, bell, line separator and
        // null that follow cannot reach a display or the store.
        QTest::newRow("cut at a control character")
            << Text(QStringLiteral("220 Sys_id: C5G") + QString::fromUtf16(u"\x1b[31m\x07\u2028") + QChar(0))
            << Text(QStringLiteral("C5G"));
        // The blanks skipped after the colon may include a line break, so the name is found at the
        // start of the following line.
        QTest::newRow("on a later line, blanks across lines") << Text("220-Bem-vindo\n220 Sys_id:\n  X9") << Text("X9");
        QTest::newRow("other letter case") << Text("220 SYS_ID: C5G") << Text();
        QTest::newRow("empty") << Text("") << Text();
        QTest::newRow("absent") << Text() << Text();
        const QString longest(MAX_SYS_ID, u'A');
        QTest::newRow("as long as a name may be") << Text("220 Sys_id: " + longest) << Text(longest);
        // A name one character over MAX_SYS_ID gives no name at all. Cutting it to the limit could
        // make two different controllers look the same.
        QTest::newRow("longer than any name") << Text("220 Sys_id: " + longest + "B") << Text();
        QTest::newRow("8,100 characters") << Text("220 Sys_id: " + QString(8100, u'x')) << Text();
    }

    void parse_sys_id()
    {
        QFETCH(std::optional<QString>, banner);
        QFETCH(std::optional<QString>, sys_id);
        // The leading :: is needed: inside this class the bare name means the test slot, which
        // hides the free function.
        QCOMPARE(::parse_sys_id(banner), sys_id);
    }

    void diagnose_reports_every_step()
    {
        ScriptedFtpPeer peer;
        peer.set_greeting(Reply::lines({"220-C5G", "220 Sys_id: C5G-0042"}));
        // Within the quoted path of a 257 reply a quote is written twice, so fi""le must come out
        // as fi"le, and the text after the closing quote is dropped.
        peer.on(QStringLiteral("PWD"), Reply::line("257 \"/VD:/fi\"\"le\" is current"));
        peer.add_file(QStringLiteral("history_1.log"), QByteArray(1000, 'a'), QStringLiteral("20240101000000"));
        peer.add_file(QStringLiteral("history_2.log"), QByteArray(10, 'b'), QStringLiteral("20240202000000"));

        const ConnectionReport report = diagnose(robot_at(peer), QStringLiteral("s3nha"));

        QCOMPARE(report.banner, QStringLiteral("220-C5G\n220 Sys_id: C5G-0042"));
        QCOMPARE(report.sys_id, std::optional<QString>(QStringLiteral("C5G-0042")));
        QCOMPARE(report.pwd, QStringLiteral("/VD:/fi\"le"));
        QCOMPARE(report.listing, (QStringList{"-rw-r--r-- 1 ftp ftp 1000 Jan 01 00:00 history_1.log",
                                              "-rw-r--r-- 1 ftp ftp 10 Jan 01 00:00 history_2.log"}));
        QCOMPARE(report.matches, (Matches{{"history_1.log", 1000}, {"history_2.log", 10}}));
        QCOMPARE(report.chosen, std::optional<QString>(QStringLiteral("history_2.log")));
        QCOMPARE(report.rest_supported, std::optional<bool>(true));
        // The order follows the report: the folder, the raw listing, the NLST matches with a size
        // for each, then a full locate() and last the restart probe. The listing and the size of
        // history_2.log are therefore asked for twice. REST 1 is the probe for a 10-byte file.
        QCOMPARE(after_open(peer),
                 (QStringList{"PWD", "TYPE A", "PASV", "LIST",
                              "TYPE A", "PASV", "NLST", "TYPE I", "SIZE history_1.log", "TYPE I", "SIZE history_2.log",
                              "TYPE A", "PASV", "LIST", "MDTM history_1.log", "MDTM history_2.log", "TYPE I", "SIZE history_2.log",
                              "TYPE I", "PASV", "REST 1", "RETR history_2.log", "QUIT"}));
    }

    void diagnose_probe_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<int>("times");  // how often each rule answers, 0 for always
        QTest::addColumn<QString>("rest");
        QTest::addColumn<bool>("rest_supported");
        // The probe restarts 16 bytes before the end, so it transfers little: 1000 - 16 = 984. For
        // 10 bytes that would be -6, so the offset is held at 1 or more. At offset 0 no REST would
        // be sent and nothing would be tested.
        QTest::newRow("1000 bytes: 16 before the end") << qsizetype(1000) << Rules{} << 0 << "REST 984" << true;
        QTest::newRow("10 bytes: from 1") << qsizetype(10) << Rules{} << 0 << "REST 1" << true;
        QTest::newRow("size absent: from 1") << qsizetype(1000) << Rules{{"SIZE", Reply::line("550 Não")}} << 0 << "REST 1" << true;
        // An empty file still gets REST 1, which lies past its end. The refusal answers once, so
        // that the whole transfer tried next goes through and the report says false instead of
        // failing.
        QTest::newRow("empty file, restart refused past its end")
            << qsizetype(0) << Rules{{"RETR", Reply::line("554 REST position (1) > file size (0)")}} << 1 << "REST 1" << false;
        QTest::newRow("REST refused") << qsizetype(1000) << Rules{{"REST", Reply::line("502 Não")}} << 0 << "REST 984" << false;
    }

    void diagnose_probe()
    {
        QFETCH(qsizetype, size);
        QFETCH(Rules, rules);
        QFETCH(int, times);
        QFETCH(QString, rest);
        QFETCH(bool, rest_supported);
        ScriptedFtpPeer peer;
        peer.on(rules, times);
        peer.add_file(QStringLiteral("history_1.log"), QByteArray(size, 'a'));
        // diagnose() must return in the rows with refused commands too: a server without REST is a
        // finding in the report, not an error.
        const ConnectionReport report = diagnose(robot_at(peer), QStringLiteral("s3nha"));
        QVERIFY(peer.commands().contains(rest));
        QCOMPARE(report.rest_supported, std::optional<bool>(rest_supported));
    }

    void diagnose_without_matching_file()
    {
        ScriptedFtpPeer peer;
        peer.add_file(QStringLiteral("notes.txt"), "x");
        const ConnectionReport report = diagnose(robot_at(peer), QStringLiteral("s3nha"));
        QCOMPARE(report.sys_id, std::optional<QString>());
        QCOMPARE(report.listing.size(), 1);
        QVERIFY(report.matches.isEmpty());
        QCOMPARE(report.chosen, std::optional<QString>());
        // Without a file there is nothing to probe, so the answer stays absent. False would claim
        // that the server had refused a restart.
        QCOMPARE(report.rest_supported, std::optional<bool>());
        for (const QString& command : peer.commands())
            QVERIFY2(!command.startsWith(u"MDTM") && !command.startsWith(u"REST") && !command.startsWith(u"RETR"),
                     qPrintable(command));
        QCOMPARE(peer.commands().last(), QStringLiteral("QUIT"));
    }

    void diagnose_failures_data()
    {
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong password") << Rules{{"PASS", Reply::line("530 Login incorrect.")}} << "AuthError";
        QTest::newRow("wrong log folder") << Rules{{"CWD", Reply::line("550 Não existe")}} << "FtpPermanentError";
        QTest::newRow("PWD refused") << Rules{{"PWD", Reply::line("550 Não")}} << "FtpPermanentError";
        QTest::newRow("PWD answered class 3") << Rules{{"PWD", Reply::line("350 ?")}} << "FtpReplyError";
        // The raw listing is part of the report, so its 550 is passed on. A 550 to NLST, by
        // contrast, means an empty folder and is tested further down.
        QTest::newRow("LIST refused with 550") << Rules{{"LIST", Reply::line("550 Não")}} << "FtpPermanentError";
        QTest::newRow("NLST refused with 500") << Rules{{"NLST", Reply::line("500 Não")}} << "FtpPermanentError";
        // A 550 to MDTM just leaves the file without a time, but a class 4 answer ends the whole
        // report.
        QTest::newRow("class 4 anywhere") << Rules{{"MDTM", Reply::line("421 Tchau")}} << "FtpTransientError";
    }

    void diagnose_failures()
    {
        QFETCH(Rules, rules);
        QFETCH(QString, error);
        ScriptedFtpPeer peer;
        peer.on(rules);
        // Two matching files are needed: with one, no MDTM would be sent and the row that scripts
        // it could not fail.
        peer.add_file(QStringLiteral("history_1.log"), "a\n");
        peer.add_file(QStringLiteral("history_2.log"), "b\n");
        QCOMPARE(error_kind([&] { diagnose(robot_at(peer), QStringLiteral("s3nha")); }), error);
    }

    void diagnose_nlst_550_is_an_empty_folder()
    {
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("NLST"), Reply::line("550 No files found"));
        const ConnectionReport report = diagnose(robot_at(peer), QStringLiteral("s3nha"));
        QVERIFY(report.matches.isEmpty());
        QCOMPARE(report.chosen, std::optional<QString>());
    }

    // Against a real server: pyftpdlib over a temporary folder.
    void real_server()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("file")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("locked")));
        const QString folder = root.path() + QStringLiteral("/file");
        const QByteArray older = "2024-01-01 00:00:00 1.1/1 A : velho\n";
        const QByteArray newer = "linha 1\nlinha 2\nlinha 3\n";
        const QDateTime now = QDateTime::currentDateTime();
        // The two logs are a day apart, so the choice does not hang on the precision of the
        // server's times. notes.txt is newer than both but does not match, and the newest log of
        // all lies in another folder.
        write_file(folder + QStringLiteral("/history_1.log"), older, now.addDays(-2));
        write_file(folder + QStringLiteral("/history_2.log"), newer, now.addDays(-1));
        write_file(folder + QStringLiteral("/notes.txt"), "x", now);
        write_file(root.path() + QStringLiteral("/locked/history_9.log"), "secreto\n", now);

        // The letters are pyftpdlib permissions: e to enter a folder, l to list and r to read. The
        // locked folder lacks r, so its log can be listed but not retrieved.
        const LocalFtpServer server(
            {{QStringLiteral("robo"), QStringLiteral("s3nha"), root.path(), QStringLiteral("elr"),
              {{root.path() + QStringLiteral("/locked"), QStringLiteral("el")}}}},
            QStringLiteral("Controlador de teste Sys_id: C5G-4242"));
        const RobotConfig robot = robot_at(server.host(), server.port(), QStringLiteral("/file"));

        const ConnectionReport report = diagnose(robot, QStringLiteral("s3nha"));
        QCOMPARE(report.sys_id, std::optional<QString>(QStringLiteral("C5G-4242")));
        QCOMPARE(report.pwd, QStringLiteral("/file"));
        QCOMPARE(report.listing.size(), 3);
        QVERIFY(report.listing.filter(QStringLiteral("history_2.log")).size() == 1);
        QCOMPARE(report.matches.size(), 2);
        QCOMPARE(report.chosen, std::optional<QString>(QStringLiteral("history_2.log")));
        QCOMPARE(report.rest_supported, std::optional<bool>(true));

        {
            FtpSource source(robot, QStringLiteral("s3nha"));
            source.open();
            QCOMPARE(source.size(QStringLiteral("history_2.log")), std::optional<qint64>(newer.size()));
            // Fourteen digits are a full date and time, YYYYMMDDhhmmss, without fractions.
            QCOMPARE(source.mdtm(QStringLiteral("history_2.log")).size(), 14);
            // "linha 1" and its line feed take 8 bytes, so offset 8 begins exactly at the second
            // line.
            QCOMPARE(source.read_from(QStringLiteral("history_2.log"), 8), newer.mid(8));
            QVERIFY(source.rest_supported());
            // pyftpdlib refuses a restart past the end with 554: the whole file is read instead.
            QCOMPARE(source.read_from(QStringLiteral("history_2.log"), newer.size() + 10), QByteArray());
            QVERIFY(!source.rest_supported());
            // After the refusal above this read goes without REST, and the result must equal that
            // of the restarted read, so callers need not know which way was taken.
            QCOMPARE(source.read_from(QStringLiteral("history_2.log"), 8), newer.mid(8));
            // The read starts at offset 0, so no fallback can take up the refusal and the error
            // reaches the caller.
            QVERIFY_THROWS_EXCEPTION(FtpPermanentError, source.read_from(QStringLiteral("../locked/history_9.log"), 0));
        }

        QVERIFY_THROWS_EXCEPTION(AuthError, FtpSource(robot, QStringLiteral("errada")).open());
        QVERIFY_THROWS_EXCEPTION(FtpPermanentError, FtpSource(robot_at(server.host(), server.port(), QStringLiteral("/falta")),
                                                              QStringLiteral("s3nha")).open());
    }

    // A first read of a folder the program never saw takes what its newest
    // files hold then (their first bytes and sizes), to be stored with the
    // position; a folder already stored, or a later poll, takes nothing.
    void first_read_takes_the_newest_files_as_they_stand_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("followed");
        QTest::addColumn<bool>("listed");  // LIST answered, with the sizes
        QTest::addColumn<int>("sights");
        QTest::newRow("never seen") << false << false << true << LogFolder::FIRST_SIGHT_FILES;
        QTest::newRow("never seen, sizes asked one by one") << false << false << false << LogFolder::FIRST_SIGHT_FILES;
        QTest::newRow("stored before") << true << false << true << 0;
        QTest::newRow("a later poll") << false << true << true << 0;
    }

    void first_read_takes_the_newest_files_as_they_stand()
    {
        QFETCH(bool, stored);
        QFETCH(bool, followed);
        QFETCH(bool, listed);
        QFETCH(int, sights);
        QTemporaryDir root;
        const QDateTime now = QDateTime::currentDateTime();
        // The number has to come to 20, because history_19.log is named below as the newest. A
        // change of FIRST_SIGHT_FILES means changing that name too. Four files more than the limit
        // show that the oldest are left out.
        const int files = LogFolder::FIRST_SIGHT_FILES + 4;
        QList<FirstSight> newest_first;
        for (int i = 0; i < files; ++i) {
            // The last one far past the first bytes kept, the one before it empty.
            const QByteArray content = i == files - 1 ? QByteArray(tailer::HEAD_BYTES + 100, 'x')
                                       : i == files - 2 ? QByteArray()
                                                        : QStringLiteral("linha %1\n").arg(i).toLatin1();
            // Times rise by one second per file from 1000 seconds ago, so the greatest index is
            // the newest. Two-digit numbers keep the order by name the same.
            write_file(root.filePath(QStringLiteral("history_%1.log").arg(i, 2, 10, QChar(u'0'))), content,
                       now.addSecs(-1000 + i));
            // Prepending gives newest first. The kept bytes stop at HEAD_BYTES while the size is
            // that of the whole file: the last file counts HEAD_BYTES + 100 bytes.
            if (!content.isEmpty())
                newest_first.prepend(FirstSight{content.left(tailer::HEAD_BYTES), content.size()});
        }
        LocalFtpServer::Behaviour behaviour;
        // With LIST refused the names come without sizes, which must then be asked for file by
        // file with the same outcome.
        behaviour.refuse_list = !listed;
        const LocalFtpServer server({{QStringLiteral("robo"), QStringLiteral("s3nha"), root.path()}}, behaviour);
        LogFolder folder;
        // One remembered time is enough to make the folder count as stored before, even though the
        // other files are new to it.
        folder.load(stored ? LogTimes{{QStringLiteral("history_00.log"), QStringLiteral("20240101000000")}} : LogTimes{});
        FtpSource source(robot_at(server.host(), server.port(), QStringLiteral("/")), QStringLiteral("s3nha"), &folder);
        source.open();
        const auto [name, size] = source.locate(followed ? std::optional(QStringLiteral("history_19.log")) : std::nullopt);
        QCOMPARE(name, QStringLiteral("history_19.log"));
        // The empty file holds nothing that stood there.
        QCOMPARE(source.first_sights(), newest_first.mid(0, std::max(0, sights - 1)));
        // Stored once, with the position of the poll that took them.
        const LogTimesChange change = folder.settling({});
        QCOMPARE(change.first_sights, source.first_sights());
        // Until settled() confirms the change it is still to be stored. Afterwards settling() has
        // nothing left to hand out, while the folder itself goes on knowing what it took.
        folder.settled(change);
        QVERIFY(folder.settling({}).first_sights.isEmpty());
        QCOMPARE(folder.first_sights(), change.first_sights);
    }

    // The test server takes device paths as a controller does: absolute,
    // whatever the current folder; other paths stay relative.
    void device_paths_on_the_test_server()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("VD:/file")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("UD:/PROG")));
        write_file(root.path() + QStringLiteral("/UD:/PROG/a.txt"), "A", QDateTime::currentDateTime());
        const LocalFtpServer server({{QStringLiteral("robo"), QStringLiteral("s3nha"), root.path(), QStringLiteral("elr"), {}}});

        FtpSource source(robot_at(server.host(), server.port(), QStringLiteral("VD:/file")), QStringLiteral("s3nha"));
        source.open();
        // The reference is to the client the source holds, so it is good just as long as the
        // source stays open.
        FtpClient& ftp = *source.ftp();
        QCOMPARE(ftp.pwd(), QStringLiteral("/VD:/file"));
        // The current folder is VD:/file, so a path taken as relative would be looked for beneath
        // it and not found.
        QCOMPARE(ftp.retrieve(QStringLiteral("UD:/PROG/a.txt")), QByteArray("A"));
        ftp.completion_command(QStringLiteral("CWD UD:/PROG"));
        QCOMPARE(ftp.pwd(), QStringLiteral("/UD:/PROG"));
        QCOMPARE(ftp.nlst(), QStringList{QStringLiteral("a.txt")});
        // A bare device name leads to the root of that device, and the plain "file" that follows
        // is resolved against it.
        ftp.completion_command(QStringLiteral("CWD VD:"));
        ftp.completion_command(QStringLiteral("CWD file"));
        QCOMPARE(ftp.pwd(), QStringLiteral("/VD:/file"));
        ftp.completion_command(QStringLiteral("CWD UD:"));
        QCOMPARE(ftp.nlst(), QStringList{QStringLiteral("PROG")});
    }

    // The tailer over a real session: incremental reads with REST, then two
    // rotations between two polls that keep the old file's last lines and
    // the whole file in between.
    void tailing_a_real_server()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString current = root.path() + QStringLiteral("/history_2.log");
        const QDateTime now = QDateTime::currentDateTime();
        write_file(current, "A\nB\n", now.addSecs(-3600));
        const LocalFtpServer server({{QStringLiteral("robo"), QStringLiteral("s3nha"), root.path(), QStringLiteral("elr"), {}}});
        const RobotConfig robot = robot_at(server.host(), server.port(), QStringLiteral(" "));

        // Each poll is a session of its own without a LogFolder, so what one poll knows of the
        // last comes through the TailState alone. The source closes itself when the lambda
        // returns.
        const auto poll = [&](const TailState& state) {
            FtpSource source(robot, QStringLiteral("s3nha"));
            source.open();
            return tailer::poll(source, state);
        };
        const TailResult first = poll({});
        QCOMPARE(first.kind, TailResult::INITIAL);
        QCOMPARE(first.lines, (QStringList{"A", "B"}));

        append_file(current, "C\nD");
        const TailResult second = poll(first.state);
        QCOMPARE(second.kind, TailResult::INCREMENTAL);
        // D has no line feed yet, so it is held back: its writer may not be done with it. The next
        // append begins with that line feed, and D is then returned whole as the first line of the
        // third poll.
        QCOMPARE(second.lines, QStringList{"C"});

        // The log moves on twice before the next poll: what history_2.log
        // gained, the whole of history_3.log, then history_4.log. Newer than
        // the append to history_2.log, whatever the clock shows by then.
        append_file(current, "\nE\n");
        write_file(root.path() + QStringLiteral("/history_3.log"), "F1\nF2\nF3\n", now.addDays(1));
        write_file(root.path() + QStringLiteral("/history_4.log"), "G\n", now.addDays(2));
        const TailResult third = poll(second.state);
        QCOMPARE(third.kind, TailResult::RESET);
        // The order is that of writing: the rest of the old file (D, E), the file that came and
        // went between the polls (F1 to F3), then the current one (G). Reading just the newest
        // file would lose the first five.
        QCOMPARE(third.lines, (QStringList{"D", "E", "F1", "F2", "F3", "G"}));
        QCOMPARE(third.state.file_name, std::optional<QString>(QStringLiteral("history_4.log")));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in a source file and its meta-object code needs the
// full class.
QTEST_GUILESS_MAIN(TestFtpSource)
#include "test_ftp_source.moc"
