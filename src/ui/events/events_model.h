#pragma once

#include "app/events/listed_event.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

// The columns of the event list.
inline constexpr int COL_NUM = 0;
inline constexpr int COL_TS = 1;
inline constexpr int COL_CODE = 2;
inline constexpr int COL_S = 3;
inline constexpr int COL_TEXT = 4;
inline constexpr int COL_ROBOT = 5;
inline constexpr int COL_CAT = 6;
inline constexpr int COL_SEV = 7;
inline constexpr int COL_RECEIVED = 8;

inline const QStringList HEADERS = {
    QStringLiteral("Num."),     QStringLiteral("Data"), QStringLiteral("Código"),     QStringLiteral("S"),
    QStringLiteral("Mensagem"), QStringLiteral("Robô"), QStringLiteral("Tipo"),       QStringLiteral("Severidade"),
    QStringLiteral("Recebido"),
};

// The most rows a new batch leaves in the table, besides the older faults
// still pending (at most as many again).
inline constexpr int MAX_ROWS = 20000;

// A fault not yet acknowledged: what the bold rows, the pending lists and the
// pending-only filter show.
inline bool pending_fault(const ListedEvent& ev)
{
    return ev.is_fault() && !ev.acked();
}

// Robot id -> display name.
using RobotNames = QHash<QString, QString>;

// The events shown by the program, newest first, of every robot. The model
// keeps the very records its callers hand in and works every cell out from
// the records' current fields on each call. It also keeps each robot's rows and
// its count of pending faults as rows come, go and are acknowledged, so what
// one robot has pending is known without walking the table: a record's
// acknowledgement is therefore made through acknowledge() or mark_acked(), which
// announce it. It never touches the event database.
class EventsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Cheap insertion at the top and trimming at the bottom.
    using Rows = std::deque<EventPtr>;

    explicit EventsModel(RobotNames robot_names, QObject* parent = nullptr);

    // Row 0 first: a source row number is an index here.
    const Rows& rows() const { return rows_; }

    const RobotNames& robot_names() const { return robot_names_; }
    // Replaces the map without a signal: the next set_events shows the new names.
    void set_robot_names(RobotNames robot_names) { robot_names_ = std::move(robot_names); }
    // The display name of a robot, or its id when the map has none.
    QString robot_name(const QString& robot_id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces the whole table (a model reset) with `events`, newest first,
    // neither sorted nor capped.
    void set_events(const QList<EventPtr>& events);
    // Puts a batch given oldest first at the top, newest at row 0 (one row
    // insertion), then drops the rows beyond MAX_ROWS but for the pending
    // faults among them (one row removal for each run of rows dropped).
    // An empty batch changes nothing and signals nothing. Gives the robots
    // whose rows changed, each once: the batch's and those of the rows dropped.
    QStringList prepend(const QList<EventPtr>& events);

    // The faults not yet acknowledged, newest first, of one robot or of all.
    QList<EventPtr> unacked_faults(const std::optional<QString>& robot_id = std::nullopt) const;
    // How many of them there are.
    int pending_count(const std::optional<QString>& robot_id = std::nullopt) const;
    // The newest event of one robot (of any when none is given) that is not an
    // acknowledged fault; null when there is none.
    EventPtr latest(const std::optional<QString>& robot_id = std::nullopt) const;
    // Acknowledges the given records, rows of this table, then announces the
    // whole table changed. Stores nothing.
    void acknowledge(const QList<EventPtr>& events);
    // Acknowledges every row of one robot (of all when none is given), of any
    // severity, then announces the whole table changed. Stores nothing.
    void mark_acked(const std::optional<QString>& robot_id = std::nullopt);

private:
    // One robot's rows, newest first, and how many of them are pending faults.
    struct RobotRows {
        Rows rows;
        int pending = 0;
    };

    QString display_text(const ListedEvent& ev, int column) const;
    void count_in(const EventPtr& ev);
    // Drops what prepend says; gives the robots of the rows dropped.
    QStringList trim();
    void announce_all_changed();

    Rows rows_;
    QHash<QString, RobotRows> by_robot_;
    int pending_ = 0;  // of every robot
    RobotNames robot_names_;
};
