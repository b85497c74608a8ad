/*
 * Feeds a small, fixed table of events through a filtering proxy and checks which source rows come
 * out, in which order. An event passes only if it meets the robot, pending and text conditions
 * together, and each condition can be switched off. The tests change the filter's settings, the
 * events' flags and the table itself, because the proxy has to follow all three. Results are
 * compared as source row numbers, so each expectation can be read against the list in fixture().
 */
#include "ui/events/event_filter.h"
#include "ui/events/events_model.h"

#include "support/listed.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

// Severity and raw line are passed separately and nothing here derives one from the other, so a
// row can be a fault without the word appearing in its raw text. Fields not set here keep their
// defaults.
EventPtr make_event(const QString& robot_id, const QString& severity, const QString& raw, bool acked = false)
{
    Event ev;
    ev.robot_id = robot_id;
    ev.severity = severity;
    ev.raw = raw;
    ev.acked = acked;
    return listed(ev);
}

// Two robots, newest first; source rows 0 to 5.
QList<EventPtr> fixture()
{
    // Rows 0, 1 and 3 are faults, and row 3 is the only acknowledged event. Row 5 has an empty
    // robot id. Expected row lists in the tests depend on this order, so a new event in the middle
    // would shift them.
    return {
        make_event("r1", "FALHA", "2024-03-05 10:00:05 5.100/04 SRVO : Falha de servo"),
        make_event("r2", "FALHA", QString::fromUtf16(u"2024-03-05 10:00:04 4.28965/04 SYS : Emergência local")),
        make_event("r1", "AVISO", "2024-03-05 10:00:03 3.200/02 TEMP : Aviso temperatura"),
        make_event("r1", "FALHA", "2024-03-05 10:00:02 2.300/04 MOT : FALHA motor", true),
        make_event("r2", "INFO", "2024-03-05 10:00:01 1.400/01 PRG : programa iniciado"),
        make_event("", "INFO", "sem robô"),
    };
}

// Maps each visible row back to the source, so the list tells which events passed and not merely
// how many.
QList<int> shown_rows(const EventsFilter& filter)
{
    QList<int> rows;
    for (int row = 0; row < filter.rowCount(); ++row)
        rows.append(filter.mapToSource(filter.index(row, 0)).row());
    return rows;
}

// Counts the row tests, to see a setter filter the whole table again.
class CountingFilter : public EventsFilter {
public:
    // Mutable because filterAcceptsRow() is const and still has to count.
    mutable int tests = 0;

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override
    {
        ++tests;
        return EventsFilter::filterAcceptsRow(source_row, source_parent);
    }
};

}  // namespace

class TestEventFilter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        EventsFilter filter;
        QCOMPARE(filter.only_unacked(), false);
        QCOMPARE(filter.text(), QString());
        // No value means every robot. This differs from a present but empty id, which selects
        // events without a robot.
        QCOMPARE(filter.robot_id(), std::optional<QString>());
        EventsModel model({});
        model.set_events(fixture());
        filter.setSourceModel(&model);
        QCOMPARE(shown_rows(filter), QList<int>({0, 1, 2, 3, 4, 5}));
        QCOMPARE(filter.columnCount(), 9);
    }

    void filters_data()
    {
        QTest::addColumn<std::optional<QString>>("robot");
        QTest::addColumn<bool>("only_unacked");
        QTest::addColumn<QString>("text");
        // The filter keeps a normalised text, so text() may differ from what was passed in; this
        // column holds the form expected back.
        QTest::addColumn<QString>("stored_text");
        QTest::addColumn<QList<int>>("rows");

        const std::optional<QString> all;
        const std::optional<QString> r1 = QStringLiteral("r1");
        const std::optional<QString> r2 = QStringLiteral("r2");
        QTest::newRow("every robot") << all << false << "" << "" << QList<int>({0, 1, 2, 3, 4, 5});
        QTest::newRow("one robot") << r1 << false << "" << "" << QList<int>({0, 2, 3});
        QTest::newRow("the empty id is an id") << std::optional<QString>(QString()) << false << "" << ""
                                               << QList<int>({5});
        QTest::newRow("unknown robot") << std::optional<QString>(QStringLiteral("r9")) << false << "" << ""
                                       << QList<int>();
        // Pending means a fault that is not acknowledged. Row 2, a warning, is not acknowledged
        // either but drops out for its severity, and row 3 drops out for its flag.
        QTest::newRow("pending faults of one robot") << r1 << true << "" << "" << QList<int>({0});
        QTest::newRow("pending faults of every robot") << all << true << "" << "" << QList<int>({0, 1});
        // Row 1 is a fault too, but its raw line lacks the word, so only rows 0 and 3 match. The
        // case differs between those two lines, which shows that the search ignores it.
        QTest::newRow("text stripped and lower-cased") << all << false << "  FALHA " << "falha" << QList<int>({0, 3});
        // U+3000 is the ideographic space: stripping has to cover Unicode white space, not just
        // blanks and tabs, or this would remain as a text that matches nothing.
        QTest::newRow("white space only is no text") << r1 << false << QString::fromUtf16(u" \t\u3000") << ""
                                                     << QList<int>({0, 2, 3});
        // Lower-casing must handle letters beyond ASCII, here the accented capital, or the text
        // would miss row 1.
        QTest::newRow("accented text in any case") << all << false << QString::fromUtf16(u"EMERGÊNCIA")
                                                   << QString::fromUtf16(u"emergência") << QList<int>({1});
        QTest::newRow("pending and text") << r1 << true << "servo" << "servo" << QList<int>({0});
        QTest::newRow("text of an acknowledged fault, pending only") << r1 << true << "motor" << "motor"
                                                                     << QList<int>();
        // The severity and the robot are fields, not part of these raw lines.
        QTest::newRow("only the raw line is searched") << all << false << "info" << "info" << QList<int>();
        QTest::newRow("time stamp inside the raw line") << r2 << false << "10:00:01" << "10:00:01" << QList<int>({4});
    }

    void filters()
    {
        QFETCH(std::optional<QString>, robot);
        QFETCH(bool, only_unacked);
        QFETCH(QString, text);
        QFETCH(QString, stored_text);
        QFETCH(QList<int>, rows);
        EventsModel model({});
        model.set_events(fixture());
        EventsFilter filter;
        filter.setSourceModel(&model);
        filter.set_robot(robot);
        // Set after the robot, this must leave the robot condition in place: the rows that use
        // both expect the two to be combined.
        filter.set_filters(only_unacked, text);
        QCOMPARE(filter.robot_id(), robot);
        QCOMPARE(filter.only_unacked(), only_unacked);
        QCOMPARE(filter.text(), stored_text);
        QCOMPARE(shown_rows(filter), rows);
    }

    void acknowledged_faults_leave_the_pending_view()
    {
        EventsModel model({});
        model.set_events(fixture());
        EventsFilter filter;
        filter.setSourceModel(&model);
        // The tester listens to the proxy's signals throughout and reports inconsistent row
        // changes as test failures, which comparing the final rows would not reveal.
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Without a second argument no text condition applies, so both pending faults remain.
        filter.set_filters(true);
        QCOMPARE(shown_rows(filter), QList<int>({0, 1}));
        // As the main window acknowledges: flags set in place, one dataChanged over the table.
        for (const EventPtr& ev : model.unacked_faults(QStringLiteral("r2")))
            ev->set_acked();
        // The proxy tests a row again when the source reports it as changed. The range spans the
        // whole table, yet only row 1, the fault of r2, has changed sides and leaves.
        Q_EMIT model.dataChanged(model.index(0, 0), model.index(model.rowCount() - 1, model.columnCount() - 1));
        QCOMPARE(shown_rows(filter), QList<int>({0}));
        // No signal is sent by hand after this call, so the model itself has to announce the
        // change for the last fault to disappear.
        model.mark_acked();
        QCOMPARE(shown_rows(filter), QList<int>());
    }

    void new_rows_are_tested_as_they_arrive()
    {
        EventsModel model({});
        model.set_events(fixture());
        EventsFilter filter;
        filter.setSourceModel(&model);
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filter.set_robot(QStringLiteral("r1"));
        // The new event of r2 takes source row 0 and stays hidden, while the rows of r1 move down
        // by one, from 0, 2, 3 to 1, 3, 4.
        model.prepend({make_event("r2", "FALHA", "outro robô")});
        QCOMPARE(shown_rows(filter), QList<int>({1, 3, 4}));
        // The list runs from oldest to newest, so its last event ends up in row 0. Older rows move
        // by two: 1, 3, 4 become 3, 5, 6, behind the new 0 and 1.
        model.prepend({make_event("r1", "INFO", "mais antigo"), make_event("r1", "FALHA", "mais novo")});
        QCOMPARE(shown_rows(filter), QList<int>({0, 1, 3, 5, 6}));
        QCOMPARE(model.rows()[0]->raw(), QStringLiteral("mais novo"));
        filter.set_robot(std::nullopt);
        // Six events from the start plus one and two prepended make nine.
        QCOMPARE(filter.rowCount(), 9);
        // Replacing the table must discard the proxy's old mapping: nine rows shrink to one.
        model.set_events({make_event("r1", "INFO", "recarregado")});
        QCOMPARE(shown_rows(filter), QList<int>({0}));
    }

    void an_unchanged_setter_filters_again()
    {
        EventsModel model({});
        model.set_events(fixture());
        CountingFilter filter;
        filter.setSourceModel(&model);
        // A view has read the rows, so the proxy holds its mapping.
        QCOMPARE(filter.rowCount(), model.rowCount());
        // Both setters pass values the filter already has, from the first round on, as these are
        // its defaults. Each call must still test all six rows, exactly once.
        for (int call = 0; call < 2; ++call) {
            filter.tests = 0;
            filter.set_filters(false);
            QCOMPARE(filter.tests, model.rowCount());
            filter.tests = 0;
            filter.set_robot(std::nullopt);
            QCOMPARE(filter.tests, model.rowCount());
        }
    }
};

QTEST_MAIN(TestEventFilter)
#include "test_event_filter.moc"
