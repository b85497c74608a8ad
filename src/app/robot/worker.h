#pragma once

#include "app/core/config.h"
#include "app/events/event.h"
#include "app/events/parser.h"
#include "app/events/skip_tallies.h"
#include "app/ftp/log_folder.h"
#include "app/ftp/tailer.h"
#include "app/program/program_reader_api.h"
#include "app/program/program_records.h"
#include "app/robot/connection_state.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTimer;
class Store;

// The polling of one robot: the log poll cycle (controller log over FTP to
// stored events) and RobotWorker, which runs the cycle, the running-program
// reads and the status-word reads of its robot on timers in a thread of its
// own and reports every outcome through signals.

// Period of the status-word reads, in seconds.
inline constexpr int STATE_SECONDS = 3;
// Least log poll period, in seconds, of a robot off screen whose status word can be read.
inline constexpr int BACKGROUND_SECONDS = 60;
// Longest period a timer can hold in milliseconds, in seconds: configured
// periods are clamped to it.
inline constexpr int MAX_PERIOD_SECONDS = INT_MAX / 1000;

// Opens the FTP connection of one log poll, which tells `folder` what it
// learns of the log folder; destroying the source closes it.
using LogSourceOpener =
    std::function<std::unique_ptr<RemoteLog>(const RobotConfig& robot, const QString& password, LogFolder& folder)>;

// The robot's controller over FTP: an opened FtpSource.
std::unique_ptr<RemoteLog> open_ftp_log(const RobotConfig& robot, const QString& password, LogFolder& folder);

// The result of one log poll.
struct CycleResult {
    QString kind;        // the tailer's kind; "unchanged" when the worker was retired
    QString file_name;   // the log file read
    std::int64_t size;   // its size as the tailer saw it
    EventList inserted;  // the events stored, in insertion order, with id and received_at
    bool more = false;   // the log holds more than this poll read; the next poll goes on
};

// One log poll: loads the robot's tail position, reads what the log gained
// over one FTP connection, turns each new line into an event (a first read
// is history and acknowledged; a live fault is unacknowledged), puts the
// newest older operating-mode line in front when `look_for_mode` asks and
// none is known, and stores the events with the new position in one
// transaction. A connection of the cycle's own is closed before that; with
// `session`, the connection is the one it holds, opened into it when it
// holds none, and left open there for the next piece or poll; a failure
// closes and empties it. A first
// read, a re-read, or one piece of a longer backlog without events still
// stores its position. Lines stored before the read are skipped (each as
// many times as it was stored) unless the read is incremental, and also then
// when the stored position says a file read anew goes on. Nothing is stored
// when `retired` answers true.
// What the poll saw of the log folder is stored with the position, and kept
// in `folder` (the worker's, which first takes what events.db holds;
// without one, the cycle starts from that as a restart does). So are the
// skip tallies of a read anew in pieces, in `tallies` (the worker's, kept
// from piece to piece; without them, each piece takes them from events.db).
// Catches nothing.
CycleResult run_cycle(const RobotConfig& robot, const AppConfig& cfg, Store& store, const LineParser& parser,
                      const QString& password, const std::function<bool()>& retired = {},
                      bool look_for_mode = false, const LogSourceOpener& open_log = open_ftp_log,
                      LogFolder* folder = nullptr, std::unique_ptr<RemoteLog>* session = nullptr,
                      SkipTallies* tallies = nullptr);

// The newest operating-mode line of the whole log file `name` (of `size`
// bytes) as a history event, when neither `events` nor any of the robot's
// stored events hold a mode and that line is not stored for the robot yet;
// an empty list otherwise, when the log holds none, or when it is larger than
// a poll may read (too big to search: no mode found).
EventList older_mode(RemoteLog& source, const RobotConfig& robot, Store& store, const LineParser& parser,
                     const AppConfig& cfg, const QString& name, qint64 size, const EventList& events);

// How the worker counts and shows a failed log poll.
FailureKind classify_failure(const std::exception& failure);

// What a worker reaches the outside world through; tests replace them.
struct WorkerServices {
    LogSourceOpener open_log = open_ftp_log;
    ProgramReaderFactory make_reader = make_program_reader;
    // The controller's status word (http on its web port).
    std::function<std::int64_t(const QString& host)> read_state;

    WorkerServices();
};

class RobotWorker : public QObject {
    Q_OBJECT

public:
    // Keeps the three alive for as long as it lives; reads only fields that
    // never change while it runs. Takes the line parser of the settings,
    // built by the first worker that needs it (ValueError for an expression
    // that does not compile), and builds the program reader; no I/O.
    // `stagger`, in [0, 1), is the fraction of its background period by
    // which the robot's polls are shifted: workers started together with
    // different staggers poll at different moments of it (see start and tick).
    RobotWorker(std::shared_ptr<const RobotConfig> robot, std::shared_ptr<const AppConfig> cfg,
                std::shared_ptr<Store> store, WorkerServices services = {}, double stagger = 0);
    ~RobotWorker() override;

    // Written by the user-interface thread at any moment.
    std::atomic<bool> paused{false};         // monitoring is paused
    std::atomic<bool> program_active{true};  // the robot is on screen
    std::atomic<bool> retired{false};        // being stopped: nothing new begins, a network wait
                                             // under way gives up, a poll under way stores nothing

    const QString& robot_id() const { return robot_->id; }
    // Its `arm` is written by the user-interface thread.
    ProgramReaderApi& reader() { return *reader_; }

    // The current log poll period in whole seconds.
    int log_interval() const;
    double stagger() const { return stagger_; }
    // Seconds after start at which the log timer is started again, so that
    // its ticks fall at the robot's stagger in its period; 0 for none.
    double log_phase() const;

    // The timers, once start() has made them (no program timer when program reads are off).
    const QTimer* log_timer() const { return timer_; }
    const QTimer* program_timer() const { return prog_timer_; }
    const QTimer* state_timer() const { return state_timer_; }

public Q_SLOTS:
    // Run in the worker's thread when it starts: makes the timers, then one
    // log poll, program read and status read at once.
    void start();
    // Log timer: polls once the period (longer off screen) has nearly passed.
    // The first background poll after the one at start waits the robot's
    // stagger of the period more, or less (from the middle of the period on),
    // so later ones keep that stagger.
    void tick();
    // The robot came on screen: polls when a whole own period has passed.
    void catch_up();
    // One log poll now, unless one is under way; PAUSED while paused. A log
    // longer than a piece is read a piece at each turn of the thread's
    // events, over one FTP session, for at most the robot's own poll period
    // (as the program's clock counts it), and a poll asked for at once goes
    // on with the rest.
    void poll();
    // One reading of the running program, for the robot on screen.
    void poll_program();
    // One reading of the status word; a change of its drives-off or
    // emergency-stop bit brings a log poll at once.
    void poll_state();

Q_SIGNALS:
    void status_changed(const QString& robot_id, const QString& status, const QString& message);
    // The events a log poll has just stored, oldest first; never empty.
    void events_added(const QString& robot_id, const EventList& events);
    // At the end of every log poll that ran: local time "HH:MM:SS" and duration in seconds.
    void polled(const QString& robot_id, const QString& when, double seconds);
    void program_read(const QString& robot_id, const Snapshot& snapshot);
    void sys_state_read(const QString& robot_id, qint64 value);

private:
    // One piece of the poll under way; then the next piece is queued, or the poll ends.
    void read_piece();
    // Reads and stores one piece and reports it; true when the log holds more.
    bool poll_log_piece();
    // Closes the poll's session unless it may serve the next poll, and emits polled.
    void end_poll();
    void report(const StatusReport& report);
    // Seconds since the last log poll began; "forever" before the first.
    double since_last_poll() const;

    std::shared_ptr<const RobotConfig> robot_;
    std::shared_ptr<const AppConfig> cfg_;
    std::shared_ptr<Store> store_;
    WorkerServices services_;
    std::shared_ptr<const LineParser> parser_;  // shared by the workers of one configuration
    std::unique_ptr<ProgramReaderApi> reader_;

    ConnectionState connection_;
    bool busy_ = false;                        // a poll is under way, maybe between two pieces
    std::unique_ptr<RemoteLog> session_;       // the FTP session, kept from poll to poll while it may serve
    double poll_began_ = 0;                    // monotonic seconds
    double poll_ends_ = 0;                     // no piece of the poll begins after this
    std::optional<double> last_poll_;          // monotonic seconds
    bool web_ok_ = false;                      // the last status-word read succeeded
    std::optional<std::pair<bool, bool>> watch_;  // (drives off, e-stop pressed) of the last read
    bool mode_checked_ = false;                // a poll succeeded: no more older-mode search
    LogFolder log_folder_;                     // what the polls learned of the log folder
    SkipTallies skip_tallies_;                 // of a read anew in pieces under way
    const double stagger_;
    // Seconds the first background poll after start waits more (less when
    // negative); none once a poll has run after start's.
    std::optional<double> first_background_shift_;

    QTimer* timer_ = nullptr;
    QTimer* prog_timer_ = nullptr;
    QTimer* state_timer_ = nullptr;
};
