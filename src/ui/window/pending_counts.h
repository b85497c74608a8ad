#pragma once

#include "app/events/listed_event.h"
#include "app/events/store.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// How many faults each robot has stored and not acknowledged, kept beside the
// event list for the badges, the titles and the tray. The list drops its
// oldest rows when it is full; these counts do not follow it, so a burst from
// one robot never hides what the others have pending. Seeded from the store,
// then followed as events arrive and as a robot's faults are acknowledged.
class PendingCounts {
public:
    // The stored counts of the given robots replace every count.
    void seed(const QHash<QString, PendingFaults>& stored, const QStringList& robot_ids);
    // Counts the faults of a batch that are not yet acknowledged.
    void add(const QList<EventPtr>& batch);
    // Every fault counted for the robot was acknowledged.
    void clear(const QString& robot_id);

    int count(const QString& robot_id) const;
    // Of every robot.
    int total() const;
    // The row id of the newest fault counted for the robot (0 when none has
    // one): the stored faults up to it are the ones counted.
    std::int64_t newest_id(const QString& robot_id) const;

private:
    QHash<QString, PendingFaults> robots_;
    std::int64_t total_ = 0;
};
