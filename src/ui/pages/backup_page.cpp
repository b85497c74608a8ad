/*
 * Shows the robots as a scrolling list of rows with a mark, a status line, a last-backup line and
 * a progress bar, and turns clicks and keys into requests for whoever runs the backups. A row
 * reports a wish to change its mark, and the page updates its set of unmarked ids, writes the mark
 * back to the row and announces the change. The page keeps the display order, the rows by id and
 * the current position, which must be a valid index whenever the list has rows. Rows are replaced
 * only when the list itself changes; texts and progress are updated in place.
 */
#include "ui/pages/backup_page.h"

#include "app/util/rounding.h"
#include "ui/look/plain_tooltip.h"
#include "ui/pages/page_parts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tp {

namespace {

const QColor TRACK{QStringLiteral("#d5dee8")};

}  // namespace

BackupRowGeometry BackupRowGeometry::for_size(const QSizeF& size, double s)
{
    BackupRowGeometry g;
    // Sets the frame and the mark box, which all the following rectangles are measured from, so it
    // comes first.
    g.place(size, s);
    // The 8 pixel margin is not scaled: it allows for an unsteady pointer and doesn't depend on
    // the row's size.
    g.double_click_area = g.box.adjusted(-8, -8, 8, 8);
    g.picture = QRectF(g.box.right() + 10 * s, g.frame.top() + 6 * s, 34 * s, 34 * s);
    // Left edge shared by both text lines and the bar, so they align beside the picture.
    const double x = g.picture.right() + 10 * s;
    const double right = g.frame.right() - 12 * s;
    g.top = QRectF(x, g.frame.top() + 4 * s, right - x, 24 * s);
    g.name_gap = 12 * s;
    g.host_gap = 16 * s;
    g.bottom = QRectF(x, g.top.bottom(), right - x, 18 * s);
    g.bar = QRectF(x, g.frame.bottom() - 6 * s, right - x, 3.5 * s);
    g.bar_radius = 2 * s;
    g.last_px = std::max(9, rounding::scaled(12, s));
    return g;
}

QRectF BackupRowGeometry::filled(double fraction) const
{
    // Written as a negation so that NaN is caught together with zero and negative values. Above 1
    // the bar stays full: for a 200 px bar, 0.25 gives 50 px and 1.3 gives 200.
    if (!(fraction > 0))
        return QRectF(bar.topLeft(), QSizeF(0, bar.height()));
    return QRectF(bar.topLeft(), QSizeF(bar.width() * std::min(1.0, fraction), bar.height()));
}

BackupRow::BackupRow(const QString& robot_id, const QString& name, const QString& host, QWidget* parent)
    : QAbstractButton(parent), robot_id_(robot_id), name_(name), host_(host)
{
    setToolTip(plain_tooltip(name));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);  // the face lightens under the pointer
    setFocusPolicy(Qt::NoFocus);
}

void BackupRow::set_checked(bool checked)
{
    // Only what the row displays. The page's set of unmarked ids decides what gets backed up, so
    // callers outside the page should not change the mark here.
    checked_ = checked;
    update();
}

void BackupRow::set_current(bool current)
{
    current_ = current;
    update();
}

void BackupRow::set_last(const QString& text, const QString& color)
{
    last_ = text;
    last_color_ = color;
    update();
}

void BackupRow::set_status(const QString& text, const QString& color, std::optional<double> fraction)
{
    status_ = text;
    status_color_ = color;
    // An empty fraction removes the bar, while 0 shows the empty track.
    fraction_ = fraction;
    update();
}

void BackupRow::set_scale(double s)
{
    scale_ = s;
    // sizeHint reads scale_, so the new scale has to be stored first. At 1.25 the row becomes 70
    // px high.
    setFixedHeight(sizeHint().height());
    update();
}

QSize BackupRow::sizeHint() const
{
    return QSize(rounding::scaled(420, scale_), rounding::scaled(56, scale_));
}

BackupRowGeometry BackupRow::row_geometry() const
{
    // Worked out afresh on each call, so painting and hit tests agree after a resize or a change
    // of scale.
    return BackupRowGeometry::for_size(QSizeF(size()), scale_);
}

QRectF BackupRow::check_rect() const
{
    return row_geometry().box;
}

void BackupRow::toggle_check()
{
    // Only asks for the opposite mark; checked_ changes when the page answers through set_checked.
    Q_EMIT check_toggled(robot_id_, !checked_);
}

void BackupRow::mousePressEvent(QMouseEvent* event)
{
    // A press handled by the mark box doesn't reach QAbstractButton, so no click follows and
    // marking a row doesn't make it current.
    if (!press_on_mark_box(*event, row_geometry(), [this] { toggle_check(); }))
        QAbstractButton::mousePressEvent(event);
}

void BackupRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is never a press: the first one
    // already flipped the mark or made the row current.
    if (!row_geometry().double_click_area.contains(event->position()))
        Q_EMIT open_requested(robot_id_);
    event->accept();
}

void BackupRow::paintEvent(QPaintEvent*)
{
    const BackupRowGeometry g = row_geometry();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    paint_row_background(p, g, current_, underMouse() || isDown());
    paint_mark_box(p, g, checked_);
    paint_robot_picture(p, g.picture, checked_);

    const RowFonts fonts = row_fonts(font(), g);
    p.setFont(fonts.text);
    // Host and status are measured in the text font, so this must happen before the name font is
    // set. On a 400 px line at scale 1, with a 90 px host and a 100 px status, the name could have
    // 400 - 12 - 106 - 100 = 182 px, but it gets half the line, 200.
    const double host_w = p.fontMetrics().horizontalAdvance(host_) + g.host_gap;
    // A long name gives way to the host and the whole status, down to half the line.
    const double name_room = std::max(g.top.width() / 2,
                                      g.top.width() - g.name_gap - host_w - p.fontMetrics().horizontalAdvance(status_));
    p.setFont(fonts.name);
    const QString name = p.fontMetrics().elidedText(name_, Qt::ElideRight, int(name_room));
    p.setPen(ROW_NAME_COLOR);
    p.drawText(g.top, Qt::AlignVCenter | Qt::AlignLeft, name);
    const double name_w = p.fontMetrics().horizontalAdvance(name) + g.name_gap;

    p.setFont(fonts.text);
    // The status takes what name and host leave. If the name above fills its 200 px, that is 400 -
    // 212 - 106 = 82 px, and the 100 px status is shortened.
    const double room = g.top.width() - name_w - host_w;
    // A very long host can make the room negative, hence the floor at zero.
    const QString status = p.fontMetrics().elidedText(status_, Qt::ElideRight, int(std::max(0.0, room)));
    p.setPen(ROW_HOST_COLOR);
    p.drawText(g.top.adjusted(name_w, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, host_);
    p.setPen(QColor(status_color_));
    p.drawText(g.top, Qt::AlignVCenter | Qt::AlignRight, status);

    QFont last_font = fonts.text;
    last_font.setPixelSize(g.last_px);
    p.setFont(last_font);
    p.setPen(QColor(last_color_));
    p.drawText(g.bottom, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(last_, Qt::ElideRight, int(g.bottom.width())));

    // Tests whether a fraction is present, not its value, so a backup at 0 still shows its track.
    if (fraction_) {
        p.setPen(Qt::NoPen);
        p.setBrush(TRACK);
        p.drawRoundedRect(g.bar, g.bar_radius, g.bar_radius);
        if (*fraction_ > 0) {
            p.setBrush(ROW_MARK_COLOR);  // the progress fills in the mark's colour
            p.drawRoundedRect(g.filled(*fraction_), g.bar_radius, g.bar_radius);
        }
    }
    p.end();
}

BackupPage::BackupPage(QWidget* parent) : KeyPage(parent)
{
    QVBoxLayout* column = page_column(this, QStringLiteral("Backup"));
    const RowList rows = add_row_list(column);
    scroll_ = rows.scroll;
    list_ = rows.list;

    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("menuGroupTitle"));
    message_->setWordWrap(true);
    // Hidden explicitly so that showing the page doesn't show an empty label; set_message reveals
    // it once there is text.
    message_->hide();
    column->addWidget(message_);

    hint_ = add_hint(column);
    hint_->setWordWrap(true);
}

void BackupPage::set_robots(const QList<BackupRobot>& robots)
{
    // Ids key the rows, so a repeated id must be dropped before the comparison and the rebuild.
    const QList<BackupRobot> unique = first_of_each_id(robots);
    QList<BackupRobot> shown;
    for (const QString& id : order_)
        shown.append({id, rows_.value(id)->name(), rows_.value(id)->host()});
    // The same robots in the same order, with equal names and hosts, keep their rows, so repeated
    // calls are cheap and leave the scroll position alone.
    if (unique == shown)
        return;
    rebuild(unique);
    // The position is kept by index, not by robot: with row 2 current, a robot inserted at the top
    // makes the one formerly in row 1 current.
    position_ = clamp_position(position_, int(order_.size()));
    paint_current();
}

void BackupPage::rebuild(const QList<BackupRobot>& robots)
{
    // This may run inside a row's own signal; the old rows live on until
    // control returns, long enough to hand their texts to the new ones.
    const QHash<QString, BackupRow*> old = retire_rows(list_, rows_, order_, this);

    for (const BackupRobot& robot : robots) {
        auto* row = new BackupRow(robot.id, robot.name, robot.host, list_->parentWidget());
        if (const BackupRow* before = old.value(robot.id)) {
            row->set_last(before->last(), before->last_color());
            row->set_status(before->status(), before->status_color(), before->fraction());
        }
        // Marks come from the page's set and not from the old row. A new robot therefore starts
        // marked, and one that was unmarked, removed and listed again is still unmarked.
        row->set_checked(!unchecked_.contains(robot.id));
        row->set_scale(scale_);
        connect(row, &BackupRow::check_toggled, this, &BackupPage::set_checked);
        connect(row, &BackupRow::open_requested, this, &BackupPage::open_requested);
        const QString id = robot.id;
        // The lambda holds its own copy of the id, because the loop's robot is a reference that is
        // gone by the time of a click.
        connect(row, &QAbstractButton::clicked, this, [this, id] { choose(id); });
        append_row(list_, rows_, order_, robot.id, row);
    }
}

void BackupPage::set_last(const QString& robot_id, const QString& text, const QString& color)
{
    // An id without a row gives a null pointer, and late news about a removed robot is dropped.
    if (BackupRow* row = rows_.value(robot_id))
        row->set_last(text, color);
}

void BackupPage::set_status(const QString& robot_id, const QString& text, const QString& color,
                            std::optional<double> fraction)
{
    if (BackupRow* row = rows_.value(robot_id))
        row->set_status(text, color, fraction);
}

void BackupPage::set_message(const QString& text, const QString& color)
{
    message_->setText(text);
    message_->setStyleSheet(QStringLiteral("color: ") + color + QStringLiteral("; font-weight: 600;"));
    // An empty text hides the label, so it takes no space in the column.
    message_->setVisible(!text.isEmpty());
}

void BackupPage::set_hint(const QString& text)
{
    hint_->setText(text);
}

QStringList BackupPage::marked() const
{
    QStringList ids;
    // Walking the display order gives the ids from top to bottom and skips unmarked ids that are
    // no longer listed.
    for (const QString& id : order_) {
        if (!unchecked_.contains(id))
            ids.append(id);
    }
    return ids;
}

bool BackupPage::all_marked() const
{
    // none_of is true for an empty list, so without the first test a page with no robots would
    // count as fully marked.
    return !order_.isEmpty()
        && std::none_of(order_.begin(), order_.end(), [this](const QString& id) { return unchecked_.contains(id); });
}

void BackupPage::toggle_all()
{
    // Decided once, before the loop changes the marks. With one of three robots unmarked the first
    // call marks all and the next unmarks all; marks_changed is emitted for each robot.
    const bool mark = !all_marked();
    // A copy: a receiver of marks_changed may rebuild the list.
    const QList<QString> ids = order_;
    for (const QString& id : ids)
        set_checked(id, mark);
}

QString BackupPage::current_robot() const
{
    return order_.isEmpty() ? QString() : order_.at(position_);
}

void BackupPage::start_marked()
{
    Q_EMIT start_requested(marked());
}

void BackupPage::open_current()
{
    // With no rows this still emits, carrying an empty id, whereas details_current stays silent.
    Q_EMIT open_requested(current_robot());
}

void BackupPage::details_current()
{
    if (!order_.isEmpty())
        Q_EMIT details_requested(current_robot());
}

void BackupPage::move_by(int step)
{
    const int n = int(order_.size());
    if (n == 0)
        return;
    position_ = step_position(position_, step, n);
    paint_current();
}

void BackupPage::open_selected()
{
    open_current();
}

void BackupPage::apply_scale(double s)
{
    // Kept for rebuild, which gives the same scale to rows made later.
    scale_ = s;
    scale_row_list(list_, s);
    for (BackupRow* row : std::as_const(rows_))
        row->set_scale(s);
}

void BackupPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !order_.isEmpty()) {
        // Uses the same path as a press on the mark box, so keyboard and mouse marks can't differ.
        // With an empty list the key goes on to KeyPage.
        rows_.value(order_.at(position_))->toggle_check();
        event->accept();
        return;
    }
    KeyPage::keyPressEvent(event);
}

void BackupPage::set_checked(const QString& robot_id, bool checked)
{
    if (checked)
        unchecked_.remove(robot_id);
    else
        unchecked_.insert(robot_id);
    if (BackupRow* row = rows_.value(robot_id))
        row->set_checked(checked);
    // Comes last because a receiver may call marked() or even rebuild the list; by then the set
    // and the row agree.
    Q_EMIT marks_changed();
}

void BackupPage::choose(const QString& robot_id)
{
    // A replaced row can still deliver a click for an id that has left the list; it is ignored.
    const qsizetype at = order_.indexOf(robot_id);
    if (at < 0)
        return;
    position_ = int(at);
    paint_current();
    setFocus();  // rows never take the focus: the keys act on the list after a click
}

void BackupPage::paint_current()
{
    // Updates all rows, so the previous current row loses its highlight without being remembered.
    for (qsizetype i = 0; i < order_.size(); ++i)
        rows_.value(order_.at(i))->set_current(i == position_);
    // Follows the current row when the keys move it out of the visible part of the list.
    if (!order_.isEmpty())
        scroll_->ensureWidgetVisible(rows_.value(order_.at(position_)));
}

}  // namespace tp
