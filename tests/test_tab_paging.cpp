/*
 * Checks how a row of tabs too wide for its bar is split into pages. The first tests call the pure
 * functions of tab_paging on lists of widths, with a spacing of 2 pixels. The others drive a real
 * bar through TabBarFixture and compare the indexes of the tabs shown after a resize, a page turn,
 * a change of the current robot or a new badge. Runs are half-open throughout: start is shown, end
 * is the first tab that is not. Pixel widths come from the widgets themselves, because they depend
 * on font and style.
 */
#include "support/tab_bar_fixture.h"
#include "ui/pendant/tab_paging.h"

#include <QTest>
#include <QToolButton>

namespace {

// Holds from but not to, matching the bar's start and end: range(3, 6) is 3, 4, 5.
QList<int> range(int from, int to)
{
    QList<int> list;
    for (int i = from; i < to; ++i)
        list.append(i);
    return list;
}

}  // namespace

class TestTabPaging : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void all_fit_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("fits");
        // Three tabs of 50 and two gaps of 2 make 154, so 154 fits and 153 does not. No gap is
        // counted after the last tab.
        QTest::newRow("equal fits") << QList<int>{50, 50, 50} << 154 << true;
        QTest::newRow("one pixel short") << QList<int>{50, 50, 50} << 153 << false;
        QTest::newRow("one tab, no spacing") << QList<int>{50} << 50 << true;
        QTest::newRow("one oversized tab") << QList<int>{300} << 100 << false;
        QTest::newRow("no room") << QList<int>{10, 10} << 0 << false;
        QTest::newRow("no tabs") << QList<int>{} << 0 << true;
    }

    void all_fit()
    {
        QFETCH(QList<int>, widths);
        QFETCH(int, room);
        QFETCH(bool, fits);
        QCOMPARE(tab_paging::all_fit(widths, room, 2), fits);
    }

    void fit_from_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("end");
        // 40 + 2 + 40 + 2 + 40 is 124, so three tabs fit and the end is 3. With 123 the third is
        // left out.
        QTest::newRow("equal fits") << 0 << QList<int>{40, 40, 40, 40} << 124 << 3;
        QTest::newRow("one pixel short") << 0 << QList<int>{40, 40, 40, 40} << 123 << 2;
        // The result is an index, not a count: from tab 1, two tabs take 82 pixels and the run
        // ends at 3.
        QTest::newRow("from the middle") << 1 << QList<int>{40, 40, 40, 40} << 82 << 3;
        QTest::newRow("to the last tab") << 2 << QList<int>{40, 40, 40, 40} << 500 << 4;
        // The first tab is taken even when it does not fit. An empty run would leave that tab
        // unreachable, as paging could not get past it.
        QTest::newRow("oversized first tab taken alone") << 0 << QList<int>{300, 40} << 100 << 1;
        // The run stops at the 300 pixel tab and does not skip over it to the narrow one behind,
        // since a page is a contiguous run.
        QTest::newRow("oversized tab stops the run") << 0 << QList<int>{40, 300, 40} << 100 << 1;
        QTest::newRow("oversized start taken alone") << 1 << QList<int>{40, 300, 40} << 100 << 2;
        QTest::newRow("no room") << 0 << QList<int>{40, 40} << 0 << 1;
        QTest::newRow("negative room") << 1 << QList<int>{40, 40, 40} << -30 << 2;
        // A start equal to the number of tabs takes nothing and returns itself. The rule of at
        // least one tab holds only where there is a tab.
        QTest::newRow("start past the end") << 3 << QList<int>{40, 40, 40} << 500 << 3;
    }

    void fit_from()
    {
        QFETCH(int, start);
        QFETCH(QList<int>, widths);
        QFETCH(int, room);
        QFETCH(int, end);
        QCOMPARE(tab_paging::fit_from(start, widths, room, 2), end);
    }

    void fit_until_data()
    {
        QTest::addColumn<int>("last");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("start");
        // The mirror of fit_from: last is included and the run grows to the left. Tabs 3, 2 and 1
        // take 124 pixels, so the start is 1.
        QTest::newRow("equal fits") << 3 << QList<int>{40, 40, 40, 40} << 124 << 1;
        QTest::newRow("one pixel short") << 3 << QList<int>{40, 40, 40, 40} << 123 << 2;
        QTest::newRow("back to the first tab") << 2 << QList<int>{40, 40, 40, 40} << 500 << 0;
        QTest::newRow("oversized last tab taken alone") << 1 << QList<int>{40, 300} << 100 << 1;
        QTest::newRow("oversized tab stops the run") << 2 << QList<int>{40, 300, 40} << 100 << 2;
        QTest::newRow("no room") << 1 << QList<int>{40, 40} << 0 << 1;
        QTest::newRow("first tab") << 0 << QList<int>{40, 40} << 10 << 0;
    }

    void fit_until()
    {
        QFETCH(int, last);
        QFETCH(QList<int>, widths);
        QFETCH(int, room);
        QFETCH(int, start);
        QCOMPARE(tab_paging::fit_until(last, widths, room, 2), start);
    }

    void room_leaves_out_margins_and_arrows()
    {
        TabBarFixture f(3);
        f.show_at(500);
        const int arrow = f.bar->left_arrow()->sizeHint().width();
        QVERIFY(arrow > 0);
        QCOMPARE(f.bar->room(false), 500 - 3 - 3);
        // Each arrow costs its own width and one spacing, on top of the two margins of 3.
        QCOMPARE(f.bar->room(true), 500 - 3 - 3 - 2 * (arrow + 2));
    }

    // All tabs with their spacings exactly as wide as the room: no paging.
    void tabs_that_fit_exactly_show_without_arrows()
    {
        TabBarFixture f(4);
        // The 6 is both margins, followed by four tabs and the three gaps of 2 between them.
        const int exact = 6 + 4 * f.tab_width() + 3 * 2;
        f.show_at(exact);
        QCOMPARE(f.bar->start(), 0);
        QCOMPARE(f.bar->end(), 4);
        QCOMPARE(f.shown(), range(0, 4));
        QVERIFY(f.bar->left_arrow()->isHidden() && f.bar->right_arrow()->isHidden());
        QCOMPARE(f.bar->left_arrow()->toolTip(), QString());
        QCOMPARE(f.bar->right_arrow()->property("kind").toString(), QString());

        // One pixel less: paging, measured against the room left by the arrows.
        f.bar->resize(exact - 1, 40);
        QVERIFY(!f.bar->left_arrow()->isHidden() && !f.bar->right_arrow()->isHidden());
        // How many tabs remain depends on the arrow width of the style, so the shown run is
        // compared with the bar's own end, not a fixed number.
        QCOMPARE(f.shown(), range(0, f.bar->end()));
        QVERIFY(f.bar->end() < 4);
        // Visible tabs keep their full width: lack of room is met by hiding tabs, not by squeezing
        // them.
        for (const int i : f.shown())
            QCOMPARE(f.bar->tabs().value(f.bar->order()[i])->minimumWidth(), f.tab_width());
    }

    void run_as_wide_as_the_room_keeps_every_tab()
    {
        TabBarFixture f(6);
        f.show_at(f.width_for(3));
        QCOMPARE(f.shown(), range(0, 3));
        f.bar->resize(f.width_for(3) - 1, 40);
        QCOMPARE(f.shown(), range(0, 2));
    }

    void pages_right_and_left()
    {
        TabBarFixture f(8);
        f.show_at(f.width_for(3));
        QCOMPARE(f.shown(), range(0, 3));
        QVERIFY(!f.bar->left_arrow()->isEnabled());
        QVERIFY(f.bar->right_arrow()->isEnabled());
        QCOMPARE(f.bar->left_arrow()->toolTip(), QString());

        QTest::mouseClick(f.bar->right_arrow(), Qt::LeftButton);
        QCOMPARE(f.shown(), range(3, 6));
        QVERIFY(f.bar->left_arrow()->isEnabled() && f.bar->right_arrow()->isEnabled());
        // The page that reaches the last tab is full, ending at the last tab.
        f.bar->page_right();
        // A page from tab 6 would hold just 6 and 7. The run is filled backward from the last tab,
        // giving 5 to 7.
        QCOMPARE(f.shown(), range(5, 8));
        QVERIFY(!f.bar->right_arrow()->isEnabled());
        QCOMPARE(f.bar->right_arrow()->toolTip(), QString());
        // Called directly, because a disabled button ignores clicks: the method itself has to stay
        // put at the end.
        f.bar->page_right();
        QCOMPARE(f.shown(), range(5, 8));

        // Left: the page ends with the tab before the old first one.
        QTest::mouseClick(f.bar->left_arrow(), Qt::LeftButton);
        QCOMPARE(f.shown(), range(2, 5));
        f.bar->page_left();
        // A page ending at tab 1 would hold two tabs, so it is filled forward from tab 0 to three.
        QCOMPARE(f.shown(), range(0, 3));
        f.bar->page_left();
        QCOMPARE(f.shown(), range(0, 3));
    }

    void oversized_tab_is_shown_alone()
    {
        TabBarFixture f(4);
        f.show_at(f.width_for(2));
        // The long count is there to make tab 1 wider than the room. The next line confirms that
        // it does with the font in use.
        f.bar->set_badge(TabBarFixture::id(1), QString(), 123456789, QString());
        QVERIFY(f.bar->widths()[1] > f.bar->room(true));
        // There is room for two plain tabs, but tab 1 does not fit beside tab 0, so tab 0 stands
        // alone.
        QCOMPARE(f.shown(), range(0, 1));
        f.bar->page_right();
        QCOMPARE(f.shown(), range(1, 2));
        f.bar->page_right();
        QCOMPARE(f.shown(), range(2, 4));
    }

    void no_room_between_the_arrows_shows_one_tab()
    {
        TabBarFixture f(4);
        // Taking off the tab's width and 10 pixels more makes the room negative, and one tab still
        // has to be shown.
        f.show_at(f.width_for(1) - f.tab_width() - 10);
        QVERIFY(f.bar->room(true) < 0);
        QCOMPARE(f.shown(), range(0, 1));
        f.bar->page_right();
        QCOMPARE(f.shown(), range(1, 2));
    }

    // Bringing the robot on screen into view from the third page's start.
    void reveal_data()
    {
        // All rows start from tabs 3 to 5 of nine, so that tabs are hidden on both sides. The run
        // moves as little as it can: robot 7 becomes the last one shown, giving 5 to 7.
        QTest::addColumn<int>("robot");
        QTest::addColumn<QList<int>>("run");
        QTest::newRow("left of the run: shown first") << 1 << range(1, 4);
        QTest::newRow("right of the run: shown last") << 7 << range(5, 8);
        QTest::newRow("inside the run: nothing moves") << 4 << range(3, 6);
        QTest::newRow("among the last: filled backward") << 8 << range(6, 9);
        QTest::newRow("no tab: nothing moves") << 42 << range(3, 6);
    }

    void reveal()
    {
        QFETCH(int, robot);
        QFETCH(QList<int>, run);
        TabBarFixture f(9);
        f.show_at(f.width_for(3));
        f.bar->page_right();
        QCOMPARE(f.shown(), range(3, 6));
        f.bar->set_current(TabBarFixture::id(robot));
        QCOMPARE(f.shown(), run);
        // Robot 42 has no tab, and value() would return a null pointer for it.
        if (robot < 9)
            QVERIFY(f.bar->tabs().value(TabBarFixture::id(robot))->isChecked());
    }

    void reveal_waits_for_the_bar_to_be_shown()
    {
        TabBarFixture f(8);
        f.bar->resize(f.width_for(3), 40);
        QVERIFY(!f.bar->isVisible());  // its host is not shown yet
        f.bar->set_current(TabBarFixture::id(6));
        QCoreApplication::processEvents();  // the deferred pass meets the guard too
        // An end of 0 shows that no run was computed from the width of a bar not on screen yet.
        QCOMPARE(f.bar->end(), 0);
        f.show_at(f.width_for(3));
        // The reveal may arrive through the event loop after the bar is shown, so the comparison
        // is retried.
        QTRY_COMPARE(f.shown(), range(4, 7));
    }

    void a_new_list_starts_at_the_first_tab()
    {
        TabBarFixture f(8);
        f.show_at(f.width_for(3));
        f.bar->set_current(TabBarFixture::id(7));
        QCOMPARE(f.shown(), range(5, 8));
        // The run goes back to tab 0 although a current robot is passed: the old start of 5 has no
        // meaning in another list.
        f.bar->set_tabs(TabBarFixture::robots(7), TabBarFixture::id(7));
        QCOMPARE(f.shown(), range(0, 3));
    }

    void narrowing_keeps_the_first_tab_first()
    {
        TabBarFixture f(8);
        f.show_at(f.width_for(4));
        f.bar->set_current(TabBarFixture::id(5));
        QCOMPARE(f.shown(), range(2, 6));
        // The start stays at 2 and the end drops from 6 to 4. Resizing does not bring the current
        // robot back into view.
        f.bar->resize(f.width_for(2), 40);
        QCOMPARE(f.shown(), range(2, 4));  // the current robot's tab left the view
    }

    void arrows_name_the_hidden_robots_in_alarm()
    {
        TabBarFixture f(9);
        f.show_at(f.width_for(3));
        f.bar->set_badge(TabBarFixture::id(4), QStringLiteral("alarm"), 0, QString());
        f.bar->set_badge(TabBarFixture::id(5), QStringLiteral("offline"), 0, QString());
        f.bar->set_badge(TabBarFixture::id(7), QStringLiteral("alarm"), 0, QString());
        f.bar->set_badge(TabBarFixture::id(8), QString(), 0, QString());
        QToolButton* right = f.bar->right_arrow();
        QToolButton* left = f.bar->left_arrow();
        // Tabs 3 to 8 are hidden. Names count from 1, so ids 4 and 7 appear as Robô 5 and Robô 8,
        // while the offline id 5 is just counted.
        QCOMPARE(right->toolTip(),
                 QStringLiteral("Mais 6 robô(s) à direita\nCom falha pendente ou emergência: Robô 5, Robô 8"));
        QCOMPARE(right->property("kind").toString(), QStringLiteral("alarm"));
        QCOMPARE(left->property("kind").toString(), QString());

        f.bar->page_right();  // tabs 3 to 5; hidden: 0-2 left, 6-8 right
        QCOMPARE(left->toolTip(), QStringLiteral("Mais 3 robô(s) à esquerda"));
        // Robot 4 is in alarm but now visible, so neither arrow speaks for it.
        QCOMPARE(left->property("kind").toString(), QString());
        QCOMPARE(right->toolTip(),
                 QStringLiteral("Mais 3 robô(s) à direita\nCom falha pendente ou emergência: Robô 8"));

        // Offline and plain robots are counted, never named.
        f.bar->set_badge(TabBarFixture::id(7), QStringLiteral("offline"), 0, QString());
        QCOMPARE(right->toolTip(), QStringLiteral("Mais 3 robô(s) à direita"));
        QCOMPARE(right->property("kind").toString(), QString());
    }

    void badge_width_moves_tabs_between_pages()
    {
        TabBarFixture f(6);
        f.show_at(f.width_for(3));
        QCOMPARE(f.shown(), range(0, 3));
        QToolButton* first = f.bar->tabs().value(TabBarFixture::id(0));
        const int bare = f.tab_width();
        f.bar->set_badge(TabBarFixture::id(0), QStringLiteral("alarm"), 7, QString());
        QCOMPARE(f.shown(), range(0, 2));
        QCOMPARE(first->minimumWidth(), first->sizeHint().width());
        QVERIFY(first->minimumWidth() > bare);
        // The alarm kind stays and the count goes to 0, so it is the count that had widened the
        // tab and pushed tab 2 off the page.
        f.bar->set_badge(TabBarFixture::id(0), QStringLiteral("alarm"), 0, QString());
        QCOMPARE(f.shown(), range(0, 3));
        QCOMPARE(first->minimumWidth(), bare);
    }
};

QTEST_MAIN(TestTabPaging)
#include "test_tab_paging.moc"
