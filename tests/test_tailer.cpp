/*
 * Checks how new lines are read from a growing remote log over repeated polls. A TailState,
 * holding file name, byte offset and the last bytes before it (the anchor), goes into tailer::poll
 * with a log source, and a TailResult brings back the lines and the state for the next poll.
 * FakeLog plays the source from memory and records its reads, so the tests check both the lines
 * and how they were fetched. Most cases set the folder's contents, poll once or twice and compare.
 * The long ones feed the state back until the result no longer says there is more.
 */
#include "app/ftp/ftp_errors.h"
#include "app/ftp/ftp_source.h"
#include "app/ftp/tailer.h"
#include "app/util/codepage.h"

#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QTest>

#include <limits>

namespace {

const QString LOG = QStringLiteral("history_1.log");

// A log source over files held in memory, recording every read.
class FakeLog : public RemoteLog {
public:
    // A name absent from this map is a file that does not exist, and reading it fails with a
    // permanent error.
    QMap<QString, QByteArray> files;
    QHash<QString, QString> times;  // modification texts of the files that have one
    // Unset means the answer is worked out from the times. An empty list is an answer of its own:
    // nothing was written.
    std::optional<QStringList> written;  // the files written since, when not told by their times
    QString current = LOG;
    bool tells_size = true;
    std::optional<qint64> told_size;  // a size to tell instead of the real one
    QStringList transient;  // names whose reads fail with a class 4 reply
    QStringList reads;      // "offset" for the located file, "name:offset" for another
    // Records the length asked for, not the bytes returned, so a request that is too large shows
    // even on a small file.
    qint64 widest = 0;      // the most bytes one read asked for

    // The size comes in three forms: none when tells_size is off, the told one when set, otherwise
    // the real one. The pattern passed in is ignored, as current decides the file.
    std::pair<QString, std::optional<qint64>> locate(const std::optional<QString>&) override
    {
        if (!tells_size)
            return {current, std::nullopt};
        return {current, told_size.value_or(files.value(current).size())};
    }

    QByteArray read_from(const QString& name, qint64 offset, qint64 max_bytes) override
    {
        // Recorded before any failure is thrown, so attempts on missing files appear in the list
        // too, such as "history_0.log:0" in the rotation row.
        reads.append(name == current ? QString::number(offset) : name + u':' + QString::number(offset));
        widest = std::max(widest, max_bytes);
        // Tested before the missing file check: a name that is both transient and absent fails as
        // transient, which rotation_does_not_hide_connection_failures relies on.
        if (transient.contains(name))
            throw FtpTransientError(QStringLiteral("421 Too many connections"));
        if (!files.contains(name))
            throw FtpPermanentError(QStringLiteral("550 No such file"));
        // mid() gives fewer bytes near the end of the file and none past it, as a transfer from
        // that offset would.
        return files.value(name).mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(max_bytes));
    }

    QStringList files_written_since(const QString& saved, const QString& newest) override
    {
        return written ? *written : modified_between(times, saved, newest);
    }

    FirstSights first_sights() const override { return sights; }

    FirstSights sights;  // the files as first seen
};

// Leaves partial empty. Tests that need a partial set it afterwards, since a non-empty one forces
// a reset.
TailState at(qint64 offset, const QByteArray& tail, const QString& file = LOG)
{
    TailState state;
    state.file_name = file;
    state.offset = offset;
    state.tail = tail;
    return state;
}

QByteArray bytes(char c, qsizetype n)
{
    return QByteArray(n, c);
}

QString text(char c, qsizetype n)
{
    return QString(n, QLatin1Char(c));
}

const QString IGNORE_DASHES = QStringLiteral(R"(^\s*--)");

// `count` ignored lines of about 60 KiB: bulk that costs little to walk.
QByteArray ignored_bulk(qint64 at_least)
{
    const QByteArray line = "-- " + QByteArray(60 * 1024, 'i') + "\n";
    // The division rounds down, so one line is added to make the result longer than asked. A line
    // is 61444 bytes: for 100000 the division gives 1, and two lines make 122888.
    return line.repeated(static_cast<qsizetype>(at_least / line.size() + 1));
}

// The lines of every poll from state until the log has nothing more, with
// the number of polls that took.
std::pair<QStringList, int> poll_to_the_end(FakeLog& log, TailState state)
{
    QStringList lines;
    int polls = 0;
    // The cap of 100 ends the loop if a poll keeps saying there is more, so such a failure shows
    // up as wrong lines or a wrong count, not as a hang.
    for (bool more = true; more && polls < 100; ++polls) {
        const TailResult result = tailer::poll(log, state, 200, QStringLiteral("cp850"), IGNORE_DASHES);
        lines += result.lines;
        // Feeding the state back is what makes the polls continue one another. The source itself
        // keeps no position.
        state = result.state;
        more = result.more;
    }
    return {lines, polls};
}

// One row of poll(): the file and the state going in, then the expected result, then the options.
// Options come last with defaults so that most rows can leave them out.
struct Case {
    // The long constructor would otherwise suppress the default one, which Qt's meta type system
    // uses to create values.
    Case() = default;
    Case(QByteArray file, TailState state, QString kind, QStringList lines, qint64 offset, QByteArray tail,
         QStringList reads, int initial_lines = 200, QString ignore = {}, QString encoding = QStringLiteral("cp850"))
        : file(std::move(file)), state(std::move(state)), kind(std::move(kind)), lines(std::move(lines)),
          offset(offset), tail(std::move(tail)), reads(std::move(reads)), initial_lines(initial_lines),
          ignore(std::move(ignore)), encoding(std::move(encoding))
    {
    }

    QByteArray file;
    TailState state;
    QString kind;
    QStringList lines;
    qint64 offset = 0;
    QByteArray tail;
    QStringList reads;  // the offsets read, in order
    int initial_lines = 200;
    QString ignore;
    QString encoding;
    bool tells_size = true;
};

}  // namespace

// Has to stand at global scope, after the type and before addColumn<Case>, which needs the
// registration.
Q_DECLARE_METATYPE(Case)

class TestTailer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Expected offsets count bytes up to the end of the last kept line, and the expected tail
    // holds at most the 256 bytes before that offset. The reads are listed because one poll should
    // fetch no more often than needed.
    void poll_data()
    {
        QTest::addColumn<Case>("c");
        const QString ignore = QStringLiteral(R"(^\s*--)");
        const QByteArray x65537 = bytes('x', 65537);
        const QByteArray filler = bytes('f', 999) + "\n";  // 1000 bytes without the anchor

        QTest::newRow("first poll of a small file")
            << Case{"A\nB\n", {}, "initial", {"A", "B"}, 4, "A\nB\n", {"0"}};
        QTest::newRow("empty file, first poll") << Case{"", {}, "initial", {}, 0, "", {"0"}};
        // The saved state names a file, so this is not a first poll, and an empty file gives
        // "unchanged" where the row above gives "initial".
        QTest::newRow("empty file stays empty") << Case{"", at(0, ""), "unchanged", {}, 0, "", {"0"}};
        QTest::newRow("lines arrive in an empty file") << Case{"A\n", at(0, ""), "incremental", {"A"}, 2, "A\n", {"0"}};
        QTest::newRow("appended lines")
            << Case{"A\nB\nC\n", at(2, "A\n"), "incremental", {"B", "C"}, 6, "A\nB\nC\n", {"0"}};
        // The position stays at 2, in front of the B. The next poll therefore reads the B again
        // together with its line end, as the following row shows.
        QTest::newRow("unterminated last line waits") << Case{"A\nB", {}, "initial", {"A"}, 2, "A\n", {"0"}};
        QTest::newRow("unterminated line completed")
            << Case{"A\nB\n", at(2, "A\n"), "incremental", {"B"}, 4, "A\nB\n", {"0"}};
        // 65536 bytes without a line end are still held back as unfinished. One byte more, in the
        // next row, and they are handed out as a line, so a file without line ends cannot hold up
        // reading for good.
        QTest::newRow("remainder of MAX_PARTIAL waits")
            << Case{"A\n" + bytes('x', 65536), at(2, "A\n"), "unchanged", {}, 2, "A\n", {"0"}};
        QTest::newRow("remainder of MAX_PARTIAL + 1 is a line")
            << Case{"A\n" + x65537, at(2, "A\n"), "incremental", {text('x', 65537)}, 65539, bytes('x', 256), {"0"}};
        // The read starts at 65539 - 256 - 4096 = 61187: the offset, less the anchor's length,
        // less SLACK. The forced line was already handed out, so what follows it comes as a line
        // of its own, "yy".
        QTest::newRow("its LF arrives later")
            << Case{"A\n" + x65537 + "yy\n", at(65539, bytes('x', 256)), "incremental", {"yy"}, 65542,
                    bytes('x', 253) + "yy\n", {"61187"}};
        QTest::newRow("terminated line of any length")
            << Case{"A\n" + bytes('x', 100000) + "\n", {}, "initial", {"A", text('x', 100000)}, 100003,
                    bytes('x', 255) + "\n", {"0"}};
        // The length 12 is given because a plain literal would end at the first NUL. CRs are
        // stripped from the line's end first, so in "A\r\0" the NUL shields the CR, which stays
        // once the NUL is removed.
        QTest::newRow("CRs go before NUL bytes")
            << Case{QByteArray("A\r\r\nA\r\0\nA\0B\n", 12), {}, "initial", {"A", "A\r", "AB"}, 12,
                    QByteArray("A\r\r\nA\r\0\nA\0B\n", 12), {"0"}};
        // The position does not move over blank lines at the end. It stays at 2, and those lines
        // are read and dropped again next time.
        QTest::newRow("blank lines after the last kept line") << Case{"A\n\n\n", {}, "initial", {"A"}, 2, "A\n", {"0"}};
        // C2 A0 is a no-break space in UTF-8, so blankness is judged on the decoded text and not
        // on the bytes.
        QTest::newRow("white space only is blank")
            << Case{"A\n \t\xC2\xA0\nB\n", {}, "initial", {"A", "B"}, 9, "A\n \t\xC2\xA0\nB\n", {"0"}};
        QTest::newRow("trailing ignored line")
            << Case{"A\n-- x\n", {}, "initial", {"A"}, 2, "A\n", {"0"}, 200, ignore};
        QTest::newRow("ignored line read again and skipped")
            << Case{"A\n-- x\n", at(2, "A\n"), "unchanged", {}, 2, "A\n", {"0"}, 200, ignore};
        // The new anchor starts after the ignored line: it is "B\n", although the file has more
        // bytes before the offset.
        QTest::newRow("line after an ignored one")
            << Case{"A\n-- x\nB\n", at(2, "A\n"), "incremental", {"B"}, 9, "B\n", {"0"}, 200, ignore};
        // The file is 9996 bytes shorter than the saved offset, more than SLACK. It counts as
        // another file at once, and the single read from 0 shows that no search for the anchor was
        // made.
        QTest::newRow("shrunk beyond SLACK")
            << Case{"A\nB\n", at(10000, "zz\n"), "reset", {"A", "B"}, 4, "A\nB\n", {"0"}};
        // The file has 1004 bytes against a saved offset of 5000, a loss of 3996 and so within
        // SLACK. The search reads from 5000 - 2 - 4096 = 902, finds "K\n" ending at 1002 and goes
        // on from there.
        QTest::newRow("shrunk within SLACK, anchor still there")
            << Case{filler + "K\nQ\n", at(5000, "K\n"), "incremental", {"Q"}, 1004, "K\nQ\n", {"902"}};
        // The same search from 902 finds nothing, so a second read takes the file from its start.
        QTest::newRow("shrunk within SLACK, anchor gone")
            << Case{filler + "Q\n", at(5000, "K\n"), "reset", {text('f', 999), "Q"}, 1002,
                    (filler + "Q\n").right(256), {"902", "0"}};
        // The saved file is tried first for lines it gained before the change. It does not exist
        // here, and that failure does not stop the new file from being read.
        QTest::newRow("rotation") << Case{"C\n", at(4, "A\nB\n", "history_0.log"), "reset", {"C"}, 2, "C\n",
                                          {"history_0.log:0", "0"}};
        // An unchanged size does not prove unchanged content. The anchor now ends at byte 2 and
        // not at 6, so X and Y count as new.
        QTest::newRow("same-size rewrite, anchor elsewhere")
            << Case{"B\nX\nY\n", at(6, "B\n"), "incremental", {"X", "Y"}, 6, "B\nX\nY\n", {"0"}};
        QTest::newRow("same-size rewrite, anchor gone")
            << Case{"X\nY\nZ\n", at(6, "B\n"), "reset", {"X", "Y", "Z"}, 6, "X\nY\nZ\n", {"0", "0"}};
        // "B\n" ends at bytes 2 and 6, and neither is the saved 8. Going on from 6 gives ZZ and N;
        // from 2 it would give M and the second B too.
        QTest::newRow("anchor found twice: the later wins")
            << Case{"B\nM\nB\nZZ\nN\n", at(8, "B\n"), "incremental", {"ZZ", "N"}, 11, "B\nZZ\nN\n", {"0"}};
        // With no anchor there is nothing to compare, so a file shorter than the offset is not
        // taken for a new one. The position waits at 5 until the file outgrows it.
        QTest::newRow("empty anchor waits for growth") << Case{"abc", at(5, ""), "unchanged", {}, 5, "", {"0"}};
        QTest::newRow("empty anchor reads past its offset only")
            << Case{"abcdeF\n", at(5, ""), "incremental", {"F"}, 7, "F\n", {"0"}};
        // No lines are wanted, yet the position still moves to the end, so the next poll brings
        // just what is appended later.
        QTest::newRow("initial_lines 0") << Case{"A\nB\n", {}, "initial", {}, 4, "A\nB\n", {"0"}, 0};
        QTest::newRow("initial_lines negative") << Case{"A\nB\n", {}, "initial", {}, 4, "A\nB\n", {"0"}, -1};

        QByteArray many;
        QStringList last_200;
        for (int i = 0; i < 350; ++i) {
            many += "L" + QByteArray::number(i) + "\n";
            // Of the lines L0 to L349 the last 200 are L150 to L349.
            if (i >= 150)
                last_200.append(QStringLiteral("L%1").arg(i));
        }
        QTest::newRow("the last initial_lines of the window")
            << Case{many, {}, "initial", last_200, many.size(), many.right(256), {"0"}};

        // 6 + 262137 + 1 bytes make 262144, exactly INITIAL_WINDOW. The window begins at byte 0,
        // so its first line is known to be complete.
        const QByteArray window = "first\n" + bytes('z', 262137) + "\n";
        QTest::newRow("window of INITIAL_WINDOW bytes: nothing skipped")
            << Case{window, {}, "initial", {"first", text('z', 262137)}, 262144, bytes('z', 255) + "\n", {"0"}};
        // With one byte more the window starts at byte 1, inside the line "0first". What it shows
        // of that line is cut, so the line is dropped.
        QTest::newRow("window of INITIAL_WINDOW + 1 bytes drops its first line")
            << Case{"0" + window, {}, "initial", {text('z', 262137)}, 262145, bytes('z', 255) + "\n", {"1"}};
        // The window starts at 300000 - 262144 = 37856. Dropping its first line would leave
        // nothing, so the whole window is kept as one line.
        QTest::newRow("window without LF is one line")
            << Case{bytes('q', 300000), {}, "initial", {text('q', 262144)}, 300000, bytes('q', 256), {"37856"}};

        // UTF-8 is tried before the code page: the two bytes C3 B4 become one letter although
        // cp1252 would read them as two.
        const Case utf8{"Rob\xC3\xB4\n", {}, "initial", {QStringLiteral("Robô")}, 6, "Rob\xC3\xB4\n", {"0"}, 200, {},
                        QStringLiteral("cp1252")};
        QTest::newRow("UTF-8 whatever the code page") << utf8;
        // A lone 93 is not valid UTF-8, so the line falls back to cp850, where that byte is ô.
        QTest::newRow("cp850 when not UTF-8")
            << Case{"Rob\x93\n", {}, "initial", {QStringLiteral("Robô")}, 5, "Rob\x93\n", {"0"}};
        QTest::newRow("each line decoded by itself")
            << Case{"Rob\xC3\xB4\nRob\x93\n", {}, "initial", {QStringLiteral("Robô"), QStringLiteral("Robô")}, 11,
                    "Rob\xC3\xB4\nRob\x93\n", {"0"}};
        // The literal is split because a hex escape takes in all hex digits that follow, and the A
        // would become part of it.
        QTest::newRow("byte-order mark kept")
            << Case{"\xEF\xBB\xBF" "A\n", {}, "initial", {QStringLiteral("\uFEFFA")}, 5, "\xEF\xBB\xBF" "A\n", {"0"}};

        // The anchor matches here and alone would give an incremental poll. The non-empty partial
        // is what forces the reset.
        TailState with_partial = at(2, "A\n");
        with_partial.partial = "xx";
        QTest::newRow("partial forces a reset") << Case{"A\nB\n", with_partial, "reset", {"A", "B"}, 4, "A\nB\n", {"0"}};

        // The log has 6000 bytes. The read starts at 5998 - 2 - 4096 = 1900, so a restart does not
        // fetch the whole file to find its place.
        const QByteArray long_log = bytes('f', 5995) + "\nK\nM\n";
        QTest::newRow("restart reads from SLACK before the anchor")
            << Case{long_log, at(5998, "K\n"), "incremental", {"M"}, 6000, "K\nM\n", {"1900"}};
        // Without a size the poll reads from 0. One entry in the reads shows that the anchor
        // search and the new lines come from the same transfer.
        Case unknown_size{long_log, at(5998, "K\n"), "incremental", {"M"}, 6000, "K\nM\n", {"0"}};
        unknown_size.tells_size = false;
        QTest::newRow("unknown size: one whole transfer serves the poll") << unknown_size;
    }

    void poll()
    {
        QFETCH(Case, c);
        FakeLog log;
        log.files[LOG] = c.file;
        log.tells_size = c.tells_size;

        const TailResult result = tailer::poll(log, c.state, c.initial_lines, c.encoding, c.ignore);

        QCOMPARE(result.kind, c.kind);
        QCOMPARE(result.lines, c.lines);
        QCOMPARE(result.file_name, LOG);
        // Holds for the row that tells no size as well: the size is then known from the bytes
        // received.
        QCOMPARE(result.size, qint64(c.file.size()));
        QCOMPARE(result.state.file_name, std::optional<QString>(LOG));
        QCOMPARE(result.state.offset, c.offset);
        QCOMPARE(result.state.tail, c.tail);
        QVERIFY(result.state.partial.isEmpty());
        QCOMPARE(log.reads, c.reads);
        QVERIFY(!result.more);
    }

    // What the previous file gained between the last poll and its rotation
    // comes ahead of the new file's lines. A rewritten previous file goes
    // through the anchor check an ordinary poll makes: read from its start
    // when the anchor is gone, after the anchor when its bytes are still there.
    void rotation_between_polls_data()
    {
        QTest::addColumn<QByteArray>("previous_then");  // the file at the first poll
        QTest::addColumn<std::optional<QByteArray>>("previous_now");
        QTest::addColumn<QStringList>("lines");
        const QByteArray a = "A\n";
        // 6002 bytes, long enough that replacing it with "S\n" is a loss of more than SLACK, while
        // the 7003-byte replacement is no loss at all.
        const QByteArray long_then = bytes('f', 5999) + "\nA\n";

        QTest::newRow("previous file grew") << a << std::optional<QByteArray>("A\nB\n-- x\nC\n") << QStringList{"B", "C", "D"};
        QTest::newRow("previous file unchanged") << a << std::optional<QByteArray>("A\n") << QStringList{"D"};
        QTest::newRow("previous file gone") << a << std::optional<QByteArray>() << QStringList{"D"};
        QTest::newRow("previous file rewritten") << a << std::optional<QByteArray>("X\nY\n") << QStringList{"X", "Y", "D"};
        // The anchor "A\n" ends at byte 4 now and not at 2. X stands before it and is taken as
        // already read, so Y alone is new.
        QTest::newRow("previous file rewritten, its anchor further on")
            << a << std::optional<QByteArray>("X\nA\nY\n") << QStringList{"Y", "D"};
        QTest::newRow("previous file rewritten far shorter")
            << long_then << std::optional<QByteArray>("S\n") << QStringList{"S", "D"};
        QTest::newRow("previous file rewritten longer")
            << long_then << std::optional<QByteArray>(bytes('g', 7000) + "\nT\n") << QStringList{text('g', 7000), "T", "D"};
    }

    void rotation_between_polls()
    {
        QFETCH(QByteArray, previous_then);
        QFETCH(std::optional<QByteArray>, previous_now);
        QFETCH(QStringList, lines);
        const QString ignore = QStringLiteral(R"(^\s*--)");
        FakeLog log;
        log.files[LOG] = previous_then;
        const TailResult first = tailer::poll(log, {}, 200, QStringLiteral("cp850"), ignore);
        // Makes sure the saved position stands after the A. The expected lines of all rows depend
        // on that.
        QCOMPARE(first.lines.last(), QStringLiteral("A"));

        if (previous_now)
            log.files[LOG] = *previous_now;
        else
            log.files.remove(LOG);
        log.files[QStringLiteral("history_2.log")] = "D\n";
        log.current = QStringLiteral("history_2.log");
        const TailResult second = tailer::poll(log, first.state, 200, QStringLiteral("cp850"), ignore);

        // A change of file is reported as a reset even when nothing was lost, and state and size
        // describe the new file.
        QCOMPARE(second.kind, TailResult::RESET);
        QCOMPARE(second.lines, lines);
        QCOMPARE(second.state, at(2, "D\n", QStringLiteral("history_2.log")));
        QCOMPARE(second.size, qint64(2));
    }

    // A log moved on twice between two polls: the file in between is read
    // whole, after the rest of the saved file and before the newest.
    void rotation_reads_the_files_in_between_data()
    {
        QTest::addColumn<QStringList>("between");  // files of the pattern and their times, "name=time"
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("one in between") << QStringList{"history_2.log=20240102"} << QStringList{"B", "F1", "F2", "F3", "N"};
        // Listed newest first on purpose: the order of reading has to come from the times, not
        // from the listing.
        QTest::newRow("oldest first") << QStringList{"history_3.log=20240103", "history_2.log=20240102"}
                                      << QStringList{"B", "F1", "F2", "F3", "G", "N"};
        QTest::newRow("older than the saved file") << QStringList{"history_0.log=20231231"} << QStringList{"B", "N"};
        // The file has a time but no content, so its read fails as missing. The poll goes on to
        // the newest file.
        QTest::newRow("vanished since the listing") << QStringList{"gone.log=20240102"} << QStringList{"B", "N"};
    }

    void rotation_reads_the_files_in_between()
    {
        QFETCH(QStringList, between);
        QFETCH(QStringList, lines);
        FakeLog log;
        log.files[LOG] = "A\nB\n";
        log.times[LOG] = QStringLiteral("20240101");
        // All these files are in the folder in every row, but just those named by the row get a
        // time. The others are not told as written since.
        log.files[QStringLiteral("history_0.log")] = "OLD\n";
        log.files[QStringLiteral("history_2.log")] = "F1\nF2\nF3\n";
        log.files[QStringLiteral("history_3.log")] = "G\n";
        // Splits "history_2.log=20240102" at the equals sign into name and time.
        for (const QString& file : between)
            log.times[file.section(u'=', 0, 0)] = file.section(u'=', 1);
        const QString newest = QStringLiteral("history_9.log");
        log.files[newest] = "N\n";
        log.times[newest] = QStringLiteral("20240109");
        log.current = newest;

        const TailResult result = tailer::poll(log, at(2, "A\n"));
        QCOMPARE(result.kind, TailResult::RESET);
        QCOMPARE(result.lines, lines);
        QCOMPARE(result.state, at(2, "N\n", newest));
        QVERIFY(!result.more);
    }

    // Files written since the saved position that the times do not place
    // between the saved file and the newest: a log renamed when full, whose
    // rest is read under its new name where the saved anchor stands at the
    // saved offset; files read anew, oldest first, before the newest.
    void reading_across_files_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("files");    // "name=content" as the folder holds them now
        QTest::addColumn<QStringList>("written");  // what the source tells as written since
        QTest::addColumn<QString>("newest");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<TailState>("state");

        const QString cur = QStringLiteral("cur.log");
        // The saved position is byte 4 with the anchor "A\nB\n". full.log has exactly these bytes
        // before its byte 4, so it is the old log under a new name and gives C and D. cur.log is
        // new content and is read from its start.
        QTest::newRow("kept name: the renamed content's rest, then the new file")
            << cur << QStringList{"cur.log=N\n", "full.log=A\nB\nC\nD\n"} << QStringList{"full.log"} << cur
            << QStringList{"C", "D", "N"} << at(2, "N\n", cur);
        QTest::newRow("kept name, no copy of its content: the others, then the new file")
            << cur << QStringList{"cur.log=N\n", "other.log=X\n"} << QStringList{"other.log"} << cur
            << QStringList{"X", "N"} << at(2, "N\n", cur);
        // "A\nB\n" ends at byte 6 here and not at 4. A match in another place does not make the
        // file a continuation, so all its lines are read.
        QTest::newRow("the anchor elsewhere in a file is no copy")
            << cur << QStringList{"cur.log=N\n", "full.log=Z\nA\nB\nC\n"} << QStringList{"full.log"} << cur
            << QStringList{"Z", "A", "B", "C", "N"} << at(2, "N\n", cur);
        QTest::newRow("saved file renamed, then a rotation")
            << cur << QStringList{"old.log=A\nB\nC\n", "new.log=N\n"} << QStringList{"old.log"} << "new.log"
            << QStringList{"C", "N"} << at(2, "N\n", QStringLiteral("new.log"));
        // The written list names old.log alone. cur.log is read too because it bears the saved
        // name, and its R comes after the rest of the renamed log and before the newest file.
        QTest::newRow("saved name reused, its content renamed, then a rotation")
            << cur << QStringList{"cur.log=R\n", "old.log=A\nB\nC\n", "new.log=N\n"} << QStringList{"old.log"}
            << "new.log" << QStringList{"C", "R", "N"} << at(2, "N\n", QStringLiteral("new.log"));
        // The followed file still has its anchor, so its C comes first. X is added from the other
        // file without moving the position away from cur.log.
        QTest::newRow("the followed file kept its anchor: the others too, the position stays in it")
            << cur << QStringList{"cur.log=A\nB\nC\n", "other.log=X\n"} << QStringList{"other.log"} << cur
            << QStringList{"C", "X"} << at(6, "A\nB\nC\n", cur);
    }

    void reading_across_files()
    {
        QFETCH(QString, saved);
        QFETCH(QStringList, files);
        QFETCH(QStringList, written);
        QFETCH(QString, newest);
        QFETCH(QStringList, lines);
        QFETCH(TailState, state);
        FakeLog log;
        for (const QString& file : files)
            log.files[file.section(u'=', 0, 0)] = file.section(u'=', 1).toLatin1();
        log.written = written;
        log.current = newest;

        const TailResult result = tailer::poll(log, at(4, "A\nB\n", saved));
        QCOMPARE(result.kind, TailResult::RESET);
        QCOMPARE(result.lines, lines);
        QCOMPARE(result.state, state);
        QVERIFY(!result.more);
        QVERIFY(result.unread.isEmpty());
    }

    // Files read anew that held lines when the folder was first seen: only
    // what came after is read, whatever the file is called by now; a file
    // whose first bytes are not those seen then is read from its start.
    void lines_that_stood_at_the_first_sight_are_not_read_again_data()
    {
        QTest::addColumn<QStringList>("files");  // "name=content" as the folder holds them now
        QTest::addColumn<QStringList>("seen");   // "content" as first seen
        QTest::addColumn<QStringList>("lines");

        // The first HEAD_BYTES bytes are all "h" and its line is longer than that, so what is
        // stored of the start does not cover the file.
        const QByteArray big = bytes('h', tailer::HEAD_BYTES + 10) + "\n";
        QTest::newRow("grown since") << QStringList{"other.log=A\nB\nC\n"} << QStringList{"A\nB\n"}
                                     << QStringList{"C", "N"};
        // First sights carry no name. other.log is recognised by its first bytes in the second
        // entry, while fresh.log matches neither and is read from its start.
        QTest::newRow("renamed since, and grown")
            << QStringList{"other.log=A\nB\nC\n", "fresh.log=X\n"} << QStringList{"Q\n", "A\nB\n"}
            << QStringList{"C", "X", "N"};
        // The stored start identifies the file, and the stored size says where to go on: at
        // HEAD_BYTES + 11, after the long line.
        QTest::newRow("longer than its first bytes")
            << QStringList{"other.log=" + QString::fromLatin1(big) + "C\n"} << QStringList{QString::fromLatin1(big)}
            << QStringList{"C", "N"};
        QTest::newRow("rewritten: other first bytes") << QStringList{"other.log=Z\nB\nC\n"} << QStringList{"A\nB\n"}
                                                      << QStringList{"Z", "B", "C", "N"};
        // The file was seen with 3 bytes, in the middle of the line that is now "BX". Reading from
        // there would give a torn "X", so that rest is skipped and C is the first line.
        QTest::newRow("a line cut where it was seen: its rest goes with it")
            << QStringList{"other.log=A\nBX\nC\n"} << QStringList{"A\nB"} << QStringList{"C", "N"};
        QTest::newRow("nothing after") << QStringList{"other.log=A\nB\n"} << QStringList{"A\nB\n"}
                                       << QStringList{"N"};
        // A size of 0 skips nothing, so the file gives all its lines.
        QTest::newRow("seen empty") << QStringList{"other.log=A\n"} << QStringList{""} << QStringList{"A", "N"};
    }

    void lines_that_stood_at_the_first_sight_are_not_read_again()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, seen);
        QFETCH(QStringList, lines);
        FakeLog log;
        const QString cur = QStringLiteral("cur.log");
        log.files[cur] = "N\n";
        QStringList written;
        for (const QString& file : files) {
            log.files[file.section(u'=', 0, 0)] = file.section(u'=', 1).toLatin1();
            written.append(file.section(u'=', 0, 0));
        }
        // Keeps the start cut to HEAD_BYTES but the size of the full content. The texts are
        // Latin-1, so characters and bytes count the same.
        for (const QString& content : seen)
            log.sights.append(FirstSight{content.toLatin1().left(tailer::HEAD_BYTES), content.size()});
        log.written = written;
        log.current = cur;

        // The saved old.log does not exist, so the poll is a rotation: the written files first,
        // then N from the newest.
        const TailResult result = tailer::poll(log, at(2, "N\n", QStringLiteral("old.log")));
        QCOMPARE(result.kind, TailResult::RESET);
        QCOMPARE(result.lines, lines);
        QCOMPARE(result.state, at(2, "N\n", cur));
    }

    // The followed file as it was first seen, read anew when it lost its anchor.
    void the_followed_file_read_anew_past_its_first_sight()
    {
        FakeLog log;
        log.files[LOG] = "A\nB\nC\n";
        log.sights = {FirstSight{"A\nB\n", 4}};
        // The anchor "gone" is nowhere in the file, which alone would mean reading from byte 0.
        // The first sight recorded 4 bytes with the same start, so reading begins at 4 and A and B
        // do not come again.
        const TailResult result = tailer::poll(log, at(4, "gone"));
        QCOMPARE(result.kind, TailResult::RESET);
        QCOMPARE(result.lines, QStringList{"C"});
        QCOMPARE(result.state, at(6, "C\n"));
    }

    // Another file that begins as the one followed now is that file under a
    // second name (a link to it) or a copy of its start: its lines come once.
    void a_file_that_begins_as_the_followed_one_is_not_read_data()
    {
        QTest::addColumn<QByteArray>("other");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("the same file") << QByteArray("A\nB\n") << QStringList{"B"};
        // The other file is shorter than the followed one, but its two bytes equal the start of
        // it, and that is enough to skip it.
        QTest::newRow("a copy of its start") << QByteArray("A\n") << QStringList{"B"};
        QTest::newRow("another file") << QByteArray("X\n") << QStringList{"B", "X"};
        QTest::newRow("an empty file") << QByteArray() << QStringList{"B"};
    }

    void a_file_that_begins_as_the_followed_one_is_not_read()
    {
        QFETCH(QByteArray, other);
        QFETCH(QStringList, lines);
        FakeLog log;
        log.files[LOG] = "A\nB\n";
        log.files[QStringLiteral("other.log")] = other;
        log.written = QStringList{"other.log"};
        const TailResult result = tailer::poll(log, at(2, "A\n"));
        QCOMPARE(result.lines, lines);
        QCOMPARE(result.state, at(4, "A\nB\n"));
    }

    // Files written since the position share one budget: the files a poll
    // did not reach are told, and the next poll, to which they are still
    // written since, reads them before the newest.
    void reading_across_files_past_the_budget()
    {
        FakeLog log;
        const QString cur = QStringLiteral("cur.log");
        log.files[cur] = "A\nB\n";
        // The bulk alone is larger than MAX_PIECE, so the poll runs out of budget between F1 and
        // F2.
        log.files[QStringLiteral("big.log")] = "F1\n" + ignored_bulk(tailer::MAX_PIECE) + "F2\n";
        log.files[QStringLiteral("other.log")] = "G\n";
        log.written = QStringList{"big.log", "other.log"};
        log.current = cur;

        const TailResult first = tailer::poll(log, at(2, "A\n", cur), 200, QStringLiteral("cp850"), IGNORE_DASHES);
        QCOMPARE(first.lines, (QStringList{"B", "F1"}));
        QCOMPARE(first.state.file_name, std::optional<QString>(QStringLiteral("big.log")));
        QVERIFY(first.more);
        // The position has moved into big.log, so cur.log has none any more and is listed last
        // among the unread.
        QCOMPARE(first.unread, (QStringList{"other.log", cur}));

        // The list is relative to the new position: big.log is now the saved file and is continued
        // from its offset, not read as a written one.
        log.written = QStringList{"other.log"};
        const TailResult second = tailer::poll(log, first.state, 200, QStringLiteral("cp850"), IGNORE_DASHES);
        // F2 finishes big.log and G comes from the other file. cur.log has no position left and is
        // read from its start, giving A and B.
        QCOMPARE(second.lines, (QStringList{"F2", "G", "A", "B"}));
        QCOMPARE(second.state, at(4, "A\nB\n", cur));
        QVERIFY(!second.more);
        QVERIFY(second.unread.isEmpty());
    }

    void rotation_does_not_hide_connection_failures()
    {
        FakeLog log;
        log.files[QStringLiteral("history_2.log")] = "D\n";
        log.current = QStringLiteral("history_2.log");
        log.transient = QStringList{LOG};
        // A missing old file may be passed over, but a transient failure has to reach the caller.
        // Moving on to the new file would drop whatever the old one still held unread.
        QVERIFY_THROWS_EXCEPTION(FtpTransientError, tailer::poll(log, at(2, "A\n")));
    }

    // A stored position no log can have starts the log over from byte 0,
    // whatever the saved name; a size no log can have counts as unknown.
    void damaged_positions_start_over_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<std::optional<qint64>>("told_size");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("lines");
        // Both ends of qint64 are used because offset arithmetic on them, such as taking off SLACK
        // or adding a length, could overflow. They have to be rejected before any of it.
        const qint64 lowest = std::numeric_limits<qint64>::min();
        const qint64 highest = std::numeric_limits<qint64>::max();
        const QStringList all{"A", "B"};
        QTest::newRow("lowest offset") << lowest << QByteArray("A\n") << LOG << std::optional<qint64>() << "reset" << all;
        QTest::newRow("lowest offset, empty anchor") << lowest << QByteArray() << LOG << std::optional<qint64>() << "reset" << all;
        QTest::newRow("negative offset") << qint64(-1) << QByteArray() << LOG << std::optional<qint64>() << "reset" << all;
        QTest::newRow("negative offset, another file")
            << qint64(-4000) << QByteArray("A\n") << "history_0.log" << std::optional<qint64>() << "reset" << all;
        QTest::newRow("highest offset") << highest << QByteArray("A\n") << LOG << std::optional<qint64>() << "reset" << all;
        QTest::newRow("beyond MAX_OFFSET, another file")
            << tailer::MAX_OFFSET + 1 << QByteArray() << "history_0.log" << std::optional<qint64>() << "reset" << all;
        // The saved position is good here and just the size is not. The poll reads as if no size
        // had been told and still finds B after the anchor.
        QTest::newRow("highest size told") << qint64(2) << QByteArray("A\n") << LOG << std::optional<qint64>(highest)
                                           << "incremental" << QStringList{"B"};
        QTest::newRow("negative size told") << qint64(2) << QByteArray("A\n") << LOG << std::optional<qint64>(-7)
                                            << "incremental" << QStringList{"B"};
    }

    void damaged_positions_start_over()
    {
        QFETCH(qint64, offset);
        QFETCH(QByteArray, tail);
        QFETCH(QString, saved);
        QFETCH(std::optional<qint64>, told_size);
        QFETCH(QString, kind);
        QFETCH(QStringList, lines);
        FakeLog log;
        log.files[LOG] = "A\nB\n";
        log.told_size = told_size;
        const TailResult result = tailer::poll(log, at(offset, tail, saved));
        QCOMPARE(result.kind, kind);
        QCOMPARE(result.lines, lines);
        QCOMPARE(result.state, at(4, "A\nB\n"));
    }

    // A backlog longer than a poll may read comes in pieces, each ending at a
    // position of its own: no line is lost or read twice, a run of ignored
    // lines longer than a piece included.
    void backlog_comes_in_pieces()
    {
        FakeLog log;
        QByteArray content = "A\n";
        QStringList written;
        for (int i = 0; i < 3; ++i) {
            content += "L" + QByteArray::number(i) + "\n";
            written.append(QStringLiteral("L%1").arg(i));
        }
        // The position normally stops after the last kept line. This run is longer than a piece,
        // so the position has to move into it, or the next poll would read the same bytes again
        // without getting anywhere.
        content += ignored_bulk(tailer::MAX_PIECE);
        for (int i = 3; i < 6; ++i) {
            // Three runs of a quarter piece bring the total to somewhat over one and three quarter
            // pieces, hence the two polls expected below.
            content += "L" + QByteArray::number(i) + "\n" + ignored_bulk(tailer::MAX_PIECE / 4);
            written.append(QStringLiteral("L%1").arg(i));
        }
        content += "L6\n";
        written.append(QStringLiteral("L6"));
        log.files[LOG] = content;

        const auto [lines, polls] = poll_to_the_end(log, at(2, "A\n"));
        QCOMPARE(lines, written);
        QCOMPARE(polls, 2);
        // The piece is used to its full size: a smaller request would need more polls, a larger
        // one would break the bound.
        QCOMPARE(log.widest, tailer::MAX_PIECE);
    }

    // A poll holds the events of what it read until they are stored, at some
    // 15 bytes of memory per byte of short lines: so that one poll stays
    // within about 150 MB whatever the log's size, no read of a poll asks
    // for more than 8 MiB, in every way a long log is read.
    void a_poll_reads_a_bounded_piece_data()
    {
        QTest::addColumn<TailState>("state");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("backlog") << at(2, "A\n") << QStringList{"B", "C"};
        QTest::newRow("read anew") << at(2, "Z\n") << QStringList{"A", "B", "C"};
        QTest::newRow("rotation") << at(2, "A\n", QStringLiteral("history_0.log")) << QStringList{"A", "B", "C"};
    }

    void a_poll_reads_a_bounded_piece()
    {
        QFETCH(TailState, state);
        QFETCH(QStringList, lines);
        // Written as a number and not as tailer::MAX_PIECE, so that raising the constant makes
        // this test fail.
        constexpr qint64 held_at_most = 8 * 1024 * 1024;
        FakeLog log;
        // More than three times the bound, so at most 8 MiB a poll needs at least four polls. The
        // check on polls shows the log was really read in pieces.
        log.files[LOG] = "A\nB\n" + ignored_bulk(3 * held_at_most) + "C\n";
        const auto [read, polls] = poll_to_the_end(log, state);
        QCOMPARE(read, lines);
        QVERIFY(polls > 3);
        QVERIFY2(log.widest <= held_at_most, qPrintable(QString::number(log.widest)));
    }

    // A file to be read anew that is larger than a poll may read is read from
    // byte 0 a piece a poll, as a backlog is: no line in front of its last
    // window is passed over. Only a first read starts at the last window.
    void reading_anew_past_a_piece_starts_at_byte_0_data()
    {
        QTest::addColumn<TailState>("state");
        QTest::addColumn<QStringList>("reads_before");  // reads before the one from byte 0
        TailState with_partial = at(2, "A\n");
        with_partial.partial = "x";
        // The saved file is tried and found missing before the read from 0. In the next row the
        // read before it is the anchor search, while a partial resets without any search.
        QTest::newRow("rotation") << at(2, "A\n", QStringLiteral("history_0.log")) << QStringList{"history_0.log:0"};
        QTest::newRow("anchor lost") << at(2, "Z\n") << QStringList{"0"};
        QTest::newRow("partial") << with_partial << QStringList{};
    }

    void reading_anew_past_a_piece_starts_at_byte_0()
    {
        QFETCH(TailState, state);
        QFETCH(QStringList, reads_before);
        FakeLog log;
        QByteArray last;
        QStringList lines{"A", "W"};
        for (int i = 0; i < 300; ++i) {
            last += "L" + QByteArray::number(i) + "\n";
            lines.append(QStringLiteral("L%1").arg(i));
        }
        // A stands at byte 0, with more than a piece between it and the last lines. Starting at
        // the last window would lose it.
        log.files[LOG] = "A\n" + ignored_bulk(tailer::MAX_PIECE) + "W\n" + last;

        const TailResult first = tailer::poll(log, state, 200, QStringLiteral("cp850"), IGNORE_DASHES);
        QCOMPARE(first.kind, TailResult::RESET);
        QCOMPARE(first.state.file_name, std::optional<QString>(LOG));
        QVERIFY(first.more);
        QCOMPARE(first.size, qint64(log.files[LOG].size()));
        // The poll makes one read of the log from byte 0 and does not go on to a second piece. The
        // rest is left to the next poll.
        QCOMPARE(log.reads, reads_before + QStringList{"0"});
        const auto [rest, polls] = poll_to_the_end(log, first.state);
        QCOMPARE(first.lines + rest, lines);
        QCOMPARE(polls, 1);

        // A first read still takes only the last window.
        log.reads.clear();
        const TailResult initial = tailer::poll(log, {}, 200, QStringLiteral("cp850"), IGNORE_DASHES);
        QCOMPARE(initial.kind, TailResult::INITIAL);
        // There are 302 kept lines, so a first read limited to 200 gives L100 to L299 and leaves
        // out A and W.
        QCOMPARE(initial.lines, lines.mid(lines.size() - 200));
        QCOMPARE(log.reads, QStringList{QString::number(log.files[LOG].size() - tailer::INITIAL_WINDOW)});
    }

    // The rotation's files share one budget: a file in between larger than
    // what is left is finished by the next poll, before the newest is read.
    void rotation_past_the_budget_goes_on_next_poll()
    {
        FakeLog log;
        log.files[LOG] = "A\nB\n";
        log.times[LOG] = QStringLiteral("20240101");
        const QString between = QStringLiteral("history_2.log");
        // B from the saved file and F1 use part of the budget, and the bulk exceeds the rest, so
        // F2 is left for the next poll.
        log.files[between] = "F1\n" + ignored_bulk(tailer::MAX_PIECE) + "F2\n";
        log.times[between] = QStringLiteral("20240102");
        const QString newest = QStringLiteral("history_3.log");
        log.files[newest] = "N\n";
        log.times[newest] = QStringLiteral("20240103");
        log.current = newest;

        const TailResult first = tailer::poll(log, at(2, "A\n"), 200, QStringLiteral("cp850"), IGNORE_DASHES);
        QCOMPARE(first.kind, TailResult::RESET);
        // The position is in the file in between and not in the newest one, which would make the
        // next poll skip F2.
        QCOMPARE(first.state.file_name, std::optional<QString>(between));
        QVERIFY(first.more);
        const auto [rest, polls] = poll_to_the_end(log, first.state);
        QCOMPARE(first.lines + rest, (QStringList{"B", "F1", "F2", "N"}));
        QCOMPARE(polls, 1);
    }

    void visit_lines_newest_first_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no line end") << QByteArray("rest");
        QTest::newRow("one line") << QByteArray("A\n");
        QTest::newRow("first line empty") << QByteArray("\nA\nB\n");
        QTest::newRow("blank and CR lines") << QByteArray("A\r\r\n \t\nRob\x93\n\n-- x\nrest");
    }

    // Newest first, and line for line what split_lines gives.
    void visit_lines_newest_first()
    {
        QFETCH(QByteArray, data);
        QStringList visited;
        // The callback's answer steers the walk: true goes on to the next older line, false ends
        // it. Prepending turns the visited lines back into file order for the comparison.
        tailer::visit_lines_newest_first(data, QStringLiteral("cp850"), [&](const QString& line) {
            visited.prepend(line);
            return true;
        });
        QCOMPARE(visited, tailer::split_lines(data).lines);

        QStringList first_only;
        tailer::visit_lines_newest_first("A\nB\nC\n", QStringLiteral("cp850"), [&](const QString& line) {
            first_only.append(line);
            return false;
        });
        // The first line handed over is the newest, and returning false keeps B and A from being
        // visited.
        QCOMPARE(first_only, QStringList{"C"});
    }

    // Random appends cut at random bytes, polled after each, yield every kept
    // line once and in order, with blank and ignored lines among them.
    void random_appends_yield_every_line_once()
    {
        // The fixed seed makes each run produce the same appends, so a failure can be repeated.
        QRandomGenerator random(20240611);
        const std::optional<Regex> ignore = Regex(QStringLiteral(R"(^\s*--)"));
        FakeLog log;
        // The empty file has to exist before the first round, or a poll before any append would
        // fail as missing.
        log.files[LOG] = QByteArray();
        TailState state;
        QStringList written;
        QStringList read;
        QByteArray pending;  // written but not yet appended to the file

        for (int round = 0; round < 400; ++round) {
            const int new_lines = random.bounded(6);
            for (int i = 0; i < new_lines; ++i) {
                const int kind = random.bounded(10);
                if (kind == 0) {
                    pending += "\r\n";
                } else if (kind == 1) {
                    pending += " -- ignorado " + QByteArray::number(round) + "\n";
                } else {
                    // Repeated texts on purpose: the anchor must still be found at its place.
                    const int n = random.bounded(8);
                    // Only kept lines are recorded, as decoded text. Blank and ignored ones go to
                    // the file alone and must not come back.
                    written.append(QStringLiteral("evento %1 Robô").arg(n));
                    // Both spellings decode to "Robô", the first as UTF-8 and the second as cp850,
                    // so one log mixes the two encodings.
                    pending += "evento " + QByteArray::number(n) + (random.bounded(2) ? " Rob\xC3\xB4" : " Rob\x93");
                    pending += random.bounded(3) ? "\n" : "\r\n";
                }
            }
            // The cut runs from 0 to the full length, both included. It can add nothing, split a
            // line, part a CR from its LF or fall between the two bytes of a UTF-8 letter.
            const qsizetype cut = pending.isEmpty() ? 0 : random.bounded(static_cast<int>(pending.size()) + 1);
            log.files[LOG] += pending.left(cut);
            pending.remove(0, cut);

            // The limit of 100000 is far above the 2000 lines that 400 rounds of at most 5 can
            // write, so a first poll does not trim anything.
            const TailResult result = tailer::poll(log, state, 100000, QStringLiteral("cp850"), ignore);
            // The log just grows here, so a reset would mean the anchor was lost, and earlier
            // lines would be read again.
            QVERIFY(result.kind != TailResult::RESET);
            read += result.lines;
            state = result.state;
        }
        // The last cut may have left bytes behind. They are appended and polled once more, so that
        // the lists can be equal.
        log.files[LOG] += pending;
        read += tailer::poll(log, state, 100000, QStringLiteral("cp850"), ignore).lines;

        QCOMPARE(read.size(), written.size());
        QCOMPARE(read, written);
    }

    void decode_line_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("UTF-8") << QByteArray("Rob\xC3\xB4") << "cp850" << QStringLiteral("Robô");
        QTest::newRow("code page") << QByteArray("Rob\x93") << "cp850" << QStringLiteral("Robô");
        QTest::newRow("empty name means cp850") << QByteArray("Rob\x93") << "" << QStringLiteral("Robô");
        // The NUL stands between the two bytes of the UTF-8 letter. Taking it out before decoding
        // joins them again. The length 6 is given because of that NUL in the literal.
        QTest::newRow("NUL bytes vanish first") << QByteArray("Rob\xC3\0\xB4", 6) << "latin-1" << QStringLiteral("Robô");
        // Byte 81 has no character in cp1252. It becomes U+FFFD, so one bad byte does not cost the
        // rest of the line.
        QTest::newRow("undecodable byte") << QByteArray("a\x81") << "cp1252" << QStringLiteral("a\uFFFD");
    }

    void decode_line()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, encoding);
        QFETCH(QString, decoded);
        QCOMPARE(tailer::decode_line(raw, encoding), decoded);
    }

    void unknown_code_page_fails_only_for_non_utf8_lines()
    {
        // Plain ASCII is valid UTF-8, so the code page name is not looked up and a wrong one stays
        // unnoticed until a line needs it.
        QCOMPARE(tailer::decode_line("plain", QStringLiteral("klingon")), QStringLiteral("plain"));
        QVERIFY_THROWS_EXCEPTION(codepage::LookupError, tailer::decode_line("Rob\x93", QStringLiteral("klingon")));
    }

    void split_lines()
    {
        const tailer::SplitLines split = tailer::split_lines("A\r\r\n\n \nRob\x93\n-- kept\nrest");
        // "-- kept" stays because splitting knows no ignore pattern; poll() takes that as an
        // argument of its own. The blank line is dropped already here.
        QCOMPARE(split.lines, (QStringList{"A", QStringLiteral("Robô"), "-- kept"}));
        // The partial is left as raw bytes: it may end in the middle of a letter and cannot be
        // decoded before the rest arrives.
        QCOMPARE(split.partial, QByteArray("rest"));
        QCOMPARE(tailer::split_lines("A\n").partial, QByteArray());
    }

    void invalid_ignore_text_fails_the_poll()
    {
        FakeLog log;
        log.files[LOG] = "A\n";
        // A lone "(" is not a valid pattern. The poll fails and does not go on unfiltered, which
        // would hand out lines meant to be ignored.
        QVERIFY_THROWS_EXCEPTION(ValueError, tailer::poll(log, {}, 200, QStringLiteral("cp850"), QStringLiteral("(")));
    }
};

QTEST_GUILESS_MAIN(TestTailer)
#include "test_tailer.moc"
