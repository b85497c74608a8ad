/*
 * Keeps a per-robot tally of unacknowledged faults and a running total that seed(), add() and
 * clear() change together, so total() never has to sum the table.
 */
#include "ui/window/pending_counts.h"

#include "ui/events/events_model.h"

#include <algorithm>

void PendingCounts::seed(const QHash<QString, PendingFaults>& stored, const QStringList& robot_ids)
{
    robots_.clear();
    total_ = 0;
    for (const QString& id : robot_ids) {
        const auto found = stored.constFind(id);
        if (found == stored.cend())
            continue;
        robots_.insert(id, *found);
        total_ += found->count;
    }
}

void PendingCounts::add(const QList<EventPtr>& batch)
{
    for (const EventPtr& ev : batch) {
        if (!pending_fault(*ev))
            continue;
        PendingFaults& robot = robots_[ev->robot_id()];
        ++robot.count;
        ++total_;
        // The maximum keeps the mark from moving back when a lower id arrives later; an event
        // without an id counts as 0.
        robot.newest_id = std::max(robot.newest_id, ev->id().value_or(0));
    }
}

void PendingCounts::clear(const QString& robot_id)
{
    // With 5 in total and 3 from this robot, 2 remain.
    total_ -= robots_.take(robot_id).count;
}

int PendingCounts::count(const QString& robot_id) const
{
    return static_cast<int>(robots_.value(robot_id).count);
}

int PendingCounts::total() const
{
    return static_cast<int>(total_);
}

std::int64_t PendingCounts::newest_id(const QString& robot_id) const
{
    return robots_.value(robot_id).newest_id;
}
