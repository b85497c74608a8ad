#pragma once

#include "app/util/text.h"

#include <QSortFilterProxyModel>
#include <QString>

#include <optional>

class EventsModel;

// Which events the alarms table shows: one robot's (or every robot's), only
// the faults still awaiting acknowledgement, and only those whose raw log
// line holds a search text. It keeps the source order, newest first, and
// Qt's dynamic filtering: inserted rows and rows announced by dataChanged are
// tested again as they arrive. Its source is always an EventsModel.
class EventsFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit EventsFilter(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* model) override;

    // Stores the pending-only flag and the search text (stripped and lower
    // case), then filters every row again, even when nothing changed.
    void set_filters(bool only_unacked, const QString& text = QString());
    // None shows every robot; the empty id is an id like any other.
    void set_robot(const std::optional<QString>& robot_id);

    bool only_unacked() const { return only_unacked_; }
    const QString& text() const { return search_.text(); }
    const std::optional<QString>& robot_id() const { return robot_id_; }

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

private:
    void begin_change();
    void end_change();

    const EventsModel* events_ = nullptr;
    bool only_unacked_ = false;
    text::LowerCaseSearch search_{QString()};
    std::optional<QString> robot_id_;
};
