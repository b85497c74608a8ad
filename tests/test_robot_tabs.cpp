/*
 * Drives the pendant's robot tab bar through its public calls and checks the buttons, badges,
 * selection, scaling and overflow arrows that result. set_tabs() replaces the buttons, so a new
 * one starts without badge or tooltip even where kinds() still remembers the robot's state.
 * Replaced buttons are deleted later, and a new scale chooses the fitting tabs later too, so in
 * several tests it matters whether the event loop has run between a call and its check.
 */
#include "app/util/rounding.h"
#include "support/shown_text.h"
#include "support/tab_bar_fixture.h"
#include "ui/look/repolish.h"
#include "ui/look/theme.h"
#include "ui/pendant/robot_tabs.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

const QString WARNING_SIGN = QStringLiteral("⚠");

// Counts the polish calls the style receives.
class CountingStyle : public QProxyStyle {
public:
    using QProxyStyle::polish;
    // Overriding this overload alone would hide those for palettes and applications; the
    // using-declaration above keeps them reachable. The call is passed on so that the widget is
    // still styled.
    void polish(QWidget* widget) override
    {
        ++polished;
        QProxyStyle::polish(widget);
    }
    int polished = 0;
};

// Builds each name from its id, so "a" becomes "Robô a" and a test can tell the expected text from
// the id alone.
QList<TabRobot> pairs(const QStringList& ids)
{
    QList<TabRobot> list;
    for (const QString& id : ids)
        list.append({id, QStringLiteral("Robô ") + id});
    return list;
}

}  // namespace

class TestRobotTabs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void new_bar_is_hidden_with_hidden_arrows()
    {
        RobotTabBar bar;
        QCOMPARE(bar.objectName(), QStringLiteral("robotBar"));
        QVERIFY(bar.isHidden());
        QVERIFY(bar.tabs().isEmpty());
        QCOMPARE(bar.left_arrow()->objectName(), QStringLiteral("robotArrow"));
        QCOMPARE(bar.left_arrow()->text(), QStringLiteral("◀"));
        QCOMPARE(bar.right_arrow()->text(), QStringLiteral("▶"));
        QVERIFY(bar.left_arrow()->isHidden() && bar.right_arrow()->isHidden());
    }

    void bar_shows_only_for_two_robots_or_more()
    {
        TabBarFixture f(1);
        // isVisible() is true only while the ancestors are visible too, so the fixture goes on
        // screen before the list grows.
        f.show_at(600);
        QVERIFY(f.bar->isHidden());
        f.bar->set_tabs(TabBarFixture::robots(2), std::nullopt);
        QVERIFY(f.bar->isVisible());
        f.bar->set_tabs(TabBarFixture::robots(1), std::nullopt);
        QVERIFY(f.bar->isHidden());
        f.bar->set_tabs({}, std::nullopt);
        QVERIFY(f.bar->isHidden());
        QVERIFY(f.bar->order().isEmpty() && f.bar->kinds().isEmpty());
    }

    // A hand-edited configuration can hold one robot twice: its first entry
    // keeps the tab and no tab is left without its robot.
    void repeated_id_keeps_its_first_entry()
    {
        QWidget host;
        // The host owns the bar and deletes it with its other children, so the reference needs no
        // delete.
        RobotTabBar& bar = *new RobotTabBar(&host);
        bar.set_tabs({{"a", "Primeiro"}, {"b", "B"}, {"a", "Segundo"}}, QStringLiteral("a"));
        QCOMPARE(bar.order(), QList<QString>({"a", "b"}));
        QCOMPARE(bar.tabs().size(), 2);
        QCOMPARE(bar.kinds().size(), 2);
        QCOMPARE(bar.tabs().value("a")->text(), QStringLiteral("Primeiro"));
        // Searches the child widgets and not tabs(): a button built for the repeated entry and
        // then lost from tabs() would turn up here as a third.
        QCOMPARE(bar.findChildren<QToolButton*>(QStringLiteral("robotTab")).size(), 2);
        QVERIFY(bar.tabs().value("a")->isChecked());
        bar.set_tabs({{"a", "A"}, {"a", "A de novo"}}, std::nullopt);
        QVERIFY(bar.isHidden());  // one robot, one tab
    }

    void tabs_are_made_in_list_order()
    {
        QWidget host;
        RobotTabBar& bar = *new RobotTabBar(&host);
        bar.set_tabs(pairs({"c", "a", "b"}), std::nullopt);
        // A QPointer turns null when its object is deleted, which is how the test tells a replaced
        // button that is still waiting from one that is gone.
        const QPointer<QToolButton> old = bar.tabs().value("a");
        bar.set_tabs(pairs({"b", "d"}), QStringLiteral("d"));
        QCOMPARE(bar.order(), QList<QString>({"b", "d"}));
        QVERIFY(bar.tabs().value("d")->isChecked());
        const QToolButton* tab = bar.tabs().value("b");
        QCOMPARE(tab->objectName(), QStringLiteral("robotTab"));
        QVERIFY(tab->isCheckable());
        QCOMPARE(tab->text(), QStringLiteral("Robô b"));
        QCOMPARE(tab->property("name").toString(), QStringLiteral("Robô b"));
        // Not set at all, which is different from the empty string that a cleared badge leaves.
        QVERIFY(!tab->property("kind").isValid());
        QVERIFY(tab->toolTip().isEmpty());
        QCOMPARE(tab->focusPolicy(), Qt::NoFocus);
        QCOMPARE(tab->cursor().shape(), Qt::PointingHandCursor);

        // The replaced tabs go once control returns to the event loop; the
        // row then holds the left arrow, the tabs, the stretch and the right arrow.
        QVERIFY(old);
        // Processing ordinary events may leave deferred deletions waiting, so they are asked for
        // by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
        auto* row = static_cast<QHBoxLayout*>(bar.layout());
        QCOMPARE(row->count(), 5);
        QCOMPARE(row->itemAt(0)->widget(), bar.left_arrow());
        QCOMPARE(row->itemAt(1)->widget(), bar.tabs().value("b"));
        QCOMPARE(row->itemAt(2)->widget(), bar.tabs().value("d"));
        QVERIFY(row->itemAt(3)->spacerItem());
        QCOMPARE(row->itemAt(4)->widget(), bar.right_arrow());
    }

    void badge_text_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("text");
        // The badge is two spaces, the sign and the count with nothing between those two: "R1"
        // with 3 pending gives "R1  ⚠3".
        QTest::newRow("three") << 3 << QStringLiteral("R1  ") + WARNING_SIGN + QStringLiteral("3");
        QTest::newRow("twelve") << 12 << QStringLiteral("R1  ") + WARNING_SIGN + QStringLiteral("12");
        QTest::newRow("thousands without separator") << 1234 << QStringLiteral("R1  ") + WARNING_SIGN + QStringLiteral("1234");
        // The kind is still "alarm" in this row, so it is the count and not the kind that decides
        // whether the sign shows.
        QTest::newRow("none") << 0 << QStringLiteral("R1");
    }

    void badge_text()
    {
        QFETCH(int, pending);
        QFETCH(QString, text);
        QWidget host;
        RobotTabBar& bar = *new RobotTabBar(&host);
        bar.set_tabs({{"r1", "R1"}, {"r2", "R2"}}, std::nullopt);
        bar.set_badge("r1", QStringLiteral("alarm"), pending, QStringLiteral("R1 (10.0.0.1)\nOnline"));
        // set_badge() changes the button in place, so this pointer also serves after the second
        // call below; a set_tabs() in between would have replaced the button.
        const QToolButton* tab = bar.tabs().value("r1");
        QCOMPARE(tab->text(), text);
        QCOMPARE(tab->toolTip(), QStringLiteral("R1 (10.0.0.1)\nOnline"));
        QCOMPARE(tab->property("kind").toString(), QStringLiteral("alarm"));
        QCOMPARE(bar.kinds().value("r1"), QStringLiteral("alarm"));
        // Clearing the count brings the bare name back.
        bar.set_badge("r1", QString(), 0, QString());
        QCOMPARE(tab->text(), QStringLiteral("R1"));
        QCOMPARE(tab->property("kind").toString(), QString());
    }

    void long_name_is_cut_short_data()
    {
        QTest::addColumn<double>("s");
        QTest::newRow("0.7") << 0.7;
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.3") << 1.3;
    }

    // A name longer than the bar is cut short, and the other robots keep
    // their tabs beside it on the pendant's screen width.
    void long_name_is_cut_short()
    {
        QFETCH(double, s);
        const QString name = QStringLiteral("Solda a ponto da célula 14, manipulador das portas traseiras, "
                                            "linha 3 da carroceria, segundo turno, estação de retrabalho B");
        QWidget host;
        host.setStyleSheet(tp_style(s));
        auto* column = new QHBoxLayout(&host);
        // With no margins the bar gets the host's whole width, so the width set below is the one
        // the tabs have to share.
        column->setContentsMargins(0, 0, 0, 0);
        auto* bar = new RobotTabBar;
        column->addWidget(bar);
        bar->apply_scale(s);
        bar->set_tabs({{"r1", name}, {"r2", "Solda 2"}, {"r3", "Paletizador"}}, QStringLiteral("r1"));
        const int width = rounding::scaled(776, s);
        host.resize(width, 60);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCoreApplication::processEvents();

        // A layout gives its window a minimum size, so a tab that claimed room for the whole name
        // would have pushed the host wider than it was asked to be.
        QCOMPARE(host.width(), width);
        QVERIFY(bar->left_arrow()->isHidden());
        // The row starts at the first tab, as the left arrow is hidden, so an end of 3 means that
        // all three tabs are on show.
        QCOMPARE(bar->end(), 3);
        QToolButton* tab = bar->tabs().value("r1");
        QVERIFY(tab->text().endsWith(u'…'));
        // The ellipsis is a single character: with it chopped off, the rest must be the unchanged
        // beginning of the name.
        QVERIFY(name.startsWith(tab->text().chopped(1)));
        // Only the text is cut; the property keeps the full name.
        QCOMPARE(tab->property("name").toString(), name);
        QCOMPARE(bar->tabs().value("r2")->text(), QStringLiteral("Solda 2"));
        QCOMPARE(bar->tabs().value("r3")->text(), QStringLiteral("Paletizador"));

        // The badge follows the shortened name.
        const QString shortened = tab->text();
        // The count goes after the ellipsis, so a long name cannot push it out of sight. The
        // tooltip still carries the full name.
        bar->set_badge("r1", QStringLiteral("alarm"), 3, name);
        QCOMPARE(tab->text(), shortened + QStringLiteral("  ") + WARNING_SIGN + QStringLiteral("3"));
        QCOMPARE(tab->toolTip(), name);
    }

    void kinds_survive_a_new_list_but_the_new_tab_starts_bare()
    {
        QWidget host;
        RobotTabBar& bar = *new RobotTabBar(&host);
        bar.set_tabs(pairs({"a", "b", "c"}), std::nullopt);
        bar.set_badge("a", QStringLiteral("alarm"), 2, QStringLiteral("tip"));
        bar.set_badge("b", QStringLiteral("offline"), 0, QStringLiteral("tip"));
        bar.set_tabs(pairs({"a", "d"}), std::nullopt);
        QCOMPARE(bar.kinds().value("a"), QStringLiteral("alarm"));
        QCOMPARE(bar.kinds().value("d"), QString());
        // value() gives an empty string for a missing key as well, so only contains() shows that
        // the new robot has an entry.
        QVERIFY(bar.kinds().contains("d"));
        QVERIFY(!bar.kinds().contains("b"));
        QCOMPARE(bar.kinds().size(), 2);
        const QToolButton* tab = bar.tabs().value("a");
        QCOMPARE(tab->text(), QStringLiteral("Robô a"));
        // kinds() already says "alarm" for this robot, but its new button carries none of it.
        // Whoever calls set_tabs() has to set the badges again.
        QVERIFY(!tab->property("kind").isValid());
        QVERIFY(tab->toolTip().isEmpty());
        // The same badge set again dresses the new tab.
        bar.set_badge("a", QStringLiteral("alarm"), 2, QStringLiteral("tip"));
        // The kind is the same as the one remembered, and the badge must still be applied:
        // skipping it as unchanged would leave the new button bare.
        QCOMPARE(tab->property("kind").toString(), QStringLiteral("alarm"));
        QCOMPARE(tab->text(), QStringLiteral("Robô a  ") + WARNING_SIGN + QStringLiteral("2"));
    }

    void badge_for_a_robot_without_tab_is_ignored()
    {
        QWidget host;
        RobotTabBar& bar = *new RobotTabBar(&host);
        bar.set_tabs(pairs({"a", "b"}), std::nullopt);
        bar.set_badge("z", QStringLiteral("alarm"), 5, QStringLiteral("tip"));
        // kinds() follows the tab list: a badge for an unknown robot must not add an entry.
        QVERIFY(!bar.kinds().contains("z"));
        QCOMPARE(bar.kinds().value("a"), QString());
        QCOMPARE(bar.tabs().size(), 2);
    }

    void clicks_select_and_setters_never_do()
    {
        TabBarFixture f(3);
        f.show_at(600);
        QSignalSpy selected(f.bar, &RobotTabBar::selected);
        // Each of the setters is tried, with a change of the checked tab among them. As they emit
        // nothing, a listener can call them in answer to selected() without setting off another
        // signal.
        f.bar->set_current(TabBarFixture::id(1));
        f.bar->set_tabs(TabBarFixture::robots(3), TabBarFixture::id(2));
        f.bar->set_current(std::nullopt);
        QCOMPARE(selected.size(), 0);

        QToolButton* second = f.bar->tabs().value(TabBarFixture::id(1));
        QTest::mouseClick(second, Qt::LeftButton);
        // The tab is already checked by now. The second click must emit again, with the same id,
        // and must not uncheck it.
        QTest::mouseClick(second, Qt::LeftButton);
        QCOMPARE(selected.size(), 2);
        QCOMPARE(selected.at(0).at(0).toString(), TabBarFixture::id(1));
        QCOMPARE(selected.at(1).at(0).toString(), TabBarFixture::id(1));
        QVERIFY(second->isChecked());
    }

    void set_current_checks_one_tab_at_most()
    {
        QWidget host;
        RobotTabBar& bar = *new RobotTabBar(&host);
        bar.set_tabs(pairs({"a", "b", "c"}), std::nullopt);
        // Gathers every checked tab instead of stopping at the first, so two checked at once would
        // show up as a longer list.
        const auto checked = [&bar] {
            QStringList ids;
            for (const QString& id : bar.order())
                if (bar.tabs().value(id)->isChecked())
                    ids.append(id);
            return ids;
        };
        QCOMPARE(checked(), QStringList());
        bar.set_current(QStringLiteral("b"));
        QCOMPARE(checked(), QStringList({"b"}));
        bar.set_current(QStringLiteral("c"));
        QCOMPARE(checked(), QStringList({"c"}));
        // An id without a tab, like the nullopt after it, leaves the selection alone: "c" stays
        // checked. Only a new list can bring back the state with nothing checked.
        bar.set_current(QStringLiteral("zz"));
        QCOMPARE(checked(), QStringList({"c"}));
        bar.set_current(std::nullopt);
        QCOMPARE(checked(), QStringList({"c"}));
    }

    void repolish_restyles_only_on_change()
    {
        QToolButton tab;
        CountingStyle style;
        tab.setStyle(&style);
        // Setting the style may polish the button by itself, so the count starts from here.
        style.polished = 0;
        repolish(&tab, "kind", QString());  // never set: differs from ""
        QCOMPARE(style.polished, 1);
        QCOMPARE(tab.property("kind").toString(), QString());
        repolish(&tab, "kind", QString());
        QCOMPARE(style.polished, 1);
        // A style sheet rule that depends on a property takes effect only when the widget is
        // polished again. So the change to "alarm" must add one call, from 1 to 2, and the repeat
        // after it none.
        repolish(&tab, "kind", QStringLiteral("alarm"));
        QCOMPARE(style.polished, 2);
        repolish(&tab, "kind", QStringLiteral("alarm"));
        QCOMPARE(style.polished, 2);
    }

    void alarm_kind_takes_the_alarm_look()
    {
        TabBarFixture f(2);
        f.show_at(600);
        QToolButton* tab = f.bar->tabs().value(TabBarFixture::id(0));
        // The sample is taken in the middle of the tab, two pixels below its top edge, where the
        // background shows and not the text.
        const QColor plain = tab->grab().toImage().pixelColor(tab->width() / 2, 2);
        f.bar->set_badge(TabBarFixture::id(0), QStringLiteral("alarm"), 1, QString());
        // No event loop runs between the badge and this grab, so the new look has to be in place
        // when set_badge() returns.
        const QColor alarm = tab->grab().toImage().pixelColor(tab->width() / 2, 2);
        // The two colours are written out here, so a change to them in the theme has to be
        // repeated in this test.
        QCOMPARE(plain, QColor(QStringLiteral("#a9c1d9")));
        QCOMPARE(alarm, QColor(QStringLiteral("#d63a32")));
    }

    // The rows follow from base margins of 3, 2, 3, 0 and a base spacing of 2, each multiplied by
    // the scale, with halves rounded to the even number. At 1.25 that is 3.75 to 4 and 2.5 to 2.
    void scale_sets_margins_and_spacing_data()
    {
        QTest::addColumn<double>("s");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<int>("spacing");
        QTest::newRow("1") << 1.0 << QMargins(3, 2, 3, 0) << 2;
        QTest::newRow("1.25: 2.5 goes to 2") << 1.25 << QMargins(4, 2, 4, 0) << 2;
        QTest::newRow("1.5: 4.5 goes to 4") << 1.5 << QMargins(4, 3, 4, 0) << 3;
        // Here 1.5 goes up to 2, where 2.5 and 4.5 went down: the halves go to the even neighbour
        // and are not simply cut.
        QTest::newRow("0.5") << 0.5 << QMargins(2, 1, 2, 0) << 1;
        // 2 times 0.25 is 0.5, which would round to 0 and is held at 1. The bottom margin is
        // exempt from that floor and stays 0.
        QTest::newRow("0.25: floor of 1") << 0.25 << QMargins(1, 1, 1, 0) << 1;
    }

    void scale_sets_margins_and_spacing()
    {
        QFETCH(double, s);
        QFETCH(QMargins, margins);
        QFETCH(int, spacing);
        RobotTabBar bar;
        bar.apply_scale(s);
        // Read straight after the call: margins and spacing change at once, and only the choice of
        // the tabs that fit waits for the event loop.
        QCOMPARE(bar.layout()->contentsMargins(), margins);
        QCOMPARE(bar.layout()->spacing(), spacing);
    }

    // A robot's name may come from a controller: the tab's and the arrow's
    // tooltips show it as written, never as markup.
    void tooltips_show_names_as_written()
    {
        const QString name = QStringLiteral("<img src=\"nada.png\">Solda <b>1</b>");
        TabBarFixture f(4);
        f.bar->set_tabs({{QStringLiteral("r1"), QStringLiteral("Robô 1")},
                         {QStringLiteral("r2"), QStringLiteral("Robô 2")},
                         {QStringLiteral("r3"), QStringLiteral("Robô 3")},
                         {QStringLiteral("r4"), name}},
                        QStringLiteral("r1"));
        // With room for two tabs, r3 and r4 are out of sight, and r4's alarm has to be reported by
        // the right arrow.
        f.show_at(f.width_for(2));
        const QString tip = name + QStringLiteral(": 1 falha pendente");
        f.bar->set_badge(QStringLiteral("r4"), QStringLiteral("alarm"), 1, tip);
        QVERIFY(!f.bar->right_arrow()->isHidden());
        // Taken as markup, the name would lose its tags and read "Solda 1", so equality with the
        // raw text shows that it was not.
        QCOMPARE(shown_tooltip(f.bar->tabs().value(QStringLiteral("r4"))), tip);
        // r3 is out of sight too but has no badge, so the only name after the colon is that of r4.
        QVERIFY2(shown_tooltip(f.bar->right_arrow()).endsWith(QStringLiteral("pendente ou emergência: ") + name),
                 qPrintable(shown_tooltip(f.bar->right_arrow())));
    }

    // Replaced tabs leave the row and the screen at once, though they are
    // deleted only when control returns to the event loop: a box opened in
    // between shows one set of tabs.
    void replaced_tabs_leave_at_once()
    {
        TabBarFixture f(3, TabBarFixture::id(0));
        f.show_at(2000);
        QList<QPointer<QToolButton>> old;
        for (QToolButton* tab : f.bar->tabs())
            old.append(tab);
        f.bar->set_tabs(TabBarFixture::robots(3), TabBarFixture::id(1));
        // A new scale while the old buttons still exist must not bring them back into the row.
        f.bar->apply_scale(1.3);
        auto* row = static_cast<QHBoxLayout*>(f.bar->layout());
        // Two arrows, three tabs and the stretch.
        QCOMPARE(row->count(), 2 + 3 + 1);
        for (const QPointer<QToolButton>& tab : old) {
            // Still alive: deleting a button inside the call would be fatal when set_tabs() is
            // reached from that button's own click.
            QVERIFY(tab);
            QVERIFY(tab->isHidden());
            QCOMPARE(row->indexOf(tab), -1);
        }
        QList<QToolButton*> shown;
        // The replaced buttons remain children of the bar until they are deleted, so the search
        // finds six and the hidden ones have to be left out.
        for (QToolButton* tab : f.bar->findChildren<QToolButton*>(QStringLiteral("robotTab")))
            if (!tab->isHidden())
                shown.append(tab);
        QCOMPARE(shown.size(), 3);
    }

    // A resize lays the tabs out at once; a new scale waits for the event loop.
    void resize_relays_at_once_and_scale_later()
    {
        TabBarFixture f(4);
        f.show_at(2000);
        QVERIFY(f.bar->left_arrow()->isHidden());
        // A visible widget gets its resize event inside this call, so the checks below need no
        // event loop.
        f.bar->resize(f.width_for(2), 40);
        QVERIFY(!f.bar->left_arrow()->isHidden());
        QCOMPARE(f.bar->end(), 2);

        f.bar->resize(f.width_for(3), 40);
        QCOMPARE(f.bar->end(), 3);
        // Wider margins and spacing: three tabs no longer fit, but only once
        // the event loop has run.
        f.bar->apply_scale(2.0);
        // Doubling the scale takes the side margins from 3 to 6 and the spacing from 2 to 4 while
        // the bar keeps its width. The old count still stands here because the new layout is
        // pending.
        QCOMPARE(f.bar->end(), 3);
        // QTRY_COMPARE keeps running the event loop until the value matches or its time is up,
        // which lets the pending layout happen.
        QTRY_COMPARE(f.bar->end(), 2);
    }
};

QTEST_MAIN(TestRobotTabs)
#include "test_robot_tabs.moc"
