/*
 * Narrows the event list to rows that pass three tests: robot, pending fault and search text. The
 * setters store new criteria between a begin and an end call, and the end call makes Qt test the
 * rows again. The test reads events straight from the source model's row list.
 */
#include "ui/events/event_filter.h"

#include "ui/events/events_model.h"

EventsFilter::EventsFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

void EventsFilter::setSourceModel(QAbstractItemModel* model)
{
    // Set before the base class attaches the model, so that row tests read the new list; another
    // kind of model gives null and no row passes.
    events_ = qobject_cast<const EventsModel*>(model);
    QSortFilterProxyModel::setSourceModel(model);
}

void EventsFilter::set_filters(bool only_unacked, const QString& text)
{
    begin_change();
    only_unacked_ = only_unacked;
    search_ = text::LowerCaseSearch(text::strip(text).toLower());
    end_change();
}

void EventsFilter::set_robot(const std::optional<QString>& robot_id)
{
    begin_change();
    robot_id_ = robot_id;
    end_change();
}

// Qt 6.9 brought beginFilterChange and 6.10 endFilterChange, which replaces
// invalidateFilter; older versions only have the latter.
void EventsFilter::begin_change()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    beginFilterChange();
#endif
}

void EventsFilter::end_change()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 10, 0)
    endFilterChange();
#else
    invalidateFilter();
#endif
}

bool EventsFilter::filterAcceptsRow(int source_row, const QModelIndex&) const
{
    if (!events_ || source_row < 0 || static_cast<std::size_t>(source_row) >= events_->rows().size())
        return false;
    const ListedEvent& ev = *events_->rows()[static_cast<std::size_t>(source_row)];
    if (robot_id_ && ev.robot_id() != *robot_id_)
        return false;
    if (only_unacked_ && !pending_fault(ev))
        return false;
    return search_.text().isEmpty() || search_.found_in(ev.raw());
}
