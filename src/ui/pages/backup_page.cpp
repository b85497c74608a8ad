#include "ui/pages/backup_page.h"

#include "app/util/rounding.h"
#include "ui/look/tp_icons.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tp {

namespace {

const QColor FACE{QStringLiteral("#f4f7fa")};
const QColor FACE_HOVER{QStringLiteral("#dfe8f1")};
const QColor FRAME_LINE{QStringLiteral("#b8c4d1")};
const QColor BOX_OFF_BORDER{QStringLiteral("#8a97a6")};
const QColor BOX_OFF_FILL{QStringLiteral("#ffffff")};
const QColor NAME_COLOR{QStringLiteral("#111827")};
const QColor HOST_COLOR{QStringLiteral("#4b5563")};
const QColor TRACK{QStringLiteral("#d5dee8")};
const QColor ACCENT{QStringLiteral("#3d7fc9")};  // the marked box and the progress fill

// The picture of an unmarked robot is drawn at this opacity; its texts are not.
constexpr double UNMARKED_OPACITY = 0.45;

}  // namespace

BackupRowGeometry BackupRowGeometry::for_size(const QSizeF& size, double s)
{
    const double w = size.width();
    const double h = size.height();
    BackupRowGeometry g;
    g.frame = QRectF(1, 1, w - 2, h - 2);
    g.radius = 6 * s;
    g.face = g.frame.adjusted(2.5 * s, 2.5 * s, -2.5 * s, -2.5 * s);
    g.face_radius = 4 * s;
    g.box = QRectF(1 + 14 * s, h / 2 - 9 * s, 18 * s, 18 * s);
    g.box_radius = 3 * s;
    g.box_pen = 1.6 * s;
    g.press_area = g.box.adjusted(-8 * s, -8 * s, 8 * s, 8 * s);
    g.double_click_area = g.box.adjusted(-8, -8, 8, 8);
    const auto at = [&](double fx, double fy) {
        return QPointF(g.box.left() + fx * g.box.width(), g.box.top() + fy * g.box.height());
    };
    g.tick = {at(0.22, 0.52), at(0.42, 0.72), at(0.78, 0.30)};
    g.tick_pen = 2.4 * s;
    g.picture = QRectF(g.box.right() + 10 * s, g.frame.top() + 6 * s, 34 * s, 34 * s);
    const double x = g.picture.right() + 10 * s;
    const double right = g.frame.right() - 12 * s;
    g.top = QRectF(x, g.frame.top() + 4 * s, right - x, 24 * s);
    g.name_gap = 12 * s;
    g.host_gap = 16 * s;
    g.bottom = QRectF(x, g.top.bottom(), right - x, 18 * s);
    g.bar = QRectF(x, g.frame.bottom() - 6 * s, right - x, 3.5 * s);
    g.bar_radius = 2 * s;
    g.name_px = std::max(10, rounding::scaled(15, s));
    g.text_px = std::max(9, rounding::scaled(13, s));
    g.last_px = std::max(9, rounding::scaled(12, s));
    return g;
}

QRectF BackupRowGeometry::filled(double fraction) const
{
    if (!(fraction > 0))
        return QRectF(bar.topLeft(), QSizeF(0, bar.height()));
    return QRectF(bar.topLeft(), QSizeF(bar.width() * std::min(1.0, fraction), bar.height()));
}

BackupRow::BackupRow(const QString& robot_id, const QString& name, const QString& host, QWidget* parent)
    : QAbstractButton(parent), robot_id_(robot_id), name_(name), host_(host)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);  // the face lightens under the pointer
    setFocusPolicy(Qt::NoFocus);
}

void BackupRow::set_checked(bool checked)
{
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
    fraction_ = fraction;
    update();
}

void BackupRow::set_scale(double s)
{
    scale_ = s;
    setFixedHeight(sizeHint().height());
    update();
}

QSize BackupRow::sizeHint() const
{
    return QSize(rounding::scaled(420, scale_), rounding::scaled(56, scale_));
}

BackupRowGeometry BackupRow::row_geometry() const
{
    return BackupRowGeometry::for_size(QSizeF(size()), scale_);
}

QRectF BackupRow::check_rect() const
{
    return row_geometry().box;
}

void BackupRow::toggle_check()
{
    Q_EMIT check_toggled(robot_id_, !checked_);
}

void BackupRow::mousePressEvent(QMouseEvent* event)
{
    if (!row_geometry().press_area.contains(event->position())) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    // Only the left button flips the mark; no button presses the row here.
    if (event->button() == Qt::LeftButton)
        toggle_check();
    event->accept();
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

    if (current_) {
        p.setPen(Qt::NoPen);
        p.setBrush(SELECT_BORDER);
        p.drawRoundedRect(g.frame, g.radius, g.radius);
        p.setBrush(SELECT_BG);
        p.drawRoundedRect(g.face, g.face_radius, g.face_radius);
    } else {
        p.setPen(QPen(FRAME_LINE, 1));
        p.setBrush(underMouse() || isDown() ? FACE_HOVER : FACE);
        p.drawRoundedRect(g.frame, g.radius, g.radius);
    }

    p.setPen(QPen(checked_ ? ACCENT : BOX_OFF_BORDER, g.box_pen));
    p.setBrush(checked_ ? ACCENT : BOX_OFF_FILL);
    p.drawRoundedRect(g.box, g.box_radius, g.box_radius);
    if (checked_) {
        QPainterPath tick(g.tick[0]);
        tick.lineTo(g.tick[1]);
        tick.lineTo(g.tick[2]);
        p.setPen(QPen(Qt::white, g.tick_pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }

    if (!checked_)
        p.setOpacity(UNMARKED_OPACITY);
    paint_icon(p, QStringLiteral("motion"), g.picture);
    p.setOpacity(1.0);

    QFont f = font();
    f.setPixelSize(g.name_px);
    f.setBold(true);
    p.setFont(f);
    p.setPen(NAME_COLOR);
    p.drawText(g.top, Qt::AlignVCenter | Qt::AlignLeft, name_);
    const double name_w = p.fontMetrics().horizontalAdvance(name_) + g.name_gap;

    f.setBold(false);
    f.setPixelSize(g.text_px);
    p.setFont(f);
    const double host_w = p.fontMetrics().horizontalAdvance(host_) + g.host_gap;
    const double room = g.top.width() - name_w - host_w;
    const QString status = p.fontMetrics().elidedText(status_, Qt::ElideRight, int(std::max(0.0, room)));
    p.setPen(HOST_COLOR);
    p.drawText(g.top.adjusted(name_w, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, host_);
    p.setPen(QColor(status_color_));
    p.drawText(g.top, Qt::AlignVCenter | Qt::AlignRight, status);

    f.setPixelSize(g.last_px);
    p.setFont(f);
    p.setPen(QColor(last_color_));
    p.drawText(g.bottom, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(last_, Qt::ElideRight, int(g.bottom.width())));

    if (fraction_) {
        p.setPen(Qt::NoPen);
        p.setBrush(TRACK);
        p.drawRoundedRect(g.bar, g.bar_radius, g.bar_radius);
        if (*fraction_ > 0) {
            p.setBrush(ACCENT);
            p.drawRoundedRect(g.filled(*fraction_), g.bar_radius, g.bar_radius);
        }
    }
    p.end();
}

BackupPage::BackupPage(QWidget* parent) : KeyPage(parent)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(_page_header(QStringLiteral("Backup")).first);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("menuScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("menuGroup"));
    list_ = new QVBoxLayout(inner);
    list_->addStretch(1);
    scroll_->setWidget(inner);
    page->addWidget(scroll_, 1);

    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("menuGroupTitle"));
    message_->setWordWrap(true);
    message_->hide();
    page->addWidget(message_);

    hint_ = new QLabel;
    hint_->setObjectName(QStringLiteral("menuHint"));
    hint_->setWordWrap(true);
    page->addWidget(hint_);
}

void BackupPage::set_robots(const QList<BackupRobot>& robots)
{
    QList<BackupRobot> unique;
    QSet<QString> seen;
    for (const BackupRobot& robot : robots) {
        if (!seen.contains(robot.id)) {
            seen.insert(robot.id);
            unique.append(robot);
        }
    }
    QList<BackupRobot> shown;
    for (const QString& id : order_)
        shown.append({id, rows_.value(id)->name(), rows_.value(id)->host()});
    if (unique == shown)
        return;
    rebuild(unique);
    position_ = std::min(position_, std::max(0, int(order_.size()) - 1));
    paint_current();
}

void BackupPage::rebuild(const QList<BackupRobot>& robots)
{
    // This may run inside a row's own signal: the old rows leave the list
    // and stop talking to the page at once, and go when control returns.
    const QHash<QString, BackupRow*> old = rows_;
    for (BackupRow* row : old) {
        list_->removeWidget(row);
        row->hide();
        row->disconnect(this);
        row->deleteLater();
    }
    rows_.clear();
    order_.clear();

    for (const BackupRobot& robot : robots) {
        auto* row = new BackupRow(robot.id, robot.name, robot.host, list_->parentWidget());
        if (const BackupRow* before = old.value(robot.id)) {
            row->set_last(before->last(), before->last_color());
            row->set_status(before->status(), before->status_color(), before->fraction());
        }
        row->set_checked(!unchecked_.contains(robot.id));
        row->set_scale(scale_);
        connect(row, &BackupRow::check_toggled, this, &BackupPage::set_checked);
        connect(row, &BackupRow::open_requested, this, &BackupPage::open_requested);
        const QString id = robot.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { choose(id); });
        list_->insertWidget(int(order_.size()), row);
        rows_.insert(robot.id, row);
        order_.append(robot.id);
    }
}

void BackupPage::set_last(const QString& robot_id, const QString& text, const QString& color)
{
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
    message_->setVisible(!text.isEmpty());
}

void BackupPage::set_hint(const QString& text)
{
    hint_->setText(text);
}

QStringList BackupPage::marked() const
{
    QStringList ids;
    for (const QString& id : order_) {
        if (!unchecked_.contains(id))
            ids.append(id);
    }
    return ids;
}

bool BackupPage::all_marked() const
{
    return !order_.isEmpty()
        && std::none_of(order_.begin(), order_.end(), [this](const QString& id) { return unchecked_.contains(id); });
}

void BackupPage::toggle_all()
{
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
    position_ = ((position_ + step) % n + n) % n;
    paint_current();
}

void BackupPage::open_selected()
{
    open_current();
}

void BackupPage::apply_scale(double s)
{
    scale_ = s;
    const int side = rounding::scaled_margin(12, s);
    const int end = rounding::scaled_margin(10, s);
    list_->setContentsMargins(side, end, side, end);
    list_->setSpacing(rounding::scaled_margin(6, s));
    for (BackupRow* row : std::as_const(rows_))
        row->set_scale(s);
}

void BackupPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !order_.isEmpty()) {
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
    Q_EMIT marks_changed();
}

void BackupPage::choose(const QString& robot_id)
{
    const qsizetype at = order_.indexOf(robot_id);
    if (at < 0)
        return;
    position_ = int(at);
    paint_current();
    setFocus();  // rows never take the focus: the keys act on the list after a click
}

void BackupPage::paint_current()
{
    for (qsizetype i = 0; i < order_.size(); ++i)
        rows_.value(order_.at(i))->set_current(i == position_);
    if (!order_.isEmpty())
        scroll_->ensureWidgetVisible(rows_.value(order_.at(position_)));
}

}  // namespace tp
