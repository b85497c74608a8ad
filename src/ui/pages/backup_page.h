#pragma once

#include "ui/pages/tp_menu.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The pendant's "Backup" menu page: one painted row per robot, which the
// user marks for a backup, follows while it runs and double-clicks to open
// the robot's backup folder.
namespace tp {

// Colours of a row's status and last-backup texts, as #rrggbb texts: the
// page and its rows take and keep colours as such text.
namespace backup_colors {

inline const QString GRAY = QStringLiteral("#6b7280");   // neutral; a row's first colour; a cancelled backup
inline const QString GREEN = QStringLiteral("#15803d");  // a successful backup
inline const QString AMBER = QStringLiteral("#b45309");  // a warning, such as an incomplete backup
inline const QString RED = QStringLiteral("#b91c1c");    // a failed backup
inline const QString BLUE = QStringLiteral("#1d4f91");   // a backup in progress

}  // namespace backup_colors

// A robot as the backup page lists it.
struct BackupRobot {
    QString id;
    QString name;
    QString host;

    friend bool operator==(const BackupRobot&, const BackupRobot&) = default;
};

// Where a backup row of `size` pixels paints at scale s: the parts every
// marked row shares, and its own. Lengths are not rounded; font pixel sizes
// round half to even above their floors.
struct BackupRowGeometry : MarkedRowGeometry {
    QRectF double_click_area;  // the box grown by a fixed 8 px: a double click here opens nothing
    QRectF picture;   // the robot picture, placed from the top of the frame
    QRectF top;       // the first text line: name, host, and the status at its right end
    double name_gap = 0;  // after the name
    double host_gap = 0;  // after the host, kept clear of the status
    QRectF bottom;    // the last-backup line
    QRectF bar;       // the progress track
    double bar_radius = 0;
    int last_px = 0;  // last-backup line

    static BackupRowGeometry for_size(const QSizeF& size, double s);
    // The filled part of the track; empty for a fraction of 0 or less, the
    // whole track from 1 up.
    QRectF filled(double fraction) const;
};

// One robot of the backup page: mark box, robot picture (dimmed while the
// robot is not marked), name, host, status text at the right end, the
// last-backup line, and a progress bar while the row holds a fraction. A
// long name is cut short for the host and the status (the tooltip holds it
// whole). A left press on or near the mark box asks for the mark to flip
// through check_toggled; a double click elsewhere asks to open the robot's
// folder. The row shows what its page writes and changes nothing itself; it
// never takes the keyboard focus and is never checkable.
class BackupRow : public QAbstractButton {
    Q_OBJECT

public:
    BackupRow(const QString& robot_id, const QString& name, const QString& host, QWidget* parent = nullptr);

    const QString& robot_id() const { return robot_id_; }
    const QString& name() const { return name_; }
    const QString& host() const { return host_; }
    // The robot takes part in a backup of the marked robots.
    bool checked() const { return checked_; }
    // The page's keys act on this row.
    bool current() const { return current_; }
    const QString& last() const { return last_; }
    const QString& last_color() const { return last_color_; }
    const QString& status() const { return status_; }
    const QString& status_color() const { return status_color_; }
    // Progress of a queued or running backup; none: no bar.
    std::optional<double> fraction() const { return fraction_; }
    double scale() const { return scale_; }

    // Each setter repaints the row.
    void set_checked(bool checked);
    void set_current(bool current);
    void set_last(const QString& text, const QString& color);
    void set_status(const QString& text, const QString& color, std::optional<double> fraction);
    // The factor of every length and font size; fixes the row's height to
    // the new size hint.
    void set_scale(double s);

    QSize sizeHint() const override;
    QRectF check_rect() const;
    // Where the row paints at its current size and scale.
    BackupRowGeometry row_geometry() const;
    // Asks for the opposite mark; the row's own mark stays as it is.
    void toggle_check();

Q_SIGNALS:
    void check_toggled(const QString& robot_id, bool mark);
    void open_requested(const QString& robot_id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString robot_id_;
    QString name_;
    QString host_;
    bool checked_ = true;
    bool current_ = false;
    QString last_ = QStringLiteral("—");
    QString last_color_ = backup_colors::GRAY;
    QString status_;
    QString status_color_ = backup_colors::GRAY;
    std::optional<double> fraction_;
    double scale_ = 1.0;
};

// The "Backup" menu page. It keeps which robots are marked (every robot it
// has not seen unmarked, for the life of the page) and which row is
// current, and reports what the user asks for through its signals; the
// backups themselves, and every text its rows show, come from its owner.
class BackupPage : public KeyPage {
    Q_OBJECT

public:
    explicit BackupPage(QWidget* parent = nullptr);

    // An unchanged list of ids, names and hosts keeps the rows as they are;
    // any other list replaces every row, the robots still listed keeping
    // their texts, and the current position is clamped to the new list. A
    // repeated id keeps its first entry. Safe to call from inside a row's
    // own signals.
    void set_robots(const QList<BackupRobot>& robots);
    // A robot without a row is ignored by both.
    void set_last(const QString& robot_id, const QString& text, const QString& color);
    void set_status(const QString& robot_id, const QString& text, const QString& color,
                    std::optional<double> fraction = {});
    // The line under the list, bold in `color`; hidden while `text` is empty.
    void set_message(const QString& text, const QString& color);
    void set_hint(const QString& text);

    // The marked robots, in display order.
    QStringList marked() const;
    // There are rows and every one is marked.
    bool all_marked() const;
    // Marks every robot unless all are marked, then unmarks every one:
    // one marks_changed for each listed robot.
    void toggle_all();
    // The robot of the current row, "" on an empty page.
    QString current_robot() const;
    // Emits start_requested with the marked robots, also when there are none.
    void start_marked();
    // Emits open_requested with the current robot, also on an empty page.
    void open_current();
    // Emits details_requested with the current robot; nothing on an empty page.
    void details_current();

    void move_by(int step) override;
    void open_selected() override;
    // Scales the list's margins and spacing and every row.
    void apply_scale(double s);

    QScrollArea* scroll_area() const { return scroll_; }
    QVBoxLayout* list() const { return list_; }
    QLabel* message() const { return message_; }
    QLabel* hint() const { return hint_; }
    const QHash<QString, BackupRow*>& rows() const { return rows_; }
    const QList<QString>& order() const { return order_; }
    // The current row: an index into order().
    int position() const { return position_; }
    double scale() const { return scale_; }

Q_SIGNALS:
    void start_requested(const QStringList& robot_ids);
    void open_requested(const QString& robot_id);
    void details_requested(const QString& robot_id);
    void marks_changed();

protected:
    // Space flips the current row's mark; every other key, and Space on an
    // empty page, goes to KeyPage.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild(const QList<BackupRobot>& robots);
    void set_checked(const QString& robot_id, bool checked);
    void choose(const QString& robot_id);
    void paint_current();

    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* hint_ = nullptr;
    QHash<QString, BackupRow*> rows_;
    QList<QString> order_;
    QSet<QString> unchecked_;
    int position_ = 0;
    double scale_ = 1.0;
};

}  // namespace tp
