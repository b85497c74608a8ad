// A large log read anew through the robot's worker: a robot followed on a
// real FTP server (pyftpdlib) whose log is rewritten with about 74 MB of
// short lines, every one kept. The worker's polls read it a piece after the
// other, each stored before the next. Figures, each beside a reference
// measured in the same run:
// - lines per second from the first poll after the rewrite until every line
//   is stored, beside LineParser::parse alone over the same lines (a
//   reference no storing can reach), and beside a bare loop of the same
//   work over the same lines on a new events.db: each piece read from the
//   file, cut into lines and decoded, each line parsed and hashed, and the
//   statements a read anew runs (the goal is at least 0.9 of that loop's
//   rate). The worker and the loop run in turns over several rounds (3, or
//   the second argument), each round on new files; each figure is the
//   median of its rounds, printed with their spread, and the ratio that of
//   each round's pair, so that a machine whose load changes during the run
//   weighs on both sides alike;
// - the same log read anew once more, its front trimmed, so that every line
//   it reads is stored already and skipped: lines per second beside the
//   first read, and what the skip tallies of a read in pieces cost, by the
//   store's own commits of 100,000 stored lines in 10 pieces as one read
//   anew (tallies held in memory between the pieces, as a worker does)
//   against the same pieces each skipping against every stored row (no
//   tallies; the goal is at most a tenth of the read), with the same read
//   taking the tallies from events.db at each piece (as a new worker does)
//   and the held tallies' bytes per line;
// - the peak resident memory of the process during the first read beside
//   its steady size just before it (the goal is a peak within 150 MB of the
//   steady size, whatever the log's size).
//
// Linux only (it reads /proc/self/status and resets the peak through
// /proc/self/clear_refs). Build and run:
//   cmake --build build --target bench_poll_memory && build/bench/bench_poll_memory [megabytes [rounds]]

#include "app/core/clock.h"
#include "app/core/config.h"
#include "app/events/history_file.h"
#include "app/events/parser.h"
#include "app/events/skip_tallies.h"
#include "app/events/sqlite.h"
#include "app/events/store.h"
#include "app/ftp/tailer.h"
#include "app/robot/robot_status.h"
#include "app/robot/worker.h"
#include "support/local_ftp_server.h"
#include "support/spread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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
constexpr double GOAL_TALLIES = 0.1;
// The stored lines whose skip tallies are measured, and in how many pieces.
constexpr qsizetype TALLIED_LINES = 100'000;
constexpr qsizetype TALLIED_PIECES = 10;
// How many times the store's commits of those lines are measured each way.
constexpr int TALLY_TURNS = 5;
// Bytes trimmed off the log's front for the second read anew: more than
// the tailer's slack, so the log reads as rewritten.
constexpr qint64 TRIMMED = 3 * tailer::SLACK;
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

// The work of a read anew, bare, over every line of the log on a new
// events.db made by the store (its tables and indexes), through a
// connection set up as a robot worker's, timed whole: a
// piece's bytes read from the file, cut into lines and decoded, each line
// told from the lines the settings ignore, parsed and hashed, then in one
// transaction for each line the count of its copies stored before and its
// insert, then the position.
Rate bare_statements(const QString& log_path, const QString& db_path, const LineParser& parser,
                     const AppConfig& cfg)
{
    QFile file(log_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Store(db_path).close();
    // A connection set up as a robot worker's (its pragmas, its page cache).
    const QString robot_id = QStringLiteral("bench001");
    HistoryFile history(db_path, BUSY_TIMEOUT_MS);
    sqlite::Connection& c = history.connection_holding(robot_id);
    sqlite::Statement count(c, "SELECT count(*) AS n FROM events WHERE robot_id = ?1 AND raw_hash = ?2 AND id <= ?3");
    sqlite::Statement insert(c, "INSERT INTO events (robot_id, received_at, log_ts, code, category, severity, text,"
                                " raw, raw_hash, is_history, acked) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    sqlite::Statement position(c, "INSERT INTO tail_state (robot_id, file_name, offset, tail, partial,"
                                  " reread_after_row, updated_at) VALUES (?,?,?,?,?,?,?) ON CONFLICT(robot_id) DO"
                                  " UPDATE SET file_name=excluded.file_name, offset=excluded.offset,"
                                  " tail=excluded.tail, partial=excluded.partial,"
                                  " reread_after_row=excluded.reread_after_row, updated_at=excluded.updated_at");
    const QString received_at = QStringLiteral("2024-05-14 00:00:00");
    Rate rate;
    QByteArray rest;
    QElapsedTimer timer;
    timer.start();
    while (!file.atEnd()) {
        const tailer::SplitLines split = tailer::split_lines(rest + file.read(tailer::MAX_PIECE), cfg.log_encoding);
        rest = split.partial;
        sqlite::Transaction transaction(c);
        for (const QString& line : split.lines) {
            if (parser.is_ignored(line))
                continue;
            const Event ev = parser.parse(robot_id, line);
            const QString hash = ev.raw_hash();
            count.bind(robot_id, hash, std::numeric_limits<std::int64_t>::max()).step();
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
        rate.lines += split.lines.size();
    }
    rate.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return rate;
}

// How the store's commits of stored lines in pieces keep the skip tallies.
enum class Tallies {
    None,       // each piece skips against every stored row, as a read of its own
    Held,       // one read anew, whose tallies the caller keeps from piece to piece, as a worker does
    FromFile,   // one read anew, each piece taking the tallies from events.db, as a new worker does
};

struct TalliedCommits {
    double seconds = -1;  // -1 when a line was stored
    std::size_t bytes = 0;  // the held tallies before the last piece
    std::size_t lines = 0;  // the lines they counted then
};

// The store's commits of the first TALLIED_LINES lines of the log, all
// stored before, in TALLIED_PIECES pieces.
TalliedCommits commit_stored_pieces(Store& store, const std::vector<EventList>& pieces, const QString& robot_id,
                                    Tallies tallies)
{
    QElapsedTimer timer;
    timer.start();
    const std::int64_t began_after = store.last_row_id();
    SkipTallies held;
    TalliedCommits result;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        const bool tallied = tallies != Tallies::None;
        TailState state{LOG_NAME, static_cast<std::int64_t>(i + 1), QByteArray("anchor"), QByteArray(),
                        tallied && !last ? std::optional<std::int64_t>(began_after) : std::nullopt};
        EventList events = pieces[i];
        const ReadAnew::Piece piece = i == 0 ? ReadAnew::Piece::First : last ? ReadAnew::Piece::Last : ReadAnew::Piece::Next;
        if (last) {
            result.bytes = held.bytes();
            result.lines = held.size();
        }
        const EventList stored = store.commit_poll(
            robot_id, state, events,
            tallied ? ReadAnew{piece, began_after, tallies == Tallies::Held ? &held : nullptr} : ReadAnew{});
        if (!stored.isEmpty())
            return result;
    }
    result.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Untimed: whatever the read left behind weighs on no later commit.
    store.reset_state(robot_id);
    return result;
}

// The first TALLIED_LINES lines of the log, parsed, in TALLIED_PIECES pieces.
std::vector<EventList> stored_pieces(const QString& path, const LineParser& parser, const AppConfig& cfg,
                                     const QString& robot_id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const tailer::SplitLines split = tailer::split_lines(file.read(TALLIED_LINES * 200), cfg.log_encoding);
    std::vector<EventList> pieces(TALLIED_PIECES);
    for (qsizetype i = 0; i < std::min(TALLIED_LINES, split.lines.size()); ++i)
        pieces[static_cast<std::size_t>(i * TALLIED_PIECES / TALLIED_LINES)].append(parser.parse(robot_id, split.lines.at(i)));
    return pieces;
}

// The log less its first `bytes` bytes (and the rest of the line they end
// in), written anew: its size and the lines it keeps, a size of -1 when it
// could not be written.
struct Trimmed {
    qint64 size = -1;
    qint64 lines = 0;
};

Trimmed trim_front(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(bytes);
    file.readLine();
    const QString kept = path + QStringLiteral(".kept");
    QFile out(kept);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    Trimmed trimmed;
    while (!file.atEnd()) {
        const QByteArray block = file.read(BLOCK);
        trimmed.lines += block.count('\n');
        out.write(block);
    }
    out.close();
    file.close();
    QFile::remove(path);
    if (!QFile::rename(kept, path))
        return {};
    trimmed.size = QFile(path).size();
    return trimmed;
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

// A robot worker on an events.db of its own, polled on the application's
// event loop a poll after the other.
class WorkerRig {
public:
    WorkerRig(const RobotConfig& robot, const AppConfig& cfg, const QString& db_path)
        : store_(std::make_shared<Store>(db_path)),
          worker_(std::make_shared<const RobotConfig>(robot), std::make_shared<const AppConfig>(cfg), store_)
    {
        QObject::connect(&worker_, &RobotWorker::events_added, &worker_,
                         [this](const QString&, const EventList& events) { stored_ += events.size(); });
        QObject::connect(&worker_, &RobotWorker::status_changed, &worker_,
                         [this](const QString&, const QString& status, const QString& message) {
                             if (status != robot_status::ONLINE && status != robot_status::CONNECTING)
                                 failure_ = message;
                         });
        QObject::connect(&worker_, &RobotWorker::polled, &worker_, [this] {
            ++polls_;
            if (!failure_.isEmpty() || done_())
                QCoreApplication::quit();
            else
                QTimer::singleShot(0, &worker_, &RobotWorker::poll);
        });
    }

    // Polls until `done` answers true after a poll, or one fails; seconds.
    double poll_until(std::function<bool()> done)
    {
        done_ = std::move(done);
        QElapsedTimer timer;
        timer.start();
        QTimer::singleShot(0, &worker_, &RobotWorker::poll);
        QCoreApplication::exec();
        return static_cast<double>(timer.nsecsElapsed()) / 1e9;
    }

    Store& store() { return *store_; }
    qint64 stored() const { return stored_; }
    int polls() const { return polls_; }
    const QString& failure() const { return failure_; }

private:
    std::shared_ptr<Store> store_;
    RobotWorker worker_;
    std::function<bool()> done_;
    qint64 stored_ = 0;
    int polls_ = 0;
    QString failure_;
};

void print_spread(const char* what, const std::vector<double>& figures, const char* unit)
{
    const Spread spread = spread_of(figures);
    std::printf("%-58s %9.0f %s (rounds %.0f-%.0f)\n", what, spread.median, unit, spread.low, spread.high);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 log_bytes = static_cast<qint64>((argc > 1 ? QByteArray(argv[1]).toDouble() : 74.0) * MB);
    const int rounds = std::max(1, argc > 2 ? QByteArray(argv[2]).toInt() : 3);

    QTemporaryDir root;
    const QString log_path = root.filePath(LOG_NAME);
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

    // Each round: the robot followed by a new worker on a new events.db (its
    // first poll, mode search included, untimed), its log rewritten with other lines so the next
    // poll reads it anew, and that read beside the references over the same
    // lines, in turns (the worker first in every other round). The first
    // round's worker also gives the memory figures; the last round's goes
    // on with the read anew of stored lines.
    std::vector<double> parse_rates;
    std::vector<double> bare_rates;
    std::vector<double> worker_rates;
    std::vector<double> ratios;
    qint64 lines = 0;
    int polls_first = 0;
    double steady_mb = 0;
    double peak = 0;
    QTemporaryDir data;
    std::unique_ptr<WorkerRig> rig;
    for (int round = 0; round < rounds; ++round) {
        if (rewrite_log(log_path, 4096, 1'000'000'000) < 0) {
            std::fprintf(stderr, "bench_poll_memory: cannot write the log\n");
            return 1;
        }
        rig.reset();
        // The last round's file is all a round leaves.
        for (const QString& name : QDir(data.path()).entryList(QDir::Files))
            QFile::remove(data.filePath(name));
        const QString db_path = data.filePath(QStringLiteral("events.db"));
        rig = std::make_unique<WorkerRig>(robot, cfg, db_path);
        rig->poll_until([] { return true; });
        lines = rewrite_log(log_path, log_bytes);
        const Rate parsed = parse_alone(log_path, parser, cfg);
        parse_rates.push_back(static_cast<double>(parsed.lines) / parsed.seconds);
        const auto bare_loop = [&] {
            // Gone before the worker runs, so its writes do not weigh on the worker's.
            QTemporaryDir bare_data;
            const Rate bare = bare_statements(log_path, bare_data.filePath(QStringLiteral("events.db")), parser, cfg);
            bare_rates.push_back(static_cast<double>(bare.lines) / bare.seconds);
        };
        if (round % 2)
            bare_loop();
        if (round == 0) {
            malloc_trim(0);
            const std::optional<double> steady = status_mb("VmRSS");
            if (!steady || !reset_peak()) {
                std::fprintf(stderr, "bench_poll_memory: /proc/self/status and clear_refs are needed (Linux)\n");
                return 1;
            }
            steady_mb = *steady;
        }
        const int polls_before_read = rig->polls();
        const qint64 stored_before_read = rig->stored();
        const double seconds = rig->poll_until([&] { return rig->stored() - stored_before_read >= lines; });
        if (round == 0) {
            peak = status_mb("VmHWM").value_or(0);
            polls_first = rig->polls() - polls_before_read;
        }
        if (!rig->failure().isEmpty() || rig->stored() - stored_before_read != lines) {
            std::fprintf(stderr, "bench_poll_memory: the worker failed: %s\n", qPrintable(rig->failure()));
            return 1;
        }
        worker_rates.push_back(static_cast<double>(lines) / seconds);
        if (round % 2 == 0)
            bare_loop();
        ratios.push_back(worker_rates.back() / bare_rates.back());
    }

    // The same log read anew once more: every line it reads is stored.
    const qint64 stored_first = rig->stored();
    const int polls_before = rig->polls();
    const Trimmed trimmed = trim_front(log_path, TRIMMED);
    const double again_seconds = rig->poll_until([&] {
        const TailState state = rig->store().load_state(robot.id);
        return state.offset == trimmed.size && !state.reread_after_row;
    });
    if (!rig->failure().isEmpty() || trimmed.size < 0) {
        std::fprintf(stderr, "bench_poll_memory: the read anew of stored lines failed: %s\n",
                     qPrintable(rig->failure()));
        return 1;
    }
    Store& store = rig->store();
    // The tallies' cost: the store's commits of the same stored pieces
    // with them and without, in turns; the median of the turns counts, and
    // the share of each turn's own pair.
    const std::vector<EventList> pieces = stored_pieces(log_path, parser, cfg, robot.id);
    std::vector<double> with_turns;
    std::vector<double> from_file_turns;
    std::vector<double> without_turns;
    std::vector<double> shares;
    std::vector<double> from_file_shares;
    TalliedCommits held;
    bool all_skipped = true;
    for (int turn = 0; turn < TALLY_TURNS; ++turn) {
        const TalliedCommits none = commit_stored_pieces(store, pieces, robot.id, Tallies::None);
        held = commit_stored_pieces(store, pieces, robot.id, Tallies::Held);
        const TalliedCommits taken = commit_stored_pieces(store, pieces, robot.id, Tallies::FromFile);
        all_skipped = all_skipped && none.seconds >= 0 && held.seconds >= 0 && taken.seconds >= 0;
        without_turns.push_back(none.seconds);
        with_turns.push_back(held.seconds);
        from_file_turns.push_back(taken.seconds);
        shares.push_back((held.seconds - none.seconds) / held.seconds);
        from_file_shares.push_back((taken.seconds - none.seconds) / taken.seconds);
    }
    const double with_tallies = spread_of(with_turns).median;
    const double without_tallies = spread_of(without_turns).median;
    const double from_file = spread_of(from_file_turns).median;
    const Spread share = spread_of(shares);
    const Spread from_file_share = spread_of(from_file_shares);
    qsizetype tallied = 0;
    for (const EventList& piece : pieces)
        tallied += piece.size();

    const Spread worker = spread_of(worker_rates);
    const double again_rate = static_cast<double>(trimmed.lines) / again_seconds;
    std::printf("log rewritten with %.1f MB (%lld lines), read anew through the worker in %d polls of pieces of at"
                " most %.1f MB, all stored, in each of %d rounds; the medians of the rounds, their spread beside:\n",
                static_cast<double>(log_bytes) / MB, static_cast<long long>(lines), polls_first,
                static_cast<double>(tailer::MAX_PIECE) / MB, rounds);
    print_spread("LineParser::parse alone over the same lines:", parse_rates, "lines/s");
    print_spread("bare loop: read, decode, parse, hash, the statements:", bare_rates, "lines/s");
    print_spread("read anew of new lines through the worker:", worker_rates, "lines/s");
    std::printf("read anew of stored lines through the worker: %9.0f lines/s (%.1f s, %lld lines in %d polls,"
                " %lld stored again)\n",
                again_rate, again_seconds, static_cast<long long>(trimmed.lines), rig->polls() - polls_before,
                static_cast<long long>(rig->stored() - stored_first));
    const Spread ratio = spread_of(ratios);
    std::printf("ratio worker / bare loop, each round's pair: %.2f (rounds %.2f-%.2f; goal at least %.2f)\n",
                ratio.median, ratio.low, ratio.high, GOAL_RATIO);
    std::printf("ratio worker / parse: %.2f\n", worker.median / spread_of(parse_rates).median);
    std::printf("ratio stored lines / new lines, through the worker: %.2f\n", again_rate / worker.median);
    std::printf("%lld stored lines committed in %lld pieces as one read anew: %.3f s; each piece against every"
                " stored row, no tallies: %.3f s\n",
                static_cast<long long>(tallied), static_cast<long long>(TALLIED_PIECES), with_tallies, without_tallies);
    std::printf("the skip tallies: %.3f s, %.2f of the read anew's commits (turns %.2f-%.2f; goal at most %.2f)\n",
                with_tallies - without_tallies, share.median, share.low, share.high, GOAL_TALLIES);
    std::printf("the same read, each piece taking the tallies from events.db (a new worker at each piece): %.3f s,"
                " %.2f of the read anew's commits (turns %.2f-%.2f)\n",
                from_file - without_tallies, from_file_share.median, from_file_share.low, from_file_share.high);
    std::printf("the tallies held before the last piece: %lld lines, %lld bytes, %.1f bytes per line\n",
                static_cast<long long>(held.lines), static_cast<long long>(held.bytes),
                held.lines ? static_cast<double>(held.bytes) / static_cast<double>(held.lines) : 0.0);
    std::printf("steady resident size before the first read:  %8.1f MB\n", steady_mb);
    std::printf("peak resident size during it:                 %8.1f MB\n", peak);
    std::printf("peak above steady: %.1f MB (goal at most %.0f MB); ratio peak / steady: %.2f\n", peak - steady_mb,
                GOAL_MB, peak / steady_mb);
    return rig->stored() == stored_first && all_skipped ? 0 : 1;
}
