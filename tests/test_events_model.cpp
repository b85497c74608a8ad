/*
 * Exercises EventsModel, a table model of robot events held newest first, through its public
 * calls, checking cells, row order, emitted signals and the per-robot answers. Helpers build
 * records with listed() and hand them to the model, which keeps those same records rather than
 * copies, so several tests compare records with the ones they passed in. Slots whose name has a
 * _data twin run once for each row the twin adds. Two orders matter throughout: set_events takes
 * its list newest first, while prepend takes a batch oldest first and turns it round. After
 * changes to the rows, disagreement() recounts them and compares the result with what the model
 * reports.
 */
#include "ui/events/event_texts.h"
#include "ui/events/events_model.h"
#include "ui/look/theme.h"

#include "support/listed.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <malloc.h>

#include <memory>
#include <vector>

namespace {

// The two entries cover different cases: r1 has a name to show, while r2 is known but its name is
// empty, which must give an empty cell and not the id. An id absent from the map is shown as it
// is.
const RobotNames NAMES = {{QStringLiteral("r1"), QStringLiteral("Célula 1")}, {QStringLiteral("r2"), QString()}};

// Fields without a parameter, such as log_ts, code or is_history, keep the defaults of Event; a
// test that needs them sets them on the returned value before it is passed to listed().
Event event_of(const QString& robot_id, const QString& severity = QStringLiteral("INFO"), const QString& raw = {},
               bool acked = false)
{
    Event ev;
    ev.robot_id = robot_id;
    ev.severity = severity;
    ev.raw = raw;
    ev.acked = acked;
    return ev;
}

EventPtr make_event(const QString& robot_id, const QString& severity = QStringLiteral("INFO"), const QString& raw = {},
                    bool acked = false)
{
    // Each call makes a new record, so two events with equal fields are still told apart when a
    // test compares an EventPtr.
    return listed(event_of(robot_id, severity, raw, acked));
}

// `count` events of robot r1 whose raw lines are prefix0, prefix1, ...
QList<EventPtr> numbered(const QString& prefix, int count)
{
    // The meaning of the numbers depends on where the list goes: given to set_events, prefix0 is
    // the top row; given to prepend, prefix0 is the oldest of the batch and ends up at its bottom.
    QList<EventPtr> events;
    events.reserve(count);
    for (int i = 0; i < count; ++i)
        events.append(make_event(QStringLiteral("r1"), QStringLiteral("INFO"), prefix + QString::number(i)));
    return events;
}

QStringList raws(const EventsModel& model)
{
    QStringList out;
    for (const EventPtr& ev : model.rows())
        out.append(ev->raw());
    return out;
}

// (first, last) of every emission of a rows signal.
QList<std::pair<int, int>> ranges(const QSignalSpy& spy)
{
    QList<std::pair<int, int>> out;
    // Argument 0 of rowsInserted and rowsRemoved is the parent index, so the row numbers are
    // arguments 1 and 2. A spy on a signal with other arguments can't be passed here.
    for (const QList<QVariant>& args : spy)
        out.append({args.at(1).toInt(), args.at(2).toInt()});
    return out;
}

using Range = std::pair<int, int>;

// The robots disagreement() asks about one by one. Events of another id are still counted in its
// check over all robots, but get no check of their own.
const QStringList ROBOTS = {QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")};

// What the model says of each robot's pending faults and latest event,
// against the same counted anew over its rows; empty when they agree.
QString disagreement(const EventsModel& model)
{
    QStringList found;
    // The leading nullopt stands for all robots together, the same convention as the optional
    // argument of the model's pending_count, unacked_faults and latest.
    std::vector<std::optional<QString>> robots{std::nullopt};
    for (const QString& id : ROBOTS)
        robots.emplace_back(id);
    for (const std::optional<QString>& robot : robots) {
        QList<EventPtr> pending;
        EventPtr latest;
        for (const EventPtr& ev : model.rows()) {
            if (robot && ev->robot_id() != *robot)
                continue;
            if (pending_fault(*ev))
                pending.append(ev);
            // Rows run from newest to oldest, so the first match is the latest. Only an
            // acknowledged fault is passed over: an acknowledged warning or information still
            // counts. If nothing matches, latest stays null, which the model must return too.
            if (!latest && !(ev->is_fault() && ev->acked()))
                latest = ev;
        }
        const QString name = robot.value_or(QStringLiteral("all"));
        if (model.pending_count(robot) != pending.size())
            found << name + QStringLiteral(": %1 pending, not %2").arg(model.pending_count(robot)).arg(pending.size());
        // Compares the records and their order, not just how many there are, so a list with the
        // right length but holding another event, or sorted otherwise, is reported as well.
        if (model.unacked_faults(robot) != pending)
            found << name + QStringLiteral(": other pending faults");
        if (model.latest(robot) != latest)
            found << name + QStringLiteral(": another latest event");
    }
    // One line for each mismatch, so a failing QCOMPARE against an empty string prints all the
    // differences at once.
    return found.join(u'\n');
}

}  // namespace

// The Qt Test runner calls each private slot by name. A slot ending in _data runs first and fills
// the table; the slot without the suffix then runs once for each row and reads it with QFETCH,
// whose name and type must match an addColumn.
class TestEventsModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shape_and_headers()
    {
        EventsModel model(NAMES);
        model.set_events({make_event(QStringLiteral("r1"))});
        QCOMPARE(model.columnCount(), 9);
        // Under a valid parent the column count is still 9 but the row count must be 0: the table
        // is flat, and a row that reported children would make it a tree.
        QCOMPARE(model.columnCount(model.index(0, 0)), 9);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        QStringList headers;
        for (int section = 0; section < model.columnCount(); ++section)
            headers.append(model.headerData(section, Qt::Horizontal).toString());
        QCOMPARE(headers, QStringList({"Num.", "Data", "Código", "S", "Mensagem", "Robô", "Tipo", "Severidade", "Recebido"}));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
        // Sections 9 and -1 lie just outside the valid 0 to 8, and must yield an invalid value
        // instead of reading past the titles.
        QVERIFY(!model.headerData(9, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(-1, Qt::Horizontal).isValid());
        QVERIFY(!model.data(QModelIndex()).isValid());
        QVERIFY(!model.data(model.index(1, 0)).isValid());
    }

    void display_columns_data()
    {
        QTest::addColumn<EventPtr>("event");
        QTest::addColumn<QStringList>("cells");

        // Most cells come from their own field, but the number 77 exists only in the raw line and
        // has to be read from there. The code 12345/04 is split at the slash into 12345 and 4,
        // losing the leading zero, and the log time is cut at the seconds, dropping .345.
        Event full = event_of(QStringLiteral("r1"), QStringLiteral("FALHA"),
                              QStringLiteral("2024-03-05 10:11:12.345 77.12345/04 SYS : Parada"));
        full.log_ts = QStringLiteral("2024-03-05 10:11:12.345");
        full.code = QStringLiteral("12345/04");
        full.category = QStringLiteral("SYS");
        full.text = QStringLiteral("Parada");
        full.received_at = QStringLiteral("2024-03-05 10:11:20");
        QTest::newRow("every field") << listed(full)
                                     << QStringList({"77", "2024-03-05 10:11:12", "12345", "4", "Parada", "Célula 1",
                                                     "SYS", "FALHA", "2024-03-05 10:11:20"});

        // Here each cell falls back: with no log time the date column takes the time of receipt, a
        // code without a slash leaves the S column empty, and a raw line of this shape gives no
        // number even though it begins with 77.
        Event no_log_time = event_of(QStringLiteral("r2"), QStringLiteral("AVISO"), QStringLiteral("77.1/2 no end"));
        no_log_time.code = QStringLiteral("12345");
        no_log_time.received_at = QStringLiteral("2024-03-05 10:11:20");
        QTest::newRow("no log time, code without slash, robot with empty name")
            << listed(no_log_time) << QStringList({"", "2024-03-05 10:11:20", "12345", "", "", "", "", "AVISO", "2024-03-05 10:11:20"});

        // The lengths 21 and 13 are passed because the text holds a NUL, at which a plain C string
        // would end and lose "fim". They must be recounted if the literal changes. A control
        // character shows as a caret and the character 64 places higher: 0x07 becomes ^G, 0x1b
        // becomes ^[ and NUL becomes ^@.
        Event raw_bytes = event_of(QStringLiteral("r1"), QStringLiteral("FALHA"),
                                   QString::fromLatin1("S\x1b[1m : Parada\x07\x01 \0fim", 21));
        raw_bytes.category = QString::fromLatin1("S\x1b[1m");
        raw_bytes.text = QString::fromLatin1("Parada\x07\x01 \0fim", 13);
        QTest::newRow("a controller's control characters show as marks")
            << listed(raw_bytes) << QStringList({"", "", "", "", "Parada^G^A ^@fim", "Célula 1", "S^[[1m", "FALHA", ""});

        // A log time shorter than a full date and time is shown whole, and the robot cell falls
        // back to the id.
        Event unknown_robot = event_of(QStringLiteral("ffff0000"));
        unknown_robot.log_ts = QStringLiteral("10:11:12");
        QTest::newRow("robot missing from the names, short log time")
            << listed(unknown_robot) << QStringList({"", "10:11:12", "", "", "", "ffff0000", "", "INFO", ""});
    }

    void display_columns()
    {
        QFETCH(EventPtr, event);
        QFETCH(QStringList, cells);
        EventsModel model(NAMES);
        model.set_events({event});
        QStringList shown;
        for (int column = 0; column < model.columnCount(); ++column)
            shown.append(model.data(model.index(0, column)).toString());
        QCOMPARE(shown, cells);
        // The tooltip describes the whole event, so it is the same in each column. It is built
        // with the robot's displayed name from the expected cells, not with its id.
        const QString tooltip = describe(event->event(), cells.at(COL_ROBOT));
        for (int column = 0; column < model.columnCount(); ++column)
            QCOMPARE(model.data(model.index(0, column), Qt::ToolTipRole).toString(), tooltip);
        for (int column = 0; column < model.columnCount(); ++column) {
            const bool centred = column == COL_NUM || column == COL_CODE || column == COL_S;
            const QVariant alignment = model.data(model.index(0, column), Qt::TextAlignmentRole);
            // The other columns must return an invalid value, not some default alignment, which
            // leaves the choice to the view.
            QCOMPARE(alignment.isValid(), centred);
            if (centred)
                QCOMPARE(alignment.toInt(), int(Qt::AlignCenter));
        }
        // Roles the model has no answer for must come back invalid. A value for CheckStateRole,
        // for one, would make a view draw a checkbox in the cell.
        for (const int role : {int(Qt::EditRole), int(Qt::DecorationRole), int(Qt::CheckStateRole), int(Qt::UserRole)})
            QVERIFY(!model.data(model.index(0, COL_TEXT), role).isValid());
    }

    void row_looks_data()
    {
        QTest::addColumn<QString>("severity");
        QTest::addColumn<bool>("history");
        QTest::addColumn<bool>("acked");
        QTest::addColumn<QVariant>("background");
        QTest::addColumn<QVariant>("foreground");
        QTest::addColumn<bool>("bold");

        // A default QVariant is invalid, which is how the model says it sets no colour and leaves
        // the row to the view.
        const QVariant none;
        QTest::newRow("pending fault") << "FALHA" << false << false << QVariant(FAULT_BG) << QVariant(FAULT_FG) << true;
        // Compared with the row above, acknowledging a fault takes away only the bold; the colours
        // stay. Being history changes nothing for faults and warnings, and greys only the rows
        // that have no colour of their own.
        QTest::newRow("acknowledged fault") << "FALHA" << false << true << QVariant(FAULT_BG) << QVariant(FAULT_FG) << false;
        QTest::newRow("history fault") << "FALHA" << true << false << QVariant(FAULT_BG) << QVariant(FAULT_FG) << true;
        QTest::newRow("warning") << "AVISO" << false << false << QVariant(WARN_BG) << QVariant(WARN_FG) << false;
        QTest::newRow("history warning") << "AVISO" << true << true << QVariant(WARN_BG) << QVariant(WARN_FG) << false;
        QTest::newRow("info") << "INFO" << false << false << none << none << false;
        QTest::newRow("history info") << "INFO" << true << false << none << QVariant(HISTORY_FG) << false;
        // Severity is matched with its case, so "falha" is treated like any plain event: no
        // background, no bold, and the history colour because the row is history.
        QTest::newRow("lower-case falha is no fault") << "falha" << true << false << none << QVariant(HISTORY_FG) << false;
    }

    void row_looks()
    {
        QFETCH(QString, severity);
        QFETCH(bool, history);
        QFETCH(bool, acked);
        QFETCH(QVariant, background);
        QFETCH(QVariant, foreground);
        QFETCH(bool, bold);
        Event ev = event_of(QStringLiteral("r1"), severity, {}, acked);
        ev.is_history = history;
        EventsModel model(NAMES);
        model.set_events({listed(ev)});
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex index = model.index(0, column);
            QCOMPARE(model.data(index, Qt::BackgroundRole), background);
            QCOMPARE(model.data(index, Qt::ForegroundRole), foreground);
            const QVariant font = model.data(index, Qt::FontRole);
            QCOMPARE(font.isValid(), bold);
            if (bold) {
                const QFont f = font.value<QFont>();
                QVERIFY(f.bold());
                // Only the weight is set, so the view keeps its family and size.
                QCOMPARE(f.resolveMask(), uint(QFont::WeightResolved));
            }
        }
    }

    void consistent_while_changing()
    {
        EventsModel model(NAMES);
        // The tester listens to the model's signals and checks the model's consistency at each
        // change, turning any breach into a failure of this test. That is why most of the calls
        // below have no assertion after them.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.set_events(numbered(QStringLiteral("old"), 5));
        model.prepend(numbered(QStringLiteral("new"), 3));
        model.prepend({});
        model.mark_acked(QStringLiteral("r1"));
        model.set_events({});
        model.mark_acked();
        // Two rows more than the cap, so one call goes through both the insertion and the removal
        // while the tester watches.
        model.prepend(numbered(QStringLiteral("big"), MAX_ROWS + 2));
        QCOMPARE(model.rowCount(), MAX_ROWS);
    }

    void prepend_puts_the_batch_newest_first_on_top()
    {
        EventsModel model(NAMES);
        model.set_events(numbered(QStringLiteral("x"), 2));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // The batch comes oldest first, a0 to a2, and lands as a2, a1, a0 in rows 0 to 2, above x0
        // and x1. It must be a single insertion with no reset, since a reset would cost a view its
        // selection and scroll position.
        model.prepend(numbered(QStringLiteral("a"), 3));
        QCOMPARE(raws(model), QStringList({"a2", "a1", "a0", "x0", "x1"}));
        QCOMPARE(ranges(inserted), QList<Range>({{0, 2}}));
        QCOMPARE(removed.count(), 0);
        QCOMPARE(reset.count(), 0);
    }

    void empty_batch_changes_nothing()
    {
        EventsModel model(NAMES);
        model.set_events(numbered(QStringLiteral("x"), 2));
        // Every signal of the model that tells a view something changed.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // The signals are taken from the meta-object instead of being listed by hand. Starting at
        // methodOffset() skips those inherited from QObject.
        const QMetaObject& meta = QAbstractItemModel::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                spies.push_back(std::make_unique<QSignalSpy>(&model, meta.method(i)));
        }
        // Guards the loop below: had the search found no signals, there would be no spies and the
        // test would pass without checking anything.
        QVERIFY(spies.size() >= 14);
        model.prepend({});
        for (const auto& spy : spies)
            QCOMPARE(spy->count(), 0);
        QCOMPARE(raws(model), QStringList({"x0", "x1"}));
    }

    void cap_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("batch");
        QTest::addColumn<QList<Range>>("removals");
        QTest::addColumn<QString>("last_kept");

        // Worked through: MAX_ROWS - 1 old rows and 3 new ones make MAX_ROWS + 2, so the two rows
        // from index MAX_ROWS on go. Below the 3 new rows, MAX_ROWS - 3 old ones are left, old0 to
        // old(MAX_ROWS - 4).
        QTest::newRow("batch on a table one short of full")
            << MAX_ROWS - 1 << 3 << QList<Range>({{MAX_ROWS, MAX_ROWS + 1}}) << QStringLiteral("old%1").arg(MAX_ROWS - 4);
        QTest::newRow("batch on a full table") << MAX_ROWS << 100 << QList<Range>({{MAX_ROWS, MAX_ROWS + 99}})
                                               << QStringLiteral("old%1").arg(MAX_ROWS - 101);
        QTest::newRow("batch filling the table exactly") << MAX_ROWS - 10 << 10 << QList<Range>() << QStringLiteral("old%1").arg(MAX_ROWS - 11);
        // The oldest records of the batch itself go.
        QTest::newRow("batch larger than the cap on an empty table")
            << 0 << MAX_ROWS + 5000 << QList<Range>({{MAX_ROWS, MAX_ROWS + 4999}}) << QStringLiteral("new5000");
    }

    void cap()
    {
        QFETCH(int, before);
        QFETCH(int, batch);
        QFETCH(QList<Range>, removals);
        QFETCH(QString, last_kept);
        EventsModel model(NAMES);
        model.set_events(numbered(QStringLiteral("old"), before));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.prepend(numbered(QStringLiteral("new"), batch));
        // The whole batch is announced as inserted, even the part beyond the cap, and the trim
        // follows as a separate removal. The removed ranges are therefore row numbers of the table
        // after the insertion.
        QCOMPARE(ranges(inserted), QList<Range>({{0, batch - 1}}));
        QCOMPARE(ranges(removed), removals);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(model.rowCount(), std::min(before + batch, MAX_ROWS));
        QCOMPARE(model.rows().front()->raw(), QStringLiteral("new%1").arg(batch - 1));
        QCOMPARE(model.rows().back()->raw(), last_kept);
    }

    // The rows a batch pushes beyond the cap go but for the pending faults
    // among them, which stay as long as no more of them lie beyond it than
    // the cap itself; each run of rows that go is one removal, the lowest first.
    void cap_keeps_pending_faults_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<QList<int>>("faults");  // rows of the table before that are pending faults
        QTest::addColumn<int>("batch");
        QTest::addColumn<bool>("faulty");  // the batch is of pending faults
        QTest::addColumn<QList<Range>>("removals");
        QTest::addColumn<int>("after");
        QTest::addColumn<QList<int>>("stay");  // of those faults, the ones still in the table

        // The 5 new rows move the fault from MAX_ROWS - 3 to MAX_ROWS + 2, in the middle of the
        // five rows beyond the cap. The two below it and the two above it go as separate ranges.
        // Removing the lower range first keeps the row numbers of the upper one valid.
        QTest::newRow("a fault among the rows pushed out")
            << MAX_ROWS << QList<int>{MAX_ROWS - 3} << 5 << false
            << QList<Range>({{MAX_ROWS + 3, MAX_ROWS + 4}, {MAX_ROWS, MAX_ROWS + 1}}) << MAX_ROWS + 1
            << QList<int>{MAX_ROWS - 3};
        // The table starts above the cap, which set_events allows. One new row moves the faults to
        // MAX_ROWS + 1 and MAX_ROWS + 2, so only row MAX_ROWS, a plain event, goes and the total
        // is unchanged.
        QTest::newRow("faults kept below the rows pushed out")
            << MAX_ROWS + 2 << QList<int>{MAX_ROWS, MAX_ROWS + 1} << 1 << false << QList<Range>({{MAX_ROWS, MAX_ROWS}})
            << MAX_ROWS + 2 << QList<int>{MAX_ROWS, MAX_ROWS + 1};
        // The old fault ends up at row 2 * MAX_ROWS, which makes MAX_ROWS + 1 pending faults
        // beyond the cap, one more than may stay there. The oldest goes, pending or not.
        QTest::newRow("a fault pushed out of the cap of them")
            << 1 << QList<int>{0} << 2 * MAX_ROWS << true << QList<Range>({{2 * MAX_ROWS, 2 * MAX_ROWS}})
            << 2 * MAX_ROWS << QList<int>{};
        // Exactly MAX_ROWS faults lie beyond the cap, the largest number allowed, so nothing is
        // removed.
        QTest::newRow("faults within the cap") << 0 << QList<int>{} << 2 * MAX_ROWS << true << QList<Range>()
                                               << 2 * MAX_ROWS << QList<int>{};
    }

    void cap_keeps_pending_faults()
    {
        QFETCH(int, before);
        QFETCH(QList<int>, faults);
        QFETCH(int, batch);
        QFETCH(bool, faulty);
        QFETCH(QList<Range>, removals);
        QFETCH(int, after);
        QFETCH(QList<int>, stay);
        // The table is filled with events of r2 and the batch with events of r1, so asking for the
        // faults of r2 at the end gives only those from the old table, even when the batch is
        // itself made of faults.
        const auto rows_of = [](const QString& robot, int count, bool fault) {
            QList<EventPtr> rows;
            for (int i = 0; i < count; ++i)
                rows.append(make_event(robot, fault ? QStringLiteral("FALHA") : QStringLiteral("INFO")));
            return rows;
        };
        EventsModel model(NAMES);
        QList<EventPtr> table = rows_of(QStringLiteral("r2"), before, false);
        for (int at : faults)
            table[at] = make_event(QStringLiteral("r2"), QStringLiteral("FALHA"));
        model.set_events(table);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.prepend(rows_of(QStringLiteral("r1"), batch, faulty));
        QCOMPARE(ranges(removed), removals);
        QCOMPARE(model.rowCount(), after);
        QCOMPARE(disagreement(model), QString());
        // The positions in stay refer to the table before the batch, so the records are taken from
        // that list and compared with what the model still holds.
        QList<EventPtr> kept;
        for (int at : stay)
            kept.append(table.at(at));
        QCOMPARE(model.unacked_faults(QStringLiteral("r2")), kept);
    }

    void set_events_keeps_more_than_the_cap_until_the_next_batch()
    {
        EventsModel model(NAMES);
        model.set_events(numbered(QStringLiteral("old"), MAX_ROWS + 50));
        QCOMPARE(model.rowCount(), MAX_ROWS + 50);
        QCOMPARE(model.rows().back()->raw(), QStringLiteral("old%1").arg(MAX_ROWS + 49));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.prepend(numbered(QStringLiteral("new"), 1));
        // The single new row makes MAX_ROWS + 51 rows, and the trim then removes the old excess
        // together with the row just pushed out, in one range. MAX_ROWS - 1 old rows remain, the
        // last being old(MAX_ROWS - 2).
        QCOMPARE(ranges(removed), QList<Range>({{MAX_ROWS, MAX_ROWS + 50}}));
        QCOMPARE(model.rowCount(), MAX_ROWS);
        QCOMPARE(model.rows().back()->raw(), QStringLiteral("old%1").arg(MAX_ROWS - 2));
    }

    void records_are_shared()
    {
        auto fault = make_event(QStringLiteral("r1"), QStringLiteral("FALHA"));
        EventsModel model(NAMES);
        model.set_events({fault});
        QCOMPARE(model.rows().front(), fault);
        // Asked once before the acknowledgement as well as after it, so an answer remembered from
        // this call would show up as a stale fault below.
        QCOMPARE(model.unacked_faults(), QList<EventPtr>({fault}));
        QVERIFY(model.data(model.index(0, 0), Qt::FontRole).isValid());
        // Acknowledged by its other holder: the model answers from the record.
        fault->set_acked();
        QVERIFY(!model.data(model.index(0, 0), Qt::FontRole).isValid());
        QCOMPARE(model.data(model.index(0, 0), Qt::BackgroundRole), QVariant(FAULT_BG));
        QVERIFY(model.unacked_faults().isEmpty());
    }

    void robot_names_are_read_on_every_call()
    {
        EventsModel model(NAMES);
        model.set_events({make_event(QStringLiteral("r1"))});
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // The new map replaces the old one without a reset; the name is looked up when a cell is
        // read, so the next data() call already gives it.
        model.set_robot_names({{QStringLiteral("r1"), QStringLiteral("Solda")}});
        QCOMPARE(reset.count(), 0);
        QCOMPARE(model.data(model.index(0, COL_ROBOT)).toString(), QStringLiteral("Solda"));
        QCOMPARE(model.robot_name(QStringLiteral("r9")), QStringLiteral("r9"));
    }

    void pending_and_latest()
    {
        // Newest first.
        auto acked_fault = make_event(QStringLiteral("r1"), QStringLiteral("FALHA"), QStringLiteral("acked fault"), true);
        auto acked_warning = make_event(QStringLiteral("r1"), QStringLiteral("AVISO"), QStringLiteral("acked warning"), true);
        auto r2_fault = make_event(QStringLiteral("r2"), QStringLiteral("FALHA"), QStringLiteral("r2 fault"));
        auto r1_fault = make_event(QStringLiteral("r1"), QStringLiteral("FALHA"), QStringLiteral("r1 fault"));
        auto r3_acked = make_event(QStringLiteral("r3"), QStringLiteral("FALHA"), QStringLiteral("r3 acked"), true);
        EventsModel model(NAMES);
        model.set_events({acked_fault, acked_warning, r2_fault, r1_fault, r3_acked});

        QCOMPARE(model.unacked_faults(), QList<EventPtr>({r2_fault, r1_fault}));
        QCOMPARE(model.unacked_faults(QStringLiteral("r1")), QList<EventPtr>({r1_fault}));
        QVERIFY(model.unacked_faults(QStringLiteral("r3")).isEmpty());
        QCOMPARE(model.latest(QStringLiteral("r1")), acked_warning);
        QCOMPARE(model.latest(QStringLiteral("r2")), r2_fault);
        QCOMPARE(model.latest(), acked_warning);
        QCOMPARE(model.latest(QStringLiteral("r3")), EventPtr());
        QCOMPARE(model.latest(QStringLiteral("r4")), EventPtr());
    }

    void mark_acked_data()
    {
        QTest::addColumn<std::optional<QString>>("robot");
        QTest::addColumn<QList<bool>>("acked");

        // The third record is plain information of r1 and is marked too: mark_acked sets the flag
        // on each event of the robot, not just on faults.
        QTest::newRow("one robot") << std::optional<QString>(QStringLiteral("r1")) << QList<bool>({true, false, true});
        QTest::newRow("every robot") << std::optional<QString>() << QList<bool>({true, true, true});
        QTest::newRow("unknown robot") << std::optional<QString>(QStringLiteral("r9")) << QList<bool>({false, false, false});
    }

    void mark_acked()
    {
        QFETCH(std::optional<QString>, robot);
        QFETCH(QList<bool>, acked);
        EventsModel model(NAMES);
        model.set_events({make_event(QStringLiteral("r1"), QStringLiteral("FALHA")),
                          make_event(QStringLiteral("r2"), QStringLiteral("FALHA")),
                          make_event(QStringLiteral("r1"), QStringLiteral("INFO"))});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.mark_acked(robot);
        QList<bool> flags;
        for (const EventPtr& ev : model.rows())
            flags.append(ev->acked());
        QCOMPARE(flags, acked);
        // One signal covers the whole table, from the first cell to the last column of the last
        // row, even when the robot is unknown and no flag changed. The empty list of roles tells a
        // view that any role may differ, as both font and colours depend on the record.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(2, 8));
        QVERIFY(changed.at(0).at(2).value<QList<int>>().isEmpty());
    }

    // Each robot's pending faults are kept as the rows change, and always
    // agree with a count over the rows: a reload, a batch with the trim at
    // the cap, an acknowledgement, marking one robot or all.
    void pending_counts_follow_the_rows()
    {
        EventsModel model(NAMES);
        QCOMPARE(disagreement(model), QString());
        // Newest first; the three oldest rows are a piece of information of
        // r3, a fault of r2 already acknowledged and, oldest, a fault of r3.
        QList<EventPtr> stored;
        // Every fourth row is a fault and every eighth an acknowledged one, while the robot
        // changes with each row. As 3 and 8 share no factor, each robot gets both kinds within 24
        // rows: row 4 is a pending fault of r2, row 8 an acknowledged one of r3.
        for (int i = 0; i < MAX_ROWS - 4; ++i) {
            const bool fault = i % 4 == 0;
            stored.append(make_event(ROBOTS.at(i % 3), fault ? QStringLiteral("FALHA") : QStringLiteral("INFO"), {},
                                     fault && i % 8 == 0));
        }
        EventPtr acked_fault = make_event(QStringLiteral("r2"), QStringLiteral("FALHA"), {}, true);
        stored << make_event(QStringLiteral("r3")) << acked_fault << make_event(QStringLiteral("r3"), QStringLiteral("FALHA"));
        model.set_events(stored);
        QCOMPARE(model.rowCount(), MAX_ROWS - 1);
        QCOMPARE(disagreement(model), QString());

        QVERIFY(model.prepend({}).isEmpty());
        const QList<EventPtr> batch = {make_event(QStringLiteral("r1"), QStringLiteral("FALHA")),
                                       make_event(QStringLiteral("r1")), make_event(QStringLiteral("r1"))};
        // Two rows fall beyond the cap: the acknowledged fault of r2 goes,
        // the oldest fault of r3, still pending, stays.
        QCOMPARE(model.prepend(batch), (QStringList{"r1", "r2"}));
        QCOMPARE(model.rowCount(), MAX_ROWS + 1);
        QCOMPARE(model.rows().back(), stored.back());
        QCOMPARE(disagreement(model), QString());

        const QList<EventPtr> r2_pending = model.unacked_faults(QStringLiteral("r2"));
        // Without a pending fault of r2 at this point, the count of 0 checked after the
        // acknowledgement would prove nothing.
        QVERIFY(!r2_pending.isEmpty());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.acknowledge(r2_pending);
        QCOMPARE(changed.count(), 1);
        // The signal has to reach the last row of the table, which now lies beyond the cap.
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(model.rowCount() - 1, 8));
        QCOMPARE(model.pending_count(QStringLiteral("r2")), 0);
        QCOMPARE(disagreement(model), QString());

        model.prepend(numbered(QStringLiteral("new"), 7));
        QCOMPARE(disagreement(model), QString());
        model.mark_acked(QStringLiteral("r1"));
        QCOMPARE(model.pending_count(QStringLiteral("r1")), 0);
        QCOMPARE(disagreement(model), QString());
        model.mark_acked();
        QCOMPARE(model.pending_count(), 0);
        QCOMPARE(disagreement(model), QString());
        // These records are the ones marked just above, so the reload brings in faults that are
        // already acknowledged. The counts must be taken from the flags of the records, not from
        // their severity alone.
        model.set_events(stored.mid(0, 10));
        QCOMPARE(disagreement(model), QString());
    }

    // A full list (every line a fault still pending, so twice MAX_ROWS
    // records) costs a few times its lines' bytes, not a string per field.
    void a_full_list_costs_about_its_lines()
    {
        // malloc_trim and mallinfo2 belong to glibc, which ties this test to it. The figure covers
        // the whole process, so only the difference between two readings means anything.
        const auto heap_in_use = [] {
            malloc_trim(0);
            return static_cast<double>(mallinfo2().uordblks);
        };
        constexpr int LISTED = 2 * MAX_ROWS;
        constexpr int PER_POLL = 2;
        // Read before the model exists, so the difference taken later includes the model's own
        // tables as well as the records.
        const double before = heap_in_use();
        EventsModel model(NAMES);
        double line_bytes = 0;
        // The list is filled two events at a time, so whatever is allocated for each batch or each
        // record shows up in the total, which one large batch could hide.
        for (int first = 0; first < LISTED; first += PER_POLL) {
            const QString received_at = QStringLiteral("2026-12-27 10:%1:00").arg(first / 120 % 60, 2, 10, QLatin1Char('0'));
            QList<EventPtr> batch;
            for (int n = first; n < first + PER_POLL; ++n) {
                // Robot ids, codes and times repeat over a small range (100 ids, 37 codes), while
                // n makes each text and raw line unique. Memory can thus be saved on the repeated
                // values but not on the lines.
                Event ev = event_of(QStringLiteral("r%1").arg(n % 100, 3, 10, QLatin1Char('0')), QStringLiteral("FALHA"));
                ev.log_ts = QStringLiteral("2026-12-27 10:00:%1").arg(n % 60, 2, 10, QLatin1Char('0'));
                ev.code = QStringLiteral("%1/04").arg(28000 + n % 37);
                ev.category = QStringLiteral("SRVO");
                ev.text = QStringLiteral("Falha de comunicação com o servo do eixo %1").arg(n);
                ev.raw = ev.log_ts + QStringLiteral(" %1.%2 SRVO : ").arg(n).arg(ev.code) + ev.text;
                ev.received_at = received_at;
                // Counted in UTF-8, where each accented letter of the text takes two bytes.
                line_bytes += static_cast<double>(ev.raw.toUtf8().size());
                batch.append(listed(ev));
            }
            model.prepend(batch);
        }
        // Checked before dividing: all the events are pending faults and exactly MAX_ROWS of them
        // lie beyond the cap, so none has been trimmed and LISTED is the right divisor.
        QCOMPARE(model.rowCount(), LISTED);
        const double per_event = (heap_in_use() - before) / LISTED;
        const double per_line = line_bytes / LISTED;
        // The bound is a multiple of the measured line length, so changing the sample text needs
        // no new limit. Both averages are printed on failure.
        QVERIFY2(per_event < 5 * per_line,
                 qPrintable(QStringLiteral("%1 bytes a listed event for a line of %2").arg(per_event).arg(per_line)));
    }

    void mark_acked_on_an_empty_table_signals_nothing()
    {
        EventsModel model(NAMES);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // With no rows there is no valid first or last cell to put in dataChanged, so the signal
        // must not be sent at all.
        model.mark_acked();
        QCOMPARE(changed.count(), 0);
    }
};

// Supplies main(), which creates the application object and runs the slots. The .moc include after
// it is needed because a class with Q_OBJECT is defined in a .cpp, and its generated code must be
// compiled where the class is visible.
QTEST_MAIN(TestEventsModel)
#include "test_events_model.moc"
