#pragma once

#include <QFrame>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

// One robot shown as a tab: its configuration id and its name.
struct TabRobot {
    QString id;
    QString name;
};

// The strip of robot tabs on the pendant screen: one checkable tab per robot,
// the robot on screen checked, each tab with the badge its host gives it (a
// kind the style sheet paints, a pending-fault count, a tooltip). A name too
// long for a tab is cut short with an ellipsis. When the tabs do not all fit,
// two arrows page through them. A click on a tab emits selected; the bar
// never changes the robot on screen itself.
class RobotTabBar : public QFrame {
    Q_OBJECT

public:
    explicit RobotTabBar(QWidget* parent = nullptr);

    // Replaces every tab. A repeated id keeps its first entry. The bar shows
    // only for two robots or more.
    void set_tabs(const QList<TabRobot>& robots, const std::optional<QString>& current);
    // Checks the robot's tab (an id without a tab leaves the check as it
    // was) and brings it into view. Never emits selected.
    void set_current(const std::optional<QString>& robot_id);
    // kind: "alarm", "offline" or "". A robot without a tab is ignored.
    void set_badge(const QString& robot_id, const QString& kind, int pending, const QString& tip);
    void apply_scale(double s);

    // Paging: lays the tabs out again from their current widths; nothing
    // while the bar has no tabs, is not visible or has no width.
    void relayout();
    // Brings the robot's tab into view at the next complete layout pass.
    void ensure_visible(const std::optional<QString>& robot_id);
    void page_left();
    void page_right();

    const QHash<QString, QToolButton*>& tabs() const { return tabs_; }
    const QList<QString>& order() const { return order_; }
    const QHash<QString, QString>& kinds() const { return kinds_; }
    // The run of tabs shown: indexes [start, end) of order.
    int start() const { return start_; }
    int end() const { return end_; }
    QToolButton* left_arrow() const { return left_; }
    QToolButton* right_arrow() const { return right_; }
    // The size-hint width of each tab, in tab order.
    QList<int> widths() const;
    // Width left for tabs between the margins, less both arrows when shown.
    int room(bool with_arrows) const;

Q_SIGNALS:
    void selected(const QString& robot_id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* make_arrow(const QString& text, int step);
    // The tab's name, cut to the room a name has at the bar's scale in the
    // tab's font, and its pending-fault count.
    QString tab_text(const QToolButton* tab) const;
    // Whether the bar can be laid out: it has tabs, shows and has a width.
    bool laid_out() const;
    // Marks an arrow red when a robot it hides is in alarm, and lists the
    // hidden robots in its tooltip.
    void mark_arrow(QToolButton* arrow, const QList<QString>& hidden, const QString& side);
    // Both arrows, for the tabs they hide now.
    void mark_arrows();

    QHash<QString, QToolButton*> tabs_;
    QList<QString> order_;
    QHash<QString, QString> kinds_;
    double scale_ = 1.0;
    int start_ = 0;
    int end_ = 0;
    std::optional<QString> want_;
    QButtonGroup* group_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QToolButton* left_ = nullptr;
    QToolButton* right_ = nullptr;
};
