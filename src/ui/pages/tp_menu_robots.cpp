// The robots menu page and its rows.

#include "ui/pages/tp_menu.h"

#include "app/util/rounding.h"
#include "ui/look/plain_tooltip.h"
#include "ui/pages/page_parts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tp {

namespace {

// A row's size at scale 1.
constexpr double ROW_WIDTH = 400;
constexpr double ROW_HEIGHT = 46;

const QColor ALARM_STRIPE{QStringLiteral("#d63a32")};
const QColor FAULTS_COLOR{QStringLiteral("#b91c1c")};
const QColor ON_SCREEN_COLOR{QStringLiteral("#1d4f91")};

const QString ON_SCREEN = QStringLiteral("na tela");

// A row is as high as its size hint at its scale.
void fit_height(RobotRow* row)
{
    // The hint is computed from the row's scale, so this must follow each set_scale(); otherwise
    // the row keeps its old height.
    row->setFixedHeight(row->sizeHint().height());
}

}  // namespace

RowGeometry RowGeometry::for_size(const QSizeF& size, double s)
{
    RowGeometry g;
    // place() has to run first, since the parts below are measured from g.frame and g.box.
    g.place(size, s);
    g.stripe = QRectF(g.frame.left() + 3 * s, g.frame.top() + 5 * s, 5 * s, g.frame.height() - 10 * s);
    g.stripe_radius = 2 * s;

    const double picture_side = g.frame.height() - 8 * s;
    g.picture = QRectF(g.box.right() + 10 * s, g.frame.top() + 4 * s, picture_side, picture_side);
    const double x = g.picture.right() + 10 * s;
    // Name, host and status are columns at fixed offsets from x: at scale 1 they cover 0 to 150,
    // 150 to 280 and 280 to 420. They don't depend on the row's width, so they line up from row to
    // row.
    g.name = QRectF(x, g.frame.top(), 150 * s, g.frame.height());
    g.host = QRectF(x + 150 * s, g.frame.top(), 130 * s, g.frame.height());
    g.status = QRectF(x + 280 * s, g.frame.top(), 140 * s, g.frame.height());
    // The summary has the whole frame as its box, less a right margin, because its text is aligned
    // to the right.
    g.summary = g.frame.adjusted(0, 0, -12 * s, 0);
    return g;
}

// Pending faults decide the colour, even on the current robot. With 2 pending the text is "⚠ 2
// falha(s)", followed by "na tela" if the robot is current; with none it is "na tela" alone, or
// empty for another robot.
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
    setToolTip(plain_tooltip(name));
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

// Of the kinds, only "alarm" changes the painting, by adding the stripe. The pending count goes
// into the summary on the right.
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

// Measures with the same font and column width that paintEvent() uses, so the shortened name is
// exactly what the row displays.
QString RobotRow::shown_name() const
{
    const RowGeometry g = RowGeometry::for_size(size(), scale_);
    return QFontMetricsF(row_fonts(font(), g).name).elidedText(name_, Qt::ElideRight, g.name.width());
}

QRectF RobotRow::check_rect() const
{
    return RowGeometry::for_size(size(), scale_).box;
}

// Asks for the opposite state without changing marked_. The box changes only when set_marked() is
// called, so the row shows what its owner has accepted.
void RobotRow::toggle_check()
{
    Q_EMIT check_toggled(robot_id_, !marked_);
}

void RobotRow::mousePressEvent(QMouseEvent* event)
{
    // A press taken by the mark box never reaches the button base class, so it leads to no
    // clicked() and the robot isn't opened as well.
    if (!press_on_mark_box(*event, RowGeometry::for_size(size(), scale_), [this] { toggle_check(); }))
        QAbstractButton::mousePressEvent(event);
}

void RobotRow::paintEvent(QPaintEvent*)
{
    const RowGeometry g = RowGeometry::for_size(size(), scale_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The row at the keyboard position gets the same background as one under the mouse.
    paint_row_background(p, g, current_, underMouse() || isDown() || focused_);
    if (kind_ == QStringLiteral("alarm")) {
        p.setPen(Qt::NoPen);
        p.setBrush(ALARM_STRIPE);
        p.drawRoundedRect(g.stripe, g.stripe_radius, g.stripe_radius);
    }

    paint_mark_box(p, g, marked_);
    paint_robot_picture(p, g.picture, marked_);

    const RowFonts fonts = row_fonts(font(), g);
    p.setFont(fonts.name);
    p.setPen(ROW_NAME_COLOR);
    p.drawText(g.name, Qt::AlignVCenter | Qt::AlignLeft, shown_name());

    p.setFont(fonts.text);
    p.setPen(ROW_HOST_COLOR);
    p.drawText(g.host, Qt::AlignVCenter | Qt::AlignLeft, host_);
    p.setPen(status_color_);
    p.drawText(g.status, Qt::AlignVCenter | Qt::AlignLeft, status_);

    // The font set for the host is still in force here and serves the status and the summary too.
    const RowSummary summary = row_summary(current_, pending_);
    p.setPen(summary.color);
    p.drawText(g.summary, Qt::AlignVCenter | Qt::AlignRight, summary.text);
}

RobotsPage::RobotsPage(QWidget* parent) : KeyPage(parent)
{
    QVBoxLayout* column = page_column(this, QStringLiteral("Robôs"));
    const RowList rows = add_row_list(column);
    scroll_ = rows.scroll;
    list_ = rows.list;
    hint_ = add_hint(column, QStringLiteral("☑ = aparece nas abas da tela (os desmarcados continuam monitorados). "
                                            "Clique no nome para mostrar o robô."));
}

// Keeps the existing rows when ids, names, hosts and order are the same, and then only updates the
// marks. That preserves the badges; after a rebuild the rows are new and need set_badge() again.
void RobotsPage::set_robots(const QList<RobotEntry>& robots, const std::optional<QString>& current)
{
    // rows_ has one row for each id, so a repeated id must not get into order_.
    const QList<RobotEntry> listed = first_of_each_id(robots);
    // The sizes are compared first because this form of std::equal reads as many ids from order_
    // as there are entries in listed.
    const bool unchanged = listed.size() == order_.size()
        && std::equal(listed.cbegin(), listed.cend(), order_.cbegin(), [this](const RobotEntry& robot, const QString& id) {
               // The row is used without a null check, which relies on order_ and rows_ holding
               // the same ids.
               const RobotRow* row = rows_.value(id);
               return robot.id == id && robot.name == row->name() && robot.host == row->host();
           });
    if (unchanged) {
        for (const RobotEntry& robot : listed)
            rows_.value(robot.id)->set_marked(robot.shown);
    } else {
        rebuild(listed);
    }
    set_current(current);
}

void RobotsPage::rebuild(const QList<RobotEntry>& robots)
{
    // Safe inside a replaced row's own signal: the old rows go with the
    // event loop.
    retire_rows(list_, rows_, order_, this);
    for (const RobotEntry& robot : robots) {
        auto* row = new RobotRow(robot.id, robot.name, robot.host, robot.shown);
        connect(row, &RobotRow::check_toggled, this, &RobotsPage::check_toggled);
        // The id is captured by value, since the robot entry is gone by the time of a click.
        connect(row, &RobotRow::clicked, this, [this, id = robot.id] { Q_EMIT chosen(id); });
        // New rows take the page's stored scale, and it must be set before the height is derived
        // from it.
        row->set_scale(scale_);
        fit_height(row);
        append_row(list_, rows_, order_, robot.id, row);
    }
    // A shorter list keeps the keyboard position on a row that exists.
    position_ = clamp_position(position_, int(order_.size()));
}

// Also clears the keyboard highlight, while position_ moves to the current robot so that the next
// arrow key starts from there. With no robot, or one not listed, position_ stays as it was.
void RobotsPage::set_current(const std::optional<QString>& robot_id)
{
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        // An empty optional equals no key, so without a current robot no row is marked as current.
        it.value()->set_current(robot_id == it.key());
        it.value()->set_focused(false);
    }
    if (robot_id && order_.contains(*robot_id))
        position_ = int(order_.indexOf(*robot_id));
}

// A robot without a row is ignored.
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
    // The position is stored first, then the loop leaves exactly one row highlighted. Nothing is
    // opened until open_selected().
    position_ = step_position(position_, step, n);
    for (int i = 0; i < n; ++i)
        rows_.value(order_[i])->set_focused(i == position_);
}

void RobotsPage::open_selected()
{
    // rebuild() clamps position_ to the list, so an empty list is the only case to guard against.
    if (!order_.isEmpty())
        Q_EMIT chosen(order_[position_]);
}

void RobotsPage::keyPressEvent(QKeyEvent* event)
{
    // Space toggles the mark at the keyboard position and goes no further. With an empty list it
    // is passed on like other keys.
    if (event->key() == Qt::Key_Space && !order_.isEmpty()) {
        rows_.value(order_[position_])->toggle_check();
        return;
    }
    KeyPage::keyPressEvent(event);
}

void RobotsPage::apply_scale(double s)
{
    // Stored for the rows that a later rebuild() creates.
    scale_ = s;
    scale_row_list(list_, s);
    for (RobotRow* row : std::as_const(rows_)) {
        row->set_scale(s);
        fit_height(row);
    }
}

}  // namespace tp
