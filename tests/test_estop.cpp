/*
 * Tests EStopTracker, which keeps one emergency lamp per robot and changes it from three sides:
 * log lines through feed(), direct reads of the robot through set_live(), and the passing of time
 * through expire(). An on line lights the lamp and an off line puts it out. Once a robot has live
 * reads, time no longer puts its lamp out. The calls return whether a lamp changed, and state()
 * exposes the record behind it. Most tests pass the current time in; the others leave it out and
 * move a FakeClock.
 */
#include "app/robot/estop.h"
#include "app/util/errors.h"
#include "support/fake_clock.h"

#include <QTest>

namespace {

// Neither pattern contains a character special to regular expressions, so both match as plain
// text.
const QString ON = QStringLiteral("EMERG");
const QString OFF = QStringLiteral("MOD/REC");

QDateTime at(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The text differs from the raw line, so a test can tell which of the two the tracker used. The
// time of receipt is not set, which leaves the log time to decide.
Event line(const QString& raw, const QString& log_ts = QStringLiteral("2024-05-02 10:00:00"),
           const QString& robot_id = QStringLiteral("r1"))
{
    Event ev;
    ev.robot_id = robot_id;
    ev.raw = raw;
    ev.text = QStringLiteral("texto de ") + raw;
    ev.log_ts = log_ts;
    return ev;
}

// All lines belong to robot r1 and carry the same log time, so only their order in the list tells
// them apart.
EventList lines(const QStringList& raws)
{
    EventList events;
    for (const QString& raw : raws)
        events.append(line(raw));
    return events;
}

// Five minutes after the default log time, so a period of 15 minutes still has ten to run.
const QDateTime NOW = at(QStringLiteral("2024-05-02 10:05:00"));

}  // namespace

class TestEStop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The form is strict up to the seconds, with full digits and a blank between date and time.
    // Whatever follows the seconds is ignored.
    void parse_ts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");  // empty: none

        // The quarter of a second is dropped, not rounded.
        QTest::newRow("fractions ignored") << "2024-05-02 14:03:07.250" << "2024-05-02 14:03:07";
        QTest::newRow("zone ignored") << "2024-05-02 14:03:07Z" << "2024-05-02 14:03:07";
        QTest::newRow("T separator") << "2024-05-02T14:03:07" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one-digit fields") << "2024-5-2 14:03:07" << "";
        QTest::newRow("no seconds") << "2024-05-02 14:03" << "";
        // Has the right form but is no real date, so matching the digits alone is not enough.
        QTest::newRow("month 13") << "2024-13-02 14:03:07" << "";
        QTest::newRow("not a time") << "ontem à tarde, lá pelas três" << "";
    }

    void parse_ts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The leading :: is needed, as this test has the same name and would hide the function
        // under test.
        const auto parsed = ::parse_ts(text);
        QCOMPARE(parsed.has_value(), !expected.isEmpty());
        if (parsed)
            QCOMPARE(*parsed, at(expected));
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("lights");

        // The raw line contains the pattern exactly, and still nothing lights: a pattern made only
        // of blanks counts as no pattern.
        QTest::newRow("blank never matches") << "   " << "   " << false;
        // As a regular expression, an empty pattern would match every line and light the lamp on
        // all of them.
        QTest::newRow("empty never matches") << "" << "qualquer" << false;
        // The blanks around a pattern belong to it. If they were trimmed, "xEMERGx" would light
        // the lamp.
        QTest::newRow("blanks kept, missing") << " EMERG " << "xEMERGx" << false;
        QTest::newRow("blanks kept, present") << " EMERG " << "a EMERG b" << true;
        QTest::newRow("case-sensitive") << "EMERG" << "emerg" << false;
        // Ignoring case must also work beyond ASCII, here for Ê against ê.
        QTest::newRow("inline case-insensitive") << "(?i)emerg[eê]ncia" << QString::fromUtf16(u"EMERGÊNCIA") << true;
        // The pattern needs no anchor and is found in the middle of the line. Its escaped dot
        // stands for a real dot.
        QTest::newRow("anywhere in the line") << "\\.28965/" << "2024-05-02 10:00:00 12.28965/04 SYS: Parada"
                                              << true;
    }

    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, raw);
        QFETCH(bool, lights);
        EStopTracker tracker(pattern, OFF);
        tracker.feed({line(raw)}, NOW);
        QCOMPARE(tracker.state(QStringLiteral("r1")).active, lights);
    }

    // Both patterns are compiled when the tracker is built, so a bad one shows up there and not at
    // the first line fed.
    void bad_pattern_fails()
    {
        QVERIFY_THROWS_EXCEPTION(ValueError, EStopTracker(QStringLiteral("(abc"), OFF));
        QVERIFY_THROWS_EXCEPTION(ValueError, EStopTracker(ON, QStringLiteral("[x")));
    }

    void on_matches_raw_and_takes_text()
    {
        EStopTracker tracker(QStringLiteral("\\.28965/"), OFF);
        Event ev = line(QStringLiteral("2024-05-02 10:00:00 12.28965/04 SYS: Parada local"));
        // The text lacks the code the pattern looks for, so the lamp can only have been lit by the
        // raw line. The text is what the record then keeps as its trigger.
        ev.text = QStringLiteral("Parada local");
        QVERIFY(tracker.feed({ev}, NOW));
        QCOMPARE(tracker.state(QStringLiteral("r1")).trigger, QStringLiteral("Parada local"));
        QCOMPARE(tracker.state(QStringLiteral("r1")).since, QStringLiteral("2024-05-02 10:00:00"));
    }

    // The on pattern is tried first, so a line matching both lights the lamp or keeps it lit.
    // Going out leaves the trigger in the record, and lighting again leaves the last cleared_by.
    void on_off_precedence_data()
    {
        QTest::addColumn<QStringList>("raws");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("cleared_by");

        QTest::newRow("on lights") << QStringList{"EMERG A"} << true << "texto de EMERG A" << "";
        QTest::newRow("off after on") << QStringList{"EMERG A", "MOD/REC B"} << false << "texto de EMERG A"
                                      << "texto de MOD/REC B";
        // The lamp was already out, so the off line leaves no trace in cleared_by.
        QTest::newRow("off on an out lamp") << QStringList{"MOD/REC B"} << false << "" << "";
        QTest::newRow("both patterns light") << QStringList{"EMERG MOD/REC"} << true << "texto de EMERG MOD/REC"
                                             << "";
        QTest::newRow("both patterns keep lit") << QStringList{"EMERG A", "EMERG MOD/REC B"} << true
                                                << "texto de EMERG MOD/REC B" << "";
        // The lamp stays lit, but the record now names the latest on line.
        QTest::newRow("second on renews") << QStringList{"EMERG A", "EMERG B"} << true << "texto de EMERG B" << "";
        // A lights the lamp and B puts it out. C finds it out already and changes nothing, so
        // cleared_by still names B after D lights it again.
        QTest::newRow("off then on again") << QStringList{"EMERG A", "MOD/REC B", "MOD/REC C", "EMERG D"} << true
                                           << "texto de EMERG D" << "texto de MOD/REC B";
        QTest::newRow("neither") << QStringList{"nada"} << false << "" << "";
    }

    void on_off_precedence()
    {
        QFETCH(QStringList, raws);
        QFETCH(bool, active);
        QFETCH(QString, trigger);
        QFETCH(QString, cleared_by);

        EStopTracker tracker(ON, OFF);
        tracker.feed(lines(raws), NOW);
        const EStopState& st = tracker.state(QStringLiteral("r1"));
        QCOMPARE(st.active, active);
        QCOMPARE(st.trigger, trigger);
        QCOMPARE(st.cleared_by, cleared_by);
    }

    // The answer compares the lamp before and after the whole call. It does not report that a
    // record was updated, nor what happened in between.
    void feed_answer_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("batch");
        QTest::addColumn<bool>("changed");

        QTest::newRow("lights") << QStringList{} << QStringList{"EMERG A"} << true;
        // The trigger changes from A to B, yet the answer is false because the lamp was lit before
        // and after.
        QTest::newRow("renewed, still lit") << QStringList{"EMERG A"} << QStringList{"EMERG B"} << false;
        // A lights and B puts out within one call, so the lamp ends as it began.
        QTest::newRow("lit and out in one call") << QStringList{} << QStringList{"EMERG A", "MOD/REC B"} << false;
        QTest::newRow("goes out") << QStringList{"EMERG A"} << QStringList{"MOD/REC B"} << true;
        QTest::newRow("new robot, off only") << QStringList{} << QStringList{"MOD/REC B"} << false;
        QTest::newRow("empty batch") << QStringList{"EMERG A"} << QStringList{} << false;
    }

    void feed_answer()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, batch);
        QFETCH(bool, changed);

        EStopTracker tracker(ON, OFF);
        tracker.feed(lines(before), NOW);
        QCOMPARE(tracker.feed(lines(batch), NOW), changed);
    }

    // "since" is text for display: the log time as written, or the time of receipt if there is
    // none. "since_dt" is what time is counted from: the earlier of the two where both can be
    // read, the one that can be read otherwise, and the current time if neither can.
    void since_dt_data()
    {
        QTest::addColumn<QString>("log_ts");
        QTest::addColumn<QString>("received_at");
        QTest::addColumn<QString>("since");
        QTest::addColumn<QDateTime>("since_dt");

        // The T keeps the log time from being read, so 09:05:00 counts, while the text still shows
        // the log's own 09:03:07.
        QTest::newRow("T form unreadable") << "2024-05-02T09:03:07" << "2024-05-02 09:05:00" << "2024-05-02T09:03:07"
                                           << at("2024-05-02 09:05:00");
        // The fraction stays in the text and is dropped from the time.
        QTest::newRow("log time earlier") << "2024-05-02 09:03:07.250" << "2024-05-02 09:05:00"
                                          << "2024-05-02 09:03:07.250" << at("2024-05-02 09:03:07");
        // A robot's clock may run ahead. The line cannot be newer than its receipt, so 09:05:00
        // counts and not 09:06:00.
        QTest::newRow("received earlier") << "2024-05-02 09:06:00" << "2024-05-02 09:05:00" << "2024-05-02 09:06:00"
                                          << at("2024-05-02 09:05:00");
        QTest::newRow("only received") << "" << "2024-05-02 09:05:00" << "2024-05-02 09:05:00"
                                       << at("2024-05-02 09:05:00");
        QTest::newRow("neither readable") << "ontem" << "" << "ontem" << NOW;
        QTest::newRow("both empty") << "" << "" << "" << NOW;
    }

    void since_dt()
    {
        QFETCH(QString, log_ts);
        QFETCH(QString, received_at);
        QFETCH(QString, since);
        QFETCH(QDateTime, since_dt);

        EStopTracker tracker(ON, OFF);
        Event ev = line(QStringLiteral("EMERG"), log_ts);
        ev.received_at = received_at;
        tracker.feed({ev}, NOW);
        const EStopState& st = tracker.state(QStringLiteral("r1"));
        QCOMPARE(st.since, since);
        QCOMPARE(st.since_dt, std::optional<QDateTime>(since_dt));
    }

    // The limit itself counts as run out: lit at 10:00:00 with 15 minutes, the lamp is still lit
    // at 10:14:59 and goes out at 10:15:00.
    void expires_at_exactly_the_period()
    {
        EStopTracker tracker(ON, OFF, 15);
        tracker.feed({line(QStringLiteral("EMERG"), QStringLiteral("2024-05-02 10:00:00"))}, NOW);
        QVERIFY(!tracker.expire(at(QStringLiteral("2024-05-02 10:14:59"))));
        QVERIFY(tracker.state(QStringLiteral("r1")).active);
        QVERIFY(tracker.expire(at(QStringLiteral("2024-05-02 10:15:00"))));
        const EStopState& st = tracker.state(QStringLiteral("r1"));
        QVERIFY(!st.active);
        QCOMPARE(st.cleared_at, QStringLiteral("2024-05-02 10:15:00"));
        // The text names the period in minutes, so it follows the value given to the constructor.
        QCOMPARE(st.cleared_by, QStringLiteral("apagou sozinha após 15 min"));
        QCOMPARE(st.trigger, QStringLiteral("texto de EMERG"));  // the lighting is kept
        // The lamp is already out, so a later call reports no change.
        QVERIFY(!tracker.expire(at(QStringLiteral("2024-05-02 11:00:00"))));
    }

    // feed() also applies the time limit before it answers. The line lights a lamp whose 15
    // minutes ended at 10:15, five minutes before now, so the lamp is out before and after the
    // call and the answer is false.
    void old_on_line_goes_out_in_the_same_feed()
    {
        EStopTracker tracker(ON, OFF, 15);
        const QDateTime now = at(QStringLiteral("2024-05-02 10:20:00"));
        QVERIFY(!tracker.feed({line(QStringLiteral("EMERG"), QStringLiteral("2024-05-02 10:00:00"))}, now));
        const EStopState& st = tracker.state(QStringLiteral("r1"));
        QVERIFY(!st.active);
        QCOMPARE(st.cleared_at, QStringLiteral("2024-05-02 10:15:00"));  // when the period ran out, not now
    }

    // A period of zero or less turns the time limit off; even a full day does not put the lamp
    // out.
    void expiry_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("lit_at");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("goes_out");

        QTest::newRow("period off") << 0 << "2024-05-02 10:00:00" << "2024-05-03 10:00:00" << false;
        QTest::newRow("negative period") << -5 << "2024-05-02 10:00:00" << "2024-05-03 10:00:00" << false;
        QTest::newRow("future, not yet") << 15 << "2024-05-02 10:30:00" << "2024-05-02 10:44:59" << false;
        // Counted from the lighting time as given: 10:30:00 plus 15 minutes is 10:45:00.
        QTest::newRow("future, run out") << 15 << "2024-05-02 10:30:00" << "2024-05-02 10:45:00" << true;
        QTest::newRow("one minute") << 1 << "2024-05-02 10:00:00" << "2024-05-02 10:01:00" << true;
    }

    void expiry()
    {
        QFETCH(int, minutes);
        QFETCH(QString, lit_at);
        QFETCH(QString, now);
        QFETCH(bool, goes_out);

        EStopTracker tracker(ON, OFF, minutes);
        // The lighting time doubles as the current time, so no time has passed during the feed and
        // only the expire() call below can put the lamp out.
        tracker.feed({line(QStringLiteral("EMERG"), lit_at)}, at(lit_at));
        QCOMPARE(tracker.expire(at(now)), goes_out);
        QCOMPARE(tracker.state(QStringLiteral("r1")).active, !goes_out);
    }

    // A batch without lines still checks the time, so a quiet log does not keep a lamp lit. The
    // answer is true because the lamp went out in this call.
    void feed_of_nothing_still_expires()
    {
        EStopTracker tracker(ON, OFF, 15);
        tracker.feed({line(QStringLiteral("EMERG"), QStringLiteral("2024-05-02 10:00:00"))}, NOW);
        QVERIFY(tracker.feed({}, at(QStringLiteral("2024-05-02 10:15:00"))));
    }

    // Live reads are trusted over the clock: a lamp may stay lit for as long as the robot does not
    // report a release. This holds robot by robot.
    void live_reads_suppress_expiry()
    {
        EStopTracker tracker(ON, OFF, 15);
        // The answer is false, as the lamp did not change, but the call still marks the robot as
        // live.
        QVERIFY(!tracker.set_live(QStringLiteral("r1"), false, NOW));  // released and out: only made live
        QVERIFY(tracker.state(QStringLiteral("r1")).live);
        tracker.feed({line(QStringLiteral("EMERG"), QStringLiteral("2024-05-02 10:00:00"))}, NOW);
        QVERIFY(!tracker.expire(at(QStringLiteral("2024-05-03 10:00:00"))));
        QVERIFY(tracker.state(QStringLiteral("r1")).active);
        // A robot without live reads still goes out by time in the same tracker.
        tracker.feed({line(QStringLiteral("EMERG"), QStringLiteral("2024-05-02 10:00:00"), QStringLiteral("r2"))}, NOW);
        QVERIFY(tracker.expire(at(QStringLiteral("2024-05-03 10:00:00"))));
        QVERIFY(!tracker.state(QStringLiteral("r2")).active);
    }

    // Two pressed reads in a row are needed to light the lamp, so a single odd read does not. One
    // released read puts it out and sets the count back to zero.
    void pressed_read_count_data()
    {
        QTest::addColumn<QList<bool>>("reads");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("pressed_reads");

        QTest::newRow("one pressed read") << QList<bool>{true} << QList<bool>{false} << false << 1;
        QTest::newRow("second one lights") << QList<bool>{true, true} << QList<bool>{false, true} << true << 2;
        // The count goes 1, 0, 1: the release starts it over, so two pressed reads in total are
        // not enough.
        QTest::newRow("a release in between") << QList<bool>{true, false, true} << QList<bool>{false, false, false}
                                              << false << 1;
        // The second read lights the lamp, and the third finds it lit and is not counted, which
        // leaves the count at 2.
        QTest::newRow("lit lamp counts nothing") << QList<bool>{true, true, true} << QList<bool>{false, true, false}
                                                 << true << 2;
        QTest::newRow("release puts out at once") << QList<bool>{true, true, false}
                                                  << QList<bool>{false, true, true} << false << 0;
        QTest::newRow("released only") << QList<bool>{false, false} << QList<bool>{false, false} << false << 0;
    }

    void pressed_read_count()
    {
        QFETCH(QList<bool>, reads);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, active);
        QFETCH(int, pressed_reads);

        EStopTracker tracker(ON, OFF);
        QList<bool> got;
        // Each answer is kept, since the test checks at which read the lamp changed and not only
        // how it ended.
        for (bool pressed : reads)
            got.append(tracker.set_live(QStringLiteral("r1"), pressed, NOW));
        QCOMPARE(got, answers);
        const EStopState& st = tracker.state(QStringLiteral("r1"));
        QCOMPARE(st.active, active);
        QCOMPARE(st.pressed_reads, pressed_reads);
        QVERIFY(st.live);
    }

    void live_lighting_and_release_texts()
    {
        // Must exist before the calls below, which pass no time and so ask the program's clock.
        FakeClock clock(NOW);
        EStopTracker tracker(ON, OFF);
        tracker.set_live(QStringLiteral("r1"), true);
        tracker.set_live(QStringLiteral("r1"), true);
        // A reference to the tracker's own record, so the checks after the release see the new
        // values without asking again.
        EStopState& st = tracker.state(QStringLiteral("r1"));
        QCOMPARE(st.since, QStringLiteral("2024-05-02 10:05:00"));
        QCOMPARE(st.since_dt, std::optional<QDateTime>(NOW));
        QCOMPARE(st.trigger, QStringLiteral("Emergência acionada (estado do robô)"));
        // Thirty seconds on, to tell the time of the release, 10:05:30, from that of the lighting,
        // 10:05:00.
        clock.advance(30);
        QVERIFY(tracker.set_live(QStringLiteral("r1"), false));
        QCOMPARE(st.cleared_at, QStringLiteral("2024-05-02 10:05:30"));
        QCOMPARE(st.cleared_by, QStringLiteral("emergência liberada (estado do robô)"));
    }

    void log_and_live_sources_meet()
    {
        EStopTracker tracker(ON, OFF);
        // Pressed on a lamp the log lit: no change, nothing counted; released: out.
        tracker.feed({line(QStringLiteral("EMERG"))}, NOW);
        QVERIFY(!tracker.set_live(QStringLiteral("r1"), true, NOW));
        QCOMPARE(tracker.state(QStringLiteral("r1")).pressed_reads, 0);
        // One released read is enough, even though a log line lit the lamp.
        QVERIFY(tracker.set_live(QStringLiteral("r1"), false, NOW));
        QCOMPARE(tracker.state(QStringLiteral("r1")).cleared_by, QStringLiteral("emergência liberada (estado do robô)"));

        // An off line puts out a lamp the status word lit; the next pressed read lights it at once.
        tracker.set_live(QStringLiteral("r1"), true, NOW);
        // The release above set the count to zero, so it takes this second pressed read to light
        // the lamp.
        tracker.set_live(QStringLiteral("r1"), true, NOW);
        QVERIFY(tracker.feed({line(QStringLiteral("MOD/REC"))}, NOW));
        QVERIFY(!tracker.state(QStringLiteral("r1")).active);
        // One read suffices here, because an off line in the log does not start the count over as
        // a release does. A button still held down therefore shows again at the next read.
        QVERIFY(tracker.set_live(QStringLiteral("r1"), true, NOW));
    }

    // feed() and expire() must both fall back on the same clock. The line has no time of its own,
    // so the period starts at 10:05:00.
    void default_now_is_the_program_clock()
    {
        FakeClock clock(NOW);
        EStopTracker tracker(ON, OFF, 15);
        tracker.feed({line(QStringLiteral("EMERG"), QString())});
        QCOMPARE(tracker.state(QStringLiteral("r1")).since_dt, std::optional<QDateTime>(NOW));
        // 15 * 60 - 1 is 899 seconds, which gives 10:19:59, one second short of the period.
        clock.advance(15 * 60 - 1);
        QVERIFY(!tracker.expire());
        clock.advance(1);
        QVERIFY(tracker.expire());
    }

    // A robot gets its record at the first call that refers to it: a line that matches nothing, a
    // live read or a plain state() are all enough. The records are listed in that order, not by
    // name.
    void records_keep_first_reference_order()
    {
        EStopTracker tracker(ON, OFF);
        QVERIFY(!tracker.any_active());
        // find() answers with null for an unknown robot, where state() would create a record.
        QVERIFY(!tracker.find(QStringLiteral("b")));
        tracker.feed({line(QStringLiteral("nada"), {}, QStringLiteral("b"))}, NOW);
        tracker.set_live(QStringLiteral("a"), false, NOW);
        // The reference is held while a record for "d" is added, to check below that growth does
        // not move the existing ones.
        EStopState& c = tracker.state(QStringLiteral("c"));
        tracker.feed({line(QStringLiteral("EMERG"), {}, QStringLiteral("b")),
                      line(QStringLiteral("nada"), {}, QStringLiteral("d"))},
                     NOW);
        QStringList order;
        for (const auto& [id, st] : tracker.states())
            order.append(id);
        // "b" was fed twice and lit the second time, yet it appears once and keeps its first
        // place.
        QCOMPARE(order, (QStringList{"b", "a", "c", "d"}));
        QCOMPARE(&tracker.state(QStringLiteral("c")), &c);  // records keep their place
        // Nothing was reported for "c", so its record still equals a new one although its
        // neighbours changed.
        QCOMPARE(c, EStopState{});
        QVERIFY(tracker.find(QStringLiteral("b"))->active);
        QVERIFY(tracker.any_active());
    }
};

QTEST_GUILESS_MAIN(TestEStop)
#include "test_estop.moc"
