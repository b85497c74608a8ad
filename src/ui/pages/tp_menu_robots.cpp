// The robots menu page and its rows.

#include "ui/pages/tp_menu.h"

#include "app/util/rounding.h"
#include "ui/look/tp_icons.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace tp {

namespace {

// A row's size at scale 1.
constexpr double ROW_WIDTH = 400;
constexpr double ROW_HEIGHT = 46;

const QColor ROW_OUTLINE{QStringLiteral("#b8c4d1")};
const QColor ROW_FILL{QStringLiteral("#f4f7fa")};
const QColor ROW_HOVER_FILL{QStringLiteral("#dfe8f1")};
const QColor ALARM_STRIPE{QStringLiteral("#d63a32")};
const QColor MARK_ON{QStringLiteral("#3d7fc9")};
const QColor MARK_OFF_FRAME{QStringLiteral("#8a97a6")};
const QColor NAME_COLOR{QStringLiteral("#111827")};
const QColor HOST_COLOR{QStringLiteral("#4b5563")};
const QColor FAULTS_COLOR{QStringLiteral("#b91c1c")};
const QColor ON_SCREEN_COLOR{QStringLiteral("#1d4f91")};

const QString ON_SCREEN = QStringLiteral("na tela");

// A row is as high as its size hint at its scale.
void fit_height(RobotRow* row)
{
    row->setFixedHeight(row->sizeHint().height());
}

}  // namespace

RowGeometry RowGeometry::for_size(const QSizeF& size, double s)
{
    RowGeometry g;
    g.frame = QRectF(QPointF(0, 0), size).adjusted(1, 1, -1, -1);
    g.radius = 6 * s;
    const double inset = 2.5 * s;
    g.face = g.frame.adjusted(inset, inset, -inset, -inset);
    g.face_radius = 4 * s;
    g.stripe = QRectF(g.frame.left() + 3 * s, g.frame.top() + 5 * s, 5 * s, g.frame.height() - 10 * s);
    g.stripe_radius = 2 * s;

    const double side = 18 * s;
    g.box = QRectF(1 + 14 * s, size.height() / 2 - side / 2, side, side);
    g.box_radius = 3 * s;
    g.box_pen = 1.6 * s;
    g.press_area = g.box.adjusted(-8 * s, -8 * s, 8 * s, 8 * s);
    const auto at = [&](double fx, double fy) {
        return QPointF(g.box.left() + fx * g.box.width(), g.box.top() + fy * g.box.height());
    };
    g.tick = {at(0.22, 0.52), at(0.42, 0.72), at(0.78, 0.30)};
    g.tick_pen = 2.4 * s;

    const double picture_side = g.frame.height() - 8 * s;
    g.picture = QRectF(g.box.right() + 10 * s, g.frame.top() + 4 * s, picture_side, picture_side);
    const double x = g.picture.right() + 10 * s;
    g.name = QRectF(x, g.frame.top(), 150 * s, g.frame.height());
    g.host = QRectF(x + 150 * s, g.frame.top(), 130 * s, g.frame.height());
    g.status = QRectF(x + 280 * s, g.frame.top(), 140 * s, g.frame.height());
    g.summary = g.frame.adjusted(0, 0, -12 * s, 0);
    g.name_px = std::max(10, rounding::scaled(15, s));
    g.text_px = std::max(9, rounding::scaled(13, s));
    return g;
}

RowSummary row_summary(bool current, int pending)
{
    if (pending == 0)
        return {current ? ON_SCREEN : QString(), ON_SCREEN_COLOR};
    QString text = QStringLiteral("⚠ ") + QString::number(pending) + QStringLiteral(" falha(s)");
    if (current)
        text += QStringLiteral("  ·  ") + ON_SCREEN;
    return {text, FAULTS_COLOR};
}

RobotRow::RobotRow(const QString& robot_id, const QString& name, const QString& host, bool marked, QWidget* parent)
    : QAbstractButton(parent), robot_id_(robot_id), name_(name), host_(host), marked_(marked)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

void RobotRow::set_marked(bool marked)
{
    marked_ = marked;
    update();
}

void RobotRow::set_current(bool current)
{
    current_ = current;
    update();
}

void RobotRow::set_focused(bool focused)
{
    focused_ = focused;
    update();
}

void RobotRow::set_badge(const QString& kind, int pending, const QString& status, const QColor& status_color)
{
    kind_ = kind;
    pending_ = pending;
    status_ = status;
    status_color_ = status_color;
    update();
}

void RobotRow::set_scale(double s)
{
    scale_ = s;
    update();
}

QSize RobotRow::sizeHint() const
{
    return QSize(rounding::scaled(ROW_WIDTH, scale_), rounding::scaled(ROW_HEIGHT, scale_));
}

QRectF RobotRow::check_rect() const
{
    return RowGeometry::for_size(size(), scale_).box;
}

void RobotRow::toggle_check()
{
    Q_EMIT check_toggled(robot_id_, !marked_);
}

void RobotRow::mousePressEvent(QMouseEvent* event)
{
    // A press of any button on or near the box stays accepted here and never
    // presses the button, so it is never a click on the row as well.
    if (RowGeometry::for_size(size(), scale_).press_area.contains(event->position())) {
        if (event->button() == Qt::LeftButton)
            toggle_check();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void RobotRow::paintEvent(QPaintEvent*)
{
    const RowGeometry g = RowGeometry::for_size(size(), scale_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    if (current_) {
        p.setPen(Qt::NoPen);
        p.setBrush(SELECT_BORDER);
        p.drawRoundedRect(g.frame, g.radius, g.radius);
        p.setBrush(SELECT_BG);
        p.drawRoundedRect(g.face, g.face_radius, g.face_radius);
    } else {
        p.setPen(QPen(ROW_OUTLINE, 1));
        p.setBrush(underMouse() || isDown() || focused_ ? ROW_HOVER_FILL : ROW_FILL);
        p.drawRoundedRect(g.frame, g.radius, g.radius);
    }

    if (kind_ == QStringLiteral("alarm")) {
        p.setPen(Qt::NoPen);
        p.setBrush(ALARM_STRIPE);
        p.drawRoundedRect(g.stripe, g.stripe_radius, g.stripe_radius);
    }

    p.setPen(QPen(marked_ ? MARK_ON : MARK_OFF_FRAME, g.box_pen));
    p.setBrush(marked_ ? MARK_ON : QColor(Qt::white));
    p.drawRoundedRect(g.box, g.box_radius, g.box_radius);
    if (marked_) {
        QPainterPath tick(g.tick[0]);
        tick.lineTo(g.tick[1]);
        tick.lineTo(g.tick[2]);
        p.setPen(QPen(Qt::white, g.tick_pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }

    // An unmarked robot's picture is dimmed; its texts never are.
    if (!marked_)
        p.setOpacity(0.45);
    paint_icon(p, QStringLiteral("motion"), g.picture);
    p.setOpacity(1.0);

    QFont text_font = font();
    text_font.setPixelSize(g.name_px);
    text_font.setBold(true);
    p.setFont(text_font);
    p.setPen(NAME_COLOR);
    p.drawText(g.name, Qt::AlignVCenter | Qt::AlignLeft, name_);

    text_font.setBold(false);
    text_font.setPixelSize(g.text_px);
    p.setFont(text_font);
    p.setPen(HOST_COLOR);
    p.drawText(g.host, Qt::AlignVCenter | Qt::AlignLeft, host_);
    p.setPen(status_color_);
    p.drawText(g.status, Qt::AlignVCenter | Qt::AlignLeft, status_);

    const RowSummary summary = row_summary(current_, pending_);
    p.setPen(summary.color);
    p.drawText(g.summary, Qt::AlignVCenter | Qt::AlignRight, summary.text);
}

RobotsPage::RobotsPage(QWidget* parent) : KeyPage(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_page_header(QStringLiteral("Robôs")).first);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("menuScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("menuGroup"));
    list_ = new QVBoxLayout(holder);
    list_->addStretch(1);
    scroll_->setWidget(holder);
    column->addWidget(scroll_, 1);

    hint_ = new QLabel(QStringLiteral("☑ = aparece nas abas da tela (os desmarcados continuam monitorados). "
                                      "Clique no nome para mostrar o robô."));
    hint_->setObjectName(QStringLiteral("menuHint"));
    column->addWidget(hint_);
}

void RobotsPage::set_robots(const QList<RobotEntry>& robots, const std::optional<QString>& current)
{
    // A hand-edited configuration can repeat an id: the first entry wins.
    QList<RobotEntry> listed;
    QSet<QString> seen;
    for (const RobotEntry& robot : robots) {
        if (!seen.contains(robot.id)) {
            seen.insert(robot.id);
            listed.append(robot);
        }
    }

    const bool unchanged = listed.size() == order_.size()
        && std::equal(listed.cbegin(), listed.cend(), order_.cbegin(), [this](const RobotEntry& robot, const QString& id) {
               const RobotRow* row = rows_.value(id);
               return robot.id == id && robot.name == row->name() && robot.host == row->host();
           });
    if (unchanged) {
        for (const RobotEntry& robot : std::as_const(listed))
            rows_.value(robot.id)->set_marked(robot.shown);
    } else {
        rebuild(listed);
    }
    set_current(current);
}

void RobotsPage::rebuild(const QList<RobotEntry>& robots)
{
    // This can run inside a replaced row's own signal: the row leaves the
    // list and stops speaking at once, and goes once control returns to the
    // event loop.
    for (RobotRow* row : std::as_const(rows_)) {
        list_->removeWidget(row);
        row->hide();
        row->disconnect(this);
        row->deleteLater();
    }
    rows_.clear();
    order_.clear();
    for (const RobotEntry& robot : robots) {
        auto* row = new RobotRow(robot.id, robot.name, robot.host, robot.shown);
        connect(row, &RobotRow::check_toggled, this, &RobotsPage::check_toggled);
        connect(row, &RobotRow::clicked, this, [this, id = robot.id] { Q_EMIT chosen(id); });
        row->set_scale(scale_);
        fit_height(row);
        list_->insertWidget(int(order_.size()), row);
        rows_.insert(robot.id, row);
        order_.append(robot.id);
    }
    // A shorter list keeps the keyboard position on a row that exists.
    position_ = std::clamp(position_, 0, std::max(0, int(order_.size()) - 1));
}

void RobotsPage::set_current(const std::optional<QString>& robot_id)
{
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        it.value()->set_current(robot_id == it.key());
        it.value()->set_focused(false);
    }
    if (robot_id && order_.contains(*robot_id))
        position_ = int(order_.indexOf(*robot_id));
}

void RobotsPage::set_badge(const QString& robot_id, const QString& kind, int pending, const QString& status,
                           const QString& color)
{
    if (RobotRow* row = rows_.value(robot_id))
        row->set_badge(kind, pending, status, QColor(color));
}

void RobotsPage::move_by(int step)
{
    const int n = int(order_.size());
    if (n == 0)
        return;
    position_ = ((position_ + step) % n + n) % n;
    for (int i = 0; i < n; ++i)
        rows_.value(order_[i])->set_focused(i == position_);
}

void RobotsPage::open_selected()
{
    if (!order_.isEmpty())
        Q_EMIT chosen(order_[position_]);
}

void RobotsPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !order_.isEmpty()) {
        rows_.value(order_[position_])->toggle_check();
        return;
    }
    KeyPage::keyPressEvent(event);
}

void RobotsPage::apply_scale(double s)
{
    scale_ = s;
    const int side = rounding::scaled_margin(12, s);
    const int end = rounding::scaled_margin(10, s);
    list_->setContentsMargins(side, end, side, end);
    list_->setSpacing(rounding::scaled_margin(6, s));
    for (RobotRow* row : std::as_const(rows_)) {
        row->set_scale(s);
        fit_height(row);
    }
}

}  // namespace tp
