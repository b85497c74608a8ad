#include "ui/window/stored_history.h"

#include "ui/events/events_model.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace stored_history {

namespace {

// The order in which stored events happened: their time text (the log's
// stamp, else the time received), then their row id. It refers to the
// event's own text, so sorting many rows copies none.
std::pair<const QString&, std::int64_t> event_order(const Event& ev)
{
    return {ev.log_ts.isEmpty() ? ev.received_at : ev.log_ts, ev.id.value_or(0)};
}

}  // namespace

NewestRows read_newest_rows(Store& store, const QStringList& robot_ids)
{
    NewestRows read;
    EventList events = store.newest_events(robot_ids, RECENT_LIMIT, MAX_ROWS);
    read.rows.reserve(events.size());
    for (Event& ev : events)
        read.rows.append(std::make_shared<Event>(std::move(ev)));
    return read;
}

std::int64_t newest_id(const QList<EventPtr>& rows)
{
    std::int64_t newest = 0;
    for (const EventPtr& ev : rows)
        newest = std::max(newest, ev->id.value_or(0));
    return newest;
}

Pending read_pending(Store& store, const QStringList& robot_ids, const QList<EventPtr>& shown, EStopTracker estop)
{
    Pending read;
    read.counts = store.pending_faults();
    for (const QString& id : robot_ids) {
        if (const std::optional<OpMode> mode = stored_mode(store, id))
            read.modes.insert(id, *mode);
    }

    std::vector<EventPtr> in_order(shown.cbegin(), shown.cend());
    std::stable_sort(in_order.begin(), in_order.end(),
                     [](const EventPtr& a, const EventPtr& b) { return event_order(*a) < event_order(*b); });
    EventList oldest_first;
    oldest_first.reserve(static_cast<qsizetype>(in_order.size()));
    // Only what the lamps read: the window may acknowledge a record meanwhile.
    for (const EventPtr& ev : in_order) {
        Event& seen = oldest_first.emplace_back();
        seen.robot_id = ev->robot_id;
        seen.raw = ev->raw;
        seen.log_ts = ev->log_ts;
        seen.text = ev->text;
        seen.received_at = ev->received_at;
        seen.id = ev->id;
    }
    estop.feed(oldest_first);
    read.estop = std::move(estop);
    return read;
}

}  // namespace stored_history
