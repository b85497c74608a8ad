#pragma once

#include "app/events/listed_event.h"
#include "app/events/store.h"
#include "app/robot/estop.h"
#include "app/robot/op_mode.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What the window's list and counts start from, read from the store off the
// window's thread: at start the top of the list first, then, on a thread of
// the background pool, the whole list with what each robot has pending and
// the lamps' state.
namespace stored_history {

// How many rows of the robot on screen the window shows before the rest of
// its list is read: more than a screenful, so that a first scroll finds rows.
inline constexpr int FIRST_ROWS = 200;

// The configured robots' newest events (each robot's at most RECENT_LIMIT,
// at most MAX_ROWS in all), newest first, as the shared records the list
// keeps.
struct NewestRows {
    QList<EventPtr> rows;
};
NewestRows read_newest_rows(Store& store, const QStringList& robot_ids);
// Of those, the newest FIRST_ROWS of the robot on screen (none without one):
// the top of what the list shows, read without reading the others.
NewestRows read_first_rows(Store& store, const QStringList& robot_ids, const std::optional<QString>& shown_robot);

// The largest row id among `rows` (0 for none). An event a worker reports
// with a larger id was stored after the rows were read, so it is not among
// them; one with an id up to it is.
std::int64_t newest_id(const QList<EventPtr>& rows);

// Each robot's oldest row id among `rows`: the robot's stored rows from it
// on are all there.
QHash<QString, std::int64_t> listed_from(const QList<EventPtr>& rows);

// What each robot has stored and pending over its whole history, the
// pending faults older than the robot's rows in the list (`listed_from`;
// all of a robot the list holds none of), newest first and at most MAX_ROWS
// in all, each robot's newest stored mode line however far back it lies (a
// robot without one is absent), and `estop` fed `shown`, the rows of the
// list, oldest first.
struct Pending {
    QHash<QString, PendingFaults> counts;
    QList<EventPtr> older_faults;
    QHash<QString, OpMode> modes;
    std::optional<EStopTracker> estop;
};
Pending read_pending(Store& store, const QStringList& robot_ids, const QHash<QString, std::int64_t>& listed_from,
                     const QList<EventPtr>& shown, EStopTracker estop);

// The rows and, over them, what is pending and the lamps' state: all the
// list and the counts start from, in one read.
struct Whole {
    NewestRows newest;
    Pending pending;
};
Whole read_whole(Store& store, const QStringList& robot_ids, EStopTracker estop);

// Two lists, each newest first by row id, as one.
QList<EventPtr> merged(const QList<EventPtr>& newer, const QList<EventPtr>& older);

}  // namespace stored_history

Q_DECLARE_METATYPE(stored_history::Whole)
