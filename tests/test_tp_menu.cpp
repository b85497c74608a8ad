/*
 * Tests the pendant-style menu widgets: the key table shared by its pages, the desktop page with
 * its tiles, and the robots page with its rows. Geometry and sizes are checked as numbers,
 * painting by probing pixels of a rendered widget, and behaviour by sending keys or clicks and
 * reading signal spies. Many tests come as a pair, where a function ending in _data fills a table
 * and its partner runs once for each row of it. Each test builds its own widgets, so tests share
 * only constants and helpers and do not depend on their order. Expected values are written out as
 * literals, so a change to a size, colour or text in the widgets has to be repeated here.
 */
#include "support/widget_probe.h"
#include "ui/pages/marked_row.h"
#include "ui/pages/tp_menu.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineF>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using tp::DesktopIcon;
using tp::DesktopPage;
using tp::RobotEntry;
using tp::RobotRow;
using tp::RobotsPage;
using tp::RowGeometry;
using tp::TileGeometry;

// QTest keeps table values in QVariant, so the entry type must be known to the meta-type system
// before a QList of it can be a column. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(RobotEntry)

namespace {

// The expected colours are spelled out here instead of being taken from the widgets, so a changed
// colour in the painting shows up as a failing probe.
const QColor ROW_FILL(QStringLiteral("#f4f7fa"));
const QColor ROW_HOVER_FILL(QStringLiteral("#dfe8f1"));
const QColor ALARM_STRIPE(QStringLiteral("#d63a32"));
const QColor MARK_ON(QStringLiteral("#3d7fc9"));
const QColor MARK_OFF_FRAME(QStringLiteral("#8a97a6"));

// The hover and press colours are the selection border's colour made see-through, with only the
// alpha differing: 35 for hover and 70 for press.
QColor tint(int alpha)
{
    QColor c = tp::SELECT_BORDER;
    c.setAlpha(alpha);
    return c;
}

// The tolerance is absolute because edges can lie at or near zero, where a relative comparison
// such as qFuzzyCompare is of no use. It absorbs the rounding of products such as 134 x 0.62 =
// 83.08.
bool same(const QRectF& a, const QRectF& b)
{
    const auto eq = [](double x, double y) { return std::abs(x - y) < 1e-9; };
    return eq(a.left(), b.left()) && eq(a.top(), b.top()) && eq(a.width(), b.width()) && eq(a.height(), b.height());
}

// Gives left, top, width and height in the order the QRectF constructor takes them, so a failure
// message can be compared directly with the table row.
QByteArray describe(const QRectF& r)
{
    return QByteArray::number(r.left()) + ", " + QByteArray::number(r.top()) + ", " + QByteArray::number(r.width())
        + ", " + QByteArray::number(r.height());
}

// It has to be a macro: QVERIFY2 returns from the function it stands in, and inside a helper
// function that would end only the helper while the test ran on. Both arguments appear twice in
// the expansion, so pass expressions without side effects.
#define COMPARE_RECT(actual, expected) \
    QVERIFY2(same((actual), (expected)), describe(actual) + " is not " + describe(expected))

// A page that records what its key table asks of it.
class RecordingPage : public tp::KeyPage {
public:
    using KeyPage::KeyPage;
    // Steps are appended, not summed, so two moves that cancel out would still be seen.
    void move_by(int step) override { steps.append(step); }
    void open_selected() override { ++opened; }

    QList<int> steps;
    int opened = 0;
};

// A parent that records the keys that travel on to it.
class KeyCatcher : public QWidget {
public:
    // Stays empty when the page accepts the key, since Qt hands a key event to the parent only
    // while it is unaccepted.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

// Delivers a key press as the application does, on to the parents of a
// widget that leaves it unaccepted.
void press_key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autorepeat = false)
{
    // Letter key codes equal the capital letters' character codes, so the key itself gives the
    // text; Key_A yields "a". Other keys carry no text here.
    const QString text = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key)).toLower() : QString();
    // The event can live on the stack because sendEvent delivers it before returning and does not
    // take ownership, unlike postEvent.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text, autorepeat);
    QApplication::sendEvent(widget, &event);
}

// The third robot is not shown while the first two are, so one list covers both states of the
// mark. Several tests rely on the positions a = 0, b = 1 and c = 2.
const QList<RobotEntry> THREE = {
    {QStringLiteral("a"), QStringLiteral("Robô A"), QStringLiteral("10.0.0.1"), true},
    {QStringLiteral("b"), QStringLiteral("Robô B"), QStringLiteral("10.0.0.2"), true},
    {QStringLiteral("c"), QStringLiteral("Robô C"), QStringLiteral("10.0.0.3"), false},
};

// Ids run from r0 to r(n-1), so an id's number is also its position. The shown flag is left at its
// default, and a later test relies on such a robot starting out marked.
QList<RobotEntry> robots(int n)
{
    QList<RobotEntry> list;
    for (int i = 0; i < n; ++i)
        list.append({QStringLiteral("r%1").arg(i), QStringLiteral("Robô %1").arg(i), QStringLiteral("10.0.0.%1").arg(i)});
    return list;
}

// The rows in the order the list layout holds them.
QList<RobotRow*> laid_out(const RobotsPage& page)
{
    // Reading the layout instead of rows() lets a test notice a replaced row that was left behind
    // in the list.
    QList<RobotRow*> rows;
    for (int i = 0; i < page.list()->count(); ++i) {
        // The layout also holds a stretch, whose item has no widget; qobject_cast of a null
        // pointer gives null, so the stretch is skipped.
        if (auto* row = qobject_cast<RobotRow*>(page.list()->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

// Marks follow order(), so index i belongs to position i. Every id in order() must have an entry
// in rows(), because the looked-up row is used without a null check.
QList<bool> focus_marks(const RobotsPage& page)
{
    QList<bool> marks;
    for (const QString& id : page.order())
        marks.append(page.rows().value(id)->focused());
    return marks;
}

}  // namespace

// QTest finds the tests through the meta-object: private slots run as tests, and a slot named
// x_data is called to fill the table for slot x. A misspelt _data name would therefore cut a test
// off from its rows.
class TestTpMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- header strip and key table ----

    void page_header_shows_the_title_twice()
    {
        const auto [strip, tabs] = tp::_page_header(QStringLiteral("Robôs"));
        // The strip is returned without a parent, so the test must own it. The tab bar is its
        // child and goes with it, which is why only the strip is held.
        const std::unique_ptr<QWidget> owner(strip);
        QCOMPARE(strip->objectName(), QStringLiteral("menuHead"));
        QVERIFY(!strip->parent());
        QCOMPARE(tabs->parent(), strip);
        auto* row = qobject_cast<QHBoxLayout*>(strip->layout());
        QVERIFY(row);
        QCOMPARE(row->contentsMargins(), QMargins());
        // The three items are the tab bar, a stretch and the title label; the stretch pushes the
        // title to the right end.
        QCOMPARE(row->count(), 3);
        QCOMPARE(row->itemAt(0)->widget(), tabs);
        QCOMPARE(row->itemAt(1)->spacerItem()->expandingDirections(), Qt::Horizontal);
        auto* label = qobject_cast<QLabel*>(row->itemAt(2)->widget());
        QVERIFY(label);
        QCOMPARE(label->objectName(), QStringLiteral("menuTitle"));
        QCOMPARE(label->text(), QStringLiteral("Robôs"));
        QCOMPARE(tabs->objectName(), QStringLiteral("alarmTabs"));
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Robôs"));
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(!tabs->drawBase());
    }

    // The page needs a focus policy because the key presses are meant for it, and its tiles and
    // rows take no focus. A plain QWidget subclass paints a style sheet background only with
    // WA_StyledBackground set.
    void key_page_takes_the_focus_and_paints_its_style()
    {
        RecordingPage page;
        QCOMPARE(page.objectName(), QStringLiteral("menuPage"));
        QCOMPARE(page.focusPolicy(), Qt::StrongFocus);
        QVERIFY(page.testAttribute(Qt::WA_StyledBackground));
    }

    void key_table_data()
    {
        // Keys and modifiers are int columns, so the rows cast the Qt enums: QTest insists that a
        // streamed value has exactly the column's type.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("autorepeat");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("backs");
        QTest::addColumn<bool>("reaches_parent");
        const int none = Qt::NoModifier;
        // Right and Down both give one step forward and Left and Up one step back, so a page laid
        // out as a row and one laid out as a column share one table.
        QTest::newRow("right") << int(Qt::Key_Right) << none << false << QList<int>{1} << 0 << 0 << false;
        QTest::newRow("down") << int(Qt::Key_Down) << none << false << QList<int>{1} << 0 << 0 << false;
        QTest::newRow("left") << int(Qt::Key_Left) << none << false << QList<int>{-1} << 0 << 0 << false;
        QTest::newRow("up") << int(Qt::Key_Up) << none << false << QList<int>{-1} << 0 << 0 << false;
        // Modifiers do not change what a key in the table does: Shift with Left still gives -1,
        // and Ctrl with Down still gives 1.
        QTest::newRow("shift+left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << false << QList<int>{-1} << 0
                                    << 0 << false;
        QTest::newRow("ctrl+down") << int(Qt::Key_Down) << int(Qt::ControlModifier) << false << QList<int>{1} << 0
                                   << 0 << false;
        // An auto-repeat event counts as a full step, so holding an arrow key keeps the selection
        // moving.
        QTest::newRow("held right, one auto-repeat") << int(Qt::Key_Right) << none << true << QList<int>{1} << 0 << 0
                                                     << false;
        QTest::newRow("return") << int(Qt::Key_Return) << none << false << QList<int>{} << 1 << 0 << false;
        // The keypad's Enter is a key code of its own and arrives with KeypadModifier, so it needs
        // its own row beside Return.
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << QList<int>{} << 1
                                      << 0 << false;
        QTest::newRow("space") << int(Qt::Key_Space) << none << false << QList<int>{} << 1 << 0 << false;
        QTest::newRow("escape") << int(Qt::Key_Escape) << none << false << QList<int>{} << 0 << 1 << false;
        QTest::newRow("shift+escape") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << false << QList<int>{} << 0
                                      << 1 << false;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << false << QList<int>{} << 0 << 1 << false;
        // Keys outside the table must stay unaccepted, so that a window around the page can still
        // use them, for instance as shortcuts.
        QTest::newRow("letter") << int(Qt::Key_A) << none << false << QList<int>{} << 0 << 0 << true;
        QTest::newRow("function key") << int(Qt::Key_F5) << none << false << QList<int>{} << 0 << 0 << true;
        QTest::newRow("ctrl+letter") << int(Qt::Key_Q) << int(Qt::ControlModifier) << false << QList<int>{} << 0 << 0
                                     << true;
    }

    void key_table()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, autorepeat);
        QFETCH(QList<int>, steps);
        QFETCH(int, opened);
        QFETCH(int, backs);
        QFETCH(bool, reaches_parent);
        KeyCatcher parent;
        // The page is a child of the catcher, which both routes unaccepted keys to it and deletes
        // the page when it leaves scope.
        auto* page = new RecordingPage(&parent);
        QSignalSpy back(page, &tp::KeyPage::back);
        press_key(page, key, Qt::KeyboardModifiers(modifiers), autorepeat);
        QCOMPARE(page->steps, steps);
        QCOMPARE(page->opened, opened);
        QCOMPARE(back.size(), backs);
        // Checks both directions: a handled key must not reach the parent as well, and an
        // unhandled one must arrive exactly once.
        QCOMPARE(parent.keys, reaches_parent ? QList<int>{key} : QList<int>{});
    }

    // ---- desktop tile ----

    void tile_geometry_data()
    {
        // The first row can be traced by hand. The frame is the tile less 2 on each side, the face
        // lies 3 further in, and the picture is 0.62 of the frame's width: 134 x 0.62 = 83.08,
        // centred at (138 - 83.08) / 2 = 27.46. The caption starts 4 below the picture, at 10 +
        // 83.08 + 4 = 97.08.
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("s");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("radius");
        QTest::addColumn<QRectF>("face");
        QTest::addColumn<double>("face_radius");
        QTest::addColumn<QRectF>("picture");
        QTest::addColumn<QRectF>("caption");
        // The pill for a text 30 wide. At scale 1 it is 30 + 12 = 42 wide and ends at 138 - 6 =
        // 132, so it starts at 90.
        QTest::addColumn<QRectF>("pill_of_30");
        QTest::newRow("scale 1") << QSizeF(138, 126) << 1.0 << QRectF(2, 2, 134, 122) << 8.0
                                 << QRectF(5, 5, 128, 116) << 5.6 << QRectF(27.46, 10, 83.08, 83.08)
                                 << QRectF(2, 97.08, 134, 22) << QRectF(90, 6, 42, 18);
        // Shows what scales and what does not. The frame's margin stays 2, while the face's inset
        // becomes 3 x 1.6 = 4.8 and so starts at 6.8. The pill's padding grows to 19.2, giving 30
        // + 19.2 = 49.2.
        QTest::newRow("scale 1.6") << QSizeF(221, 202) << 1.6 << QRectF(2, 2, 217, 198) << 12.8
                                   << QRectF(6.8, 6.8, 207.4, 188.4) << 8.96 << QRectF(43.23, 14.8, 134.54, 134.54)
                                   << QRectF(2, 155.74, 217, 35.2) << QRectF(163.4, 8.4, 49.2, 28.8);
        // Short tile: the height left under the caption sets the picture.
        QTest::newRow("short tile") << QSizeF(200, 80) << 1.0 << QRectF(2, 2, 196, 76) << 8.0
                                    << QRectF(5, 5, 190, 70) << 5.6 << QRectF(79, 10, 42, 42)
                                    << QRectF(2, 56, 196, 22) << QRectF(152, 6, 42, 18);
    }

    // The geometry is a plain value worked out from size and scale, so it is tested without
    // building a widget.
    void tile_geometry()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, s);
        QFETCH(QRectF, frame);
        QFETCH(double, radius);
        QFETCH(QRectF, face);
        QFETCH(double, face_radius);
        QFETCH(QRectF, picture);
        QFETCH(QRectF, caption);
        QFETCH(QRectF, pill_of_30);
        const TileGeometry g = TileGeometry::for_size(size, s);
        COMPARE_RECT(g.frame, frame);
        QCOMPARE(g.radius, radius);
        COMPARE_RECT(g.face, face);
        QVERIFY(qFuzzyCompare(g.face_radius, face_radius));
        COMPARE_RECT(g.picture, picture);
        COMPARE_RECT(g.caption, caption);
        COMPARE_RECT(g.pill(30), pill_of_30);
        // A longer text widens the pill to the left only, past the tile's edge.
        const QRectF wide = g.pill(400);
        // At scale 1 the pill for 400 is 412 wide and still ends at 132, so its left edge lies at
        // -280. Growing to the right instead would push the text out of its corner.
        QVERIFY(qFuzzyCompare(wide.right(), pill_of_30.right()));
        QVERIFY(wide.left() < 0);
    }

    // Sizes and font pixel sizes round halves to the even neighbour.
    void tile_sizes_and_fonts_data()
    {
        // Each row pairs a scale with the size hint and the two font sizes, whose values at scale
        // 1 are 138 x 126, 12 and 15.
        QTest::addColumn<double>("s");
        QTest::addColumn<QSize>("hint");
        QTest::addColumn<int>("badge_px");
        QTest::addColumn<int>("caption_px");
        QTest::newRow("never fitted") << 1.0 << QSize(138, 126) << 12 << 15;
        // 138 x 1.25 = 172.5 goes down to 172, but 126 x 1.25 = 157.5 goes up to 158, since halves
        // go to the even number. Rounding halves upward would give 173 for the width.
        QTest::newRow("1.25: 172.5 and 157.5") << 1.25 << QSize(172, 158) << 15 << 19;
        QTest::newRow("1.5: caption 22.5") << 1.5 << QSize(207, 189) << 18 << 22;
        QTest::newRow("1.6") << 1.6 << QSize(221, 202) << 19 << 24;
        // 15 x 2.5 = 37.5 goes up to 38, whereas 22.5 in the row for 1.5 goes down to 22; together
        // they tell rounding to even from plain rounding up or down.
        QTest::newRow("2.5: caption 37.5") << 2.5 << QSize(345, 315) << 30 << 38;
        // Font sizes have lower limits, 9 for the badge and 10 for the caption: 12 x 0.5 = 6 and
        // 15 x 0.5 = 7.5 are both raised. The tile itself has no such limit at this scale.
        QTest::newRow("0.5: both floors") << 0.5 << QSize(69, 63) << 9 << 10;
    }

    void tile_sizes_and_fonts()
    {
        QFETCH(double, s);
        QFETCH(QSize, hint);
        QFETCH(int, badge_px);
        QFETCH(int, caption_px);
        DesktopIcon tile(tp::BACKUP, tp::DESKTOP_ITEMS[3].look);
        tile.set_scale(s);
        QCOMPARE(tile.sizeHint(), hint);
        // The geometry gets the already rounded hint, as a tile at its preferred size would,
        // together with the unrounded scale that sets the fonts.
        const TileGeometry g = TileGeometry::for_size(hint, s);
        QCOMPARE(g.badge_px, badge_px);
        QCOMPARE(g.caption_px, caption_px);
    }

    // The tile must not take the focus, or the arrow keys would stop reaching the page. Its
    // caption is kept in label() and the button's own text stays empty.
    void tile_is_a_painted_button_without_focus()
    {
        DesktopIcon tile(tp::BACKUP, tp::DESKTOP_ITEMS[3].look);
        QCOMPARE(tile.key(), tp::BACKUP);
        QCOMPARE(tile.picture(), QStringLiteral("backup"));
        QCOMPARE(tile.label(), QStringLiteral("Backup"));
        // The tooltip joins the label and a longer description, the two halves that change
        // together on the display tile.
        QCOMPARE(tile.toolTip(), QStringLiteral("Backup — Cópia completa dos arquivos dos robôs (UD:) para o PC"));
        QCOMPARE(tile.cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(tile.testAttribute(Qt::WA_Hover));
        QCOMPARE(tile.focusPolicy(), Qt::NoFocus);
        QVERIFY(!tile.isCheckable());
        QVERIFY(tile.text().isEmpty());
        QVERIFY(!tile.selected());
        QVERIFY(tile.badge().isEmpty());
        QCOMPARE(tile.scale(), 1.0);
    }

    // Selecting asks for a repaint even when nothing changes, while setting the same badge again
    // does not. The zero after the second "3/7" is what pins the difference.
    void tile_repaints_on_every_selection_but_only_on_a_new_badge()
    {
        DesktopIcon tile(tp::BACKUP, tp::DESKTOP_ITEMS[3].look);
        tile.resize(tile.sizeHint());
        tile.show();
        // A window that is not exposed gets no paint events, so counting may start only after this
        // wait.
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        PaintCounter paints(&tile);
        // Discards the paints caused by showing the tile, so that the next count belongs to the
        // selection alone.
        paints.take();
        tile.set_selected(true);
        QVERIFY(paints.take() > 0);
        tile.set_selected(true);
        QVERIFY(paints.take() > 0);
        tile.set_badge(QStringLiteral("3/7"));
        QVERIFY(paints.take() > 0);
        tile.set_badge(QStringLiteral("3/7"));
        QCOMPARE(paints.take(), 0);
        // Clearing the badge is a change like any other and must repaint, or the old pill would
        // stay on screen.
        tile.set_badge(QString());
        QVERIFY(paints.take() > 0);
        QVERIFY(tile.badge().isEmpty());
    }

    // Probes at scale 1 on a 138 x 126 tile: x 3 lies in the selection
    // frame (2 to 5), x 12 in the face beside the picture (from 27.46).
    void tile_background_data()
    {
        // The three flags are set independently, so the rows can fix which state wins: selected
        // comes before pressed, and pressed before hovered.
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QColor>("frame");
        QTest::addColumn<QColor>("face");
        const QColor none(Qt::transparent);
        QTest::newRow("idle") << false << false << false << none << none;
        // Hover and press put one tint over frame and face alike, so both probes expect the same
        // colour; only a selected tile has a border that differs from its face.
        QTest::newRow("hovered") << false << false << true << tint(35) << tint(35);
        QTest::newRow("pressed") << false << true << false << tint(70) << tint(70);
        QTest::newRow("pressed wins over hovered") << false << true << true << tint(70) << tint(70);
        QTest::newRow("selected") << true << false << false << tp::SELECT_BORDER << tp::SELECT_BG;
        // A selected tile keeps its opaque colours under the pointer. Mixing a tint in would shift
        // the face away from SELECT_BG.
        QTest::newRow("selected and hovered: no tint") << true << false << true << tp::SELECT_BORDER << tp::SELECT_BG;
        QTest::newRow("selected and pressed: no tint") << true << true << true << tp::SELECT_BORDER << tp::SELECT_BG;
    }

    void tile_background()
    {
        QFETCH(bool, selected);
        QFETCH(bool, down);
        QFETCH(bool, hovered);
        QFETCH(QColor, frame);
        QFETCH(QColor, face);
        DesktopIcon tile(tp::SETUP, tp::DESKTOP_ITEMS[4].look);
        // The tile is given its exact size at scale 1, because the probe points are fixed numbers
        // that fit no other size.
        tile.resize(138, 126);
        tile.set_selected(selected);
        tile.setDown(down);
        // Qt reports underMouse() from this attribute, so setting it imitates hovering without
        // moving a real pointer over the tile.
        tile.setAttribute(Qt::WA_UnderMouse, hovered);
        const QImage image = render_alone(tile);
        // A faint tint loses some colour depth on its way through the image.
        QVERIFY(near(pixel(image, {3.5, 60}), frame, 6));
        QVERIFY(near(pixel(image, {12.5, 60}), face, 6));
        // The frame starts at x 2, so the outer margin must stay transparent in every state,
        // including the selected one.
        QCOMPARE(pixel(image, {0.5, 60}).alpha(), 0);
    }

    // The pill's right end sits 6 px inside the tile at scale 1 (132); the
    // text is centred, so the pill's end beyond the text is plain colour.
    void badge_pill_sits_in_the_top_right_corner()
    {
        DesktopIcon tile(tp::BACKUP, tp::DESKTOP_ITEMS[3].look);
        tile.resize(138, 126);
        // Without a badge the spot is empty, which shows that the colour found there later comes
        // from the pill and not from the picture below it.
        QCOMPARE(pixel(render_alone(tile), {129.5, 15}).alpha(), 0);
        tile.set_badge(QStringLiteral("12/40"));
        const QImage image = render_alone(tile);
        // At scale 1 the pill ends at 132 and keeps 6 free beside the text, which therefore ends
        // at 126. The probe at 129.5 falls between the two, and y 15 is the middle of 6 to 24.
        QVERIFY(near(pixel(image, {129.5, 15}), tp::SELECT_BORDER));
        // Just right of the pill but still inside the tile's frame, which ends at 136; the gap
        // must show nothing.
        QCOMPARE(pixel(image, {133.5, 15}).alpha(), 0);
        QCOMPARE(pixel(image, {129.5, 26}).alpha(), 0);  // below the pill (6 to 24)
    }

    // ---- desktop page ----

    void desktop_page_is_built_from_the_desktop_items()
    {
        // A page that nobody has touched yet: no current key was set and no scale applied, so the
        // values below are the defaults.
        DesktopPage page;
        QCOMPARE(page.objectName(), QStringLiteral("menuPage"));
        auto* column = qobject_cast<QVBoxLayout*>(page.layout());
        QCOMPARE(column->contentsMargins(), QMargins());
        QCOMPARE(column->spacing(), 0);
        // From top to bottom the column holds the header strip, the group caption, the group with
        // the tiles, and the hint.
        QCOMPARE(column->count(), 4);
        QCOMPARE(column->itemAt(0)->widget()->objectName(), QStringLiteral("menuHead"));
        QCOMPARE(column->itemAt(0)->widget()->findChild<QTabBar*>()->tabText(0), QStringLiteral("Desktop"));
        auto* caption = qobject_cast<QLabel*>(column->itemAt(1)->widget());
        QCOMPARE(caption->text(), QStringLiteral("Default"));
        QCOMPARE(caption->objectName(), QStringLiteral("menuGroupTitle"));
        QCOMPARE(column->itemAt(2)->widget(), page.group());
        // Only a stretch on the group gives it the spare height, and the tiles are fitted to the
        // group's room.
        QCOMPARE(column->stretch(2), 1);
        QCOMPARE(page.group()->objectName(), QStringLiteral("menuGroup"));
        QCOMPARE(column->itemAt(3)->widget(), page.hint());
        QCOMPARE(page.hint()->objectName(), QStringLiteral("menuHint"));
        QCOMPARE(page.hint()->text(), QStringLiteral("Clique num ícone (ou setas + Enter). Esc ou Voltar volta."));

        // The order matters beyond this test: it makes ALARM position 1, BACKUP 3, SETUP 4 and
        // DISPLAY 5, and other tests use these numbers and the matching DESKTOP_ITEMS indexes.
        const QStringList keys = {tp::ROBOTS, tp::ALARM, tp::IDE, tp::BACKUP, tp::SETUP, tp::DISPLAY};
        const QStringList labels = {"Robôs", "Alarm", "IDE", "Backup", "Setup", "Janela"};
        const QStringList pictures = {"motion", "alarm", "ide", "backup", "setup", "mode_window"};
        QCOMPARE(page.tiles().size(), 6);
        for (int i = 0; i < 6; ++i) {
            DesktopIcon* tile = page.tiles()[i];
            QCOMPARE(tile->key(), keys[i]);
            QCOMPARE(tile->label(), labels[i]);
            QCOMPARE(tile->picture(), pictures[i]);
            int row = -1, col = -1, rows = 0, cols = 0;
            // getItemPosition reports through its pointers; the -1 set before would remain if the
            // tile were not in the grid.
            page.grid()->getItemPosition(page.grid()->indexOf(tile), &row, &col, &rows, &cols);
            QCOMPARE(row, 0);
            QCOMPARE(col, i);
            // A new page stands at position 0 but shows no tile as selected. The highlight appears
            // with the first select or move.
            QVERIFY(!tile->selected());
        }
        QCOMPARE(page.position(), 0);
        QCOMPARE(page.base_scale(), 1.0);
        QSignalSpy chosen(&page, &DesktopPage::chosen);
        // Opening works from the position and not from the highlight, so it names the first tile
        // although none is selected yet.
        page.open_selected();
        QCOMPARE(chosen.takeFirst().at(0).toString(), tp::ROBOTS);
    }

    void desktop_selection_wraps_data()
    {
        // A step of 0 means that only select() is called, so those rows test the selection by
        // itself.
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("position");
        QTest::newRow("select backup") << tp::BACKUP << 0 << 3;
        // An unknown key falls back to position 0 instead of leaving the page without a selection.
        QTest::newRow("key of no tile selects the first") << QStringLiteral("nada") << 0 << 0;
        QTest::newRow("right from display") << tp::DISPLAY << 1 << 0;
        QTest::newRow("left from robots") << tp::ROBOTS << -1 << 5;
        // Steps larger than the number of tiles wrap too: (0 + 7) mod 6 = 1.
        QTest::newRow("seven from robots") << tp::ROBOTS << 7 << 1;
        // In C++ -13 % 6 is -1, so a bare remainder would give an invalid index; wrapped into
        // range it becomes 5.
        QTest::newRow("minus thirteen from robots") << tp::ROBOTS << -13 << 5;
        // Setup is at 4, and 4 + 2 = 6 lands just past the last tile, which wraps to 0.
        QTest::newRow("two from setup") << tp::SETUP << 2 << 0;
    }

    void desktop_selection_wraps()
    {
        QFETCH(QString, start);
        QFETCH(int, step);
        QFETCH(int, position);
        DesktopPage page;
        page.select(start);
        if (step != 0)
            page.move_by(step);
        QCOMPARE(page.position(), position);
        // Looks at every tile, so a former selection that was not cleared fails as surely as a
        // missing new one.
        for (int i = 0; i < page.tiles().size(); ++i)
            QCOMPARE(page.tiles()[i]->selected(), i == position);
        QSignalSpy chosen(&page, &DesktopPage::chosen);
        page.open_selected();
        QCOMPARE(chosen.takeFirst().at(0).toString(), page.tiles()[position]->key());
    }

    // Traces one walk through the page: from display at 5, Right wraps to 0 and Down goes on to 1,
    // where Enter opens the alarm tile. Left returns to 0, where Space opens robots, and Backspace
    // asks to leave.
    void desktop_keys_move_open_and_leave()
    {
        DesktopPage page;
        QSignalSpy chosen(&page, &DesktopPage::chosen);
        QSignalSpy back(&page, &DesktopPage::back);
        page.select(tp::DISPLAY);
        press_key(&page, Qt::Key_Right);
        press_key(&page, Qt::Key_Down);
        press_key(&page, Qt::Key_Enter, Qt::KeypadModifier);
        press_key(&page, Qt::Key_Left);
        press_key(&page, Qt::Key_Space);
        press_key(&page, Qt::Key_Backspace);
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen[0].at(0).toString(), tp::ALARM);
        QCOMPARE(chosen[1].at(0).toString(), tp::ROBOTS);
        QCOMPARE(back.size(), 1);
    }

    void tile_click_opens_without_moving_the_selection()
    {
        DesktopPage page;
        page.resize(1000, 400);
        page.show();
        // The click goes to a tile placed by the page's layout, so the page has to be on screen
        // and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.select(tp::ALARM);
        QSignalSpy chosen(&page, &DesktopPage::chosen);
        // The selection stands on alarm at position 1, away from the clicked tile, so a click that
        // moved it would be noticed.
        DesktopIcon* setup = page.tile(tp::SETUP);
        QTest::mouseClick(setup, Qt::LeftButton, Qt::NoModifier, setup->rect().center());
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0].at(0).toString(), tp::SETUP);
        QCOMPARE(page.position(), 1);
        QVERIFY(page.tile(tp::ALARM)->selected());
        QVERIFY(!setup->selected());
    }

    void display_tile_follows_the_window_mode_data()
    {
        // Each row gives a sequence of calls, so it can test not only a mode but also the way into
        // it.
        QTest::addColumn<QList<bool>>("modes");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tooltip");
        const QString to_tp = QStringLiteral("Formato TP — Voltar para o formato do TP");
        const QString to_window = QStringLiteral("Janela — Mudar para o formato de janela do Windows");
        // The tile names the mode a click would lead to, not the one in force: in window format it
        // offers the pendant format, and the other way round.
        QTest::newRow("window format") << QList<bool>{true} << "mode_tp" << "Formato TP" << to_tp;
        // Repeating the same mode must leave the tile as it is, so the call has to set a state and
        // not flip one.
        QTest::newRow("window format twice") << QList<bool>{true, true} << "mode_tp" << "Formato TP" << to_tp;
        QTest::newRow("back to the pendant") << QList<bool>{true, false} << "mode_window" << "Janela" << to_window;
        QTest::newRow("pendant only") << QList<bool>{false} << "mode_window" << "Janela" << to_window;
    }

    void display_tile_follows_the_window_mode()
    {
        QFETCH(QList<bool>, modes);
        QFETCH(QString, picture);
        QFETCH(QString, label);
        QFETCH(QString, tooltip);
        DesktopPage page;
        for (bool window : modes)
            page.set_window_mode(window);
        DesktopIcon* display = page.tiles().last();
        QCOMPARE(display->key(), tp::DISPLAY);
        QCOMPARE(display->picture(), picture);
        QCOMPARE(display->label(), label);
        QCOMPARE(display->toolTip(), tooltip);
        // A tile other than the display one is checked to show that the mode change stays on its
        // own tile.
        QCOMPARE(page.tile(tp::SETUP)->label(), QStringLiteral("Setup"));
    }

    void desktop_badge_goes_on_its_tile_only()
    {
        DesktopPage page;
        page.set_badge(tp::BACKUP, QStringLiteral("2/5"));
        QCOMPARE(page.tile(tp::BACKUP)->badge(), QStringLiteral("2/5"));
        // A key of no tile changes nothing and raises nothing.
        page.set_badge(QStringLiteral("nada"), QStringLiteral("x"));
        // Visits every tile, so a badge written to a wrong tile by the unknown key would be found.
        for (DesktopIcon* tile : page.tiles())
            QCOMPARE(tile->badge(), tile->key() == tp::BACKUP ? QStringLiteral("2/5") : QString());
        page.set_badge(tp::BACKUP, QString());
        QVERIFY(page.tile(tp::BACKUP)->badge().isEmpty());
    }

    // Worked examples; halves round to the even neighbour.
    void tile_fit_data()
    {
        // The scale is the smaller of what width and height allow, held between 0.6 and 1.6 times
        // the page's scale. The room for tiles is what margins and the five spacings leave,
        // divided by six tiles of 138, which is 828, or by one height of 126.
        QTest::addColumn<QSize>("room");
        QTest::addColumn<double>("s");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("tile");
        const QMargins at_1(12, 14, 12, 10);
        // Width: 900 - 24 - 90 = 786, and 786 / 828 is about 0.949. Height would allow (300 - 24)
        // / 126, about 2.19, so width decides. The tile becomes 138 x 0.949 = 131 wide and 119.6,
        // rounded to 120, high.
        QTest::newRow("900 x 300: width binds") << QSize(900, 300) << 1.0 << at_1 << 18 << 786.0 / 828 << QSize(131, 120);
        // Both directions would allow more than 2, so the upper limit of 1.6 holds: 220.8 and
        // 201.6 round to 221 and 202.
        QTest::newRow("2000 x 400: cap") << QSize(2000, 400) << 1.0 << at_1 << 18 << 1.6 << QSize(221, 202);
        // (500 - 114) / 828 is about 0.47, below the lower limit. The tiles stay at 0.6 and need
        // more width than the room has.
        QTest::newRow("500 x 200: floor") << QSize(500, 200) << 1.0 << at_1 << 18 << 0.6 << QSize(83, 76);
        // Height leaves 100 - 24 = 76, and 76 / 126 is about 0.603, just above the lower limit, so
        // this row is decided by the height and not by the floor.
        QTest::newRow("2000 x 100: height binds") << QSize(2000, 100) << 1.0 << at_1 << 18 << 76.0 / 126
                                                  << QSize(83, 76);
        // Before the first layout a side can be 0. That counts as not known yet and gives the
        // upper limit, not the lower one.
        QTest::newRow("no width yet") << QSize(0, 300) << 1.0 << at_1 << 18 << 1.6 << QSize(221, 202);
        QTest::newRow("no height yet") << QSize(900, 0) << 1.0 << at_1 << 18 << 1.6 << QSize(221, 202);
        // A real but tiny room is different from a missing one: the space left is negative, and
        // the lower limit applies.
        QTest::newRow("smaller than its margins") << QSize(10, 10) << 1.0 << at_1 << 18 << 0.6 << QSize(83, 76);
        // A default QSize has both sides at -1 and counts as no room yet, so the scale is the
        // limit 1.6 x 0.25 = 0.4. The margins show the rounding: 3.5 goes to 4, 2.5 to 2, and the
        // spacing 4.5 to 4.
        QTest::newRow("0.25: 2.5, 3.5, 4.5") << QSize() << 0.25 << QMargins(3, 4, 3, 2) << 4 << 0.4 << QSize(55, 50);
        QTest::newRow("0.5") << QSize() << 0.5 << QMargins(6, 7, 6, 5) << 9 << 0.8 << QSize(110, 101);
        QTest::newRow("1.5: cap 2.4") << QSize() << 1.5 << QMargins(18, 21, 18, 15) << 27 << 2.4 << QSize(331, 302);
        // At 0.01 the margins and the spacing would all round to 0; they are held at one pixel.
        // The tile is 138 x 0.016 = 2.2, so 2 pixels.
        QTest::newRow("tiny scale: one pixel") << QSize(900, 300) << 0.01 << QMargins(1, 1, 1, 1) << 1 << 0.016
                                               << QSize(2, 2);
    }

    void tile_fit()
    {
        QFETCH(QSize, room);
        QFETCH(double, s);
        QFETCH(QMargins, margins);
        QFETCH(int, spacing);
        QFETCH(double, scale);
        QFETCH(QSize, tile);
        // The page's scale and the number of tiles are passed in, so the fit can be worked out
        // without a page.
        const tp::TileFit fit = tp::fit_tiles(room, s, 6);
        QCOMPARE(fit.margins, margins);
        QCOMPARE(fit.spacing, spacing);
        QVERIFY2(qFuzzyCompare(fit.scale, scale), QByteArray::number(fit.scale));
        DesktopIcon icon(tp::ROBOTS, tp::DESKTOP_ITEMS[0].look);
        icon.set_scale(fit.scale);
        // Feeds the fitted scale to a real tile, so the table's last column also covers the step
        // from scale to whole pixels.
        QCOMPARE(icon.sizeHint(), tile);
    }

    // A 1200 px frame without style holds six tiles of 181 px and five
    // spacings of 18 within margins of 12: scale 1086 / 828.
    void desktop_page_fits_its_tiles_to_its_frame()
    {
        QWidget host;
        auto* page = new DesktopPage(&host);
        // The host has no layout, so the page keeps exactly the size given here and the expected
        // scale can be worked out.
        page->setGeometry(0, 0, 1200, 800);
        host.resize(1200, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Confirms the assumption behind the numbers: a style with a border or padding on the
        // group would leave less than 1200 and change the scale.
        QCOMPARE(page->group()->contentsRect().width(), 1200);
        for (DesktopIcon* tile : page->tiles()) {
            QVERIFY(qFuzzyCompare(tile->scale(), 1086.0 / 828));
            QCOMPARE(tile->size(), QSize(181, 165));
        }
        // Half scale halves margins and spacings before the fit: (1200 - 12 - 45) / 828 is about
        // 1.38, which the limit 1.6 x 0.5 = 0.8 cuts down.
        page->apply_scale(0.5);
        QCOMPARE(page->base_scale(), 0.5);
        QCOMPARE(page->grid()->contentsMargins(), QMargins(6, 7, 6, 5));
        QCOMPARE(page->grid()->horizontalSpacing(), 9);
        for (DesktopIcon* tile : page->tiles())
            QCOMPARE(tile->size(), QSize(110, 101));  // the cap, 0.8
        // A narrower page has to fit its tiles again without another apply_scale: 543 / 828 is
        // about 0.656, between the limits 0.3 and 0.8.
        page->resize(600, 800);
        for (DesktopIcon* tile : page->tiles())
            QVERIFY(qFuzzyCompare(tile->scale(), (600.0 - 12 - 45) / 828));
    }

    // A window holding the page can shrink again after the tiles grew.
    void desktop_page_lets_its_window_shrink()
    {
        // Here the page sits in a layout, which passes the children's minimum sizes on to the
        // window. That is what could stop it from shrinking.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* page = new DesktopPage;
        column->addWidget(page);
        window.resize(2000, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // First the tiles grow to the upper limit. If that size became their minimum, the window
        // would need 6 x 221 + 90 + 24 = 1440 pixels.
        QCOMPARE(page->tiles().first()->size(), QSize(221, 202));
        window.resize(700, 400);
        // Lets pending layout work run before sizes are read.
        QCoreApplication::processEvents();
        QCOMPARE(window.width(), 700);
        QCOMPARE(page->width(), 700);
        // 586 / 828 is about 0.708, above the lower limit, so the tiles really were fitted to the
        // narrow window and not merely held at the floor.
        QVERIFY(qFuzzyCompare(page->tiles().first()->scale(), (700.0 - 24 - 90) / 828));
    }

    // ---- robot row ----

    void row_geometry_data()
    {
        // In the first row the box is centred at (46 - 18) / 2 = 14. The press area adds 8 around
        // it, the picture starts 10 after the box at 43, and the texts start 10 after the picture
        // at 43 + 36 + 10 = 89.
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QRectF>("press_area");
        QTest::addColumn<QRectF>("picture");
        QTest::addColumn<double>("x");
        QTest::addColumn<QRectF>("stripe");
        QTest::addColumn<QRectF>("face");
        // The tick's points are fractions of the box. The corner, for example, is 15 + 0.42 x 18 =
        // 22.56 across and 14 + 0.72 x 18 = 26.96 down, so the tick follows the box when it moves.
        QTest::addColumn<QPointF>("tick_start");
        QTest::addColumn<QPointF>("tick_corner");
        QTest::addColumn<QPointF>("tick_end");
        QTest::newRow("600 x 46") << QSizeF(600, 46) << QRectF(1, 1, 598, 44) << QRectF(15, 14, 18, 18)
                                  << QRectF(7, 6, 34, 34) << QRectF(43, 5, 36, 36) << 89.0 << QRectF(4, 6, 5, 34)
                                  << QRectF(3.5, 3.5, 593, 39) << QPointF(18.96, 23.36) << QPointF(22.56, 26.96)
                                  << QPointF(29.04, 19.4);
        // An odd height centres the box on a half pixel.
        QTest::newRow("600 x 47") << QSizeF(600, 47) << QRectF(1, 1, 598, 45) << QRectF(15, 14.5, 18, 18)
                                  << QRectF(7, 6.5, 34, 34) << QRectF(43, 5, 37, 37) << 90.0 << QRectF(4, 6, 5, 35)
                                  << QRectF(3.5, 3.5, 593, 40) << QPointF(18.96, 23.86) << QPointF(22.56, 27.46)
                                  << QPointF(29.04, 19.9);
    }

    void row_geometry()
    {
        QFETCH(QSizeF, size);
        QFETCH(QRectF, frame);
        QFETCH(QRectF, box);
        QFETCH(QRectF, press_area);
        QFETCH(QRectF, picture);
        QFETCH(double, x);
        QFETCH(QRectF, stripe);
        QFETCH(QRectF, face);
        QFETCH(QPointF, tick_start);
        QFETCH(QPointF, tick_corner);
        QFETCH(QPointF, tick_end);
        const RowGeometry g = RowGeometry::for_size(size, 1.0);
        COMPARE_RECT(g.frame, frame);
        COMPARE_RECT(g.box, box);
        COMPARE_RECT(g.press_area, press_area);
        COMPARE_RECT(g.picture, picture);
        // The three text columns follow one another from x with widths 150, 130 and 140: in a 46
        // px row they cover 89 to 239, 239 to 369 and 369 to 509.
        COMPARE_RECT(g.name, QRectF(x, frame.top(), 150, frame.height()));
        COMPARE_RECT(g.host, QRectF(x + 150, frame.top(), 130, frame.height()));
        COMPARE_RECT(g.status, QRectF(x + 280, frame.top(), 140, frame.height()));
        // The summary spans the row from the frame's left edge and ends at 587, which is 12 before
        // the frame's right edge at 599.
        COMPARE_RECT(g.summary, QRectF(1, 1, 586, frame.height()));
        COMPARE_RECT(g.stripe, stripe);
        COMPARE_RECT(g.face, face);
        const QList<QPointF> tick = {tick_start, tick_corner, tick_end};
        // Compares points by their distance, with the same tolerance as the rectangles; the
        // message gives the index of the point that is off.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(QLineF(g.tick[i], tick[i]).length() < 1e-9, QByteArray::number(i));
        QCOMPARE(g.radius, 6.0);
        QCOMPARE(g.face_radius, 4.0);
        QCOMPARE(g.box_radius, 3.0);
        QCOMPARE(g.box_pen, 1.6);
        QCOMPARE(g.tick_pen, 2.4);

        // Ties the plain geometry to the widget: the box a row reports for its size must be the
        // one computed above, since tests click at it.
        RobotRow row(QStringLiteral("r1"), QStringLiteral("R1"), QStringLiteral("10.0.0.1"));
        row.resize(size.toSize());
        COMPARE_RECT(row.check_rect(), box);
    }

    void row_sizes_and_fonts_data()
    {
        // The values at scale 1 are 400 x 46, with 15 for the name and 13 for the other texts; the
        // remaining rows multiply and round these.
        QTest::addColumn<double>("s");
        QTest::addColumn<QSize>("hint");
        QTest::addColumn<int>("name_px");
        QTest::addColumn<int>("text_px");
        QTest::newRow("1") << 1.0 << QSize(400, 46) << 15 << 13;
        // 46 x 0.75 = 34.5 goes to the even 34, while 15 x 0.75 = 11.25 and 13 x 0.75 = 9.75 round
        // normally to 11 and 10.
        QTest::newRow("0.75: 34.5") << 0.75 << QSize(300, 34) << 11 << 10;
        QTest::newRow("1.25: 57.5") << 1.25 << QSize(500, 58) << 19 << 16;
        // The fonts stop at 10 and 9, although 15 x 0.6 = 9 and 13 x 0.6 = 7.8; the row's height
        // still follows the scale, 27.6 to 28.
        QTest::newRow("0.6: floors") << 0.6 << QSize(240, 28) << 10 << 9;
        // Two halves in one row: 22.5 goes down to 22 and 19.5 goes up to 20.
        QTest::newRow("1.5: 22.5 and 19.5") << 1.5 << QSize(600, 69) << 22 << 20;
    }

    void row_sizes_and_fonts()
    {
        QFETCH(double, s);
        QFETCH(QSize, hint);
        QFETCH(int, name_px);
        QFETCH(int, text_px);
        RobotRow row(QStringLiteral("r1"), QStringLiteral("R1"), QStringLiteral("10.0.0.1"));
        row.set_scale(s);
        QCOMPARE(row.sizeHint(), hint);
        const RowGeometry g = RowGeometry::for_size(hint, s);
        QCOMPARE(g.name_px, name_px);
        QCOMPARE(g.text_px, text_px);
    }

    void long_name_is_cut_short_in_its_column_data()
    {
        // Column width and font size both follow the scale but the font is rounded to whole
        // pixels, so the cut can fall at a different letter and is tested at several scales.
        QTest::addColumn<double>("s");
        QTest::newRow("0.7") << 0.7;
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.3") << 1.3;
    }

    void long_name_is_cut_short_in_its_column()
    {
        QFETCH(double, s);
        const QString name = QStringLiteral("Solda a ponto da célula 14, manipulador das portas traseiras");
        // Captures the scale by value and gives each row its preferred size, so rows made for
        // different names differ only in the name.
        const auto row_of = [s](const QString& text) {
            auto row = std::make_unique<RobotRow>(QStringLiteral("r1"), text, QStringLiteral("10.0.0.11"));
            row->set_scale(s);
            row->resize(row->sizeHint());
            return row;
        };
        const std::unique_ptr<RobotRow> row = row_of(name);
        const RowGeometry g = RowGeometry::for_size(row->size(), s);
        const QString shown = row->shown_name();
        QVERIFY(shown.endsWith(u'…'));
        // With the ellipsis taken off, what remains must be the beginning of the name: the cut is
        // at the end, not in the middle.
        QVERIFY(name.startsWith(shown.chopped(1)));
        // Measures with the same name font that the geometry gives the row; another font would
        // make the comparison with the column's width meaningless.
        QVERIFY(QFontMetricsF(tp::row_fonts(row->font(), g).name).horizontalAdvance(shown) <= g.name.width());
        // The full name stays available as the tooltip, since the row can no longer show it.
        QCOMPARE(row->toolTip(), name);
        // The row paints the name as shortened, and a name that fits whole.
        QCOMPARE(render_alone(*row), render_alone(*row_of(shown)));
        // A name that fits comes back unchanged, without an ellipsis.
        QCOMPARE(row_of(QStringLiteral("Solda 2"))->shown_name(), QStringLiteral("Solda 2"));
    }

    void row_summary_data()
    {
        // The two inputs are independent, and the rows cover all four combinations. The colour
        // follows the faults alone, so a robot on screen with faults is still red.
        QTest::addColumn<bool>("current");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        QTest::newRow("neither") << false << 0 << QString() << "#1d4f91";
        QTest::newRow("on screen") << true << 0 << "na tela" << "#1d4f91";
        QTest::newRow("faults") << false << 3 << "⚠ 3 falha(s)" << "#b91c1c";
        QTest::newRow("faults on screen") << true << 3 << "⚠ 3 falha(s)  ·  na tela" << "#b91c1c";
        // The count is written without a thousands separator, so a formatting that follows the
        // locale would fail here.
        QTest::newRow("many, no separator") << false << 1234 << "⚠ 1234 falha(s)" << "#b91c1c";
    }

    void row_summary()
    {
        QFETCH(bool, current);
        QFETCH(int, pending);
        QFETCH(QString, text);
        QFETCH(QString, color);
        // Text and colour come from a free function, so the wording is tested without painting a
        // row.
        const tp::RowSummary summary = tp::row_summary(current, pending);
        QCOMPARE(summary.text, text);
        QCOMPARE(summary.color, QColor(color));
    }

    // The mark is a state of the row itself and not the button's checked state. A checkable button
    // would flip on every click, but here the owner decides.
    void row_starts_bare_and_is_never_checkable()
    {
        RobotRow row(QStringLiteral("r1"), QStringLiteral("R1"), QStringLiteral("10.0.0.1"));
        QCOMPARE(row.robot_id(), QStringLiteral("r1"));
        QVERIFY(row.marked());
        QVERIFY(!row.isCheckable());
        QCOMPARE(row.status(), QStringLiteral("—"));
        QCOMPARE(row.status_color(), QColor(QStringLiteral("#6b7280")));
        QCOMPARE(row.pending(), 0);
        QVERIFY(row.kind().isEmpty());
        QVERIFY(!row.current() && !row.focused());
        QCOMPARE(row.scale(), 1.0);
        QCOMPARE(row.cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(row.testAttribute(Qt::WA_Hover));
        QCOMPARE(row.focusPolicy(), Qt::NoFocus);
        // The fourth constructor argument is the mark; leaving it out, as above, gives a marked
        // row.
        QVERIFY(!RobotRow(QStringLiteral("r2"), QString(), QString(), false).marked());
    }

    // The press area is the box grown by 8 x scale, edges included: at
    // scale 1 (7, 6) to (41, 40); at 1.25 (8.5, 7.75) to (51, 50.25).
    void row_press_areas_data()
    {
        QTest::addColumn<double>("s");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("toggles");
        QTest::addColumn<bool>("clicked");
        const int left = Qt::LeftButton;
        const int right = Qt::RightButton;
        const int middle = Qt::MiddleButton;
        // Within the area a left press asks for the mark and is not also a click, so toggling a
        // robot does not choose it too.
        QTest::newRow("box centre") << 1.0 << QPointF(24, 23) << left << 1 << false;
        QTest::newRow("top-left corner of the area") << 1.0 << QPointF(7, 6) << left << 1 << false;
        // The far corner belongs to the area, as QRectF::contains counts all edges; in whole-pixel
        // QRect terms it would already be outside.
        QTest::newRow("bottom-right corner of the area") << 1.0 << QPointF(41, 40) << left << 1 << false;
        QTest::newRow("left edge of the area") << 1.0 << QPointF(7, 23) << left << 1 << false;
        QTest::newRow("just left of the area") << 1.0 << QPointF(6.9, 23) << left << 0 << true;
        QTest::newRow("just below the area") << 1.0 << QPointF(24, 40.1) << left << 0 << true;
        QTest::newRow("just past the corner") << 1.0 << QPointF(41.1, 40.1) << left << 0 << true;
        QTest::newRow("on the name") << 1.0 << QPointF(120, 23) << left << 0 << true;
        // Other buttons do nothing, on the box or beside it.
        QTest::newRow("right button on the box") << 1.0 << QPointF(24, 23) << right << 0 << false;
        QTest::newRow("middle button on the area's edge") << 1.0 << QPointF(41, 23) << middle << 0 << false;
        QTest::newRow("right button on the name") << 1.0 << QPointF(120, 23) << right << 0 << false;
        // At 1.25 the box is 22.5 wide and starts at 1 + 17.5 = 18.5, and in the 58 px row at (58
        // - 22.5) / 2 = 17.75. Growing it by 10 gives the corner (8.5, 7.75).
        QTest::newRow("scaled corner") << 1.25 << QPointF(8.5, 7.75) << left << 1 << false;
        QTest::newRow("scaled, just left") << 1.25 << QPointF(8.4, 29) << left << 0 << true;
        QTest::newRow("scaled far corner") << 1.25 << QPointF(51, 50.25) << left << 1 << false;
        QTest::newRow("scaled, just right") << 1.25 << QPointF(51.1, 29) << left << 0 << true;
    }

    void row_press_areas()
    {
        QFETCH(double, s);
        QFETCH(QPointF, at);
        QFETCH(int, button);
        QFETCH(int, toggles);
        QFETCH(bool, clicked);
        RobotRow row(QStringLiteral("r1"), QStringLiteral("R1"), QStringLiteral("10.0.0.1"));
        row.set_scale(s);
        // The height must be the one hinted for the scale, because the box is centred in it and
        // the probe points depend on that.
        row.resize(600, row.sizeHint().height());
        QSignalSpy toggled(&row, &RobotRow::check_toggled);
        QSignalSpy clicks(&row, &RobotRow::clicked);
        click(row, at, Qt::MouseButton(button));
        QCOMPARE(toggled.size(), toggles);
        QCOMPARE(clicks.size(), clicked ? 1 : 0);
        // A press taken by the box must not leave the button held down, or the row would go on
        // painting itself as pressed.
        QVERIFY(!row.isDown());
    }

    void row_asks_for_the_opposite_mark_and_keeps_its_own()
    {
        RobotRow row(QStringLiteral("r1"), QStringLiteral("R1"), QStringLiteral("10.0.0.1"));
        row.resize(600, 46);
        QSignalSpy toggled(&row, &RobotRow::check_toggled);
        click(row, {24, 23}, Qt::LeftButton);
        // The second click asks for the same thing as the first, as the row never changed its own
        // mark. If it flipped itself, the second request would be true.
        click(row, {24, 23}, Qt::LeftButton);
        QCOMPARE(toggled.size(), 2);
        for (const QList<QVariant>& args : std::as_const(toggled))
            QCOMPARE(args, QList<QVariant>({QStringLiteral("r1"), false}));
        QVERIFY(row.marked());
        row.set_marked(false);
        // Once the owner has cleared the mark, the request turns round to true, and the row still
        // waits for the answer.
        row.toggle_check();
        QCOMPARE(toggled.last(), QList<QVariant>({QStringLiteral("r1"), true}));
        QVERIFY(!row.marked());
    }

    // Probed at (300, 6) in the face, above the texts, and at (300, 2) in
    // the selection frame (1 to 3.5).
    void row_background_data()
    {
        // The states are set separately to fix their order: on screen beats all others, while
        // keyboard mark, hover and press share one colour.
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QColor>("face");
        QTest::newRow("idle") << false << false << false << false << ROW_FILL;
        QTest::newRow("keyboard mark") << false << true << false << false << ROW_HOVER_FILL;
        QTest::newRow("hovered") << false << false << true << false << ROW_HOVER_FILL;
        QTest::newRow("pressed") << false << false << false << true << ROW_HOVER_FILL;
        QTest::newRow("on screen") << true << false << false << false << tp::SELECT_BG;
        QTest::newRow("on screen, marked, hovered, pressed") << true << true << true << true << tp::SELECT_BG;
    }

    void row_background()
    {
        QFETCH(bool, current);
        QFETCH(bool, focused);
        QFETCH(bool, hovered);
        QFETCH(bool, down);
        QFETCH(QColor, face);
        RobotRow row(QStringLiteral("r1"), QStringLiteral("R1"), QStringLiteral("10.0.0.1"));
        row.resize(600, 46);
        row.set_current(current);
        row.set_focused(focused);
        // Sets the flag that underMouse() reads, so the row counts as hovered wherever the real
        // pointer is.
        row.setAttribute(Qt::WA_UnderMouse, hovered);
        row.setDown(down);
        const QImage image = render_alone(row);
        QVERIFY(near(pixel(image, {300, 6}), face));
        // The border is drawn for the row on screen; for other rows the table makes no statement
        // about that pixel.
        if (current)
            QVERIFY(near(pixel(image, {300, 2}), tp::SELECT_BORDER));
    }

    void alarm_stripe_data()
    {
        // Where no stripe is expected, the probe has to find the row's normal fill instead.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QColor>("at_stripe");
        QTest::newRow("alarm") << "alarm" << false << ALARM_STRIPE;
        // The stripe is painted over the highlight, so an alarm stays visible on the selected
        // robot as well.
        QTest::newRow("alarm on screen") << "alarm" << true << ALARM_STRIPE;
        QTest::newRow("offline") << "offline" << false << ROW_FILL;
        QTest::newRow("none") << QString() << false << ROW_FILL;
        // The kind is compared with its case, so only the exact word "alarm" brings the stripe.
        QTest::newRow("Alarm in capitals") << "Alarm" << false << ROW_FILL;
    }

    // The stripe at scale 1 in a 46 px row is (4, 6, 5, 34).
    void alarm_stripe()
    {
        QFETCH(QString, kind);
        QFETCH(bool, current);
        QFETCH(QColor, at_stripe);
        RobotRow row(QStringLiteral("r1"), QStringLiteral("R1"), QStringLiteral("10.0.0.1"));
        row.resize(600, 46);
        row.set_current(current);
        // The other badge values are the same for every row, including a count of 2 and an online
        // status, so the stripe can depend on the kind alone.
        row.set_badge(kind, 2, QStringLiteral("Online"), QColor(QStringLiteral("#16a34a")));
        // The stripe covers x 4 to 9 and y 6 to 40; (6.5, 23) is its middle.
        QVERIFY(near(pixel(render_alone(row), {6.5, 23}), at_stripe));
    }

    // At scale 2 the box is (29, 28, 36, 36) with a 3.2 px frame; the tick
    // passes through (44.12, 53.92).
    void mark_box_data()
    {
        // Marked, the frame has the fill's colour and the tick is white. Unmarked, the box is
        // white throughout inside a grey frame, so the tick probe shows that no tick is drawn.
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("frame");
        QTest::addColumn<QColor>("tick");
        QTest::newRow("marked") << true << MARK_ON << MARK_ON << QColor(Qt::white);
        QTest::newRow("unmarked") << false << QColor(Qt::white) << MARK_OFF_FRAME << QColor(Qt::white);
    }

    void mark_box()
    {
        QFETCH(bool, marked);
        QFETCH(QColor, fill);
        QFETCH(QColor, frame);
        QFETCH(QColor, tick);
        RobotRow row(QStringLiteral("r1"), QStringLiteral("R1"), QStringLiteral("10.0.0.1"), marked);
        // Doubling the scale makes the tick's pen 4.8 wide, enough for a single pixel to lie fully
        // inside the stroke and not on a blended edge.
        row.set_scale(2);
        row.resize(1200, 92);
        const QImage image = render_alone(row);
        // The point is 6.5 in from the box's left and top edges, past the 3.2 frame and away from
        // the tick.
        QVERIFY(near(pixel(image, {35.5, 34.5}), fill));
        // Halfway down the left edge of the box, at 28 + 18 = 46, clear of the rounded corners.
        QVERIFY(near(pixel(image, {29.5, 46.5}), frame));
        QVERIFY(near(pixel(image, {44.5, 53.5}), tick));
    }

    // ---- robots page ----

    void robots_page_starts_empty()
    {
        // No list has been set yet, and each accessor must already give a usable answer.
        RobotsPage page;
        QCOMPARE(page.objectName(), QStringLiteral("menuPage"));
        auto* column = qobject_cast<QVBoxLayout*>(page.layout());
        QCOMPARE(column->contentsMargins(), QMargins());
        QCOMPARE(column->spacing(), 0);
        QCOMPARE(column->count(), 3);
        QCOMPARE(column->itemAt(0)->widget()->findChild<QTabBar*>()->tabText(0), QStringLiteral("Robôs"));
        QCOMPARE(column->itemAt(1)->widget(), page.scroll_area());
        QCOMPARE(column->stretch(1), 1);
        QCOMPARE(page.scroll_area()->objectName(), QStringLiteral("menuScroll"));
        // The scroll area must resize its content; otherwise the rows would keep their preferred
        // width instead of filling the page.
        QVERIFY(page.scroll_area()->widgetResizable());
        QCOMPARE(page.scroll_area()->frameShape(), QFrame::NoFrame);
        QCOMPARE(page.scroll_area()->widget()->objectName(), QStringLiteral("menuGroup"));
        QCOMPARE(page.scroll_area()->widget()->layout(), page.list());
        // An empty list still holds one item, the stretch. It stays below the rows and keeps a
        // short list at the top.
        QCOMPARE(page.list()->count(), 1);
        QVERIFY(page.list()->itemAt(0)->spacerItem());
        QCOMPARE(column->itemAt(2)->widget(), page.hint());
        QCOMPARE(page.hint()->objectName(), QStringLiteral("menuHint"));
        QCOMPARE(page.hint()->text(), QStringLiteral("☑ = aparece nas abas da tela (os desmarcados continuam "
                                                     "monitorados). Clique no nome para mostrar o robô."));
        QVERIFY(!page.hint()->wordWrap());
        QVERIFY(page.rows().isEmpty() && page.order().isEmpty());
        QCOMPARE(page.position(), 0);
        QCOMPARE(page.scale(), 1.0);
    }

    // Rows survive as long as ids, names, hosts and their order are unchanged; only the marks may
    // differ. Any other change builds all rows anew.
    void robot_list_keeps_or_replaces_rows_data()
    {
        QTest::addColumn<QList<RobotEntry>>("next");
        QTest::addColumn<bool>("kept");
        QList<RobotEntry> marks = THREE;
        // Flips the first and third marks in opposite directions, so both setting and clearing
        // must work on a kept row.
        marks[0].shown = false;
        marks[2].shown = true;
        QList<RobotEntry> renamed = THREE;
        renamed[1].name = QStringLiteral("Robô B2");
        QList<RobotEntry> moved = THREE;
        moved[2].host = QStringLiteral("10.0.0.33");
        const QList<RobotEntry> added = THREE + QList<RobotEntry>{{"d", "Robô D", "10.0.0.4", true}};
        const QList<RobotEntry> removed = THREE.mid(0, 2);
        // The same robots in another order also count as a change, since rows are not moved within
        // the layout.
        const QList<RobotEntry> reordered = {THREE[1], THREE[0], THREE[2]};
        QTest::newRow("same robots, other marks") << marks << true;
        QTest::newRow("same list again") << THREE << true;
        QTest::newRow("renamed") << renamed << false;
        QTest::newRow("new host") << moved << false;
        QTest::newRow("added") << added << false;
        QTest::newRow("removed") << removed << false;
        QTest::newRow("reordered") << reordered << false;
    }

    void robot_list_keeps_or_replaces_rows()
    {
        QFETCH(QList<RobotEntry>, next);
        QFETCH(bool, kept);
        RobotsPage page;
        page.set_robots(THREE, QStringLiteral("a"));
        // The badge is sent once, before the second list, so it tells afterwards whether the row
        // was kept or made new.
        page.set_badge("a", QStringLiteral("alarm"), 2, QStringLiteral("Online"), QStringLiteral("#16a34a"));
        // QPointer turns null when its object is deleted, so the rows can be watched safely after
        // the page has dropped them.
        QList<QPointer<RobotRow>> before;
        for (const QString& id : page.order())
            before.append(page.rows().value(id));

        page.set_robots(next, QStringLiteral("a"));
        QList<QString> ids;
        for (const RobotEntry& robot : next)
            ids.append(robot.id);
        QCOMPARE(page.order(), ids);
        QCOMPARE(page.rows().size(), next.size());
        // Layout, order() and rows() are three views of the same list; the loop checks that they
        // agree at each position.
        const QList<RobotRow*> rows = laid_out(page);
        QCOMPARE(rows.size(), next.size());
        for (int i = 0; i < next.size(); ++i) {
            RobotRow* row = rows[i];
            QCOMPARE(page.rows().value(next[i].id), row);
            QCOMPARE(row->robot_id(), next[i].id);
            QCOMPARE(row->name(), next[i].name);
            QCOMPARE(row->host(), next[i].host);
            // Holds for kept rows as well: the new marks must be applied even when nothing is
            // rebuilt.
            QCOMPARE(row->marked(), next[i].shown);
            QCOMPARE(row->current(), next[i].id == QStringLiteral("a"));
        }
        RobotRow* a = page.rows().value("a");
        if (kept) {
            for (int i = 0; i < before.size(); ++i)
                QCOMPARE(rows[i], before[i].data());
            QCOMPARE(a->kind(), QStringLiteral("alarm"));
            QCOMPARE(a->pending(), 2);
        } else {
            // New rows show no badge until it is sent again.
            QCOMPARE(a->kind(), QString());
            QCOMPARE(a->pending(), 0);
            QCOMPARE(a->status(), QStringLiteral("—"));
            for (const QPointer<RobotRow>& old : before) {
                // A replaced row is hidden and out of the list at once, but still alive, because
                // its deletion is deferred. This matters when a row's own signal causes the
                // rebuild.
                QVERIFY(old && old->isHidden());
                QVERIFY(!rows.contains(old.data()));
            }
            // Runs the deferred deletions now, which shows that the old rows are really freed and
            // not just hidden.
            flush_deletions();
            for (const QPointer<RobotRow>& old : before)
                QVERIFY(!old);
        }
    }

    void empty_list_leaves_nothing_to_address()
    {
        RobotsPage page;
        QSignalSpy chosen(&page, &RobotsPage::chosen);
        QSignalSpy toggled(&page, &RobotsPage::check_toggled);
        // An empty list on a page that has had no rows yet must pass without trouble.
        page.set_robots({}, std::nullopt);
        QVERIFY(page.rows().isEmpty());
        page.set_robots(THREE, QStringLiteral("c"));
        QPointer<RobotRow> old = page.rows().value("c");
        // The current id still names a robot that has just gone, so the page must not look for its
        // row.
        page.set_robots({}, QStringLiteral("c"));
        QVERIFY(page.order().isEmpty() && page.rows().isEmpty());
        QCOMPARE(laid_out(page).size(), 0);
        QCOMPARE(page.position(), 0);
        // With no rows, moving and opening must do nothing. Wrapping a position by a row count of
        // 0 would be undefined in C++.
        for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down, Qt::Key_Up})
            press_key(&page, key);
        QCOMPARE(chosen.size(), 0);
        QCOMPARE(toggled.size(), 0);
        flush_deletions();
        QVERIFY(!old);
    }

    void keyboard_position_data()
    {
        // The position and the visible mark are separate: a current robot sets the position
        // without a mark, and the first arrow key makes the mark appear.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("position");
        QTest::addColumn<QList<bool>>("marks");
        // Without a current robot the position is 0, and one step back wraps to 2.
        QTest::newRow("up from the first row") << QString() << QList<int>{Qt::Key_Up} << 2
                                               << QList<bool>{false, false, true};
        QTest::newRow("left like up") << QString() << QList<int>{Qt::Key_Left} << 2 << QList<bool>{false, false, true};
        QTest::newRow("down from the last row") << "c" << QList<int>{Qt::Key_Down} << 0
                                                << QList<bool>{true, false, false};
        QTest::newRow("on the current robot, unmarked") << "b" << QList<int>{} << 1
                                                        << QList<bool>{false, false, false};
        QTest::newRow("down after the current robot") << "b" << QList<int>{Qt::Key_Right} << 2
                                                      << QList<bool>{false, false, true};
        // An unknown id neither moves the position nor highlights a row.
        QTest::newRow("robot not listed keeps the position") << "x" << QList<int>{} << 0
                                                             << QList<bool>{false, false, false};
        // From 0 the keys lead to 1, 2, back to 0 and then to 2, so the mark crosses both ends of
        // the list.
        QTest::newRow("around and back") << "a" << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}
                                         << 2 << QList<bool>{false, false, true};
    }

    void keyboard_position()
    {
        QFETCH(QString, current);
        QFETCH(QList<int>, keys);
        QFETCH(int, position);
        QFETCH(QList<bool>, marks);
        RobotsPage page;
        // A table column cannot leave its value out, so a row without a current robot is turned
        // into std::nullopt here.
        page.set_robots(THREE, current.isEmpty() ? std::nullopt : std::optional<QString>(current));
        for (int key : keys)
            press_key(&page, key);
        QCOMPARE(page.position(), position);
        QCOMPARE(focus_marks(page), marks);
        QSignalSpy chosen(&page, &RobotsPage::chosen);
        press_key(&page, Qt::Key_Return);
        QCOMPARE(chosen.size(), 1);
        // Return chooses by position, so it also works in rows of the table where no mark is
        // visible.
        QCOMPARE(chosen[0].at(0).toString(), page.order()[position]);
        // Choosing asks; the highlight stays where the owner put it.
        for (const QString& id : page.order())
            QCOMPARE(page.rows().value(id)->current(), id == current);
    }

    void set_current_moves_the_highlight_and_clears_the_keyboard_mark()
    {
        RobotsPage page;
        page.set_robots(THREE, QStringLiteral("a"));
        // Puts the mark on b first, so that there is one to clear.
        page.move_by(1);
        QCOMPARE(focus_marks(page), QList<bool>({false, true, false}));
        page.set_current(QStringLiteral("c"));
        QCOMPARE(page.position(), 2);
        QCOMPARE(focus_marks(page), QList<bool>({false, false, false}));
        QVERIFY(page.rows().value("c")->current() && !page.rows().value("a")->current());
        page.move_by(-1);
        // Clearing the current robot removes highlight and mark but keeps the position: from c at
        // 2 the step back led to 1, and there it stays.
        page.set_current(std::nullopt);
        QCOMPARE(page.position(), 1);
        for (RobotRow* row : page.rows())
            QVERIFY(!row->current() && !row->focused());
    }

    // Space asks for the flip; the mark changes when the owner sends the
    // list back, through the same rows.
    void space_asks_for_the_mark_and_the_owner_confirms_it()
    {
        RobotsPage page;
        page.set_robots(THREE, QStringLiteral("a"));
        QSignalSpy toggled(&page, &RobotsPage::check_toggled);
        // Two steps from a lead to c, the one robot that is not marked, so the request has to be
        // true.
        page.move_by(1);
        page.move_by(1);
        press_key(&page, Qt::Key_Space);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled[0], QList<QVariant>({QStringLiteral("c"), true}));
        RobotRow* c = page.rows().value("c");
        // Until the owner answers, the row shows its old mark.
        QVERIFY(!c->marked());

        QList<RobotEntry> confirmed = THREE;
        confirmed[2].shown = true;
        page.set_robots(confirmed, QStringLiteral("a"));
        // Only a mark differs, so the row must be the same object; the pointer taken before is
        // still valid.
        QCOMPARE(page.rows().value("c"), c);
        QVERIFY(c->marked());
        // Sending the list again names a as current, which takes the position back to 0 and clears
        // the mark left on c.
        QCOMPARE(page.position(), 0);
        QCOMPARE(focus_marks(page), QList<bool>({false, false, false}));
    }

    void shorter_list_brings_the_position_into_range()
    {
        RobotsPage page;
        // Starts on the last of five rows, at 4, a position the next list does not have.
        page.set_robots(robots(5), QStringLiteral("r4"));
        QCOMPARE(page.position(), 4);
        page.set_robots(robots(2), std::nullopt);
        // Without a current robot the old position is kept as far as possible: 4 is cut to 1, the
        // last of two rows. Falling back to 0 would be a different result.
        QCOMPARE(page.position(), 1);
        QSignalSpy chosen(&page, &RobotsPage::chosen);
        QSignalSpy toggled(&page, &RobotsPage::check_toggled);
        press_key(&page, Qt::Key_Return);
        press_key(&page, Qt::Key_Space);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0].at(0).toString(), QStringLiteral("r1"));
        QCOMPARE(toggled.size(), 1);
        // The robots made by the helper are marked by default, so the request is to take the mark
        // off.
        QCOMPARE(toggled[0], QList<QVariant>({QStringLiteral("r1"), false}));
        // One step from the last row wraps to 0, which shows that the shorter count is used from
        // now on.
        page.move_by(1);
        QCOMPARE(page.position(), 0);
    }

    void repeated_id_keeps_its_first_row()
    {
        // The third entry repeats the id a with another name, host and mark, so anything taken
        // from it would be visible.
        RobotsPage page;
        const QList<RobotEntry> list = {
            {"a", "Primeiro", "10.0.0.1", true}, {"b", "B", "10.0.0.2", true}, {"a", "Segundo", "10.0.0.9", false}};
        page.set_robots(list, QStringLiteral("a"));
        // The id is listed once, at the place where it first came.
        QCOMPARE(page.order(), QList<QString>({"a", "b"}));
        QCOMPARE(laid_out(page).size(), 2);
        RobotRow* first = page.rows().value("a");
        QCOMPARE(first->name(), QStringLiteral("Primeiro"));
        QVERIFY(first->marked());
        // The same list again is unchanged: the rows stay.
        page.set_robots(list, QStringLiteral("a"));
        // The raw list has three entries but only two rows exist. A plain comparison of the two
        // would find a difference and rebuild on each call.
        QCOMPARE(page.rows().value("a"), first);
        // When marks are applied to kept rows, the repeated entry must not overwrite the first
        // one's true with its own false.
        QVERIFY(first->marked());
    }

    void badge_reaches_its_row_only()
    {
        RobotsPage page;
        page.set_robots(THREE, std::nullopt);
        page.set_badge("b", QStringLiteral("offline"), 4, QStringLiteral("Offline"), QStringLiteral("#dc2626"));
        // No row has this id, so the badge is dropped; the loop below would find it on any row it
        // reached.
        page.set_badge("x", QStringLiteral("alarm"), 9, QStringLiteral("Erro"), QStringLiteral("#dc2626"));
        for (RobotRow* row : page.rows()) {
            const bool b = row->robot_id() == QStringLiteral("b");
            QCOMPARE(row->kind(), b ? QStringLiteral("offline") : QString());
            QCOMPARE(row->pending(), b ? 4 : 0);
            QCOMPARE(row->status(), b ? QStringLiteral("Offline") : QStringLiteral("—"));
            QCOMPARE(row->status_color(), QColor(b ? QStringLiteral("#dc2626") : QStringLiteral("#6b7280")));
        }
    }

    void robots_page_scale_data()
    {
        // The values at scale 1 are margins of 12 and 10, a spacing of 6 and rows of 46.
        QTest::addColumn<double>("s");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("row_height");
        QTest::newRow("1") << 1.0 << QMargins(12, 10, 12, 10) << 6 << 46;
        // 10 x 1.25 = 12.5 goes to 12 and 6 x 1.25 = 7.5 to 8, both to the even neighbour; the row
        // is 57.5, rounded to 58.
        QTest::newRow("1.25: 12.5 and 7.5") << 1.25 << QMargins(15, 12, 15, 12) << 8 << 58;
        // Margins and spacing would be 0.6, 0.5 and 0.3 and are held at one pixel or more. The row
        // height is 2.3, so 2.
        QTest::newRow("0.05: one pixel") << 0.05 << QMargins(1, 1, 1, 1) << 1 << 2;
    }

    void robots_page_scale()
    {
        QFETCH(double, s);
        QFETCH(QMargins, margins);
        QFETCH(int, spacing);
        QFETCH(int, row_height);
        RobotsPage page;
        page.set_robots(THREE, std::nullopt);
        page.apply_scale(s);
        QCOMPARE(page.scale(), s);
        QCOMPARE(page.list()->contentsMargins(), margins);
        QCOMPARE(page.list()->spacing(), spacing);
        for (RobotRow* row : page.rows()) {
            QCOMPARE(row->scale(), s);
            // Minimum and maximum are equal, so the layout cannot stretch or squeeze a row.
            QCOMPARE(row->minimumHeight(), row_height);
            QCOMPARE(row->maximumHeight(), row_height);
        }
        // Rows made later take the page's scale.
        page.set_robots(robots(2), std::nullopt);
        for (RobotRow* row : page.rows()) {
            QCOMPARE(row->scale(), s);
            QCOMPARE(row->maximumHeight(), row_height);
        }
    }

    void row_clicks_reach_the_page()
    {
        QWidget host;
        auto* page = new RobotsPage(&host);
        page->resize(700, 300);
        page->set_robots(THREE, QStringLiteral("a"));
        host.resize(700, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy chosen(page, &RobotsPage::chosen);
        QSignalSpy toggled(page, &RobotsPage::check_toggled);
        RobotRow* b = page->rows().value("b");
        // At scale 1 the name column spans about 89 to 239, so x 200 hits the name, well away from
        // the press area that ends at 41.
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(200, b->height() / 2));
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->check_rect().center().toPoint());
        // Each click leads to exactly one signal of the page, and neither to both.
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0].at(0).toString(), QStringLiteral("b"));
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled[0], QList<QVariant>({QStringLiteral("b"), false}));
        // Choosing b did not move the highlight from a; that waits for the owner.
        QVERIFY(page->rows().value("a")->current());
    }

    // The owner answers a row's own signal with a new list: the row that
    // spoke is replaced while its click is still running.
    void rebuild_from_inside_a_rows_own_signal_data()
    {
        // The two cases reach the owner by different ways: one through the button's click, the
        // other from within the press on the box.
        QTest::addColumn<bool>("on_the_box");
        QTest::newRow("click on the row") << false;
        QTest::newRow("press on the box") << true;
    }

    void rebuild_from_inside_a_rows_own_signal()
    {
        QFETCH(bool, on_the_box);
        QWidget host;
        auto* page = new RobotsPage(&host);
        page->resize(700, 300);
        page->set_robots(THREE, QStringLiteral("a"));
        host.resize(700, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QList<RobotEntry> renamed = THREE;
        // A new name forces the rows to be replaced. Changing only a mark would keep them and test
        // nothing here.
        renamed[1].name = QStringLiteral("Robô B2");
        const auto answer = [&] { page->set_robots(renamed, QStringLiteral("b")); };
        // The page is also the context object, so the connection ends with it. The lambda captures
        // locals by reference and must not run after this function.
        connect(page, &RobotsPage::chosen, page, answer);
        connect(page, &RobotsPage::check_toggled, page, answer);
        QSignalSpy chosen(page, &RobotsPage::chosen);
        QSignalSpy toggled(page, &RobotsPage::check_toggled);

        // Taken before the click, since afterwards rows() gives the new row for b.
        const QPointer<RobotRow> old = page->rows().value("b");
        const QPoint at = on_the_box ? old->check_rect().center().toPoint() : QPoint(200, old->height() / 2);
        QTest::mouseClick(old, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(chosen.size() + toggled.size(), 1);
        // The old row must outlive the click, because its own event handler is still on the call
        // stack when the owner replaces it; deleting it at once would leave that handler running
        // on freed memory.
        QVERIFY(old && old->isHidden());
        QVERIFY(!laid_out(*page).contains(old.data()));
        QCOMPARE(page->rows().value("b")->name(), QStringLiteral("Robô B2"));
        // The answer named b as current, and the new row carries that highlight from the start.
        QVERIFY(page->rows().value("b")->current());

        // A replaced row no longer speaks for the page.
        old->click();
        // The old row still exists and can still emit, so the page must have cut its connections;
        // the count of signals stays at 1.
        old->toggle_check();
        QCOMPARE(chosen.size() + toggled.size(), 1);
        // Only now, with the click finished, may the deferred deletion run.
        flush_deletions();
        QVERIFY(!old);
        // The list still has three rows after the old ones are gone, so no new row was deleted
        // along with them.
        QCOMPARE(laid_out(*page).size(), 3);
    }
};

// Creates the QApplication that the widgets need and runs the tests. The class is declared in a
// source file, so the moc output has to be included below it.
QTEST_MAIN(TestTpMenu)
#include "test_tp_menu.moc"
