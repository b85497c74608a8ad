#include "ui/events/events_model.h"

#include "ui/events/event_texts.h"
#include "ui/look/theme.h"

#include <QColor>
#include <QFont>

namespace {

const QString FAULT = QStringLiteral("FALHA");
const QString WARNING = QStringLiteral("AVISO");

// The first n characters (code points) of s, the whole of it when shorter.
QString first_chars(const QString& s, qsizetype n)
{
    qsizetype units = 0;
    for (qsizetype chars = 0; chars < n && units < s.size(); ++chars)
        units += s.at(units).isHighSurrogate() && units + 1 < s.size() && s.at(units + 1).isLowSurrogate() ? 2 : 1;
    return s.left(units);
}

bool of_robot(const Event& ev, const std::optional<QString>& robot_id)
{
    return !robot_id || ev.robot_id == *robot_id;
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
    const Event& ev = *rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::ToolTipRole:
        return describe(ev, robot_name(ev.robot_id));
    case Qt::DisplayRole:
        return display_text(ev, column);
    case Qt::TextAlignmentRole:
        if (column == COL_NUM || column == COL_CODE || column == COL_S)
            return int(Qt::AlignCenter);
        return {};
    case Qt::BackgroundRole:
        if (ev.severity == FAULT)
            return FAULT_BG;
        if (ev.severity == WARNING)
            return WARN_BG;
        return {};
    case Qt::ForegroundRole:
        if (ev.severity == FAULT)
            return FAULT_FG;
        if (ev.severity == WARNING)
            return WARN_FG;
        if (ev.is_history)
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

QString EventsModel::display_text(const Event& ev, int column) const
{
    switch (column) {
    case COL_NUM:
        return seq_of(ev);
    case COL_TS:
        return ev.log_ts.isEmpty() ? ev.received_at : first_chars(ev.log_ts, 19);
    case COL_CODE:
        return code_parts(ev).first;
    case COL_S:
        return code_parts(ev).second;
    case COL_TEXT:
        return ev.text;
    case COL_ROBOT:
        return robot_name(ev.robot_id);
    case COL_CAT:
        return ev.category;
    case COL_SEV:
        return ev.severity;
    case COL_RECEIVED:
        return ev.received_at;
    default:
        return {};
    }
}

void EventsModel::set_events(const QList<EventPtr>& events)
{
    beginResetModel();
    rows_.assign(events.cbegin(), events.cend());
    endResetModel();
}

void EventsModel::prepend(const QList<EventPtr>& events)
{
    if (events.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, static_cast<int>(events.size()) - 1);
    rows_.insert(rows_.begin(), events.crbegin(), events.crend());
    endInsertRows();
    if (rows_.size() > static_cast<std::size_t>(MAX_ROWS)) {
        beginRemoveRows(QModelIndex(), MAX_ROWS, rowCount() - 1);
        rows_.erase(rows_.begin() + MAX_ROWS, rows_.end());
        endRemoveRows();
    }
}

QList<EventPtr> EventsModel::unacked_faults(const std::optional<QString>& robot_id) const
{
    QList<EventPtr> faults;
    for (const EventPtr& ev : rows_) {
        if (pending_fault(*ev) && of_robot(*ev, robot_id))
            faults.append(ev);
    }
    return faults;
}

EventPtr EventsModel::latest(const std::optional<QString>& robot_id) const
{
    for (const EventPtr& ev : rows_) {
        if (of_robot(*ev, robot_id) && !(ev->is_fault() && ev->acked))
            return ev;
    }
    return nullptr;
}

void EventsModel::mark_acked(const std::optional<QString>& robot_id)
{
    for (const EventPtr& ev : rows_) {
        if (of_robot(*ev, robot_id))
            ev->acked = true;
    }
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}
