/*
 * Tests how a robot's operating mode is read from its log events. mode_of() looks for a mode
 * sentence in one event and gives the word, the switch position it stands for and the time since;
 * stored_mode() gives the same for the mode line a robot stored last. One table of texts serves
 * both functions, so that the search in the store and the rule for a single event cannot drift
 * apart unnoticed. The last test tries the same agreement on unusual forms of single letters.
 */
#include "app/robot/op_mode.h"

#include "app/events/store.h"
#include "app/ftp/tail_state.h"
#include "app/util/regex.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The raw line has the time and category in front of the message, as in a log, while the text is
// the message alone.
Event event_with_text(const QString& text, const QString& robot_id = QStringLiteral("r1"))
{
    Event ev;
    ev.robot_id = robot_id;
    ev.text = text;
    ev.raw = QStringLiteral("2024-05-02 14:03:07 1.2/3 CAT: ") + text;
    return ev;
}

// Stores the events of one robot as a poll does.
void store_events(Store& store, const QString& robot_id, EventList events)
{
    // The list is taken by value, so these changes stay in here. The robot id is overwritten,
    // which lets events built with the default id be stored for another robot; a log time is
    // filled in only where none was given.
    for (Event& ev : events) {
        ev.robot_id = robot_id;
        if (ev.log_ts.isEmpty())
            ev.log_ts = QStringLiteral("2024-05-02 14:03:07");
    }
    store.commit_poll(robot_id, TailState{}, events);
}

Event stamped(const QString& text, const QString& log_ts)
{
    Event ev = event_with_text(text);
    ev.log_ts = log_ts;
    return ev;
}

}  // namespace

class TestOpMode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A row with found false leaves the other two columns unused. Found with an empty position is
    // a different result: the sentence is there, but its word belongs to no known position.
    void mode_of_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("position");

        QTest::newRow("portuguese, local") << "Sistema em AUTO-L estado" << true << "AUTO-L" << LOCAL;
        QTest::newRow("english in, manual") << "System in T1 state" << true << "T1" << MANUAL;
        QTest::newRow("english to, lower case") << "system to remote state" << true << "REMOTE" << REMOTE;
        QTest::newRow("upper case words") << "SISTEMA EM prog ESTADO" << true << "PROG" << MANUAL;
        // Just one white space character may stand between the first two words, so two blanks
        // fail. A tab there is accepted, and around the mode word runs of white space are too, as
        // the row with tabs shows.
        QTest::newRow("two blanks after sistema") << "Sistema  em AUTO estado" << false << "" << "";
        QTest::newRow("unknown word") << "Sistema em XYZ estado" << true << "XYZ" << "";
        QTest::newRow("quoted word") << "Sistema em 'AUTO' estado" << true << "'AUTO'" << "";
        // The words are not tied to word boundaries: "subsystem in" contains "system in", and
        // ERROR is reported as a mode without a position.
        QTest::newRow("inside a longer word") << "Drive subsystem in ERROR state" << true << "ERROR" << "";
        QTest::newRow("tabs and several blanks") << "System\tin   AUTO-R \t state" << true << "AUTO-R" << REMOTE;
        QTest::newRow("unicode white space") << QString::fromUtf16(u"Sistema em\u00a0REMOTO\u2003estado") << true
                                             << "REMOTO" << REMOTE;
        // Ignoring case by Unicode rules makes the long s (U+017F) equal to s.
        QTest::newRow("long s") << QString::fromUtf16(u"\u017Fi\u017Ftema em T1 e\u017Ftado") << true << "T1" << MANUAL;
        QTest::newRow("inside longer words") << "Subsistema em PROG estados" << true << "PROG" << MANUAL;
        QTest::newRow("english words only") << "System state saved" << false << "" << "";
        QTest::newRow("every manual word") << "System in t1p state" << true << "T1P" << MANUAL;
        QTest::newRow("leftmost of two") << "System in T2 state; Sistema em AUTO estado" << true << "T2" << MANUAL;
        QTest::newRow("no mode line") << "Parada de emergência" << false << "" << "";
        QTest::newRow("empty") << "" << false << "" << "";
    }

    void mode_of_text()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(QString, mode);
        QFETCH(QString, position);

        const auto result = mode_of(event_with_text(text));
        QCOMPARE(result.has_value(), found);
        // The result may be read only when there is one; a row without a mode ends after the check
        // above.
        if (found) {
            QCOMPARE(result->mode, mode);
            QCOMPARE(result->position, position);
        }
    }

    void mode_is_read_from_text_not_raw()
    {
        // Only the raw line holds a valid mode sentence here, so a result would show that the
        // wrong field was read.
        Event ev = event_with_text(QStringLiteral("Troca de modo"));
        ev.raw = QStringLiteral("2024-05-02 14:03:07 Sistema em AUTO estado");
        QVERIFY(!mode_of(ev));
    }

    void since_data()
    {
        QTest::addColumn<QString>("log_ts");
        QTest::addColumn<QString>("received_at");
        QTest::addColumn<QString>("since");

        // The time is handed on exactly as written, with its "T" and its fraction of a second.
        QTest::newRow("log time wins") << "2024-05-02T14:03:07.250" << "2024-05-02 14:05:00"
                                       << "2024-05-02T14:03:07.250";
        QTest::newRow("received when no log time") << "" << "2024-05-02 14:05:00" << "2024-05-02 14:05:00";
        QTest::newRow("both empty") << "" << "" << "";
    }

    void since()
    {
        QFETCH(QString, log_ts);
        QFETCH(QString, received_at);
        QFETCH(QString, since);

        Event ev = event_with_text(QStringLiteral("Sistema em T1 estado"));
        ev.log_ts = log_ts;
        ev.received_at = received_at;
        // Read without a check, because the fixed text above is a valid mode sentence.
        QCOMPARE(mode_of(ev)->since, since);
    }

    // The one stored last, whatever the log times say (a controller whose
    // clock was set back), however many events came after it.
    void stored_mode_takes_newest_of_the_robot()
    {
        // Declared before the store and so destroyed after it: the database is closed by the time
        // its directory is removed.
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("events.db")));
        QVERIFY(!stored_mode(store, QStringLiteral("r1")));
        // XYZ is stored second but carries the earlier time, 10:00 against 10:05. Sorting by log
        // time would wrongly give T1.
        store_events(store, QStringLiteral("r1"),
                     {stamped(QStringLiteral("Sistema em T1 estado"), QStringLiteral("2024-05-02 10:05:00")),
                      stamped(QStringLiteral("Sistema em XYZ estado"), QStringLiteral("2024-05-02 10:00:00"))});
        EventList later;
        // One event more than RECENT_LIMIT pushes the mode line out of a search limited to that
        // many recent events.
        for (int i = 0; i < RECENT_LIMIT + 1; ++i)
            later.append(stamped(QStringLiteral("Falha de servo %1").arg(i), QStringLiteral("2024-05-02 10:10:00")));
        // Has words of a mode sentence without being one, so the search has to pass over it and go
        // on to older lines.
        later.append(stamped(QStringLiteral("System state saved"), QStringLiteral("2024-05-02 10:11:00")));
        store_events(store, QStringLiteral("r1"), later);
        // Now the newest mode line in the whole store belongs to another robot, and it must not
        // turn up as the mode of r1.
        store_events(store, QStringLiteral("other"), {event_with_text(QStringLiteral("System in AUTO-R state"))});

        const auto mode = stored_mode(store, QStringLiteral("r1"));
        QVERIFY(mode);
        QCOMPARE(mode->mode, QStringLiteral("XYZ"));  // an unknown word stops the search
        QCOMPARE(mode->position, QString());
        QCOMPARE(mode->since, QStringLiteral("2024-05-02 10:00:00"));
        QCOMPARE(stored_mode(store, QStringLiteral("other"))->position, REMOTE);
        QVERIFY(!stored_mode(store, QStringLiteral("nobody")));
    }

    // The store finds exactly the lines the rule accepts.
    void stored_mode_of_text_data() { mode_of_text_data(); }

    void stored_mode_of_text()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(QString, mode);

        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("events.db")));
        // The second event is stored after the line under test, so that line has to be found
        // behind a newer one that gives no mode.
        store_events(store, QStringLiteral("r1"), {event_with_text(text), event_with_text(QStringLiteral("Ciclo concluído"))});
        const auto result = stored_mode(store, QStringLiteral("r1"));
        QCOMPARE(result.has_value(), found);
        if (found)
            QCOMPARE(result->mode, mode);
    }

    // Every character the rule takes for a letter of its words (the letter in
    // either case, or a Unicode case partner of it) still lets the store find
    // the line: what the store reads first is never narrower than the rule.
    void stored_mode_sees_every_case_of_the_words()
    {
        // Lower case in the first half, the same letters in upper case in the second; the loop
        // below takes only the first half as its keys.
        const QString letters = QStringLiteral("adeimnostyADEIMNOSTY");
        QHash<QChar, QList<char32_t>> partners;
        {
            // One expression for all the letters sorts out nearly all of the more than a million
            // code points with a single test. Only those it accepts are tried against the ten
            // separate expressions.
            const Regex any(QStringLiteral("(?i)[") + letters + u']');
            QList<std::pair<QChar, Regex>> each;
            for (QChar letter : letters.left(letters.size() / 2))
                each.append({letter, Regex(QStringLiteral("(?i)") + letter)});
            for (char32_t u = 0; u <= 0x10FFFF; ++u) {
                // Surrogates are halves of a UTF-16 pair and not characters on their own.
                if (u >= 0xD800 && u <= 0xDFFF)
                    continue;
                const QString one = QString::fromUcs4(&u, 1);
                if (!any.found_in(one))
                    continue;
                for (const auto& [letter, re] : each) {
                    // Both cases of the letter itself are collected too: s gets U+0053, U+0073 and
                    // U+017F.
                    if (re.found_in(one))
                        partners[letter].append(u);
                }
            }
        }
        // Without this, a search that found only plain letters would let the test pass without
        // trying the unusual ones.
        QVERIFY(partners.value(u's').contains(0x17F));  // the long s is one

        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("events.db")));
        QStringList lines;
        for (const QString& line : {QStringLiteral("Sistema em AUTO estado"), QStringLiteral("System in AUTO state"),
                                    QStringLiteral("System to AUTO state")}) {
            for (qsizetype at = 0; at < line.size(); ++at) {
                // The mode word is left unchanged. The jump lands on the blank after it, which has
                // no partners and so adds no line.
                if (line.mid(at, 4) == u"AUTO")
                    at += 4;
                // One character is replaced at a time. The first letter of "Sistema" gives three
                // lines, starting with S, s and the long s.
                for (char32_t u : partners.value(line.at(at).toLower()))
                    lines.append(line.left(at) + QString::fromUcs4(&u, 1) + line.mid(at + 1));
            }
        }
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // A robot of its own for each line: with a shared one, a line stored earlier could
            // answer for one the store misses.
            const QString robot = QStringLiteral("r%1").arg(i);
            QVERIFY2(mode_of(event_with_text(lines.at(i))), qPrintable(lines.at(i)));
            store_events(store, robot, {event_with_text(lines.at(i))});
            QVERIFY2(stored_mode(store, robot), qPrintable(lines.at(i)));
        }
        // Guards against loops that produced next to nothing. The three sentences have 41 letters
        // outside AUTO, each in at least two cases, which makes 82 lines or more.
        QVERIFY(lines.size() > 60);
    }
};

QTEST_GUILESS_MAIN(TestOpMode)
#include "test_op_mode.moc"
