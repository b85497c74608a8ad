/*
 * Tests the backup page and its rows from the outside: layout numbers, mouse and key handling,
 * painted pixels and the signals sent to the owner. The first tests use a BackupRow or a
 * BackupRowGeometry alone; the later ones build a BackupPage, feed it through set_robots and read
 * the outcome from order, rows, marked and position. A row only asks for a new mark; the page
 * changes it and reports that to its owner. The page carries marks and texts over by robot id but
 * keeps the current row as a position, which explains most values expected after the list changes.
 */
#include "app/util/rounding.h"
#include "ui/look/theme.h"
#include "ui/look/tp_icons.h"
#include "ui/pages/backup_page.h"

#include "support/painting.h"
#include "support/widget_probe.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <memory>

using namespace tp;

namespace {

// These four are the colours the pixel tests expect from the painted row, so a change of the row's
// palette must be repeated here.
const QColor FACE{QStringLiteral("#f4f7fa")};
const QColor FACE_HOVER{QStringLiteral("#dfe8f1")};
const QColor MARK{QStringLiteral("#3d7fc9")};
const QColor TRACK{QStringLiteral("#d5dee8")};
// The data tables hold plain doubles, so NaN marks the case without a fraction; progress_bar turns
// it into std::nullopt before calling the row.
const double NO_FRACTION = std::numeric_limits<double>::quiet_NaN();

QList<BackupRobot> robots(const QStringList& ids)
{
    QList<BackupRobot> list;
    // The size is read before the append takes place, so the first robot ends in .1.
    for (const QString& id : ids)
        list.append({id, QStringLiteral("Robô ") + id, QStringLiteral("10.0.0.") + QString::number(list.size() + 1)});
    return list;
}

// Sends the four events Qt delivers for a real double click. The second press arrives as
// MouseButtonDblClick instead of MouseButtonPress, so a widget sees one ordinary press and one
// double click.
void double_click(QWidget& widget, const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
{
    send_mouse(widget, QEvent::MouseButtonPress, at, button);
    send_mouse(widget, QEvent::MouseButtonRelease, at, button);
    send_mouse(widget, QEvent::MouseButtonDblClick, at, button);
    send_mouse(widget, QEvent::MouseButtonRelease, at, button);
}

// Delivers the key straight to the widget, so the test needs neither a shown window nor keyboard
// focus. The result tells whether the widget kept the key: the event starts out accepted, and a
// handler that doesn't want it has to ignore it.
bool send_key(QWidget& widget, int key)
{
    // A real Space key carries the text " "; the other keys are sent without text.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

// A row at scale s and its size-hint size.
std::unique_ptr<BackupRow> sized_row(double s)
{
    auto row = std::make_unique<BackupRow>(QStringLiteral("r1"), QStringLiteral("Robô 1"),
                                           QStringLiteral("192.168.0.11"));
    // The scale has to be set before the resize because sizeHint depends on it: 420 x 56 at scale
    // 1 becomes 630 x 84 at 1.5.
    row->set_scale(s);
    row->resize(row->sizeHint());
    return row;
}

}  // namespace

// QtTest runs each private slot as a test, and a slot ending in _data fills the table for the slot
// it is named after, which then runs once for each table row. A failed QCOMPARE or QVERIFY returns
// from the slot at once, so widgets are held on the stack, by a unique_ptr or by a parent to be
// released on that path too.
class TestBackupPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void new_row()
    {
        const BackupRow row("id7", "R7", "10.1.1.7");
        QCOMPARE(row.robot_id(), "id7");
        QCOMPARE(row.name(), "R7");
        QCOMPARE(row.host(), "10.1.1.7");
        // A robot starts out marked for backup; texts_and_marks_follow_the_robots and
        // marks_outlive_their_rows build on this default.
        QVERIFY(row.checked());
        QVERIFY(!row.current());
        QCOMPARE(row.last(), QString::fromUtf8("—"));
        QCOMPARE(row.last_color(), "#6b7280");
        QVERIFY(row.status().isEmpty());
        QCOMPARE(row.status_color(), "#6b7280");
        // No fraction is a state of its own, different from 0.0: without one the row paints no bar
        // at all, as progress_bar shows.
        QVERIFY(!row.fraction());
        QCOMPARE(row.scale(), 1.0);
        // The mark is kept apart from the button's own checked state. A checkable button would
        // flip itself on a click, while this row must leave its mark alone until set_checked is
        // called.
        QVERIFY(!row.isCheckable());
        // Rows take no focus so that the keys keep going to the page, which handles them for the
        // current row.
        QCOMPARE(row.focusPolicy(), Qt::NoFocus);
        // With WA_Hover Qt repaints the row when the pointer enters or leaves, which the hovered
        // face needs.
        QVERIFY(row.testAttribute(Qt::WA_Hover));
        QCOMPARE(row.cursor().shape(), Qt::PointingHandCursor);
    }

    // The two areas around the box grow differently. The press area adds 8 px times the scale on
    // each side, the double-click area adds 8 px at every scale listed. At 1 they coincide; at 1.5
    // the box starts at x 22, the press area at 22 - 12 = 10 and the double-click area at 22 - 8 =
    // 14; at 0.75 the press area is the smaller one. The mouse test relies on the gaps between
    // them.
    void geometry_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("hint");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QRectF>("press");
        QTest::addColumn<QRectF>("double_click");
        QTest::addColumn<QRectF>("picture");
        QTest::addColumn<QRectF>("top");
        QTest::addColumn<QRectF>("bottom");
        QTest::addColumn<QRectF>("bar");
        QTest::addColumn<QList<int>>("fonts");

        QTest::newRow("0.75") << 0.75 << QSize(315, 42) << QRectF(11.5, 14.25, 13.5, 13.5)
                              << QRectF(5.5, 8.25, 25.5, 25.5) << QRectF(3.5, 6.25, 29.5, 29.5)
                              << QRectF(32.5, 5.5, 25.5, 25.5) << QRectF(65.5, 4, 239.5, 18)
                              << QRectF(65.5, 22, 239.5, 13.5) << QRectF(65.5, 36.5, 239.5, 2.625)
                              << QList<int>{11, 10, 9};
        QTest::newRow("1") << 1.0 << QSize(420, 56) << QRectF(15, 19, 18, 18) << QRectF(7, 11, 34, 34)
                           << QRectF(7, 11, 34, 34) << QRectF(43, 7, 34, 34) << QRectF(87, 5, 320, 24)
                           << QRectF(87, 29, 320, 18) << QRectF(87, 49, 320, 3.5) << QList<int>{15, 13, 12};
        // The font sizes start from 15, 13 and 12 px, and halves go to the even number: 15 * 1.5 =
        // 22.5 gives 22, while 13 * 1.5 = 19.5 gives 20. Ordinary rounding up would give 23 for
        // the name.
        QTest::newRow("1.5") << 1.5 << QSize(630, 84) << QRectF(22, 28.5, 27, 27) << QRectF(10, 16.5, 51, 51)
                             << QRectF(14, 20.5, 43, 43) << QRectF(64, 10, 51, 51) << QRectF(130, 7, 481, 36)
                             << QRectF(130, 43, 481, 27) << QRectF(130, 74, 481, 5.25)
                             << QList<int>{22, 20, 18};
    }

    void geometry()
    {
        QFETCH(double, scale);
        QFETCH(QSize, hint);
        QFETCH(QRectF, box);
        QFETCH(QRectF, press);
        QFETCH(QRectF, double_click);
        QFETCH(QRectF, picture);
        QFETCH(QRectF, top);
        QFETCH(QRectF, bottom);
        QFETCH(QRectF, bar);
        QFETCH(QList<int>, fonts);

        const auto row = sized_row(scale);
        QCOMPARE(row->sizeHint(), hint);
        QCOMPARE(row->height(), hint.height());
        QCOMPARE(row->check_rect(), box);
        const BackupRowGeometry g = row->row_geometry();
        // The frame stays 1 px inside the widget whatever the scale is.
        QCOMPARE(g.frame, QRectF(1, 1, hint.width() - 2, hint.height() - 2));
        QCOMPARE(g.press_area, press);
        QCOMPARE(g.double_click_area, double_click);
        QCOMPARE(g.picture, picture);
        QCOMPARE(g.top, top);
        QCOMPARE(g.bottom, bottom);
        QCOMPARE(g.bar, bar);
        QCOMPARE((QList<int>{g.name_px, g.text_px, g.last_px}), fonts);
    }

    // Small scales must leave the text readable: the name stops at 10 px and the other two at 9
    // px. At 0.7 the last text would be 12 * 0.7 = 8.4, so its floor already applies there; at 0.5
    // and 0.1 all three sizes sit on their floors.
    void font_floors_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<int>>("fonts");

        QTest::newRow("1.25") << 1.25 << QList<int>{19, 16, 15};
        QTest::newRow("0.7") << 0.7 << QList<int>{10, 9, 9};
        QTest::newRow("0.5") << 0.5 << QList<int>{10, 9, 9};
        QTest::newRow("0.1") << 0.1 << QList<int>{10, 9, 9};
    }

    void font_floors()
    {
        QFETCH(double, scale);
        QFETCH(QList<int>, fonts);

        // for_size works from a size and a scale alone, so the floors are checked without a
        // widget.
        const BackupRowGeometry g = BackupRowGeometry::for_size(QSizeF(420 * scale, 56 * scale), scale);
        QCOMPARE((QList<int>{g.name_px, g.text_px, g.last_px}), fonts);
    }

    // The box is centred on the row's real height, not on the height that belongs to the scale:
    // with 70 px at scale 1 its top is (70 - 18) / 2 = 26, against 19 at 56 px.
    void box_and_tick_follow_the_height()
    {
        BackupRow row("r", "R", "h");
        row.resize(420, 70);
        QCOMPARE(row.check_rect(), QRectF(15, 26, 18, 18));
        row.resize(420, 56);
        const BackupRowGeometry g = row.row_geometry();
        // The tick's points are shares of the box. The first lies 0.22 across and 0.52 down: 15 +
        // 0.22 * 18 = 18.96 and 19 + 0.52 * 18 = 28.36.
        QCOMPARE(g.tick[0], QPointF(18.96, 28.36));
        QCOMPARE(g.tick[1], QPointF(22.56, 31.96));
        QCOMPARE(g.tick[2], QPointF(29.04, 24.4));
    }

    // The fill is the bar's 320 px times the fraction, with the fraction held between 0 and 1: 0.5
    // gives 160, -0.3 gives 0 and 1.7 gives 320, so a bad progress value can't paint outside the
    // bar.
    void progress_fill_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("width");

        QTest::newRow("none yet") << 0.0 << 0.0;
        QTest::newRow("negative") << -0.3 << 0.0;
        QTest::newRow("half") << 0.5 << 160.0;
        QTest::newRow("whole") << 1.0 << 320.0;
        QTest::newRow("past the end") << 1.7 << 320.0;
    }

    void progress_fill()
    {
        QFETCH(double, fraction);
        QFETCH(double, width);

        const BackupRowGeometry g = BackupRowGeometry::for_size(QSizeF(420, 56), 1.0);
        QCOMPARE(g.filled(fraction), QRectF(87, 49, width, 3.5));
    }

    // Each case names one point and the count of signals it must cause. At scale 1 the press area
    // covers x 7 to 41 and y 11 to 45 with its edges included, hence the pairs such as 41 against
    // 41.1. A left press inside asks for a new mark and doesn't put the button down, so no click
    // follows; outside it is an ordinary button press.
    void mouse_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("accepted");  // the first press
        QTest::addColumn<bool>("down");      // after the first press
        QTest::addColumn<int>("toggles");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("opens");

        const int left = Qt::LeftButton;
        const int right = Qt::RightButton;
        const int middle = Qt::MiddleButton;
        QTest::newRow("left edge of the press area") << 1.0 << "click" << QPointF(7, 28) << left << true << false
                                                     << 1 << 0 << 0;
        QTest::newRow("just left of it") << 1.0 << "click" << QPointF(6.9, 28) << left << true << true << 0 << 1
                                         << 0;
        QTest::newRow("far corner of the press area") << 1.0 << "click" << QPointF(41, 45) << left << true << false
                                                      << 1 << 0 << 0;
        QTest::newRow("just past that corner") << 1.0 << "click" << QPointF(41.1, 45) << left << true << true << 0
                                               << 1 << 0;
        // Other buttons are swallowed inside the press area: the press is accepted but neither
        // toggles nor clicks. Out on the row the same press is refused.
        QTest::newRow("right press in the area") << 1.0 << "click" << QPointF(24, 28) << right << true << false
                                                 << 0 << 0 << 0;
        QTest::newRow("middle press in the area") << 1.0 << "click" << QPointF(24, 28) << middle << true << false
                                                  << 0 << 0 << 0;
        QTest::newRow("right press on the row") << 1.0 << "click" << QPointF(200, 28) << right << false << false
                                                << 0 << 0 << 0;
        // At 1.5 the point x 12 is inside the press area, which starts at 10, but outside the
        // double-click area, which starts at 14. The first press therefore toggles the mark and
        // the double click still opens the robot.
        QTest::newRow("1.5: double click between the areas") << 1.5 << "double" << QPointF(12, 42) << left << true
                                                              << false << 1 << 0 << 1;
        // On the box itself the double click is swallowed, so two quick presses on the mark don't
        // open anything; only the first of them toggles.
        QTest::newRow("1.5: double click on the box") << 1.5 << "double" << QPointF(30, 42) << left << true
                                                      << false << 1 << 0 << 0;
        // At 0.75 the order is reversed: x 4.5 lies left of the press area at 5.5 but inside the
        // double-click area at 3.5. The first press counts as a click on the row, and the double
        // click opens nothing.
        QTest::newRow("0.75: double click between the areas") << 0.75 << "double" << QPointF(4.5, 20) << left
                                                               << true << true << 0 << 1 << 0;
        QTest::newRow("double click on the row") << 1.0 << "double" << QPointF(200, 28) << left << true << true
                                                 << 0 << 1 << 1;
        // Opening doesn't depend on the button: the right press is refused and gives no click, yet
        // the double click still emits open_requested.
        QTest::newRow("right double click on the row") << 1.0 << "double" << QPointF(200, 28) << right << false
                                                       << false << 0 << 0 << 1;
    }

    void mouse()
    {
        QFETCH(double, scale);
        QFETCH(QString, gesture);
        QFETCH(QPointF, at);
        QFETCH(int, button);
        QFETCH(bool, accepted);
        QFETCH(bool, down);
        QFETCH(int, toggles);
        QFETCH(int, clicks);
        QFETCH(int, opens);

        const auto row = sized_row(scale);
        QSignalSpy toggled(row.get(), &BackupRow::check_toggled);
        QSignalSpy clicked(row.get(), &QAbstractButton::clicked);
        QSignalSpy opened(row.get(), &BackupRow::open_requested);
        const auto b = Qt::MouseButton(button);

        // The result and isDown are read after the press and before the release, because the
        // release would clear the down state.
        QCOMPARE(send_mouse(*row, QEvent::MouseButtonPress, at, b), accepted);
        QCOMPARE(row->isDown(), down);
        send_mouse(*row, QEvent::MouseButtonRelease, at, b);
        if (gesture == "double") {
            // The double click is accepted in every case of the table, also where it opens
            // nothing.
            QVERIFY(send_mouse(*row, QEvent::MouseButtonDblClick, at, b));
            send_mouse(*row, QEvent::MouseButtonRelease, at, b);
        }
        QCOMPARE(toggled.size(), toggles);
        QCOMPARE(clicked.size(), clicks);
        QCOMPARE(opened.size(), opens);
        for (const QList<QVariant>& args : toggled)
            QCOMPARE(args, (QList<QVariant>{"r1", false}));
        for (const QList<QVariant>& args : opened)
            QCOMPARE(args, QList<QVariant>{"r1"});
        QVERIFY(row->checked());  // the row asks; it never flips its own mark
    }

    // The signal carries the opposite of the mark the row has at that moment. Two clicks without
    // an answer both ask for false, since nobody changed the mark in between; once
    // set_checked(false) is called, the next request asks for true.
    void toggle_asks_for_the_opposite_mark()
    {
        const auto row = sized_row(1.0);
        QSignalSpy toggled(row.get(), &BackupRow::check_toggled);
        click(*row, QPointF(24, 28));
        click(*row, QPointF(24, 28));
        row->set_checked(false);
        row->toggle_check();
        QCOMPARE(toggled.size(), 3);
        QCOMPARE(toggled[0], (QList<QVariant>{"r1", false}));
        QCOMPARE(toggled[1], (QList<QVariant>{"r1", false}));
        QCOMPARE(toggled[2], (QList<QVariant>{"r1", true}));
        QVERIFY(!row->checked());
    }

    // A current row keeps its own colours, whatever hover and press say; without it, hover and
    // press share one face. Rows that aren't current show the plain face where the outline would
    // be.
    void background_data()
    {
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QColor>("outline");  // at (2, 28), inside a current row's outline
        QTest::addColumn<QColor>("face");     // at (10, 48)

        QTest::newRow("plain") << false << false << false << FACE << FACE;
        QTest::newRow("hovered") << false << true << false << FACE_HOVER << FACE_HOVER;
        QTest::newRow("pressed") << false << false << true << FACE_HOVER << FACE_HOVER;
        QTest::newRow("current") << true << false << false << SELECT_BORDER << SELECT_BG;
        QTest::newRow("current, hovered and pressed") << true << true << true << SELECT_BORDER << SELECT_BG;
    }

    void background()
    {
        QFETCH(bool, current);
        QFETCH(bool, hovered);
        QFETCH(bool, down);
        QFETCH(QColor, outline);
        QFETCH(QColor, face);

        const auto row = sized_row(1.0);
        row->set_current(current);
        // Hover is set through the widget attribute, so the result doesn't depend on where the
        // real pointer is.
        row->setAttribute(Qt::WA_UnderMouse, hovered);
        row->setDown(down);
        const QImage image = render_alone(*row);
        COMPARE_COLOR(pixel(image, QPointF(2, 28)), outline, 2);
        COMPARE_COLOR(pixel(image, QPointF(10, 48)), face, 2);
    }

    void mark_box_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QColor>("box");   // inside the box, clear of the tick
        QTest::addColumn<QColor>("tick");  // on the tick's second stroke

        QTest::newRow("marked") << true << MARK << QColor(Qt::white);
        QTest::newRow("unmarked") << false << QColor(Qt::white) << QColor(Qt::white);
    }

    // Both points are chosen from the geometry at scale 1. The box spans x 15 to 33 and y 19 to
    // 37, so (19, 22) is near its top left corner, away from the tick. The tick's second stroke
    // runs from (22.56, 31.96) to (29.04, 24.4) and passes x 25.5 at about y 28.5, inside the
    // pixel at (25, 28). Moving the box or the tick means moving these points.
    void mark_box()
    {
        QFETCH(bool, checked);
        QFETCH(QColor, box);
        QFETCH(QColor, tick);

        const auto row = sized_row(1.0);
        row->set_checked(checked);
        const QImage image = render_alone(*row);
        COMPARE_COLOR(pixel(image, QPointF(19, 22)), box, 2);
        COMPARE_COLOR(pixel(image, QPointF(25, 28)), tick, 8);
    }

    // Compares a marked and an unmarked row pixel by pixel. Inside the picture each must match the
    // icon painted at its own opacity, 1.0 or 0.45; outside it the two must be equal, except
    // around the box, where the mark itself differs.
    void only_the_picture_of_an_unmarked_robot_is_dimmed()
    {
        const auto row = sized_row(1.0);
        // Status, bar and last text are all filled in so that dimming any of them by mistake would
        // show up as a difference.
        row->set_status("Baixando 3/9", backup_colors::BLUE, 0.5);
        row->set_last("Último: 2024-01-31 14:25", backup_colors::GREEN);
        const QImage marked = render_alone(*row);
        row->set_checked(false);
        const QImage unmarked = render_alone(*row);

        const QRectF picture = row->row_geometry().picture;
        // The robot picture alone on the row's face, at a given opacity.
        const auto face_with_picture = [&](double opacity) {
            // Painting the icon over the plain face gives the expected blend, so the test needs no
            // stored image. It uses the row's own picture rectangle to land on the same pixels.
            return painting::render(row->width(), row->height(), [&](QPainter& p) {
                       p.fillRect(p.window(), FACE);
                       p.setOpacity(opacity);
                       paint_icon(p, QStringLiteral("motion"), picture);
                   })
                .convertToFormat(QImage::Format_ARGB32);
        };
        const QImage full = face_with_picture(1.0);
        const QImage dimmed = face_with_picture(0.45);
        // The 2 px added on each side leave room for the smoothed edges of the box.
        const QRect box = row->row_geometry().box.adjusted(-2, -2, 2, 2).toRect();
        int drawn = 0;
        for (int y = 0; y < marked.height(); ++y) {
            for (int x = 0; x < marked.width(); ++x) {
                const QString where = QStringLiteral("pixel %1,%2").arg(x).arg(y);
                if (picture.toRect().contains(x, y)) {
                    // Counts the pixels where the icon really shows. If the icon failed to load,
                    // both expected images would be plain face and the comparisons could pass on
                    // an empty picture; the check for more than 100 pixels at the end prevents
                    // that.
                    drawn += full.pixelColor(x, y) != FACE;
                    QVERIFY2(near(marked.pixelColor(x, y), full.pixelColor(x, y), 1), qPrintable(where));
                    QVERIFY2(near(unmarked.pixelColor(x, y), dimmed.pixelColor(x, y), 1), qPrintable(where));
                } else if (!box.contains(x, y)) {
                    QVERIFY2(marked.pixelColor(x, y) == unmarked.pixelColor(x, y), qPrintable(where));
                }
            }
        }
        QVERIFY(drawn > 100);
    }

    void long_name_leaves_the_status_whole_data()
    {
        QTest::addColumn<double>("s");
        QTest::newRow("0.7") << 0.7;
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.3") << 1.3;
    }

    // Rows as wide as the pendant's backup page makes them: beside a name of
    // 60 characters the status shows whole, as beside a short one.
    void long_name_leaves_the_status_whole()
    {
        QFETCH(double, s);
        const QString long_name = QStringLiteral("Solda a ponto da célula 14, manipulador das portas traseiras");
        const QString status = QStringLiteral("Baixando 4/12 · 37%");
        // Builds and shows a complete page, because the width left for the name comes from the
        // page's layout. The two pages differ only in the robot's name.
        const auto page_of = [&](const QString& name) {
            auto page = std::make_unique<BackupPage>();
            page->setStyleSheet(tp_style(s));
            page->set_robots({{"r1", name, QStringLiteral("10.0.0.11")}});
            page->apply_scale(s);
            page->set_status("r1", status, backup_colors::BLUE, 0.37);
            page->resize(rounding::scaled(776, s), rounding::scaled(330, s));
            page->show();
            return page;
        };
        const std::unique_ptr<BackupPage> plain_page = page_of(QStringLiteral("Solda 1"));
        const std::unique_ptr<BackupPage> long_page = page_of(long_name);
        // The rows have their final size only after the windows are shown and laid out, so nothing
        // is measured before this.
        QVERIFY(QTest::qWaitForWindowExposed(plain_page.get()) && QTest::qWaitForWindowExposed(long_page.get()));
        BackupRow* plain = plain_page->rows().value("r1");
        BackupRow* longer = long_page->rows().value("r1");
        // Equal sizes are a condition for the comparison below, which copies the same rectangle
        // out of both images.
        QCOMPARE(longer->size(), plain->size());

        // The top line from where the status begins, as beside the short name.
        const BackupRowGeometry g = plain->row_geometry();
        // The width has to be measured with the font the row paints its status in, so it comes
        // from row_fonts and not from the widget's own font.
        const QFontMetricsF text_metrics(row_fonts(plain->font(), g).text);
        const double status_w = text_metrics.horizontalAdvance(status);
        // The status ends at the right edge of the top line, so its start is found by going back
        // by its width. One more pixel on the left would reveal a name that runs up to the text.
        const QRect status_line = QRectF(g.top.right() - status_w - 1, g.top.top(), status_w + 1, g.top.height())
                                      .toAlignedRect();
        QCOMPARE(render_alone(*longer).copy(status_line), render_alone(*plain).copy(status_line));
        // The name is shortened on the row, so the tooltip must still give it in full.
        QCOMPARE(longer->toolTip(), long_name);
    }

    void progress_bar_data()
    {
        QTest::addColumn<double>("fraction");  // NaN: none
        QTest::addColumn<QColor>("start");     // at (100, 50)
        QTest::addColumn<QColor>("end");       // at (390, 50)

        // No fraction leaves the plain face where the bar would be, while 0.0 shows an empty
        // track: a queued robot looks different from one with nothing to do.
        QTest::newRow("none") << NO_FRACTION << FACE << FACE;
        QTest::newRow("0: queued") << 0.0 << TRACK << TRACK;
        QTest::newRow("negative") << -0.5 << TRACK << TRACK;
        // The bar runs from x 87 to 407, so half of it is filled up to 87 + 160 = 247. That puts x
        // 100 in the filled part and x 390 on the track.
        QTest::newRow("0.5") << 0.5 << MARK << TRACK;
        QTest::newRow("over 1") << 1.3 << MARK << MARK;
    }

    void progress_bar()
    {
        QFETCH(double, fraction);
        QFETCH(QColor, start);
        QFETCH(QColor, end);

        const auto row = sized_row(1.0);
        row->set_status("x", backup_colors::BLUE,
                        std::isnan(fraction) ? std::nullopt : std::optional<double>(fraction));
        const QImage image = render_alone(*row);
        COMPARE_COLOR(pixel(image, QPointF(100, 50)), start, 2);
        COMPARE_COLOR(pixel(image, QPointF(390, 50)), end, 2);
    }

    // Pins the widget order and the object names, by which a style sheet can select these widgets.
    // The scroll area takes the spare height through its stretch of 1; the message starts hidden
    // while the hint is visible.
    void page_tree()
    {
        BackupPage page;
        QCOMPARE(page.objectName(), "menuPage");
        QCOMPARE(page.focusPolicy(), Qt::StrongFocus);
        auto* layout = qobject_cast<QVBoxLayout*>(page.layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(layout->spacing(), 0);
        QCOMPARE(layout->count(), 4);
        QCOMPARE(layout->itemAt(0)->widget()->objectName(), "menuHead");
        QCOMPARE(layout->itemAt(0)->widget()->findChild<QLabel*>("menuTitle")->text(), "Backup");
        QCOMPARE(layout->itemAt(1)->widget(), page.scroll_area());
        QCOMPARE(layout->stretch(1), 1);
        QCOMPARE(layout->itemAt(2)->widget(), page.message());
        QCOMPARE(layout->itemAt(3)->widget(), page.hint());

        QCOMPARE(page.scroll_area()->objectName(), "menuScroll");
        QVERIFY(page.scroll_area()->widgetResizable());
        QCOMPARE(page.scroll_area()->frameShape(), QFrame::NoFrame);
        QCOMPARE(page.scroll_area()->widget()->objectName(), "menuGroup");
        QCOMPARE(page.scroll_area()->widget()->layout(), page.list());
        // An empty list still holds the stretch, so in the other tests the layout's count is the
        // number of rows plus one.
        QCOMPARE(page.list()->count(), 1);  // the stretch
        QCOMPARE(page.message()->objectName(), "menuGroupTitle");
        QVERIFY(page.message()->isHidden());
        QVERIFY(page.message()->wordWrap());
        QCOMPARE(page.hint()->objectName(), "menuHint");
        QVERIFY(!page.hint()->isHidden());
        QVERIFY(page.hint()->wordWrap());
        QVERIFY(page.order().isEmpty());
        QCOMPARE(page.position(), 0);
    }

    void rows_in_display_order()
    {
        BackupPage page;
        QSignalSpy marks(&page, &BackupPage::marks_changed);
        page.set_robots(robots({"b", "a", "c"}));

        QCOMPARE(page.order(), (QList<QString>{"b", "a", "c"}));
        for (int i = 0; i < 3; ++i) {
            auto* row = qobject_cast<BackupRow*>(page.list()->itemAt(i)->widget());
            QVERIFY(row);
            // The layout, order() and rows() are three views of the same rows and must agree after
            // each set_robots.
            QCOMPARE(row, page.rows().value(page.order()[i]));
            QCOMPARE(row->current(), i == 0);
            QCOMPARE(row->height(), 56);
        }
        QVERIFY(page.list()->itemAt(3)->spacerItem());
        QCOMPARE(page.rows().value("a")->name(), "Robô a");
        QCOMPARE(page.current_robot(), "b");
        // Filling the page isn't a change of marks. An owner that calls set_robots in answer to
        // marks_changed would otherwise loop, as in rebuilding_from_inside_a_row.
        QCOMPARE(marks.size(), 0);
    }

    // An owner may send the same list again and again, so an equal list must keep the row objects,
    // the current position and the scroll offset and cause no repaint.
    void unchanged_list_keeps_everything()
    {
        BackupPage page;
        // Eight rows of 56 px need 448 px, more than the page's 220, so there is something to
        // scroll.
        page.resize(420, 220);
        const QList<BackupRobot> list = robots({"a", "b", "c", "d", "e", "f", "g", "h"});
        page.set_robots(list);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Moving back from position 0 wraps round to 7.
        page.move_by(-1);  // the last row, scrolled into view
        QScrollBar* bar = page.scroll_area()->verticalScrollBar();
        QVERIFY(bar->value() > 0);
        const int scrolled = bar->value();
        const QHash<QString, BackupRow*> before = page.rows();
        PaintCounter paints(before.value("h"));
        // Throws away the paints from showing and scrolling, so that the later take counts just
        // those caused by the repeated list.
        paints.take();

        page.set_robots(list);
        QCOMPARE(page.rows(), before);
        QCOMPARE(page.position(), 7);
        QCOMPARE(bar->value(), scrolled);
        QCOMPARE(paints.take(), 0);

        // One different robot is enough to rebuild the whole list: a gets a new row although its
        // own data is unchanged. Row pointers mustn't be kept across a changed list.
        page.set_robots(robots({"a", "b", "c", "d", "e", "f", "g", "i"}));
        QVERIFY(page.rows().value("a") != before.value("a"));
    }

    // The page replaces its rows but brings marks, last texts, status and progress over to the new
    // ones by id, while name and host come from the new list.
    void texts_and_marks_follow_the_robots()
    {
        BackupPage page;
        page.set_robots(robots({"a", "b", "c"}));
        page.set_last("a", "Último: ontem", backup_colors::GREEN);
        page.set_status("b", "Baixando 50%", backup_colors::BLUE, 0.5);
        // The point lies in the mark's press area, so this changes the mark without making c
        // current; the position is still 0 further down.
        click(*page.rows().value("c"), QPointF(24, 28));  // unmark c
        QCOMPARE(page.marked(), (QStringList{"a", "b"}));

        QList<BackupRobot> reordered = robots({"c", "b", "a"});
        reordered[2].host = "10.9.9.9";  // a moved and changed its host
        reordered[1].name = "Robô B novo";
        QPointer<BackupRow> old_a = page.rows().value("a");
        page.set_robots(reordered);

        BackupRow* a = page.rows().value("a");
        BackupRow* b = page.rows().value("b");
        QVERIFY(a != old_a);
        QCOMPARE(a->host(), "10.9.9.9");
        QCOMPARE(a->last(), "Último: ontem");
        QCOMPARE(a->last_color(), backup_colors::GREEN);
        QCOMPARE(b->name(), "Robô B novo");
        QCOMPARE(b->status(), "Baixando 50%");
        QCOMPARE(b->status_color(), backup_colors::BLUE);
        QCOMPARE(b->fraction(), std::optional<double>(0.5));
        QVERIFY(!page.rows().value("c")->checked());
        QVERIFY(a->checked());
        // marked() follows the display order of the moment, so the same two robots now come out as
        // b, a.
        QCOMPARE(page.marked(), (QStringList{"b", "a"}));
        // The current row is a position: the first row, now another robot.
        QCOMPARE(page.position(), 0);
        QCOMPARE(page.current_robot(), "c");
        QVERIFY(page.rows().value("c")->current());

        // The replaced rows left the list at once and go with the event loop.
        QVERIFY(old_a);
        QVERIFY(old_a->isHidden());
        QCOMPARE(page.list()->indexOf(old_a), -1);
        flush_deletions();
        QVERIFY(!old_a);
        QCOMPARE(page.list()->count(), 4);
    }

    // The page remembers that b was unmarked even while b is missing from the list, and applies it
    // when b returns. A robot it hasn't seen before, such as d, starts marked. all_marked counts
    // just the robots on the page, so it is true while b is away.
    void marks_outlive_their_rows()
    {
        BackupPage page;
        page.set_robots(robots({"a", "b", "c"}));
        page.move_by(1);
        QVERIFY(send_key(page, Qt::Key_Space));  // unmark b
        page.set_robots(robots({"a", "c"}));
        QCOMPARE(page.marked(), (QStringList{"a", "c"}));
        QVERIFY(page.all_marked());
        page.set_robots(robots({"a", "b", "c", "d"}));
        QCOMPARE(page.marked(), (QStringList{"a", "c", "d"}));
        QVERIFY(!page.rows().value("b")->checked());
        QVERIFY(page.rows().value("d")->checked());
    }

    // Rows are found by id, so a second entry with the same id is skipped together with its name
    // and host.
    void a_repeated_robot_keeps_its_first_row()
    {
        BackupPage page;
        QList<BackupRobot> list = robots({"a", "b"});
        list.append({"a", "Outro", "10.0.0.99"});
        page.set_robots(list);
        QCOMPARE(page.order(), (QList<QString>{"a", "b"}));
        QCOMPARE(page.rows().value("a")->name(), "Robô a");
        QCOMPARE(page.list()->count(), 3);
        const BackupRow* a = page.rows().value("a");
        // Sending the list with its duplicate again must still count as unchanged, although the
        // page shows fewer rows than the list has entries.
        page.set_robots(list);
        QCOMPARE(page.rows().value("a"), a);
    }

    // When the list gets shorter, the position moves back to the last row: 4 becomes 2 with three
    // robots left. With no robots it is 0 and the current id is empty, so callers have to check
    // for an empty id.
    void current_position_is_clamped()
    {
        BackupPage page;
        page.set_robots(robots({"a", "b", "c", "d", "e"}));
        page.move_by(4);
        QCOMPARE(page.current_robot(), "e");
        page.set_robots(robots({"a", "b", "c"}));
        QCOMPARE(page.position(), 2);
        QCOMPARE(page.current_robot(), "c");
        QVERIFY(page.rows().value("c")->current());
        QVERIFY(!page.rows().value("a")->current());
        page.set_robots({});
        QCOMPARE(page.position(), 0);
        QCOMPARE(page.current_robot(), QString());
        QCOMPARE(page.list()->count(), 1);
    }

    // One unmarked robot is enough for the first toggle to mark all of them; only a fully marked
    // page is cleared.
    void toggle_all_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("unmarked");  // before the first toggle
        QTest::addColumn<QStringList>("after_first");
        QTest::addColumn<QStringList>("after_second");
        QTest::addColumn<int>("emissions");  // for each toggle

        // The signal comes once for each row, not once for each mark that changes: here only b
        // changes, yet three are emitted.
        QTest::newRow("one unmarked") << QStringList{"a", "b", "c"} << QStringList{"b"}
                                      << QStringList{"a", "b", "c"} << QStringList{} << 3;
        QTest::newRow("all marked") << QStringList{"a", "b", "c"} << QStringList{} << QStringList{}
                                    << QStringList{"a", "b", "c"} << 3;
        QTest::newRow("none marked") << QStringList{"a", "b"} << QStringList{"a", "b"} << QStringList{"a", "b"}
                                     << QStringList{} << 2;
        QTest::newRow("empty page") << QStringList{} << QStringList{} << QStringList{} << QStringList{} << 0;
    }

    void toggle_all()
    {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, unmarked);
        QFETCH(QStringList, after_first);
        QFETCH(QStringList, after_second);
        QFETCH(int, emissions);

        BackupPage page;
        page.set_robots(robots(ids));
        for (const QString& id : unmarked)
            page.rows().value(id)->toggle_check();
        // The spy is created after the setup toggles so that their signals aren't counted.
        QSignalSpy marks(&page, &BackupPage::marks_changed);

        page.toggle_all();
        QCOMPARE(page.marked(), after_first);
        QCOMPARE(marks.size(), emissions);
        // An empty page doesn't count as all marked, even though it has no unmarked robot.
        QCOMPARE(page.all_marked(), !ids.isEmpty() && after_first.size() == ids.size());
        page.toggle_all();
        QCOMPARE(page.marked(), after_second);
        QCOMPARE(marks.size(), 2 * emissions);
        for (const QString& id : ids)
            QCOMPARE(page.rows().value(id)->checked(), after_second.contains(id));
    }

    // The three requests differ when there is nothing to act on: start sends an empty list and
    // open an empty id, while details sends nothing. The owner has to handle the empty values.
    void requests()
    {
        BackupPage page;
        QSignalSpy start(&page, &BackupPage::start_requested);
        QSignalSpy open(&page, &BackupPage::open_requested);
        QSignalSpy details(&page, &BackupPage::details_requested);

        page.start_marked();
        page.open_current();
        page.details_current();
        // takeFirst removes the signal it returns, so each later check sees the next emission and
        // not this one.
        QCOMPARE(start.takeFirst(), QList<QVariant>{QStringList{}});
        QCOMPARE(open.takeFirst(), QList<QVariant>{QString()});
        QCOMPARE(details.size(), 0);

        page.set_robots(robots({"a", "b", "c"}));
        page.rows().value("a")->toggle_check();
        page.move_by(1);
        page.start_marked();
        page.open_current();
        page.details_current();
        QCOMPARE(start.takeFirst(), QList<QVariant>{(QStringList{"b", "c"})});
        QCOMPARE(open.takeFirst(), QList<QVariant>{"b"});
        QCOMPARE(details.takeFirst(), QList<QVariant>{"b"});

        // The first call marks a as well, since it was unmarked, and the second clears all three.
        // Starting with rows but no marks still emits an empty list.
        page.toggle_all();
        page.toggle_all();
        page.start_marked();
        QCOMPARE(start.takeFirst(), QList<QVariant>{QStringList{}});
    }

    // The cases start at position 0, so Up and Left show the wrap to the last row and Down and
    // Right the step to 1.
    void keys_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<int>("marks");
        QTest::addColumn<int>("backs");

        QTest::newRow("Space flips the mark") << 3 << int(Qt::Key_Space) << true << 0 << QStringList{} << 1 << 0;
        QTest::newRow("Return") << 3 << int(Qt::Key_Return) << true << 0 << QStringList{"a"} << 0 << 0;
        QTest::newRow("Enter") << 3 << int(Qt::Key_Enter) << true << 0 << QStringList{"a"} << 0 << 0;
        QTest::newRow("Down") << 3 << int(Qt::Key_Down) << true << 1 << QStringList{} << 0 << 0;
        QTest::newRow("Right") << 3 << int(Qt::Key_Right) << true << 1 << QStringList{} << 0 << 0;
        QTest::newRow("Up wraps") << 3 << int(Qt::Key_Up) << true << 2 << QStringList{} << 0 << 0;
        QTest::newRow("Left wraps") << 3 << int(Qt::Key_Left) << true << 2 << QStringList{} << 0 << 0;
        QTest::newRow("Escape") << 3 << int(Qt::Key_Escape) << true << 0 << QStringList{} << 0 << 1;
        QTest::newRow("Backspace") << 3 << int(Qt::Key_Backspace) << true << 0 << QStringList{} << 0 << 1;
        // Keys the page has no use for are left unaccepted, so Qt can pass them on to a parent
        // widget.
        QTest::newRow("a letter") << 3 << int(Qt::Key_A) << false << 0 << QStringList{} << 0 << 0;
        // Without a current row Space acts like Enter and asks to open an empty id; with rows it
        // flips the mark and opens nothing.
        QTest::newRow("empty: Space") << 0 << int(Qt::Key_Space) << true << 0 << QStringList{""} << 0 << 0;
        QTest::newRow("empty: Return") << 0 << int(Qt::Key_Return) << true << 0 << QStringList{""} << 0 << 0;
        QTest::newRow("empty: Enter") << 0 << int(Qt::Key_Enter) << true << 0 << QStringList{""} << 0 << 0;
        // Moving on an empty page accepts the key and stays at 0, so the wrap-around must cope
        // with a row count of zero.
        QTest::newRow("empty: Down") << 0 << int(Qt::Key_Down) << true << 0 << QStringList{} << 0 << 0;
        QTest::newRow("empty: Up") << 0 << int(Qt::Key_Up) << true << 0 << QStringList{} << 0 << 0;
        QTest::newRow("empty: Escape") << 0 << int(Qt::Key_Escape) << true << 0 << QStringList{} << 0 << 1;
        QTest::newRow("empty: a letter") << 0 << int(Qt::Key_A) << false << 0 << QStringList{} << 0 << 0;
    }

    void keys()
    {
        QFETCH(int, rows);
        QFETCH(int, key);
        QFETCH(bool, accepted);
        QFETCH(int, position);
        QFETCH(QStringList, opened);
        QFETCH(int, marks);
        QFETCH(int, backs);

        BackupPage page;
        // Takes the first rows of the three ids, so 0 gives an empty page and 3 the full one.
        page.set_robots(robots(QStringList{"a", "b", "c"}.mid(0, rows)));
        QSignalSpy open(&page, &BackupPage::open_requested);
        QSignalSpy marks_changed(&page, &BackupPage::marks_changed);
        QSignalSpy back(&page, &BackupPage::back);

        QCOMPARE(send_key(page, key), accepted);
        QCOMPARE(page.position(), position);
        QStringList ids;
        for (const QList<QVariant>& args : open)
            ids.append(args.at(0).toString());
        QCOMPARE(ids, opened);
        QCOMPARE(marks_changed.size(), marks);
        QCOMPARE(back.size(), backs);
        // All robots start marked and one Space unmarks one of them, so the number of signals is
        // also the number of missing marks.
        QCOMPARE(page.marked().size(), rows - marks);
        for (int i = 0; i < rows; ++i)
            QCOMPARE(page.rows().value(page.order()[i])->current(), i == position);
    }

    // A click beside the mark selects the row and moves the focus to the page, so that the keys
    // work from there on. It sends none of the page's requests; a double click selects and then
    // opens.
    void click_makes_a_row_current_and_focuses_the_page()
    {
        QWidget window;
        // The layout makes the window the parent of both widgets, and the window on the stack
        // deletes them.
        auto* layout = new QVBoxLayout(&window);
        auto* other = new QLineEdit;
        auto* page = new BackupPage;
        layout->addWidget(other);
        layout->addWidget(page);
        page->set_robots(robots({"a", "b", "c"}));
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other->setFocus();
        // focusWidget is asked of the window, not of the application, so the check holds even when
        // the window isn't the active one.
        QCOMPARE(window.focusWidget(), other);
        QSignalSpy marks(page, &BackupPage::marks_changed);
        QSignalSpy open(page, &BackupPage::open_requested);
        QSignalSpy details(page, &BackupPage::details_requested);
        QSignalSpy start(page, &BackupPage::start_requested);

        click(*page->rows().value("c"), QPointF(200, 28));
        QCOMPARE(page->current_robot(), "c");
        QVERIFY(page->rows().value("c")->current());
        QVERIFY(!page->rows().value("a")->current());
        QCOMPARE(window.focusWidget(), page);
        QCOMPARE(marks.size() + open.size() + details.size() + start.size(), 0);

        double_click(*page->rows().value("b"), QPointF(200, 28));
        QCOMPARE(page->current_robot(), "b");
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.at(0), QList<QVariant>{"b"});
        QCOMPARE(marks.size(), 0);
    }

    // Replacing the list while a row is still handling its own event must not destroy that row, so
    // replaced rows are hidden at once and deleted later by the event loop.
    void rebuilding_from_inside_a_row()
    {
        BackupPage page;
        page.set_robots(robots({"a", "b"}));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The owner answers every request with a new list, from inside the
        // row's own press or double click.
        int lists = 0;
        const auto relist = [&] {
            // Odd calls give b, a, c and even ones a, b. The two lists differ, so each call really
            // rebuilds the rows instead of being taken as unchanged.
            page.set_robots(robots(++lists % 2 ? QStringList{"b", "a", "c"} : QStringList{"a", "b"}));
        };
        connect(&page, &BackupPage::marks_changed, &page, relist);
        connect(&page, &BackupPage::open_requested, &page, relist);

        QPointer<BackupRow> pressed = page.rows().value("a");
        // The press unmarks a and triggers the first rebuild; the release then goes to a row that
        // has already been replaced.
        click(*pressed, QPointF(24, 28));
        QCOMPARE(page.order(), (QList<QString>{"b", "a", "c"}));
        QVERIFY(!page.rows().value("a")->checked());
        QVERIFY(pressed && pressed->isHidden());

        QPointer<BackupRow> opened = page.rows().value("c");
        // The double click asks to open c, and the second list drops c from the page while its row
        // is still in the handler. The release that follows reaches the replaced row too.
        double_click(*opened, QPointF(200, 28));
        QCOMPARE(page.order(), (QList<QString>{"a", "b"}));
        flush_deletions();
        QVERIFY(!pressed);
        QVERIFY(!opened);
        QCOMPARE(page.list()->count(), 3);
        // The mark removed from a before the first rebuild has survived both of them, so just b is
        // left.
        QCOMPARE(page.marked(), QStringList{"b"});
    }

    // News about a robot can arrive after it has left the list. Such texts are ignored: no row
    // changes and no signal is sent.
    void texts_for_unknown_robots_are_dropped()
    {
        BackupPage page;
        page.set_robots(robots({"a"}));
        QSignalSpy marks(&page, &BackupPage::marks_changed);
        QSignalSpy open(&page, &BackupPage::open_requested);
        page.set_status("zz", "Baixando", backup_colors::BLUE, 0.3);
        page.set_last("zz", "ontem", backup_colors::GREEN);
        const BackupRow* a = page.rows().value("a");
        QVERIFY(a->status().isEmpty());
        QVERIFY(!a->fraction());
        QCOMPARE(a->last(), QString::fromUtf8("—"));
        QCOMPARE(marks.size() + open.size(), 0);

        page.set_status("a", "Na fila", backup_colors::GRAY, 0.0);
        QCOMPARE(a->fraction(), std::optional<double>(0.0));
        // Leaving out the fraction clears the old one, so a finished robot loses its bar instead
        // of keeping the last progress.
        page.set_status("a", "OK", backup_colors::GREEN);
        QVERIFY(!a->fraction());
    }

    // An empty message hides its label but still takes the new colour. An empty hint keeps its
    // label visible.
    void message_and_hint()
    {
        BackupPage page;
        page.set_message("Backup incompleto", backup_colors::AMBER);
        QVERIFY(!page.message()->isHidden());
        QCOMPARE(page.message()->text(), "Backup incompleto");
        QCOMPARE(page.message()->styleSheet(), "color: #b45309; font-weight: 600;");
        page.set_message("", backup_colors::GRAY);
        QVERIFY(page.message()->isHidden());
        QCOMPARE(page.message()->styleSheet(), "color: #6b7280; font-weight: 600;");

        page.set_hint("Espaço marca, Enter abre a pasta");
        QCOMPARE(page.hint()->text(), "Espaço marca, Enter abre a pasta");
        page.set_hint("");
        QVERIFY(!page.hint()->isHidden());
    }

    // The values fit margins of 12 and 10 px and a spacing of 6 px, with halves going to the even
    // number: 12.5 gives 12, 7.5 gives 8 and 4.5 gives 4. At 0.05 the vertical margin and the
    // spacing would round to 0, so they are held at 1; the row height is 56 * 0.05 = 2.8, rounded
    // to 3.
    void apply_scale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("row_height");

        QTest::newRow("1.25") << 1.25 << QMargins(15, 12, 15, 12) << 8 << 70;
        QTest::newRow("0.75") << 0.75 << QMargins(9, 8, 9, 8) << 4 << 42;
        QTest::newRow("0.05") << 0.05 << QMargins(1, 1, 1, 1) << 1 << 3;
    }

    void apply_scale()
    {
        QFETCH(double, scale);
        QFETCH(QMargins, margins);
        QFETCH(int, spacing);
        QFETCH(int, row_height);

        BackupPage page;
        page.set_robots(robots({"a", "b"}));
        QSignalSpy marks(&page, &BackupPage::marks_changed);
        page.apply_scale(scale);
        QCOMPARE(page.scale(), scale);
        QCOMPARE(page.list()->contentsMargins(), margins);
        QCOMPARE(page.list()->spacing(), spacing);
        for (const BackupRow* row : page.rows()) {
            QCOMPARE(row->scale(), scale);
            QCOMPARE(row->height(), row_height);
        }
        // The page has to remember its scale, because a changed list creates new rows, which would
        // otherwise start at 1.0 and be 56 px high.
        page.set_robots(robots({"a", "b", "c"}));  // new rows take the page's scale
        QCOMPARE(page.rows().value("c")->scale(), scale);
        QCOMPARE(page.rows().value("c")->height(), row_height);
        QCOMPARE(marks.size(), 0);
    }
};

// QTEST_MAIN creates the application object the widgets need and runs the slots. The class with
// Q_OBJECT is defined in a source file, so the generated moc code has to be included after it.
QTEST_MAIN(TestBackupPage)
#include "test_backup_page.moc"
