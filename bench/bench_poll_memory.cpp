// A large log read anew through the robot's worker: a robot followed on a
// real FTP server (pyftpdlib) whose log is rewritten with about 74 MB of
// short lines, every one kept. The worker's polls read it a piece after the
// other, each stored before the next. Two figures, each beside a reference
// measured in the same run:
// - lines per second from the first poll after the rewrite until every line
//   is stored, beside LineParser::parse alone over the same lines (a
//   reference no storing can reach), and beside a bare SQLite loop of the
//   statements a read anew runs, over the same lines on a new events.db
//   (the goal is at least 0.9 of that loop's rate);
// - the peak resident memory of the process during those polls beside its
//   steady size just before them (the goal is a peak within 150 MB of the
//   steady size, whatever the log's size).
//
// Linux only (it reads /proc/self/status and resets the peak through
// /proc/self/clear_refs). Build and run:
//   cmake --build build --target bench_poll_memory && build/bench/bench_poll_memory [megabytes]

#include "app/core/clock.h"
#include "app/core/config.h"
#include "app/events/parser.h"
#include "app/events/sqlite.h"
#include "app/events/store.h"
#include "app/ftp/tailer.h"
#include "app/robot/robot_status.h"
#include "app/robot/worker.h"
#include "support/local_ftp_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString USER = QStringLiteral("bench");
const QString PASSWORD = QStringLiteral("bench");
const QString LOG_NAME = QStringLiteral("history_1.log");
constexpr double MB = 1e6;
constexpr double GOAL_MB = 150;
constexpr double GOAL_RATIO = 0.9;
// Blocks of the log the parse reference decodes at a time.
constexpr qint64 BLOCK = 1 << 20;

// Short lines of a controller's log, each one kept: faults, notices, loose lines.
QByteArray log_line(qint64 i)
{
    const QByteArray stamp = QDateTime(QDate(2024, 5, 14), QTime(0, 0)).addSecs(i).toString(u"yyyy-MM-dd HH:mm:ss").toUtf8();
    switch (i % 3) {
    case 0:
        return stamp + " " + QByteArray::number(1000 + i) + ".28965/04 SYS : Paragem local ativa\r\n";
    case 1:
        return stamp + " " + QByteArray::number(1000 + i) + ".12001/01 MOT : Porta aberta\r\n";
    default:
        return stamp + " ERRO " + QByteArray::number(10000 + i % 90000) + "-01: eixo " + QByteArray::number(i % 6 + 1)
               + "\r\n";
    }
}

// Rewrites the log with `bytes` bytes of whole lines numbered from `first`,
// a block at a time, so that the bench itself never holds the file. Returns
// the lines written.
qint64 rewrite_log(const QString& path, qint64 bytes, qint64 first = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    qint64 lines = 0;
    QByteArray block;
    for (qint64 written = 0; written < bytes;) {
        block += log_line(first + lines++);
        if (block.size() >= BLOCK || written + block.size() >= bytes) {
            written += file.write(block);
            block.clear();
        }
    }
    return lines;
}

struct Rate {
    qint64 lines = 0;
    double seconds = 0;
};

// LineParser::parse alone over every line of the log: the lines of each
// block are decoded first, untimed, then parsed under the clock.
Rate parse_alone(const QString& path, const LineParser& parser, const AppConfig& cfg)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Rate rate;
    QByteArray rest;
    QElapsedTimer timer;
    while (!file.atEnd()) {
        const tailer::SplitLines split = tailer::split_lines(rest + file.read(BLOCK), cfg.log_encoding);
        rest = split.partial;
        timer.start();
        for (const QString& line : split.lines)
            (void)parser.parse(QStringLiteral("bench001"), line);
        rate.seconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        rate.lines += split.lines.size();
    }
    return rate;
}

// The statements a read anew runs, bare, over every line of the log on a
// new events.db made by the store (its tables and indexes): a piece's lines
// at a time in one transaction, for each line the count of its copies
// stored before and its insert, then the position. Each piece's lines are
// decoded, parsed and hashed first, untimed.
Rate bare_statements(const QString& log_path, const QString& db_path, const LineParser& parser,
                          const AppConfig& cfg)
{
    QFile file(log_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Store(db_path).close();
    sqlite::Connection c(db_path);
    c.set_busy_timeout(BUSY_TIMEOUT_MS);
    sqlite::Statement(c, "PRAGMA journal_mode=WAL").execute();
    sqlite::Statement count(c, "SELECT (SELECT count(*) FROM events WHERE robot_id = ?1 AND raw_hash = ?2 AND id <= ?3)"
                               " AS n, CASE WHEN ?4 THEN ifnull((SELECT skipped FROM reread_skips"
                               " WHERE robot_id = ?1 AND raw_hash = ?2), 0) ELSE 0 END AS skipped");
    sqlite::Statement insert(c, "INSERT INTO events (robot_id, received_at, log_ts, code, category, severity, text,"
                                " raw, raw_hash, is_history, acked) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    sqlite::Statement position(c, "INSERT INTO tail_state (robot_id, file_name, offset, tail, partial,"
                                  " reread_after_row, updated_at) VALUES (?,?,?,?,?,?,?) ON CONFLICT(robot_id) DO"
                                  " UPDATE SET file_name=excluded.file_name, offset=excluded.offset,"
                                  " tail=excluded.tail, partial=excluded.partial,"
                                  " reread_after_row=excluded.reread_after_row, updated_at=excluded.updated_at");
    const QString robot_id = QStringLiteral("bench001");
    const QString received_at = QStringLiteral("2024-05-14 00:00:00");
    Rate rate;
    QByteArray rest;
    QElapsedTimer timer;
    while (!file.atEnd()) {
        const tailer::SplitLines split = tailer::split_lines(rest + file.read(tailer::MAX_PIECE), cfg.log_encoding);
        rest = split.partial;
        std::vector<std::pair<Event, QString>> piece;
        piece.reserve(static_cast<std::size_t>(split.lines.size()));
        for (const QString& line : split.lines) {
            Event ev = parser.parse(robot_id, line);
            QString hash = ev.raw_hash();
            piece.emplace_back(std::move(ev), std::move(hash));
        }
        timer.start();
        sqlite::Transaction transaction(c);
        for (const auto& [ev, hash] : piece) {
            count.bind(robot_id, hash, std::numeric_limits<std::int64_t>::max(), false).step();
            count.reset();
            insert.reset();
            insert.bind(robot_id, received_at, ev.log_ts, ev.code, ev.category, ev.severity, ev.text, ev.raw, hash,
                        false, !ev.is_fault())
                .execute();
        }
        position.reset();
        position.bind(robot_id, LOG_NAME, file.pos(), QByteArray("anchor"), QByteArray(), std::int64_t(1), received_at)
            .execute();
        transaction.commit();
        rate.seconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        rate.lines += static_cast<qint64>(piece.size());
    }
    return rate;
}

// A figure of /proc/self/status in MB ("VmRSS", "VmHWM"), absent off Linux.
std::optional<double> status_mb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toDouble() * 1024 / MB;
    }
    return std::nullopt;
}

// From now on the peak ("VmHWM") counts from the present size.
bool reset_peak()
{
    QFile clear_refs(QStringLiteral("/proc/self/clear_refs"));
    return clear_refs.open(QIODevice::WriteOnly) && clear_refs.write("5") == 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 log_bytes = static_cast<qint64>((argc > 1 ? QByteArray(argv[1]).toDouble() : 74.0) * MB);

    QTemporaryDir root;
    QTemporaryDir data;
    const QString log_path = root.filePath(LOG_NAME);
    if (rewrite_log(log_path, 4096, 1'000'000'000) < 0) {
        std::fprintf(stderr, "bench_poll_memory: cannot write the log\n");
        return 1;
    }
    const LocalFtpServer server({{USER, PASSWORD, root.path(), QStringLiteral("elr"), {}}});
    RobotConfig robot;
    robot.id = QStringLiteral("bench001");
    robot.host = server.host();
    robot.port = server.port();
    robot.user = USER;
    robot.password_enc = QStringLiteral("b64:") + QString::fromLatin1(PASSWORD.toUtf8().toBase64());
    robot.remote_dir = QString();
    robot.timeout_seconds = 30;
    AppConfig cfg;
    cfg.robots = {robot};
    const LineParser parser = LineParser::from_config(cfg);
    auto store = std::make_shared<Store>(data.filePath(QStringLiteral("events.db")));

    // The robot is followed: its first poll, mode search included. Then its
    // log is rewritten with other lines, so the next poll reads it anew.
    run_cycle(robot, cfg, *store, parser, PASSWORD, {}, true);
    const qint64 lines = rewrite_log(log_path, log_bytes);
    const Rate parsed = parse_alone(log_path, parser, cfg);
    Rate bare;
    {
        // Gone before the worker runs, so its writes do not weigh on the worker's.
        QTemporaryDir bare_data;
        bare = bare_statements(log_path, bare_data.filePath(QStringLiteral("events.db")), parser, cfg);
    }

    RobotWorker worker(std::make_shared<const RobotConfig>(robot), std::make_shared<const AppConfig>(cfg), store);
    qsizetype stored = 0;
    int polls = 0;
    QString failure;
    QObject::connect(&worker, &RobotWorker::events_added, &app,
                     [&](const QString&, const EventList& events) { stored += events.size(); });
    QObject::connect(&worker, &RobotWorker::status_changed, &app,
                     [&](const QString&, const QString& status, const QString& message) {
                         if (status != robot_status::ONLINE && status != robot_status::CONNECTING)
                             failure = message;
                     });
    QObject::connect(&worker, &RobotWorker::polled, &app, [&] {
        ++polls;
        if (stored >= lines || !failure.isEmpty())
            QCoreApplication::quit();
    });

    malloc_trim(0);
    const std::optional<double> steady = status_mb("VmRSS");
    if (!steady || !reset_peak()) {
        std::fprintf(stderr, "bench_poll_memory: /proc/self/status and clear_refs are needed (Linux)\n");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    QTimer::singleShot(0, &worker, &RobotWorker::poll);
    QCoreApplication::exec();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double peak = status_mb("VmHWM").value_or(0);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "bench_poll_memory: the worker failed: %s\n", qPrintable(failure));
        return 1;
    }

    const double parse_rate = static_cast<double>(parsed.lines) / parsed.seconds;
    const double worker_rate = static_cast<double>(stored) / seconds;
    std::printf("log rewritten with %.1f MB (%lld lines), read anew through the worker in %d polls of pieces of at"
                " most %.1f MB, %lld events stored\n",
                static_cast<double>(QFile(log_path).size()) / MB, static_cast<long long>(lines), polls,
                static_cast<double>(tailer::MAX_PIECE) / MB, static_cast<long long>(stored));
    const double bare_rate = static_cast<double>(bare.lines) / bare.seconds;
    std::printf("LineParser::parse alone over the same lines: %9.0f lines/s (%.1f s)\n", parse_rate, parsed.seconds);
    std::printf("bare SQLite, the read anew's statements:     %9.0f lines/s (%.1f s)\n", bare_rate, bare.seconds);
    std::printf("read anew through the worker:                %9.0f lines/s (%.1f s)\n", worker_rate, seconds);
    std::printf("ratio worker / parse: %.2f\n", worker_rate / parse_rate);
    std::printf("ratio worker / bare SQLite: %.2f (goal at least %.2f)\n", worker_rate / bare_rate, GOAL_RATIO);
    std::printf("steady resident size before the polls:     %8.1f MB\n", *steady);
    std::printf("peak resident size during the polls:       %8.1f MB\n", peak);
    std::printf("peak above steady: %.1f MB (goal at most %.0f MB); ratio peak / steady: %.2f\n", peak - *steady,
                GOAL_MB, peak / *steady);
    return stored == lines ? 0 : 1;
}
