/*
 * Checks that an Event put into a ListedEvent comes back unchanged, both as a whole and through
 * each accessor. The rows vary how the separate texts relate to the raw line, since they may be
 * part of it, differ from it or be empty, and which characters they hold. A last test sets the
 * acknowledgement and expects the rest to stay as it was.
 */
#include "app/events/listed_event.h"

#include <QTest>

namespace {

// Robot, severity, receipt time and id are the same for every event built here; the history and
// acknowledged flags keep the defaults of Event.
Event fault_line(const QString& raw, const QString& log_ts, const QString& code, const QString& category,
                 const QString& text)
{
    Event ev;
    ev.robot_id = QStringLiteral("r042");
    ev.raw = raw;
    ev.log_ts = log_ts;
    ev.code = code;
    ev.category = category;
    ev.severity = QStringLiteral("FALHA");
    ev.text = text;
    ev.received_at = QStringLiteral("2026-12-27 10:00:02");
    ev.id = 7;
    return ev;
}

}  // namespace

class TestListedEvent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keeps_every_value_data()
    {
        QTest::addColumn<Event>("event");

        QTest::newRow("texts within the line, accents of Latin-1")
            << fault_line(QStringLiteral("2026-12-27 10:00:01 77.28965/04 SRVO : Colisão no eixo 3"),
                          QStringLiteral("2026-12-27 10:00:01"), QStringLiteral("28965/04"), QStringLiteral("SRVO"),
                          QStringLiteral("Colisão no eixo 3"));
        // The raw line has double and triple spaces where the text has single ones, and SRVO where
        // the category is Servo, so neither value can be recovered by finding it in the line.
        QTest::newRow("texts not in the line (white space collapsed, a category of the rules)")
            << fault_line(QStringLiteral("2026-12-27 10:00:01 77.28965/04 SRVO :  Colisão   no eixo"),
                          QStringLiteral("2026-12-27 10:00:01"), QStringLiteral("28965/04"), QStringLiteral("Servo"),
                          QStringLiteral("Colisão no eixo"));
        QTest::newRow("characters past Latin-1")
            << fault_line(QStringLiteral("10:00:01 1.2/3 X : Δ força € \U0001F525 日本"), QStringLiteral("10:00:01"),
                          QStringLiteral("2/3"), QStringLiteral("Ω"), QStringLiteral("Δ força € \U0001F525 日本"));
        // A lone surrogate does not survive a trip through UTF-8, and a NUL would cut a
        // zero-terminated string short; both must come back as they went in, in the raw line as
        // well as in the separate fields.
        QTest::newRow("an unpaired surrogate, control characters and NUL")
            << fault_line(QStringLiteral("a ") + QChar(0xD800) + QStringLiteral(" b\x1b[1m") + QChar(0) + u'c', {}, {},
                          QString(QChar(0xDC00)), QStringLiteral("b\x1b[1m") + QChar(0) + u'c');

        Event bare;
        bare.robot_id = QStringLiteral("r1");
        QTest::newRow("every text empty but the robot, no id") << bare;
        Event nothing;
        nothing.severity.clear();
        QTest::newRow("no text at all") << nothing;

        // The raw line, text and receipt time are one and the same string, so fields with equal
        // contents must still each read back in full.
        Event acked_history = fault_line(QStringLiteral("linha"), {}, {}, {}, QStringLiteral("linha"));
        acked_history.is_history = true;
        acked_history.acked = true;
        acked_history.received_at = QStringLiteral("linha");
        QTest::newRow("acknowledged history, one text in every field") << acked_history;
    }

    void keeps_every_value()
    {
        QFETCH(Event, event);
        const ListedEvent listed(event);
        QCOMPARE(listed.event(), event);
        QCOMPARE(listed.robot_id(), event.robot_id);
        QCOMPARE(listed.raw(), event.raw);
        QCOMPARE(listed.log_ts(), event.log_ts);
        QCOMPARE(listed.code(), event.code);
        QCOMPARE(listed.category(), event.category);
        QCOMPARE(listed.severity(), event.severity);
        QCOMPARE(listed.text(), event.text);
        QCOMPARE(listed.received_at(), event.received_at);
        QCOMPARE(listed.is_history(), event.is_history);
        QCOMPARE(listed.acked(), event.acked);
        QCOMPARE(listed.id(), event.id);
        QCOMPARE(listed.is_fault(), event.is_fault());
        // Whether there is a log time follows from the text alone: true for "10:00:01", false for
        // the rows that leave it empty.
        QCOMPARE(listed.has_log_ts(), !event.log_ts.isEmpty());
    }

    void only_the_acknowledgement_changes()
    {
        const Event fault = fault_line(QStringLiteral("x : falha"), {}, {}, {}, QStringLiteral("falha"));
        ListedEvent listed(fault);
        QVERIFY(!listed.acked());
        listed.set_acked();
        QVERIFY(listed.acked());
        // The expected event is a copy differing in this flag only, so the comparison also fails
        // if set_acked() disturbs another field.
        Event acked = fault;
        acked.acked = true;
        QCOMPARE(listed.event(), acked);
    }
};

QTEST_GUILESS_MAIN(TestListedEvent)
#include "test_listed_event.moc"
