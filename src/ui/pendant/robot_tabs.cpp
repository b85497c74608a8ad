#include "ui/pendant/robot_tabs.h"

#include "app/util/rounding.h"
#include "ui/look/plain_tooltip.h"
#include "ui/look/repolish.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>

namespace {

// The widest a tab shows its robot's name at scale 1: a longer name would
// crowd out the other tabs, or not fit the bar at all. The badge's tooltip
// names the robot in full.
constexpr int NAME_ROOM = 200;

}  // namespace

RobotTabBar::RobotTabBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("robotBar"));
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    row_ = new QHBoxLayout(this);
    left_ = make_arrow(QStringLiteral("◀"), -1);
    right_ = make_arrow(QStringLiteral("▶"), 1);
    row_->addWidget(left_);
    row_->addStretch(1);
    row_->addWidget(right_);
    hide();
}

QToolButton* RobotTabBar::make_arrow(const QString& text, int step)
{
    auto* arrow = new QToolButton;
    arrow->setObjectName(QStringLiteral("robotArrow"));
    arrow->setText(text);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setCursor(Qt::PointingHandCursor);
    arrow->setAutoRepeat(false);
    connect(arrow, &QToolButton::clicked, this, step > 0 ? &RobotTabBar::page_right : &RobotTabBar::page_left);
    arrow->hide();
    return arrow;
}

void RobotTabBar::set_tabs(const QList<TabRobot>& robots, const std::optional<QString>& current)
{
    // The old tabs leave the row and the screen now; they are deleted once
    // control returns to the event loop (a tab's own click may have led
    // here), which a modal box opened meanwhile can keep waiting.
    for (QToolButton* tab : std::as_const(tabs_)) {
        group_->removeButton(tab);
        row_->removeWidget(tab);
        tab->hide();
        tab->deleteLater();
    }
    tabs_.clear();
    order_.clear();
    for (const TabRobot& robot : robots) {
        // A hand-edited configuration can repeat an id: the first entry wins.
        if (tabs_.contains(robot.id))
            continue;
        auto* tab = new QToolButton;
        tab->setObjectName(QStringLiteral("robotTab"));
        tab->setCheckable(true);
        tab->setFocusPolicy(Qt::NoFocus);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setProperty("name", robot.name);
        tab->setText(tab_text(tab));
        connect(tab, &QToolButton::clicked, this, [this, id = robot.id] { Q_EMIT selected(id); });
        group_->addButton(tab);
        row_->insertWidget(1 + order_.size(), tab);
        tabs_.insert(robot.id, tab);
        order_.append(robot.id);
    }
    QHash<QString, QString> kept;
    for (const QString& id : std::as_const(order_))
        kept.insert(id, kinds_.value(id));
    kinds_ = kept;
    start_ = 0;
    setVisible(order_.size() > 1);
    set_current(current);
}

void RobotTabBar::set_current(const std::optional<QString>& robot_id)
{
    if (robot_id) {
        if (QToolButton* tab = tabs_.value(*robot_id))
            tab->setChecked(true);
    }
    ensure_visible(robot_id);
}

void RobotTabBar::set_badge(const QString& robot_id, const QString& kind, int pending, const QString& tip)
{
    QToolButton* tab = tabs_.value(robot_id);
    if (!tab)
        return;
    tab->setProperty("pending", pending);
    const QString text = tab_text(tab);
    tab->setToolTip(plain_tooltip(tip));
    kinds_.insert(robot_id, kind);
    // Badges are set again at every refresh: the tabs are measured anew only
    // when a tab's text or look changed, and laid out again only when that
    // tab's width changed; a new kind alone marks the arrows again.
    const bool new_kind = tab->property("kind").toString() != kind;
    if (text == tab->text() && !new_kind)
        return;
    const int width = tab->sizeHint().width();
    tab->setText(text);
    repolish(tab, "kind", kind);
    if (tab->sizeHint().width() != width)
        relayout();
    else if (new_kind && laid_out())
        mark_arrows();
}

QString RobotTabBar::tab_text(const QToolButton* tab) const
{
    const QString name = tab->fontMetrics().elidedText(tab->property("name").toString(), Qt::ElideRight,
                                                       rounding::scaled(NAME_ROOM, scale_));
    const int pending = tab->property("pending").toInt();
    return pending != 0 ? name + QStringLiteral("  ⚠") + QString::number(pending) : name;
}

QList<int> RobotTabBar::widths() const
{
    QList<int> result;
    result.reserve(order_.size());
    for (const QString& id : order_)
        result.append(tabs_.value(id)->sizeHint().width());
    return result;
}

void RobotTabBar::apply_scale(double s)
{
    scale_ = s;
    const int side = rounding::scaled_margin(3, s);
    row_->setContentsMargins(side, rounding::scaled_margin(2, s), side, 0);
    row_->setSpacing(rounding::scaled_margin(2, s));
    QTimer::singleShot(0, this, &RobotTabBar::relayout);
}

void RobotTabBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    relayout();
}

void RobotTabBar::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    QTimer::singleShot(0, this, &RobotTabBar::relayout);
}
