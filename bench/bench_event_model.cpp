// The event list model, its filter and the PDL2 highlighter at full size,
// each beside a reference measured in the same run:
//   - 200 batches of 100 events prepended to a full 20,000-row model with the
//     filter attached, against a QStandardItemModel (behind a
//     QSortFilterProxyModel) doing the same inserts, one row at a time as
//     that model inserts rows of items, and the same trims;
//   - one filter change over 20,000 rows, against the proxy's fixed-string
//     filter over the reference model;
//   - colouring a 10,000-line program, against setting the same text without
//     a highlighter.
//
// Build and run:
//   cmake --build build --target bench_event_model
//   QT_QPA_PLATFORM=offscreen build/bench/bench_event_model

#include "ui/events/event_filter.h"
#include "ui/events/events_model.h"
#include "ui/events/pdl_highlighter.h"
#include "support/listed.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextDocumentLayout>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTextDocument>

#include <cstdio>
#include <functional>

namespace {

constexpr int BATCHES = 200;
constexpr int BATCH_SIZE = 100;
constexpr int PROGRAM_LINES = 10000;

EventPtr make_event(int n)
{
    Event ev;
    ev.robot_id = n % 2 ? QStringLiteral("r1") : QStringLiteral("r2");
    ev.severity = n % 5 == 0 ? QStringLiteral("FALHA") : n % 3 == 0 ? QStringLiteral("AVISO") : QStringLiteral("INFO");
    ev.log_ts = QStringLiteral("2024-03-05 10:11:%1.345").arg(n % 60, 2, 10, QLatin1Char('0'));
    ev.code = QStringLiteral("%1/0%2").arg(10000 + n % 50000).arg(n % 10);
    ev.category = QStringLiteral("SYS");
    ev.text = QStringLiteral("Mensagem de teste número %1 do controlador").arg(n);
    ev.raw = ev.log_ts + QStringLiteral(" %1.%2 SYS : ").arg(n).arg(ev.code) + ev.text;
    ev.received_at = QStringLiteral("2024-03-05 10:12:00");
    return listed(ev);
}

QList<EventPtr> make_events(int first, int count)
{
    QList<EventPtr> events;
    events.reserve(count);
    for (int i = 0; i < count; ++i)
        events.append(make_event(first + i));
    return events;
}

// The reference model's row for an event: one item per column, as a plain
// item model would hold it.
QList<QStandardItem*> items_of(const EventsModel& model, const EventPtr& ev)
{
    QList<QStandardItem*> items;
    EventsModel one(model.robot_names());
    one.set_events({ev});
    for (int column = 0; column < one.columnCount(); ++column)
        items.append(new QStandardItem(one.data(one.index(0, column)).toString()));
    return items;
}

double ms_of(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void report(const char* what, double ours, double reference, int operations)
{
    std::printf("%-44s %10.3f ms/op   reference %10.3f ms/op   ratio %8.4f\n", what, ours / operations,
                reference / operations, ours / reference);
}

QString program_text()
{
    QStringList lines;
    for (int i = 0; i < PROGRAM_LINES; ++i) {
        switch (i % 4) {
        case 0: lines.append(QStringLiteral("  MOVEFLY LINEAR TO pnt%1 ADVANCE -- passo %1").arg(i)); break;
        case 1: lines.append(QStringLiteral("  IF $DIN[%1] = ON THEN WAIT FOR $TIMER[1] > 12.5 ENDIF").arg(i % 64)); break;
        case 2: lines.append(QStringLiteral("  CALL msg('Peça %1 pronta', TRUE, %1)").arg(i)); break;
        default: lines.append(QStringLiteral("  cnt := cnt + 1  -- contagem")); break;
        }
    }
    return lines.join(u'\n');
}

double set_text_ms(const QString& text, bool highlighted)
{
    QTextDocument doc;
    doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
    if (highlighted)
        new PdlHighlighter(&doc);
    return ms_of([&] { doc.setPlainText(text); });
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const RobotNames names = {{QStringLiteral("r1"), QStringLiteral("Robô 1")}, {QStringLiteral("r2"), QStringLiteral("Robô 2")}};

    // Ours: a full model behind the filter, which a view has read.
    EventsModel model(names);
    model.set_events(make_events(0, MAX_ROWS));
    EventsFilter filter;
    filter.setSourceModel(&model);
    filter.rowCount();

    // Reference: the same rows in a QStandardItemModel behind a plain proxy
    // that will search the message column, as ours searches the raw line.
    QStandardItemModel reference(0, static_cast<int>(HEADERS.size()));
    for (const EventPtr& ev : model.rows())
        reference.appendRow(items_of(model, ev));
    QSortFilterProxyModel reference_proxy;
    reference_proxy.setSourceModel(&reference);
    reference_proxy.setFilterKeyColumn(COL_TEXT);
    reference_proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    reference_proxy.rowCount();

    QList<QList<EventPtr>> batches;
    QList<QList<QList<QStandardItem*>>> reference_batches;
    for (int b = 0; b < BATCHES; ++b) {
        batches.append(make_events(MAX_ROWS + b * BATCH_SIZE, BATCH_SIZE));
        QList<QList<QStandardItem*>> rows;
        for (const EventPtr& ev : batches.back())
            rows.append(items_of(model, ev));
        reference_batches.append(rows);
    }

    const double prepend_ms = ms_of([&] {
        for (const QList<EventPtr>& batch : batches)
            model.prepend(batch);
    });
    const double reference_prepend_ms = ms_of([&] {
        for (const QList<QList<QStandardItem*>>& batch : reference_batches) {
            for (qsizetype i = batch.size() - 1; i >= 0; --i)
                reference.insertRow(static_cast<int>(batch.size() - 1 - i), batch.at(i));
            reference.removeRows(MAX_ROWS, reference.rowCount() - MAX_ROWS);
        }
    });
    report("prepend a batch of 100 to 20,000 rows", prepend_ms, reference_prepend_ms, BATCHES);

    const QString search = QStringLiteral("Número 3");
    const double filter_ms = ms_of([&] { filter.set_filters(false, search); });
    const double reference_filter_ms = ms_of([&] { reference_proxy.setFilterFixedString(search); });
    report("filter change over 20,000 rows", filter_ms, reference_filter_ms, 1);
    std::printf("  rows shown: %d (reference %d)\n", filter.rowCount(), reference_proxy.rowCount());

    const QString text = program_text();
    const double plain_ms = set_text_ms(text, false);
    const double coloured_ms = set_text_ms(text, true);
    report("colour a 10,000-line program", coloured_ms, plain_ms, 1);
    return 0;
}
