/*
 * Builds a tab bar inside a wide host window and measures it, so that tests can pick a width by
 * the number of tabs that should fit. The measurements come from the bar's own layout and size
 * hints; tab_width() and width_for() need at least one robot.
 */
#include "support/tab_bar_fixture.h"

#include "ui/look/theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>

TabBarFixture::TabBarFixture(int n, const std::optional<QString>& current) : bar(new RobotTabBar(&host))
{
    host.resize(2400, 60);
    host.setStyleSheet(tp_style(1.0));
    bar->apply_scale(1.0);
    bar->set_tabs(robots(n), current);
}

QList<TabRobot> TabBarFixture::robots(int n)
{
    QList<TabRobot> list;
    for (int i = 0; i < n; ++i)
        list.append({id(i), QStringLiteral("Robô %1").arg(i + 1)});
    return list;
}

void TabBarFixture::show_at(int width)
{
    bar->resize(width, 40);
    if (!host.isVisible()) {
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    QCoreApplication::processEvents();
    // A resize is bounded by the widget's minimum size, so this catches a width the bar could not
    // take.
    QCOMPARE(bar->width(), width);
}

int TabBarFixture::tab_width() const
{
    return bar->widths().first();
}

int TabBarFixture::width_for(int k) const
{
    const QMargins m = bar->layout()->contentsMargins();
    const int spacing = bar->layout()->spacing();
    // With no margins, arrows of 20, spacing 4 and tabs of 100, three tabs need 48 + 300 + 8 =
    // 356.
    const int arrows = 2 * (bar->left_arrow()->sizeHint().width() + spacing);
    return m.left() + m.right() + arrows + k * tab_width() + (k - 1) * spacing;
}

QList<int> TabBarFixture::shown() const
{
    QList<int> indexes;
    for (int i = 0; i < bar->order().size(); ++i) {
        if (bar->tabs().value(bar->order()[i])->isVisibleTo(bar))
            indexes.append(i);
    }
    return indexes;
}
