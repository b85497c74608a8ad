/*
 * Keeps one lamp record per robot and changes it from two sources. feed() tests each event's raw
 * line against the on and off patterns and then puts out lamps whose period has run out, while
 * set_live() takes readings of the status word. Once a robot has had a live reading, the auto-off
 * passes it over, but log lines still light and put out its lamp. Records are appended and not
 * removed, so the positions held in index_ stay right.
 */
#include "app/robot/estop.h"

#include "app/core/clock.h"
#include "app/util/text.h"

#include <algorithm>

namespace {

// An empty pattern would match every line, so a blank one becomes an absent regex, which found()
// answers with false.
std::optional<Regex> compile_pattern(const QString& pattern)
{
    if (text::is_blank(pattern))
        return std::nullopt;
    return Regex(pattern);
}

bool found(const std::optional<Regex>& re, const QString& line)
{
    return re && re->found_in(line);
}

// The log's own time is shown even when parse_ts() cannot read it; only lighting_time() needs a
// readable one.
QString event_time(const Event& ev)
{
    return ev.log_ts.isEmpty() ? ev.received_at : ev.log_ts;
}

// The earlier of the event's two readable times, else `now`.
QDateTime lighting_time(const Event& ev, const QDateTime& now)
{
    // Logged 10:05:00 but received 10:00:00 gives 10:00:00, so a controller clock running ahead
    // cannot lengthen the auto-off period.
    const auto logged = parse_ts(ev.log_ts);
    const auto received = parse_ts(ev.received_at);
    if (logged && received)
        return std::min(*logged, *received);
    if (logged)
        return *logged;
    if (received)
        return *received;
    return now;
}

QDateTime now_or_clock(const std::optional<QDateTime>& now)
{
    return now ? *now : clock_source::current().now();
}

}  // namespace

std::optional<QDateTime> parse_ts(const QString& text)
{
    // The shape first: Qt would also take one-digit fields where two are written.
    static const QString shape = QStringLiteral("0000-00-00 00:00:00");
    const QString head = text.left(shape.size());
    if (head.size() != shape.size())
        return std::nullopt;
    // A "0" in the shape stands for one ASCII digit; any other character must match itself.
    for (qsizetype i = 0; i < shape.size(); ++i) {
        const QChar want = shape.at(i);
        const QChar c = head.at(i);
        if (want == u'0' ? !(c >= u'0' && c <= u'9') : c != want)
            return std::nullopt;
    }
    const QDateTime when = QDateTime::fromString(head, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A text such as 2023-02-30 10:00:00 has the right shape but names no real day.
    if (!when.isValid())
        return std::nullopt;
    return when;
}

EStopTracker::EStopTracker(const QString& on_regex, const QString& off_regex, int auto_off_minutes)
    : on_re_(compile_pattern(on_regex)), off_re_(compile_pattern(off_regex))
{
    if (auto_off_minutes > 0)
        auto_off_seconds_ = static_cast<qint64>(auto_off_minutes) * 60;
}

EStopState& EStopTracker::state(const QString& robot_id)
{
    if (const auto it = index_.find(robot_id); it != index_.end())
        return states_[it->second].second;
    // The size before the append is the position the new record takes, so this line must come
    // first.
    index_.emplace(robot_id, states_.size());
    return states_.emplace_back(robot_id, EStopState{}).second;
}

const EStopState* EStopTracker::find(const QString& robot_id) const
{
    const auto it = index_.find(robot_id);
    return it == index_.end() ? nullptr : &states_[it->second].second;
}

bool EStopTracker::feed(const EventList& events, std::optional<QDateTime> now)
{
    const QDateTime at = now_or_clock(now);
    // Only the lamps of the events' robots and those the period puts out can
    // change: the first are compared with what they were, not every robot's.
    std::map<QString, bool> before;
    for (const Event& ev : events) {
        if (!before.contains(ev.robot_id)) {
            const EStopState* st = find(ev.robot_id);
            before.emplace(ev.robot_id, st && st->active);
        }
    }

    // Order matters: an on line followed by an off line for a dark lamp leaves it dark, and the
    // comparison below then sees no change.
    for (const Event& ev : events) {
        EStopState& st = state(ev.robot_id);
        if (found(on_re_, ev.raw)) {
            // A line matching both patterns lights the lamp; a repeated on line restarts the period.
            st.active = true;
            st.since = event_time(ev);
            st.trigger = ev.text;
            st.since_dt = lighting_time(ev, at);
        } else if (st.active && found(off_re_, ev.raw)) {
            st.active = false;
            st.cleared_at = event_time(ev);
            st.cleared_by = ev.text;
        }
    }
    // Expiry runs after the events, so an old on line whose period is already over lights and goes
    // out within this call.
    const QStringList expired = expire_at(at);

    for (const auto& [id, was_active] : before) {
        // find() cannot give null here, because the event loop made a record for every id in
        // `before`.
        if (find(id)->active != was_active)
            return true;
    }
    // An expired lamp was lit until now, so for a robot without events in this batch expiry alone
    // is a change.
    return std::any_of(expired.cbegin(), expired.cend(), [&](const QString& id) { return !before.contains(id); });
}

bool EStopTracker::expire(std::optional<QDateTime> now)
{
    return !expire_at(now_or_clock(now)).isEmpty();
}

QStringList EStopTracker::expire_at(const QDateTime& at)
{
    QStringList expired;
    if (!auto_off_seconds_)
        return expired;
    for (auto& [id, st] : states_) {
        // With 10 minutes the limit is 600000 ms: a lamp goes out at exactly that age and stays
        // lit at 599999. A start later than `at` gives a negative age and also stays lit.
        if (!st.active || st.live || !st.since_dt || st.since_dt->msecsTo(at) < *auto_off_seconds_ * 1000)
            continue;
        st.active = false;
        st.cleared_by = QStringLiteral("apagou sozinha após %1 min").arg(*auto_off_seconds_ / 60);
        // The time recorded is the end of the period, not the moment of the check: lit at 10:00:00
        // for 10 minutes and checked at 10:17:00, it reads 10:10:00.
        st.cleared_at = timestamp_text(st.since_dt->addSecs(*auto_off_seconds_));
        expired.append(id);
    }
    return expired;
}

bool EStopTracker::set_live(const QString& robot_id, bool pressed, std::optional<QDateTime> now)
{
    EStopState& st = state(robot_id);
    st.live = true;
    if (pressed) {
        // For an unlit lamp the first pressed read only counts; the second in a row goes on to
        // light it. A released read in between starts the count again.
        if (!st.active && ++st.pressed_reads < LIVE_CONFIRM_READS)
            return false;
    } else {
        st.pressed_reads = 0;
    }
    // A lamp already lit by a log line keeps its time and cause when the status word confirms it.
    if (pressed == st.active)
        return false;
    const QDateTime at = now_or_clock(now);
    if (pressed) {
        st.active = true;
        st.since = timestamp_text(at);
        st.since_dt = at;
        st.trigger = LIVE_TRIGGER;
    } else {
        st.active = false;
        st.cleared_at = timestamp_text(at);
        st.cleared_by = LIVE_RELEASE;
    }
    return true;
}

bool EStopTracker::any_active() const
{
    for (const auto& entry : states_) {
        if (entry.second.active)
            return true;
    }
    return false;
}
