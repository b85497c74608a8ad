#pragma once

#include "app/events/event.h"
#include "app/util/regex.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <optional>
#include <utility>

// The emergency-stop lamp of each robot, lit and put out by log lines and by
// the controller's live status word. Pure logic: the time of every operation
// can be passed in and defaults to the program's clock (app/core/clock.h).

// Consecutive pressed status-word reads that light an unlit lamp.
inline constexpr int LIVE_CONFIRM_READS = 2;

inline const QString LIVE_TRIGGER = QStringLiteral("Emergência acionada (estado do robô)");
inline const QString LIVE_RELEASE = QStringLiteral("emergência liberada (estado do robô)");

struct EStopState {
    bool active = false;                 // the lamp is lit
    QString since;                       // time of the last lighting
    QString trigger;                     // cause of the last lighting
    std::optional<QDateTime> since_dt;   // where the auto-off period runs from
    QString cleared_at;                  // time of the last putting-out
    QString cleared_by;                  // cause of the last putting-out
    bool live = false;                   // the status word reports this robot
    int pressed_reads = 0;               // pressed reads counted while unlit

    friend bool operator==(const EStopState&, const EStopState&) = default;
};

// The local date-time "YYYY-MM-DD HH:MM:SS" at the start of a time text
// (fractions and anything after the 19th character ignored); absent otherwise.
std::optional<QDateTime> parse_ts(const QString& text);

class EStopTracker {
public:
    // Robot ids with their lamps, in the order each id was first seen.
    using States = std::deque<std::pair<QString, EStopState>>;

    // A blank pattern never matches; any other is compiled exactly as given
    // (ValueError when it does not compile). Auto-off only for minutes > 0.
    EStopTracker(const QString& on_regex, const QString& off_regex, int auto_off_minutes = 0);

    const std::optional<Regex>& on_re() const { return on_re_; }
    const std::optional<Regex>& off_re() const { return off_re_; }
    // The auto-off period in seconds; absent when lamps never go out by time.
    std::optional<qint64> auto_off_seconds() const { return auto_off_seconds_; }

    // The robot's record, made with defaults on first reference.
    EStopState& state(const QString& robot_id);
    // The robot's record without making one.
    const EStopState* find(const QString& robot_id) const;
    const States& states() const { return states_; }

    // Applies the events in order, then expire(now); true when a lamp is now
    // lit or out where it was not before the call.
    bool feed(const EventList& events, std::optional<QDateTime> now = std::nullopt);
    // Puts out the lamps lit from the log whose period has run out.
    bool expire(std::optional<QDateTime> now = std::nullopt);
    // One status-word reading; true when the robot's lamp lit or went out.
    bool set_live(const QString& robot_id, bool pressed, std::optional<QDateTime> now = std::nullopt);
    bool any_active() const;

private:
    // Puts out what expire() does; gives the robots whose lamp went out.
    QStringList expire_at(const QDateTime& at);

    std::optional<Regex> on_re_;
    std::optional<Regex> off_re_;
    std::optional<qint64> auto_off_seconds_;
    States states_;                          // a deque: records keep their address
    std::map<QString, std::size_t> index_;   // robot id -> position in states_
};
