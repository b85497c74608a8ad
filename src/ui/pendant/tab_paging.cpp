#include "ui/pendant/tab_paging.h"

#include "ui/look/plain_tooltip.h"
#include "ui/look/repolish.h"
#include "ui/pendant/robot_tabs.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>

#include <numeric>

namespace tab_paging {

bool all_fit(const QList<int>& widths, int room, int spacing)
{
    if (widths.isEmpty())
        return true;
    const int need = std::accumulate(widths.begin(), widths.end(), 0) + spacing * (int(widths.size()) - 1);
    return need <= room;
}

int fit_from(int start, const QList<int>& widths, int room, int spacing)
{
    int used = 0;
    int end = start;
    while (end < widths.size()) {
        const int need = widths[end] + (end > start ? spacing : 0);
        if (used + need > room && end > start)
            break;
        used += need;
        ++end;
    }
    return end;
}

int fit_until(int last, const QList<int>& widths, int room, int spacing)
{
    int used = 0;
    int start = last + 1;
    while (start > 0) {
        const int need = widths[start - 1] + (start <= last ? spacing : 0);
        if (used + need > room && start <= last)
            break;
        used += need;
        --start;
    }
    return start;
}

}  // namespace tab_paging

// The paging members of RobotTabBar.

int RobotTabBar::room(bool with_arrows) const
{
    const QMargins m = row_->contentsMargins();
    int result = width() - m.left() - m.right();
    // Both arrows are as wide as the left one.
    if (with_arrows)
        result -= 2 * (left_->sizeHint().width() + row_->spacing());
    return result;
}

bool RobotTabBar::laid_out() const
{
    return !order_.isEmpty() && isVisible() && width() > 0;
}

void RobotTabBar::relayout()
{
    if (!laid_out())
        return;
    // A new scale or style sheet gives the tabs another font: the names are
    // cut again to fit it.
    for (QToolButton* tab : std::as_const(tabs_)) {
        const QString text = tab_text(tab);
        if (text != tab->text())
            tab->setText(text);
    }
    const QList<int> widths = this->widths();
    const int n = int(widths.size());
    const int spacing = row_->spacing();
    const bool all_fit = tab_paging::all_fit(widths, room(false), spacing);
    if (all_fit) {
        start_ = 0;
        end_ = n;
    } else {
        const int paged_room = room(true);
        start_ = std::min(start_, n - 1);
        end_ = tab_paging::fit_from(start_, widths, paged_room, spacing);
        const int wanted = want_ ? int(order_.indexOf(*want_)) : -1;
        if (wanted >= 0 && !(start_ <= wanted && wanted < end_)) {
            // Shown first when it lies to the left, last when to the right.
            start_ = wanted < start_ ? wanted : tab_paging::fit_until(wanted, widths, paged_room, spacing);
            end_ = tab_paging::fit_from(start_, widths, paged_room, spacing);
        }
        // The page that reaches the last tab is filled backward from it.
        if (end_ == n)
            start_ = tab_paging::fit_until(n - 1, widths, paged_room, spacing);
    }
    want_.reset();
    for (int i = 0; i < n; ++i) {
        QToolButton* tab = tabs_.value(order_[i]);
        // The layout never squeezes a shown tab below the width counted here.
        tab->setMinimumWidth(widths[i]);
        tab->setVisible(start_ <= i && i < end_);
    }
    left_->setVisible(!all_fit);
    right_->setVisible(!all_fit);
    left_->setEnabled(start_ > 0);
    right_->setEnabled(end_ < n);
    mark_arrows();
}

void RobotTabBar::mark_arrows()
{
    mark_arrow(left_, order_.mid(0, start_), QStringLiteral("à esquerda"));
    mark_arrow(right_, order_.mid(end_), QStringLiteral("à direita"));
}

void RobotTabBar::ensure_visible(const std::optional<QString>& robot_id)
{
    want_ = robot_id;
    relayout();
    // Not laid out yet (no tabs, hidden or without width): try once more
    // from the event loop; the next show lays it out otherwise.
    if (want_)
        QTimer::singleShot(0, this, &RobotTabBar::relayout);
}

void RobotTabBar::page_right()
{
    if (end_ < order_.size()) {
        start_ = end_;
        relayout();
    }
}

void RobotTabBar::page_left()
{
    if (start_ > 0) {
        start_ = tab_paging::fit_until(start_ - 1, widths(), room(true), row_->spacing());
        relayout();
    }
}

void RobotTabBar::mark_arrow(QToolButton* arrow, const QList<QString>& hidden, const QString& side)
{
    QStringList alarms;
    for (const QString& id : hidden) {
        if (kinds_.value(id) == QLatin1String("alarm"))
            alarms.append(tabs_.value(id)->property("name").toString());
    }
    repolish(arrow, "kind", alarms.isEmpty() ? QString() : QStringLiteral("alarm"));
    QString tip;
    if (!hidden.isEmpty())
        tip = QStringLiteral("Mais ") + QString::number(hidden.size()) + QStringLiteral(" robô(s) ") + side;
    if (!alarms.isEmpty())
        tip += QStringLiteral("\nCom falha pendente ou emergência: ") + alarms.join(QStringLiteral(", "));
    arrow->setToolTip(plain_tooltip(tip));
}
