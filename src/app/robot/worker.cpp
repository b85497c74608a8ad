#include "app/robot/worker.h"

#include "app/core/clock.h"
#include "app/core/crypto.h"
#include "app/events/store.h"
#include "app/ftp/ftp_errors.h"
#include "app/ftp/ftp_source.h"
#include "app/ftp/tailer.h"
#include "app/net/http_client.h"
#include "app/net/socket.h"
#include "app/net/stop.h"
#include "app/robot/metatypes.h"
#include "app/robot/op_mode.h"
#include "app/robot/robot_status.h"
#include "app/robot/sys_state.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>

namespace {

const QString UNKNOWN_FAILURE = QStringLiteral("Exception: erro desconhecido");

int clamp_period(int seconds, int least)
{
    return std::clamp(seconds, least, MAX_PERIOD_SECONDS);
}

// The log period of a robot on screen: max(2, poll_seconds).
int own_log_period(const RobotConfig& robot)
{
    return clamp_period(robot.poll_seconds, 2);
}

// The log period of a robot off screen whose status word reads.
int background_period(const RobotConfig& robot)
{
    return std::max(own_log_period(robot), BACKGROUND_SECONDS);
}

QString failure_text(const std::exception& failure)
{
    if (const auto* ours = dynamic_cast<const Error*>(&failure))
        return ours->message();
    return QString::fromUtf8(failure.what());
}

void write_to_stderr(const QString& robot_id, const char* where, const QString& what)
{
    std::cerr << "VYR Monitor: robô " << robot_id.toStdString() << ", " << where << ": " << what.toStdString()
              << std::endl;
}

// Called in a handler of any exception: what a slot of the worker can report
// nowhere else, and must not let out, goes to stderr.
void write_failure_to_stderr(const QString& robot_id, const char* where)
{
    try {
        throw;
    } catch (const std::exception& e) {
        write_to_stderr(robot_id, where, describe_error(e));
    } catch (...) {
        write_to_stderr(robot_id, where, UNKNOWN_FAILURE);
    }
}

void register_worker_metatypes()
{
    static const bool registered = [] {
        register_metatypes();
        qRegisterMetaType<Snapshot>("Snapshot");
        return true;
    }();
    (void)registered;
}

}  // namespace

std::unique_ptr<RemoteLog> open_ftp_log(const RobotConfig& robot, const QString& password, LogFolder& folder)
{
    auto source = std::make_unique<FtpSource>(robot, password, &folder);
    source->open();
    return source;
}

EventList older_mode(RemoteLog& source, const RobotConfig& robot, Store& store, const LineParser& parser,
                     const AppConfig& cfg, const QString& name, qint64 size, const EventList& events)
{
    if (std::any_of(events.begin(), events.end(), [](const Event& ev) { return mode_of(ev).has_value(); }))
        return {};
    if (stored_mode(store, robot.id))
        return {};
    if (size > tailer::MAX_READ)
        return {};
    std::optional<Event> found;
    tailer::visit_lines_newest_first(source.read_from(name, 0, tailer::MAX_READ), cfg.log_encoding,
                                     [&](const QString& line) {
                                         if (parser.is_ignored(line))
                                             return true;
                                         Event ev = parser.parse(robot.id, line);
                                         if (!mode_of(ev))
                                             return true;
                                         found = std::move(ev);
                                         return false;
                                     });
    // Stored before, though not as a mode line (the parser read it otherwise then).
    if (!found || store.has_line(robot.id, found->raw_hash()))
        return {};
    found->is_history = true;
    found->acked = true;
    return {*found};
}

CycleResult run_cycle(const RobotConfig& robot, const AppConfig& cfg, Store& store, const LineParser& parser,
                      const QString& password, const std::function<bool()>& retired, bool look_for_mode,
                      const LogSourceOpener& open_log, LogFolder* folder,
                      std::unique_ptr<RemoteLog>* session, SkipTallies* tallies)
{
    const TailState saved = store.load_state(robot.id);
    LogFolder restarted;
    LogFolder& known = folder ? *folder : restarted;
    if (!known.loaded())
        known.load(store.load_log_times(robot.id), store.load_log_sizes(robot.id),
                   store.load_first_sights(robot.id));
    TailResult result;
    EventList events;
    std::unique_ptr<RemoteLog> own;
    std::unique_ptr<RemoteLog>& source = session ? *session : own;
    try {
        if (!source)
            source = open_log(robot, password, known);
        result = tailer::poll(*source, saved, cfg.initial_history_lines, cfg.log_encoding, parser.ignore_re());
        const bool history = result.kind == TailResult::INITIAL;
        events.reserve(result.lines.size());
        for (const QString& line : result.lines) {
            Event ev = parser.parse(robot.id, line);
            ev.is_history = history;
            ev.acked = history || !ev.is_fault();
            events.append(std::move(ev));
        }
        if (look_for_mode)
            events = older_mode(*source, robot, store, parser, cfg, result.file_name, result.size, events) + events;
    } catch (...) {
        source.reset();  // a session that failed serves no further piece
        throw;
    }
    own.reset();  // a connection of the cycle's own is closed before anything is written

    // A first read or a re-read moves the position even without events:
    // otherwise an empty log would be read as new on every poll for ever. So
    // does a piece of a longer backlog, which the next poll must not read
    // again, and any piece of a read anew under way: its last one, even
    // without a line, is where the read ends.
    const bool new_position = result.kind == TailResult::INITIAL || result.kind == TailResult::RESET || result.more
                              || saved.reread_after_row;
    if (events.isEmpty() && !new_position)
        return {result.kind, result.file_name, result.size, {}};
    if (retired && retired())
        return {TailResult::UNCHANGED, result.file_name, result.size, {}};
    // The pieces after the first of a file read anew come as incremental
    // reads, but hold lines stored before the read as much as the first one
    // does: whether such a read goes on is kept with the position, so it
    // outlives the worker and the program.
    const bool reread_goes_on = saved.reread_after_row && result.kind != TailResult::RESET
                                && result.kind != TailResult::INITIAL;
    std::optional<ReadAnew> read_anew;
    if (reread_goes_on)
        read_anew = ReadAnew{result.more ? ReadAnew::Piece::Next : ReadAnew::Piece::Last, *saved.reread_after_row,
                             tallies};
    else if (result.kind != TailResult::INCREMENTAL)
        read_anew = ReadAnew{result.more ? ReadAnew::Piece::First : ReadAnew::Piece::Whole,
                             result.more ? store.last_row_id() : 0, tallies};
    result.state.reread_after_row =
        read_anew && result.more ? std::optional<std::int64_t>(read_anew->began_after) : std::nullopt;
    const LogTimesChange seen = known.settling(result.unread);
    EventList inserted = store.commit_poll(robot.id, result.state, events, read_anew, seen);
    known.settled(seen);
    return {result.kind, result.file_name, result.size, std::move(inserted), result.more};
}

FailureKind classify_failure(const std::exception& failure)
{
    if (dynamic_cast<const AuthError*>(&failure))
        return FailureKind::Auth;
    if (dynamic_cast<const RemoteFileNotFound*>(&failure))
        return FailureKind::NoFile;
    if (dynamic_cast<const OSError*>(&failure) || dynamic_cast<const net::ConnectionClosedError*>(&failure)
        || dynamic_cast<const FtpError*>(&failure))
        return FailureKind::Network;
    return FailureKind::Other;
}

WorkerServices::WorkerServices()
    : read_state([](const QString& host) { return read_sys_state(host); })
{
}

RobotWorker::RobotWorker(std::shared_ptr<const RobotConfig> robot, std::shared_ptr<const AppConfig> cfg,
                         std::shared_ptr<Store> store, WorkerServices services, double stagger)
    : robot_(std::move(robot)), cfg_(std::move(cfg)), store_(std::move(store)), services_(std::move(services)),
      parser_(LineParser::shared_from_config(*cfg_)), reader_(services_.make_reader(robot_, cfg_->log_encoding)),
      stagger_(std::clamp(stagger, 0.0, 1.0))
{
    register_worker_metatypes();
}

RobotWorker::~RobotWorker()
{
    // A worker stopped between two pieces of a poll drops that poll's session
    // without waiting on the controller.
    const net::HeedStop stop_when_retired(retired);
    session_.reset();
}

int RobotWorker::log_interval() const
{
    if (!program_active && web_ok_)
        return background_period(*robot_);
    return own_log_period(*robot_);
}

double RobotWorker::log_phase() const
{
    return std::fmod(stagger_ * background_period(*robot_), own_log_period(*robot_));
}

double RobotWorker::since_last_poll() const
{
    if (!last_poll_)
        return std::numeric_limits<double>::infinity();
    return clock_source::current().monotonic() - *last_poll_;
}

void RobotWorker::start()
{
    try {
        const auto make_timer = [this](int seconds, void (RobotWorker::*slot)()) {
            auto* timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, slot);
            timer->start(seconds * 1000);
            return timer;
        };
        timer_ = make_timer(own_log_period(*robot_), &RobotWorker::tick);
        // Started again at the robot's stagger: robots started together tick apart.
        if (const double phase = log_phase(); phase > 0)
            QTimer::singleShot(std::chrono::milliseconds(std::llround(phase * 1000)), timer_,
                               [timer = timer_] { timer->start(); });
        if (robot_->program_seconds > 0)
            prog_timer_ = make_timer(clamp_period(robot_->program_seconds, 1), &RobotWorker::poll_program);
        state_timer_ = make_timer(STATE_SECONDS, &RobotWorker::poll_state);
    } catch (...) {
        write_failure_to_stderr(robot_->id, "start");
    }
    poll();
    // A stagger past the middle of the period comes sooner, so no first wait
    // is longer than one and a half periods.
    const double offset = stagger_ * background_period(*robot_);
    first_background_shift_ = stagger_ < 0.5 ? offset : offset - background_period(*robot_);
    poll_program();
    poll_state();
}

void RobotWorker::tick()
{
    // The threshold uses the configured period, clamped so that a negative or
    // huge value from a hand-edited file cannot stretch or invert it.
    const double half_period = std::clamp(robot_->poll_seconds, 0, MAX_PERIOD_SECONDS) / 2.0;
    const bool background = !program_active && web_ok_;
    const double shift = background ? first_background_shift_.value_or(0) : 0;
    if (since_last_poll() >= log_interval() - half_period + shift)
        poll();
}

void RobotWorker::catch_up()
{
    if (since_last_poll() >= own_log_period(*robot_))
        poll();
}

void RobotWorker::poll()
{
    if (busy_ || retired)
        return;
    const net::HeedStop stop_when_retired(retired);
    try {
        if (paused) {
            session_.reset();  // a paused monitor keeps no session open on the controller
            Q_EMIT status_changed(robot_->id, robot_status::PAUSED, QStringLiteral("Monitoramento pausado"));
            return;
        }
        // The last poll's session serves this one while the controller keeps it.
        if (session_ && !session_->open_for_next_poll())
            session_.reset();
        busy_ = true;
        poll_began_ = clock_source::current().monotonic();
        last_poll_ = poll_began_;
        // A backlog or a file read anew comes a piece after the other, each
        // stored and handed on before the next is read, so memory stays that
        // of one piece, until the log's end or the poll's time is spent.
        poll_ends_ = poll_began_ + own_log_period(*robot_);
        first_background_shift_.reset();
        if (const auto connecting = connection_.begin(robot_->host, robot_->port))
            report(*connecting);
    } catch (...) {
        write_failure_to_stderr(robot_->id, "leitura do log");
    }
    if (busy_)
        read_piece();
}

void RobotWorker::read_piece()
{
    const net::HeedStop stop_when_retired(retired);
    bool more = false;
    try {
        // Retired or paused since the last piece: the poll ends here.
        if (!retired && !paused)
            more = poll_log_piece();
    } catch (...) {
        write_failure_to_stderr(robot_->id, "leitura do log");
    }
    // The next piece waits its turn of the thread's events, so the status
    // word and the running program keep being read while a long log is.
    if (more && !retired && !paused && clock_source::current().monotonic() < poll_ends_) {
        QMetaObject::invokeMethod(this, &RobotWorker::read_piece, Qt::QueuedConnection);
        return;
    }
    end_poll();
    // The poll's time is spent: the next poll goes on, after what the
    // thread has queued meanwhile.
    if (more)
        QMetaObject::invokeMethod(this, &RobotWorker::poll, Qt::QueuedConnection);
}

void RobotWorker::end_poll()
{
    try {
        // Kept for the next poll while the controller keeps it (a failed
        // piece has already dropped it): a poll then costs no connection,
        // login or QUIT.
        if (session_ && (retired || !session_->open_for_next_poll()))
            session_.reset();
        busy_ = false;
        Q_EMIT polled(robot_->id, clock_text(clock_source::current().now()),
                      clock_source::current().monotonic() - poll_began_);
    } catch (...) {
        busy_ = false;
        write_failure_to_stderr(robot_->id, "leitura do log");
    }
}

bool RobotWorker::poll_log_piece()
{
    std::optional<CycleResult> result;
    try {
        const QString password = unprotect(robot_->password_enc);
        result = run_cycle(*robot_, *cfg_, *store_, *parser_, password, [this] { return retired.load(); },
                           !mode_checked_, services_.open_log, &log_folder_, &session_, &skip_tallies_);
        mode_checked_ = true;
    } catch (const std::exception& e) {
        const FailureKind kind = classify_failure(e);
        if (kind == FailureKind::Other)
            write_to_stderr(robot_->id, "leitura do log", describe_error(e));
        report(connection_.failed(kind, kind == FailureKind::Other ? describe_error(e) : failure_text(e),
                                  cfg_->offline_after_failures));
        return false;
    } catch (...) {
        write_to_stderr(robot_->id, "leitura do log", UNKNOWN_FAILURE);
        report(connection_.failed(FailureKind::Other, UNKNOWN_FAILURE, cfg_->offline_after_failures));
        return false;
    }
    report(connection_.succeeded(result->file_name, result->size));
    if (!result->inserted.isEmpty())
        Q_EMIT events_added(robot_->id, result->inserted);
    return result->more;
}

void RobotWorker::report(const StatusReport& report)
{
    Q_EMIT status_changed(robot_->id, report.status, report.message);
}

void RobotWorker::poll_program()
{
    const net::HeedStop stop_when_retired(retired);
    try {
        if (retired || paused || !program_active || robot_->program_seconds <= 0)
            return;
        Snapshot snapshot;
        try {
            snapshot = reader_->read(unprotect(robot_->password_enc));
        } catch (const std::exception& e) {
            snapshot = Snapshot{};
            snapshot.error = describe_error(e);
            snapshot.read_at = clock_text(clock_source::current().now());
        } catch (...) {
            snapshot = Snapshot{};
            snapshot.error = UNKNOWN_FAILURE;
            snapshot.read_at = clock_text(clock_source::current().now());
        }
        Q_EMIT program_read(robot_->id, snapshot);
    } catch (...) {
        write_failure_to_stderr(robot_->id, "leitura do programa");
    }
}

void RobotWorker::poll_state()
{
    const net::HeedStop stop_when_retired(retired);
    try {
        if (retired || paused)
            return;
        std::int64_t word = 0;
        try {
            word = services_.read_state(robot_->host);
        } catch (const OSError&) {  // network failures and time-outs
            web_ok_ = false;
            return;
        } catch (const net::ConnectionClosedError&) {
            web_ok_ = false;
            return;
        } catch (const http::HttpStatusError&) {
            web_ok_ = false;
            return;
        } catch (const ValueError&) {  // not a status word, or a host no request can name
            web_ok_ = false;
            return;
        }
        web_ok_ = true;
        Q_EMIT sys_state_read(robot_->id, word);
        const std::pair watch{drives_off(word), estop_pressed(word)};
        const bool changed = watch_ && *watch_ != watch;
        watch_ = watch;
        if (changed)
            poll();
    } catch (...) {
        // A reply that is not HTTP at all: the status word stays as it was known.
        write_failure_to_stderr(robot_->id, "estado do controlador");
    }
}
