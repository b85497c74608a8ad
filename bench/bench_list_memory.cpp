// What the window's event list costs in memory when full: 100 robots' lines,
// every one a fault not yet acknowledged, made into events as the program
// makes them (each line decoded, parsed, given the time of its poll's
// storing, then one shared record per event as the window takes a batch) and
// put into the list until it holds its most: MAX_ROWS rows and as many
// pending faults again past them. Prints the heap in use per listed event
// beside two references measured in the same run: the same events as the
// parser gives them, held in a plain list, and the raw line's own bytes.
//
// Build and run:
//   cmake --build build --target bench_list_memory
//   QT_QPA_PLATFORM=offscreen build/bench/bench_list_memory

#include "app/core/clock.h"
#include "app/core/config.h"
#include "app/events/parser.h"
#include "app/ftp/tailer.h"
#include "ui/events/events_model.h"

#include <QCoreApplication>
#include <QDateTime>

#include <malloc.h>

#include <cstdio>

namespace {

constexpr int ROBOTS = 100;
constexpr int LISTED = 2 * MAX_ROWS;  // every event a pending fault
constexpr int PER_POLL = 2;           // lines one poll of one robot brings

const QStringList CATEGORIES = {QStringLiteral("SRVO"), QStringLiteral("MOTN"), QStringLiteral("SYST")};
const QStringList TEXTS = {
    QStringLiteral("Parada de emergência acionada no painel"),
    QStringLiteral("Falha de comunicação com o servo do eixo 3"),
    QStringLiteral("Limite de curso excedido em J2"),
    QStringLiteral("Sobrecorrente no acionamento"),
};

// A controller's fault line, as the program reads it: bytes, decoded as a line.
QByteArray line_bytes(int n)
{
    const QDateTime when = QDateTime(QDate(2026, 12, 27), QTime(0, 0)).addSecs(n / ROBOTS);
    return QStringLiteral("%1 %2.%3/04 %4 : %5 %6")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(n)
        .arg(28000 + n % 37)
        .arg(CATEGORIES.at(n % CATEGORIES.size()), TEXTS.at(n % TEXTS.size()))
        .arg(n)
        .toUtf8();
}

long long heap_in_use()
{
    malloc_trim(0);
    return static_cast<long long>(mallinfo2().uordblks);
}

// The events of one robot's poll after another, as the window gets them.
template <typename Take>
void feed(const LineParser& parser, const QString& encoding, const QStringList& robot_ids, Take take)
{
    for (int first = 0; first < LISTED; first += PER_POLL) {
        const QString robot_id = robot_ids.at((first / PER_POLL) % ROBOTS);
        const QString received_at = timestamp_text(QDateTime(QDate(2026, 12, 27), QTime(0, 0)).addSecs(first));
        EventList polled;
        for (int n = first; n < first + PER_POLL; ++n) {
            Event ev = parser.parse(robot_id, tailer::decode_line(line_bytes(n), encoding));
            ev.received_at = received_at;
            polled.append(ev);
        }
        take(polled);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const AppConfig cfg;
    const LineParser parser = LineParser::from_config(cfg);
    QStringList robot_ids;
    for (int i = 0; i < ROBOTS; ++i)
        robot_ids.append(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')));

    long long line_utf8 = 0;
    for (int n = 0; n < LISTED; ++n)
        line_utf8 += line_bytes(n).size();

    const long long before_parsed = heap_in_use();
    long long parsed_bytes = 0;
    {
        EventList parsed;
        parsed.reserve(LISTED);
        feed(parser, cfg.log_encoding, robot_ids, [&](const EventList& polled) { parsed.append(polled); });
        parsed_bytes = heap_in_use() - before_parsed;
    }

    const long long before_model = heap_in_use();
    long long model_bytes = 0;
    int rows = 0;
    {
        EventsModel model(RobotNames{});
        feed(parser, cfg.log_encoding, robot_ids, [&](const EventList& polled) {
            QList<EventPtr> batch;
            for (const Event& ev : polled)
                batch.append(std::make_shared<ListedEvent>(ev));
            model.prepend(batch);
        });
        rows = model.rowCount();
        model_bytes = heap_in_use() - before_model;
    }

    const double per_line = static_cast<double>(line_utf8) / LISTED;
    const double listed = static_cast<double>(model_bytes) / rows;
    const double parsed = static_cast<double>(parsed_bytes) / LISTED;
    std::printf("listed events: %d (every one a pending fault), raw line %.1f bytes of UTF-8 on average\n", rows,
                per_line);
    std::printf("%-52s %8.1f bytes   ratio to the raw line %6.2f\n", "heap per listed event (the model)", listed,
                listed / per_line);
    std::printf("%-52s %8.1f bytes   ratio to the raw line %6.2f\n", "reference: the parsed events in a plain list",
                parsed, parsed / per_line);
    std::printf("%-52s %8.2f\n", "listed / parsed", listed / parsed);
    std::printf("the full list in all: %.1f MB\n", static_cast<double>(model_bytes) / 1e6);
    return 0;
}
