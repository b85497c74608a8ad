/*
 * Reads from the store what the event list starts with. read_whole takes the newest rows, works
 * out from them each robot's oldest listed id, and hands both to read_pending, which adds the
 * pending faults below those ids, the stored modes and the tracker fed with the same rows. Row ids
 * tie the steps together: they bound the older faults and order the merged lists. Nothing is kept
 * between calls; the results go out in the returned structs.
 */
#include "ui/window/stored_history.h"

#include "ui/events/events_model.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace stored_history {

namespace {

// The order in which stored events happened: their time text (the log's
// stamp, else the time received), then their row id.
std::pair<QString, std::int64_t> event_order(const ListedEvent& ev)
{
    // Pairs compare the text first and the id only between equal texts; an event without an id
    // counts as 0, before the stored ones of the same time.
    return {ev.has_log_ts() ? ev.log_ts() : ev.received_at(), ev.id().value_or(0)};
}

// An event not stored (no id) was put at the top by the batch that brought it.
std::int64_t id_or_newest(const EventPtr& ev)
{
    return ev->id().value_or(std::numeric_limits<std::int64_t>::max());
}

}  // namespace

NewestRows read_newest_rows(Store& store, const QStringList& robot_ids)
{
    return {store.newest_events(robot_ids, RECENT_LIMIT, MAX_ROWS)};
}

NewestRows read_first_rows(Store& store, const QStringList& robot_ids, const std::optional<QString>& shown_robot)
{
    if (!shown_robot)
        return {};
    return {store.newest_events_of(*shown_robot, robot_ids, RECENT_LIMIT, MAX_ROWS, FIRST_ROWS)};
}

std::int64_t newest_id(const QList<EventPtr>& rows)
{
    std::int64_t newest = 0;
    for (const EventPtr& ev : rows)
        newest = std::max(newest, ev->id().value_or(0));
    return newest;
}

QHash<QString, std::int64_t> listed_from(const QList<EventPtr>& rows)
{
    QHash<QString, std::int64_t> oldest;
    for (const EventPtr& ev : rows) {
        const std::optional<std::int64_t> id = ev->id();
        // A robot whose rows all lack an id stays absent from the result, and read_pending then
        // puts no upper limit on its faults.
        if (!id)
            continue;
        const auto found = oldest.find(ev->robot_id());
        if (found == oldest.end())
            oldest.insert(ev->robot_id(), *id);
        else
            *found = std::min(*found, *id);
    }
    return oldest;
}

Pending read_pending(Store& store, const QStringList& robot_ids, const QHash<QString, std::int64_t>& listed_from,
                     const QList<EventPtr>& shown, EStopTracker estop)
{
    Pending read;
    read.counts = store.pending_faults();
    // The robots share MAX_ROWS in the order of robot_ids: with room for 500, a robot that gives
    // 120 faults leaves 380 to the next. At 0 the later robots get no rows, though their counts
    // are already in. The test for exactly 0 needs a store that gives no more than `room`.
    std::int64_t room = MAX_ROWS;
    for (const QString& id : robot_ids) {
        if (room == 0 || !read.counts.contains(id))
            continue;
        const QList<EventPtr> faults = store.pending_faults_before(
            id, listed_from.value(id, std::numeric_limits<std::int64_t>::max()), room);
        room -= faults.size();
        read.older_faults = merged(read.older_faults, faults);
    }
    for (const QString& id : robot_ids) {
        if (const std::optional<OpMode> mode = stored_mode(store, id))
            read.modes.insert(id, *mode);
    }

    // Each row's order worked out once, not at every comparison.
    std::vector<std::pair<std::pair<QString, std::int64_t>, const ListedEvent*>> in_order;
    // The plain pointers stay valid because `shown` holds the shared records for the whole call.
    in_order.reserve(static_cast<std::size_t>(shown.size()));
    for (const EventPtr& ev : shown)
        in_order.emplace_back(event_order(*ev), ev.get());
    std::stable_sort(in_order.begin(), in_order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    EventList oldest_first;
    oldest_first.reserve(static_cast<qsizetype>(in_order.size()));
    // Only what the lamps read: the window may acknowledge a record meanwhile.
    for (const auto& [order, ev] : in_order) {
        Event& seen = oldest_first.emplace_back();
        seen.robot_id = ev->robot_id();
        seen.raw = ev->raw();
        seen.log_ts = ev->log_ts();
        seen.text = ev->text();
        seen.received_at = ev->received_at();
        seen.id = ev->id();
    }
    estop.feed(oldest_first);
    read.estop = std::move(estop);
    return read;
}

Whole read_whole(Store& store, const QStringList& robot_ids, EStopTracker estop)
{
    Whole read;
    read.newest = read_newest_rows(store, robot_ids);
    const QList<EventPtr>& rows = read.newest.rows;
    // `rows` refers into read.newest, so that member must not be reassigned before this call ends.
    read.pending = read_pending(store, robot_ids, listed_from(rows), rows, std::move(estop));
    return read;
}

QList<EventPtr> merged(const QList<EventPtr>& newer, const QList<EventPtr>& older)
{
    QList<EventPtr> all;
    all.reserve(newer.size() + older.size());
    auto a = newer.cbegin();
    auto b = older.cbegin();
    while (a != newer.cend() || b != older.cend()) {
        // On equal ids `newer` goes first and neither row is dropped: 9, 5 and 7, 5 give 9, 7, 5,
        // 5. The end tests come before the ids are read, so a finished list is not dereferenced.
        if (b == older.cend() || (a != newer.cend() && id_or_newest(*a) >= id_or_newest(*b)))
            all.append(*a++);
        else
            all.append(*b++);
    }
    return all;
}

}  // namespace stored_history
