/*
 * Holds the event list as a table, newest row first, and turns each event into texts, colours and
 * fonts by column and role. The same event objects are also kept in one list per robot, with a
 * count of pending faults for each robot and for the whole table. Loading, prepending, trimming
 * and acknowledging must update rows, robot lists and both counts together, because the queries
 * trust the counts. Prepending ends with a trim, which cuts old rows but spares pending faults.
 */
#include "ui/events/events_model.h"

#include "app/util/text.h"
#include "ui/events/event_texts.h"
#include "ui/look/theme.h"

#include <QColor>
#include <QFont>
#include <QSet>

#include <vector>

namespace {

const QString WARNING = QStringLiteral("AVISO");

// The first n characters (code points) of s, the whole of it when shorter.
QString first_chars(const QString& s, qsizetype n)
{
    // Counts UTF-16 units while stepping by code point, so a surrogate pair is never cut: for a
    // pair followed by "ab" and n = 2, units goes 0, 2, 3 and the pair and "a" remain. A lone
    // surrogate counts as one character.
    qsizetype units = 0;
    for (qsizetype chars = 0; chars < n && units < s.size(); ++chars)
        units += s.at(units).isHighSurrogate() && units + 1 < s.size() && s.at(units + 1).isLowSurrogate() ? 2 : 1;
    return s.left(units);
}

}  // namespace

EventsModel::EventsModel(RobotNames robot_names, QObject* parent)
    : QAbstractTableModel(parent)
    , robot_names_(std::move(robot_names))
{
}

QString EventsModel::robot_name(const QString& robot_id) const
{
    const auto it = robot_names_.constFind(robot_id);
    return it == robot_names_.cend() ? robot_id : *it;
}

int EventsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int EventsModel::columnCount(const QModelIndex&) const
{
    return static_cast<int>(HEADERS.size());
}

QVariant EventsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= HEADERS.size())
        return {};
    return HEADERS.at(section);
}

QVariant EventsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const ListedEvent& ev = *rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::ToolTipRole:
        return describe(ev.event(), robot_name(ev.robot_id()));
    case Qt::DisplayRole:
        return display_text(ev, column);
    case Qt::TextAlignmentRole:
        if (column == COL_NUM || column == COL_CODE || column == COL_S)
            return int(Qt::AlignCenter);
        return {};
    case Qt::BackgroundRole:
        // The fault test comes first here and for the text colour, so a fault keeps the fault
        // colours whatever its severity text says.
        if (ev.is_fault())
            return FAULT_BG;
        if (ev.severity() == WARNING)
            return WARN_BG;
        return {};
    case Qt::ForegroundRole:
        if (ev.is_fault())
            return FAULT_FG;
        if (ev.severity() == WARNING)
            return WARN_FG;
        if (ev.is_history())
            return HISTORY_FG;
        return {};
    case Qt::FontRole:
        if (pending_fault(ev)) {
            // Only the weight: the view keeps its own family and size.
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QString EventsModel::display_text(const ListedEvent& ev, int column) const
{
    switch (column) {
    case COL_NUM:
        return seq_of(ev.raw());
    case COL_TS:
        // Nineteen characters hold "YYYY-MM-DD HH:MM:SS"; what follows the seconds is dropped.
        // Without a log time the time of reception stands in.
        return ev.has_log_ts() ? first_chars(ev.log_ts(), 19) : ev.received_at();
    case COL_CODE:
        return code_parts(ev.code()).first;
    case COL_S:
        return code_parts(ev.code()).second;
    // The controller's words: its control characters show as marks.
    case COL_TEXT:
        return text::listing_line(ev.text());
    case COL_ROBOT:
        return robot_name(ev.robot_id());
    case COL_CAT:
        return text::listing_line(ev.category());
    case COL_SEV:
        return ev.severity();
    case COL_RECEIVED:
        return ev.received_at();
    default:
        return {};
    }
}

void EventsModel::set_events(const QList<EventPtr>& events)
{
    beginResetModel();
    rows_.assign(events.cbegin(), events.cend());
    by_robot_.clear();
    pending_ = 0;
    // Walks from the oldest row to the newest because count_in puts each event at the front of its
    // robot's list, which thus ends in the order of the table.
    for (auto ev = rows_.crbegin(); ev != rows_.crend(); ++ev)
        count_in(*ev);
    endResetModel();
}

// A row put at the top of the table is its robot's newest.
void EventsModel::count_in(const EventPtr& ev)
{
    RobotRows& robot = by_robot_[ev->robot_id()];
    robot.rows.push_front(ev);
    if (pending_fault(*ev)) {
        ++robot.pending;
        ++pending_;
    }
}

// Takes events oldest first, the reverse of set_events: [a, b] becomes rows b, a above the
// existing ones. Returns the ids of robots that gained or lost rows, each once.
QStringList EventsModel::prepend(const QList<EventPtr>& events)
{
    QStringList changed;
    if (events.isEmpty())
        return changed;
    const auto note = [&changed](const QString& robot_id) {
        if (!changed.contains(robot_id))
            changed.append(robot_id);
    };
    beginInsertRows(QModelIndex(), 0, static_cast<int>(events.size()) - 1);
    rows_.insert(rows_.begin(), events.crbegin(), events.crend());
    for (const EventPtr& ev : events) {
        count_in(ev);
        note(ev->robot_id());
    }
    endInsertRows();
    // Trimming waits until the insertion is closed, since Qt does not allow one row change to be
    // nested in another.
    for (const QString& robot_id : trim())
        note(robot_id);
    return changed;
}

QStringList EventsModel::trim()
{
    QStringList changed;
    const std::size_t size = rows_.size();
    if (size <= static_cast<std::size_t>(MAX_ROWS))
        return changed;
    // Which rows beyond the cap stay: the pending faults, the newest
    // MAX_ROWS of them, so that a robot's pending faults are all in the list
    // however many rows the others bring after them.
    std::vector<bool> stays(size - MAX_ROWS);
    int kept = 0;
    for (std::size_t at = MAX_ROWS; at < size; ++at) {
        // Slot i stands for row MAX_ROWS + i. Going down from the newest, pending faults are kept
        // until MAX_ROWS of them are, so the table holds at most twice MAX_ROWS rows after a trim.
        stays[at - MAX_ROWS] = pending_fault(*rows_[at]) && kept < MAX_ROWS;
        kept += stays[at - MAX_ROWS] ? 1 : 0;
    }
    // Addresses are enough here: the robot lists still hold these events until the last loop drops
    // them.
    QSet<const ListedEvent*> gone;
    // Each run of rows that go, one removal each, the lowest run first so
    // that the rows above keep their numbers.
    for (int last = static_cast<int>(size) - 1; last >= MAX_ROWS;) {
        if (stays[static_cast<std::size_t>(last - MAX_ROWS)]) {
            --last;
            continue;
        }
        int first = last;
        while (first > MAX_ROWS && !stays[static_cast<std::size_t>(first - 1 - MAX_ROWS)])
            --first;
        beginRemoveRows(QModelIndex(), first, last);
        for (int at = first; at <= last; ++at) {
            const EventPtr& ev = rows_[static_cast<std::size_t>(at)];
            gone.insert(ev.get());
            if (const QString robot_id = ev->robot_id(); !changed.contains(robot_id))
                changed.append(robot_id);
        }
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }
    for (const QString& robot_id : std::as_const(changed)) {
        const auto robot = by_robot_.find(robot_id);
        std::erase_if(robot->rows, [&](const EventPtr& ev) {
            if (!gone.contains(ev.get()))
                return false;
            if (pending_fault(*ev)) {
                --robot->pending;
                --pending_;
            }
            return true;
        });
        // A robot without rows loses its entry; count_in creates it again with the robot's next
        // event.
        if (robot->rows.empty())
            by_robot_.erase(robot);
    }
    return changed;
}

QList<EventPtr> EventsModel::unacked_faults(const std::optional<QString>& robot_id) const
{
    QList<EventPtr> faults;
    const int wanted = pending_count(robot_id);
    if (wanted == 0)
        return faults;
    faults.reserve(wanted);
    // A count above zero means the robot has an entry, so the lookup needs no test of its own. The
    // same count ends the loop at the last pending fault instead of reading the older rows.
    const Rows& rows = robot_id ? by_robot_.constFind(*robot_id)->rows : rows_;
    for (auto ev = rows.cbegin(); ev != rows.cend() && faults.size() < wanted; ++ev) {
        if (pending_fault(**ev))
            faults.append(*ev);
    }
    return faults;
}

int EventsModel::pending_count(const std::optional<QString>& robot_id) const
{
    if (!robot_id)
        return pending_;
    const auto robot = by_robot_.constFind(*robot_id);
    return robot == by_robot_.cend() ? 0 : robot->pending;
}

EventPtr EventsModel::latest(const std::optional<QString>& robot_id) const
{
    const auto robot = robot_id ? by_robot_.constFind(*robot_id) : by_robot_.cend();
    if (robot_id && robot == by_robot_.cend())
        return nullptr;
    for (const EventPtr& ev : robot_id ? robot->rows : rows_) {
        // Only acknowledged faults are passed over; an event that is no fault qualifies whether
        // acknowledged or not. Null means that nothing qualifies or the robot has no rows.
        if (!(ev->is_fault() && ev->acked()))
            return ev;
    }
    return nullptr;
}

void EventsModel::acknowledge(const QList<EventPtr>& events)
{
    for (const EventPtr& ev : events) {
        const auto robot = by_robot_.find(ev->robot_id());
        // Tested before set_acked, while the event still counts as pending; an event listed twice
        // therefore lowers the counts once.
        if (pending_fault(*ev) && robot != by_robot_.end()) {
            --robot->pending;
            --pending_;
        }
        ev->set_acked();
    }
    announce_all_changed();
}

void EventsModel::mark_acked(const std::optional<QString>& robot_id)
{
    for (auto robot = by_robot_.begin(); robot != by_robot_.end(); ++robot) {
        if (robot_id && robot.key() != *robot_id)
            continue;
        for (const EventPtr& ev : robot->rows)
            ev->set_acked();
        // Takes off the robot's share before it is zeroed, which keeps the total equal to the sum
        // over the robots.
        pending_ -= robot->pending;
        robot->pending = 0;
    }
    announce_all_changed();
}

void EventsModel::announce_all_changed()
{
    // Announces the whole table, so that views repaint and a filter on top tests its rows again.
    // An empty table has no valid corner indexes to announce.
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}
