#pragma once

#include "ui/pendant/robot_tabs.h"

#include <QList>
#include <QWidget>
#include <QString>

// A robot tab bar with the pendant style sheet at scale 1 and n robots
// "Robô 1", "Robô 2", ... of ids "r1", "r2", ...; digits are of one width,
// so (below ten robots) every bare tab is equally wide.
class TabBarFixture {
public:
    explicit TabBarFixture(int n, const std::optional<QString>& current = std::nullopt);

    static QList<TabRobot> robots(int n);
    static QString id(int index) { return QStringLiteral("r%1").arg(index + 1); }

    // Gives the bar the width and lets its deferred layout run.
    void show_at(int width);
    // The width at which exactly k bare tabs fit between the arrows.
    int width_for(int k) const;
    int tab_width() const;
    // The indexes of the tabs shown.
    QList<int> shown() const;

    // The bar lies in a shown host window, as on the pendant screen.
    QWidget host;
    RobotTabBar* bar;
};
