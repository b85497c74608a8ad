// Ingest: generated controller log lines through LineParser::parse and
// Store::commit_poll in polls of 200 lines, against the same rows inserted by
// a bare sqlite3 loop (one prepared statement, one transaction per poll) in
// the same run; the bare loop is the storage limit of the machine. Then the
// time of Store::reprocess over one million stored rows.
//
// After scripts/test (which builds it):   build/bench/bench_ingest [folder]
// The databases go to a temporary folder unless one is given.

#include "app/core/config.h"
#include "app/events/parser.h"
#include "app/events/schema.h"
#include "app/events/store.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int LINES = 200000;
constexpr int POLL = 200;
constexpr int REPROCESS_ROWS = 1000000;
const QString ROBOT = QStringLiteral("a1b2c3d4");

// A mix like a controller's log: faults, warnings, notices and loose lines.
QString log_line(int i)
{
    const QString stamp = QDateTime(QDate(2024, 5, 14), QTime(0, 0)).addSecs(i).toString(u"yyyy-MM-dd HH:mm:ss");
    switch (i % 5) {
    case 0:
        return QStringLiteral("%1 %2.28965/04 SYS : Paragem local ativa %3").arg(stamp).arg(1000 + i).arg(i);
    case 1:
        return QStringLiteral("%1 %2.12001/01 MOT : Atenção porta aberta na célula %3").arg(stamp).arg(1000 + i).arg(i % 97);
    case 2:
        return QStringLiteral("%1 %2.30011/00 PRG : Execução do programa MAIN_%3").arg(stamp).arg(1000 + i).arg(i % 13);
    case 3:
        return QStringLiteral("%1 %2.40002/02 SAF : Segurança: portões abertos").arg(stamp).arg(1000 + i);
    default:
        return QStringLiteral("%1 ERRO %2-01: falha no eixo %3").arg(stamp).arg(10000 + i % 90000).arg(i % 6 + 1);
    }
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The columns of one stored row, as UTF-8, ready to bind.
struct Row {
    QByteArray fields[9];  // robot_id, received_at, log_ts, code, category, severity, text, raw, raw_hash
};

Row row_of(const Event& event, const QByteArray& received_at)
{
    return {{ROBOT.toUtf8(), received_at, event.log_ts.toUtf8(), event.code.toUtf8(), event.category.toUtf8(),
             event.severity.toUtf8(), event.text.toUtf8(), event.raw.toUtf8(), event.raw_hash().toUtf8()}};
}

// Inserts `count` rows with one prepared statement, one transaction per
// `per_transaction` rows, the way a program without our layers would.
template <typename RowAt>
void bare_insert(sqlite3* db, int count, int per_transaction, RowAt row_at)
{
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO events (robot_id, received_at, log_ts, code, category, severity, text, raw,"
                             " raw_hash, is_history, acked) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                             -1, &insert, nullptr),
          db);
    for (int first = 0; first < count; first += per_transaction) {
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        for (int i = first; i < std::min(count, first + per_transaction); ++i) {
            const Row row = row_at(i);
            for (int c = 0; c < 9; ++c)
                sqlite3_bind_text(insert, c + 1, row.fields[c].constData(), int(row.fields[c].size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 10, 0);
            sqlite3_bind_int(insert, 11, 0);
            check(sqlite3_step(insert), db);
            sqlite3_reset(insert);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
    sqlite3_finalize(insert);
}

sqlite3* open_bare(const QString& path)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, std::string(SCHEMA).c_str(), nullptr, nullptr, nullptr), db);
    return db;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    const LineParser parser = LineParser::from_config(AppConfig{});

    QStringList lines;
    lines.reserve(LINES);
    for (int i = 0; i < LINES; ++i)
        lines.append(log_line(i));

    // The reference: the same rows, parsed beforehand, through a bare loop.
    QList<Row> rows;
    rows.reserve(LINES);
    const QByteArray received_at = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss").toUtf8();
    for (const QString& line : lines)
        rows.append(row_of(parser.parse(ROBOT, line), received_at));
    const QString bare_path = folder + QStringLiteral("/bare.db");
    QFile::remove(bare_path);
    sqlite3* bare = open_bare(bare_path);
    auto start = std::chrono::steady_clock::now();
    bare_insert(bare, LINES, POLL, [&](int i) { return rows[i]; });
    const double bare_rate = LINES / seconds_since(start);
    sqlite3_close(bare);
    rows.clear();

    const QString store_path = folder + QStringLiteral("/events.db");
    QFile::remove(store_path);
    double store_rate = 0;
    {
        Store store(store_path);
        TailState state{QStringLiteral("history_CNTRLC5G_1.log"), 0, QByteArray(256, 'x'), QByteArray(), std::nullopt};
        start = std::chrono::steady_clock::now();
        for (int first = 0; first < LINES; first += POLL) {
            EventList events;
            events.reserve(POLL);
            for (int i = first; i < first + POLL; ++i)
                events.append(parser.parse(ROBOT, lines[i]));
            state.offset += 64 * POLL;
            store.commit_poll(ROBOT, state, events);
        }
        store_rate = LINES / seconds_since(start);
    }
    std::printf("bare sqlite3 loop:          %10.0f lines/s\n", bare_rate);
    std::printf("parse + commit_poll:        %10.0f lines/s\n", store_rate);
    std::printf("ratio:                      %10.2f (goal: at least 0.50)\n", store_rate / bare_rate);

    // A history stored by a parser without rules: re-parsing reclassifies it.
    const QString history_path = folder + QStringLiteral("/history.db");
    QFile::remove(history_path);
    const LineParser old_parser(DEFAULT_TIMESTAMP_REGEX, DEFAULT_CODE_REGEX, {}, QStringLiteral("INFO"), DEFAULT_LINE_REGEX);
    sqlite3* history = open_bare(history_path);
    bare_insert(history, REPROCESS_ROWS, 10000,
                [&](int i) { return row_of(old_parser.parse(ROBOT, log_line(i)), received_at); });
    sqlite3_close(history);
    Store store(history_path);
    start = std::chrono::steady_clock::now();
    const int changed = store.reprocess(parser);
    const double first_pass = seconds_since(start);
    start = std::chrono::steady_clock::now();
    const int unchanged = store.reprocess(parser);
    const double second_pass = seconds_since(start);
    std::printf("reprocess %7d rows:     %10.2f s (%d rows changed)\n", REPROCESS_ROWS, first_pass, changed);
    std::printf("reprocess again:            %10.2f s (%d rows changed)\n", second_pass, unchanged);
    return 0;
}
