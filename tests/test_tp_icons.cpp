/*
 * Checks the drawn icons by painting them into off-screen images and reading single pixels, and
 * checks the shape helpers behind them by asking their paths which points they contain. Pictures
 * are probed in units of a 100 by 100 canvas, key glyphs in units from the key's centre, so the
 * expected points do not depend on the image size. Further tests cover placement in a target
 * rectangle, unknown names, empty targets and the painter state a call leaves behind. Every test
 * paints its own image, so the tests share nothing but constants and can run in any order.
 */
#include "ui/look/tp_icons.h"

#include "ui/look/app_icon.h"

#include "support/painting.h"

#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>

using painting::canvas_pixel;
using namespace tp_icons;

namespace {

// A pixel that nothing was painted on reads back as black with alpha 0, so comparing with this
// colour means "nothing drawn here".
const QColor TRANSPARENT(0, 0, 0, 0);
// Drives the empty-target and painter-state tests. A new picture has to be added here to be
// covered by them, and needs rows of its own in picture_probes_data().
const QStringList PICTURES = {"motion", "alarm", "ide", "backup", "setup", "mode_window", "mode_tp", "hourglass"};
// The same for keys: the size, corner and painter-state tests run over this list, while the glyph
// probes have their own rows.
const QStringList KEYS = {"menu", "split", "toggle", "hist", "arm", "more"};

// At the default size one canvas unit is two pixels, so a probe at a half unit, such as (20,
// 46.5), still names a pixel of its own.
QImage icon_image(const QString& name, int size = 200)
{
    return painting::render(size, size, [&](QPainter& p) { paint_icon(p, name, QRectF(0, 0, size, size)); });
}

// Takes the pixmap back out of the icon, so the tests see what a button would get. The fixed
// format matters because QImage's comparison treats images of different formats as different.
QImage key_image(const QString& kind, int size = 100)
{
    return key_icon(kind, size).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The empty image copies size and format from the one under test, since a difference in either
// would already make the two unequal.
bool blank(const QImage& image)
{
    QImage empty(image.size(), image.format());
    empty.fill(Qt::transparent);
    return image == empty;
}

// Allows slight tinting from blended edges, but asks for full opacity: a half-covered white pixel
// does not count.
bool is_white(const QColor& c)
{
    return c.red() > 235 && c.green() > 235 && c.blue() > 235 && c.alpha() == 255;
}

// The distinct vertices of a path that lie at `radius` from `centre`.
QList<QPointF> vertices_at(const QPainterPath& path, QPointF centre, double radius)
{
    QList<QPointF> found;
    // A path's elements include the control points of its curves as well as its corners. The
    // distance test drops these along with every other point that is not on the wanted circle.
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPointF v = path.elementAt(i);
        if (std::abs(std::hypot(v.x() - centre.x(), v.y() - centre.y()) - radius) > 1e-6)
            continue;
        // A closed outline can list its starting point a second time at the end; counted twice, it
        // would turn 18 vertices into 19.
        const bool known = std::any_of(found.begin(), found.end(), [v](QPointF f) { return QLineF(f, v).length() < 1e-6; });
        if (!known)
            found << v;
    }
    return found;
}

// The expected points are rounded to two decimals. That puts them at most about 0.007 from the
// exact vertex, within the 0.01 allowed here.
bool has_vertex(const QList<QPointF>& vertices, QPointF expected)
{
    return std::any_of(vertices.begin(), vertices.end(), [expected](QPointF v) { return QLineF(v, expected).length() < 0.01; });
}

}  // namespace

class TestTpIcons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A picture has points on its visible parts and others just beside them that must stay
    // transparent, so a shape that is missing, too large or shifted fails a row. Most flat fills
    // must match exactly; the gradients expect a mixed colour and leave some room for rounding.
    void picture_probes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPointF>("point");  // canvas units
        QTest::addColumn<QColor>("expected");
        QTest::addColumn<int>("tolerance");

        QTest::newRow("motion base") << "motion" << QPointF(37, 84) << STEEL << 0;
        QTest::newRow("motion finger") << "motion" << QPointF(75.3, 59) << STEEL << 0;
        QTest::newRow("motion arm") << "motion" << QPointF(45.975, 41.075)
                                    << painting::mix(RED.lighter(115), RED.darker(115), 0.336) << 4;
        QTest::newRow("motion joint") << "motion" << QPointF(43.85, 58.9) << QColor("#3c4550") << 0;
        QTest::newRow("motion joint pin") << "motion" << QPointF(37.25, 58.75) << QColor("#c9d1da") << 0;
        QTest::newRow("motion beside the arm") << "motion" << QPointF(80, 80) << TRANSPARENT << 0;

        QTest::newRow("setup wheel") << "setup" << QPointF(42, 28)
                                     << painting::mix(BLUE.lighter(125), BLUE.darker(115), 0.366) << 4;
        QTest::newRow("setup tooth") << "setup" << QPointF(50.1, 15.7)
                                     << painting::mix(BLUE.lighter(125), BLUE.darker(115), 0.31) << 6;
        // Seen from (42, 46), the centre that gear() uses, this point is 30 units out at -55
        // degrees: beyond the root radius 26, inside the tip radius 33, and in a gap. The tooth
        // above is probed about 31 units out at -75 degrees.
        QTest::newRow("setup between teeth") << "setup" << QPointF(59.2, 21.4) << TRANSPARENT << 0;
        QTest::newRow("setup hole") << "setup" << QPointF(42, 46) << TRANSPARENT << 0;
        QTest::newRow("setup spanner handle") << "setup" << QPointF(62, 72) << QColor("#9aa4b0") << 0;
        QTest::newRow("setup spanner head") << "setup" << QPointF(86, 60) << QColor("#9aa4b0") << 0;
        // The same point as the notch in wrench_data(): about 7.7 units from the head's centre
        // (80, 54), on the side facing away from the handle.
        QTest::newRow("setup open jaw") << "setup" << QPointF(85.44, 48.56) << TRANSPARENT << 0;

        QTest::newRow("alarm card") << "alarm" << QPointF(70, 33) << QColor("#eef3f8") << 0;
        QTest::newRow("alarm text bar") << "alarm" << QPointF(50, 22) << QColor("#9aa8b8") << 0;
        QTest::newRow("alarm info disc") << "alarm" << QPointF(17, 25) << BLUE << 0;
        QTest::newRow("alarm info stem") << "alarm" << QPointF(22, 26.5) << PAPER << 0;
        QTest::newRow("alarm info dot") << "alarm" << QPointF(21.75, 20.5) << PAPER << 0;
        QTest::newRow("alarm fault disc") << "alarm" << QPointF(26, 45) << RED << 0;
        QTest::newRow("alarm fault cross") << "alarm" << QPointF(25.75, 50.75) << PAPER << 0;
        QTest::newRow("alarm warning triangle") << "alarm" << QPointF(25, 82) << YELLOW << 0;
        QTest::newRow("alarm warning mark") << "alarm" << QPointF(29.75, 75.5) << QColor("#3b2b00") << 0;
        QTest::newRow("alarm warning dot") << "alarm" << QPointF(29.75, 81.5) << QColor("#3b2b00") << 0;
        QTest::newRow("alarm between cards") << "alarm" << QPointF(50, 38) << TRANSPARENT << 0;

        QTest::newRow("ide sheet") << "ide" << QPointF(20, 20) << PAPER << 0;
        QTest::newRow("ide cut corner") << "ide" << QPointF(66, 12) << TRANSPARENT << 0;
        QTest::newRow("ide code line") << "ide" << QPointF(40, 40) << QColor("#9fb0c2") << 0;
        // Same height as the code line probed above, but left of it. The paper must show here,
        // because the green band belongs to the current line alone.
        QTest::newRow("ide no band on other lines") << "ide" << QPointF(20, 40) << PAPER << 0;
        QTest::newRow("ide current-line band") << "ide" << QPointF(55, 46.5) << QColor("#bfe6a8") << 0;
        QTest::newRow("ide current-line arrow") << "ide" << QPointF(20.5, 49.75) << QColor("#9fb0c2") << 0;
        // This probe and the next two lie on one straight line, so they walk along the pencil from
        // the eraser over the body to the lead.
        QTest::newRow("ide pencil eraser") << "ide" << QPointF(85.63, 29.82) << QColor("#f28b9b") << 0;
        QTest::newRow("ide pencil body") << "ide" << QPointF(72.18, 51.49) << YELLOW << 0;
        QTest::newRow("ide pencil lead") << "ide" << QPointF(53.46, 81.66) << QColor("#7a5a00") << 8;

        QTest::newRow("backup disc") << "backup" << QPointF(40, 25) << GREEN << 0;
        QTest::newRow("backup arrow") << "backup" << QPointF(50, 30) << PAPER << 0;
        QTest::newRow("backup box") << "backup" << QPointF(60, 70)
                                    << painting::mix(QColor("#a1abb8"), QColor("#7c8794"), 0.53) << 4;
        QTest::newRow("backup lamp") << "backup" << QPointF(76, 76) << GREEN << 0;
        QTest::newRow("backup beside the box") << "backup" << QPointF(6, 45) << TRANSPARENT << 0;

        QTest::newRow("window body") << "mode_window" << QPointF(30, 51) << PAPER << 0;
        QTest::newRow("window first dot") << "mode_window" << QPointF(62, 23.5) << SLATE << 0;
        QTest::newRow("window last dot") << "mode_window" << QPointF(80, 23.5) << RED << 0;
        QTest::newRow("window bar") << "mode_window" << QPointF(50, 43) << CYAN << 0;
        QTest::newRow("window text line") << "mode_window" << QPointF(40, 66) << SLATE << 0;
        QTest::newRow("window outside") << "mode_window" << QPointF(5, 50) << TRANSPARENT << 0;

        QTest::newRow("hourglass top cap") << "hourglass" << QPointF(50, 10) << WOOD << 0;
        QTest::newRow("hourglass bottom cap") << "hourglass" << QPointF(30, 90) << WOOD << 0;
        // This row and the next look down the same column: bare glass at y 26 and sand at y 40, so
        // the upper bulb must be partly run out.
        QTest::newRow("hourglass empty glass") << "hourglass" << QPointF(50, 26) << PAPER << 0;
        QTest::newRow("hourglass sand above") << "hourglass" << QPointF(50, 40) << SAND << 0;
        QTest::newRow("hourglass running sand") << "hourglass" << QPointF(50, 58) << SAND << 0;
        QTest::newRow("hourglass heap") << "hourglass" << QPointF(50, 75) << SAND << 0;
        QTest::newRow("hourglass glass beside the heap") << "hourglass" << QPointF(32, 74) << PAPER << 0;
        QTest::newRow("hourglass frame") << "hourglass" << QPointF(26.5, 25) << WOOD << 0;
        QTest::newRow("hourglass beside the neck") << "hourglass" << QPointF(35, 50) << TRANSPARENT << 0;
        QTest::newRow("hourglass outside") << "hourglass" << QPointF(10, 50) << TRANSPARENT << 0;
    }

    void picture_probes()
    {
        QFETCH(QString, name);
        QFETCH(QPointF, point);
        QFETCH(QColor, expected);
        QFETCH(int, tolerance);
        // The picture is painted afresh for each row, and canvas_pixel() turns the canvas point
        // into a pixel of that image.
        COMPARE_COLOR(canvas_pixel(icon_image(name), point.x(), point.y()), expected, tolerance);
    }

    // "origin" and "scale" describe the square that should be used. For 120 by 80 the side is 80,
    // so the scale is 0.8; the spare 40 units of width are split evenly, which moves the left edge
    // from 10 to 30 while the top stays at 20.
    void fits_the_largest_centred_square_data()
    {
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<double>("scale");
        QTest::newRow("wide, offset") << QRectF(10, 20, 120, 80) << QPointF(30, 20) << 0.8;
        QTest::newRow("square") << QRectF(0, 0, 48, 48) << QPointF(0, 0) << 0.48;
    }

    void fits_the_largest_centred_square()
    {
        QFETCH(QRectF, target);
        QFETCH(QPointF, origin);
        QFETCH(double, scale);
        const QImage image = painting::render(140, 110, [&](QPainter& p) { paint_icon(p, QStringLiteral("mode_window"), target); });
        // Maps a canvas point through the expected square: (50, 43) in the wide target becomes (30
        // + 40, 20 + 34.4), which rounds to pixel (70, 54).
        const auto at = [&](double x, double y) { return image.pixelColor((origin + QPointF(x, y) * scale).toPoint()); };
        QCOMPARE(at(50, 43), CYAN);
        QCOMPARE(at(30, 51), PAPER);
        // Canvas x 5 and 95 are inside the square but beside the window. Both must stay empty, so
        // the window is neither stretched to the wide target nor pushed to one side.
        QCOMPARE(at(5, 50), TRANSPARENT);
        QCOMPARE(at(95, 50), TRANSPARENT);
    }

    void mode_tp_is_the_application_picture_with_its_detail()
    {
        // On the canvas the application picture always sees a side of 100.
        QCOMPARE(icon_image(QStringLiteral("mode_tp")), painting::render(200, 200, [](QPainter& p) {
                     paint_app_icon(p, QRectF(0, 0, 200, 200));
                 }));
        // A 20-pixel application icon is drawn for that size, whereas the picture is drawn as for
        // a side of 100 and then shrunk, so the two must differ. The conversion keeps a mere
        // difference of pixel format from passing as one.
        QVERIFY(icon_image(QStringLiteral("mode_tp"), 20) != app_pixmap(20).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    // Picture names have to match exactly, letter case and blanks included. Key kinds are looser
    // about case, as key_kinds_ignore_letter_case() shows.
    void unknown_names_draw_nothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("other case") << "Motion";
        QTest::newRow("trailing blank") << "alarm ";
        QTest::newRow("empty") << "";
        QTest::newRow("other word") << "robots";
    }

    void unknown_names_draw_nothing()
    {
        QFETCH(QString, name);
        QVERIFY(blank(icon_image(name)));
    }

    // With no width or no height the largest square that fits has side 0. Both cases are painted
    // into one image, and neither may leave a mark.
    void empty_target_draws_nothing()
    {
        for (const QString& name : PICTURES) {
            const QImage image = painting::render(60, 60, [&](QPainter& p) {
                paint_icon(p, name, QRectF(5, 5, 0, 50));
                paint_icon(p, name, QRectF(5, 5, 50, 0));
            });
            QVERIFY2(blank(image), qPrintable(name));
        }
    }

    void keeps_the_painter_state_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("name");
        // Unknown names are included because the path that draws nothing must leave the painter as
        // it was, too.
        for (const QString& name : PICTURES + QStringList{"Motion", "nada"})
            QTest::newRow(qPrintable("picture " + name)) << "picture" << name;
        for (const QString& kind : KEYS + QStringList{"MENU", "", "robot"})
            QTest::newRow(qPrintable("key " + kind)) << "key" << kind;
        QTest::newRow("pencil") << "pencil" << "";
    }

    void keeps_the_painter_state()
    {
        QFETCH(QString, call);
        QFETCH(QString, name);
        painting::render(64, 64, [&](QPainter& p) {
            // Starts from settings that differ from a new painter's. Otherwise a call that reset
            // the painter to its defaults, instead of restoring it, would go unnoticed.
            painting::set_unusual_state(p);
            const painting::PainterState before = painting::PainterState::of(p);
            if (call == QLatin1String("picture"))
                paint_icon(p, name, QRectF(2, 2, 60, 50));
            else if (call == QLatin1String("key"))
                key_glyph(p, name, QPointF(30, 30));
            else
                _pencil(p, QPointF(60, 5), QPointF(5, 60));
            // On failure QVERIFY returns from the lambda and not from the test function, but the
            // failure is still recorded for the row.
            QVERIFY(painting::PainterState::of(p) == before);
        });
    }

    void pictures_are_antialiased_on_any_painter()
    {
        // The caller's painter has antialiasing off; the disc's rim still blends.
        const QImage image = painting::render(100, 100, [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            paint_icon(p, QStringLiteral("backup"), QRectF(0, 0, 100, 100));
        });
        // Looks along one pixel row for a pixel that is neither empty nor opaque. Without
        // antialiasing every pixel would be one or the other, so a single partial one is enough.
        const auto partial = [&image] {
            for (int x = 0; x < 100; ++x) {
                const int alpha = image.pixelColor(x, 11).alpha();
                if (alpha > 0 && alpha < 255)
                    return true;
            }
            return false;
        };
        QVERIFY(partial());
    }

    // The bounds are the box around both end points, grown by half the width on every side. For
    // the arm, 13 / 2 = 6.5: left is 41 - 6.5 = 34.5, top is 33 - 6.5 = 26.5, width is 15 + 13 =
    // 28 and height is 31 + 13 = 44.
    void bar_data()
    {
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<double>("width");
        QTest::addColumn<QRectF>("bounds");
        QTest::newRow("horizontal") << QPointF(0, 0) << QPointF(10, 0) << 4.0 << QRectF(-2, -2, 14, 4);
        QTest::newRow("diagonal") << QPointF(0, 0) << QPointF(3, 4) << 2.0 << QRectF(-1, -1, 5, 6);
        QTest::newRow("arm of the robot") << QPointF(41, 64) << QPointF(56, 33) << 13.0 << QRectF(34.5, 26.5, 28, 44);
    }

    void bar()
    {
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(double, width);
        QFETCH(QRectF, bounds);
        const QPainterPath path = _bar(a, b, width);
        const QRectF r = path.boundingRect();
        QVERIFY2(std::abs(r.left() - bounds.left()) < 0.01 && std::abs(r.top() - bounds.top()) < 0.01
                     && std::abs(r.right() - bounds.right()) < 0.01 && std::abs(r.bottom() - bounds.bottom()) < 0.01,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        // Round ends: half discs about both end points, not square ones.
        const QPointF dir = (b - a) / QLineF(a, b).length();
        // The direction turned by 90 degrees, for stepping sideways off the bar. The unit
        // direction is divided by the length, so every row needs two different end points.
        const QPointF normal(-dir.y(), dir.x());
        const double h = width / 2;
        QVERIFY(path.contains(a - dir * (h - 0.05)));
        QVERIFY(path.contains(b + dir * (h - 0.05)));
        // This point is 0.75 of the half width past the end and as far to the side, about 1.06
        // half widths from the end point: outside a round end, but inside a square one.
        QVERIFY(!path.contains(a - dir * (h * 0.75) + normal * (h * 0.75)));
        // This check and the next sit 0.05 on either side of the edge and so pin the width at the
        // middle of the bar.
        QVERIFY(path.contains((a + b) / 2 + normal * (h - 0.05)));
        QVERIFY(!path.contains((a + b) / 2 + normal * (h + 0.05)));
    }

    void stroke_rounds_corners()
    {
        QPainterPath corner(QPointF(0, 10));
        corner.lineTo(0, 0);
        corner.lineTo(10, 0);
        // A width of 4 gives a radius of 2 about the corner at the origin. (-1.3, -1.3) is 1.84
        // away and inside, (-1.6, -1.6) is 2.26 away and outside, though a mitre would reach (-2,
        // -2). The same distances apply to the cap at (10, 0).
        const QPainterPath outline = _stroke(corner, 4);
        QVERIFY(outline.contains(QPointF(-1.3, -1.3)));  // inside the round join (radius 2)
        QVERIFY(!outline.contains(QPointF(-1.6, -1.6)));  // outside it, where a mitre would reach
        QVERIFY(outline.contains(QPointF(11.9, 0)));
        QVERIFY(!outline.contains(QPointF(11.6, 1.6)));   // round cap, not a square one
    }

    void gear()
    {
        // The arguments are the centre, the tip radius 33, the root radius 26, nine teeth and the
        // hole radius 11. Nine teeth give steps of 40 degrees with four vertices each, 10 degrees
        // apart: root, tip, tip, root. That makes the 18 tips and 18 roots expected below.
        const QPainterPath wheel = _gear(42, 46, 33, 26, 9, 11);
        const QList<QPointF> tips = vertices_at(wheel, {42, 46}, 33);
        const QList<QPointF> roots = vertices_at(wheel, {42, 46}, 26);
        QCOMPARE(tips.size(), 18);
        QCOMPARE(roots.size(), 18);
        QVERIFY(has_vertex(roots, {42, 20}));     // vertex 0, straight above the centre
        QVERIFY(has_vertex(tips, {47.73, 13.5}));  // the first tooth's flat top, -80 to -70 degrees
        QVERIFY(has_vertex(tips, {53.29, 14.99}));
        // Angles are in degrees with y pointing down, so -90 is straight up. The first tooth is
        // centred on -75 and the gap after it, from -60 to -50, on -55.
        const auto polar = [](double degrees, double r) {
            const double a = degrees * std::numbers::pi / 180;
            return QPointF(42 + r * std::cos(a), 46 + r * std::sin(a));
        };
        QVERIFY(wheel.contains(polar(-75, 31)));   // in a tooth
        QVERIFY(!wheel.contains(polar(-55, 29)));  // between two teeth
        QVERIFY(wheel.contains(polar(-55, 25)));   // below the teeth
        QVERIFY(wheel.contains(polar(100, 12)));   // just outside the hole
        QVERIFY(!wheel.contains(QPointF(42, 46)));
        QVERIFY(!wheel.contains(polar(200, 10.5)));
        // With no teeth the result is an empty path, without even the hole.
        QVERIFY(_gear(42, 46, 33, 26, 0, 11).isEmpty());
    }

    // "a" is the centre of the head and "b" the end of the handle. The jaw opens on the side away
    // from the handle: from (80, 54) the handle runs down to the left, so the notch lies up to the
    // right.
    void wrench_data()
    {
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<QPointF>("notch");  // where the jaw opens
        QTest::addColumn<QPointF>("head");   // a point of the head beside the jaw
        QTest::newRow("setup spanner") << QPointF(80, 54) << QPointF(44, 90) << QPointF(85.44, 48.56) << QPointF(86, 60);
        // Head and handle end in one point: atan2 gives 0, the jaw opens towards -x.
        QTest::newRow("no handle") << QPointF(20, 20) << QPointF(20, 20) << QPointF(12.3, 20) << QPointF(27.7, 20);
    }

    void wrench()
    {
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(QPointF, notch);
        QFETCH(QPointF, head);
        // 9 is the width of the handle and 11 the radius of the head; the points below are chosen
        // from these two numbers.
        const QPainterPath spanner = _wrench(a, b, 9, 11);
        QVERIFY(!spanner.contains(notch));
        // The bite reaches past the head's rim: the jaw is open, not a hole.
        const QPointF out = (notch - a) / QLineF(a, notch).length();
        // 10.8 is just short of the head's radius of 11. On the jaw's side that point must be
        // empty, while the point as far on the opposite side, checked below, must be filled.
        QVERIFY(!spanner.contains(a + out * 10.8));
        QVERIFY(spanner.contains(head));
        QVERIFY(spanner.contains(a - out * 10.8));
        QVERIFY(spanner.contains(b));
    }

    void wrench_handle_ends_round()
    {
        const QPainterPath spanner = _wrench({80, 54}, {44, 90}, 9, 11);
        // The unit vector from the head to the handle's end, as (80, 54) to (44, 90) is 36 left
        // and 36 down. Half of the width 9 is 4.5, so a round end covers 4.4 beyond the end point
        // but not 4.6.
        const QPointF along(-1 / std::numbers::sqrt2, 1 / std::numbers::sqrt2);
        QVERIFY(spanner.contains(QPointF(44, 90) + along * 4.4));
        QVERIFY(!spanner.contains(QPointF(44, 90) + along * 4.6));
    }

    // Exactly "!" gives the triangle and exactly "i" the information disc. Any other text,
    // including the empty one and a capital "I", gets the disc with the cross.
    void symbol_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("disc");
        QTest::addColumn<bool>("stem");   // the "i"
        QTest::addColumn<bool>("cross");
        QTest::newRow("warning") << "!" << false << false << false;
        QTest::newRow("information") << "i" << true << true << false;
        QTest::newRow("upper-case I") << "I" << true << false << true;
        QTest::newRow("fault") << "x" << true << false << true;
        QTest::newRow("empty") << "" << true << false << true;
        QTest::newRow("other text") << "erro" << true << false << true;
    }

    void symbol()
    {
        QFETCH(QString, kind);
        QFETCH(bool, disc);
        QFETCH(bool, stem);
        QFETCH(bool, cross);
        QPen last_pen;
        QBrush last_brush;
        const QImage image = painting::render(100, 100, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            _symbol(p, kind, QPointF(50, 50), 30, GREEN);
            // _symbol() does not restore the pen and brush, unlike _pencil() and paint_icon().
            // Their final values are kept here and checked below, so code that draws after a
            // symbol must set its own.
            last_pen = p.pen();
            last_brush = p.brush();
        });
        // Below the triangle's base, still inside where a disc would be.
        QCOMPARE(image.pixelColor(50, 78), disc ? GREEN : TRANSPARENT);
        // (50, 58) lies straight below the centre, on the stem of the "i" and between the arms of
        // the cross. (59, 59) lies on the diagonal, which the cross covers and the stem does not.
        QCOMPARE(is_white(image.pixelColor(50, 58)), stem);
        QCOMPARE(is_white(image.pixelColor(59, 59)), cross);
        if (!disc) {
            QCOMPARE(image.pixelColor(50, 70), GREEN);                 // the triangle
            QCOMPARE(image.pixelColor(50, 45), QColor("#3b2b00"));     // its mark
        }
        QCOMPARE(last_brush.color(), GREEN);
        QCOMPARE(last_pen.color(), disc ? PAPER : QColor("#3b2b00"));
        QCOMPARE(last_pen.widthF(), disc ? 2.4 : 2.2);
    }

    void pencil_data()
    {
        QTest::addColumn<double>("length");
        QTest::newRow("short") << 40.0;
        QTest::newRow("long") << 80.0;
    }

    // The painter is moved and doubled, so a point (x, y) of the pencil lands on pixel (10 + 2x,
    // 30 + 2y), and the longer pencil ends at pixel 170 of 220.
    void pencil()
    {
        // Along +x only the body stretches: every other part keeps its length.
        QFETCH(double, length);
        const QImage image = painting::render(220, 60, [length](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(10, 30);
            p.scale(2, 2);
            _pencil(p, QPointF(0, 0), QPointF(length, 0));
        });
        const auto at = [&image](double x, double y) { return image.pixelColor(int(10 + 2 * x), int(30 + 2 * y)); };
        QCOMPARE(at(4.5, 0), QColor("#f28b9b"));
        QCOMPARE(at(11.5, 0), QColor("#c8ccd2"));
        // Takes 14 units before the body and 16 after it as fixed, 30 in all, and probes the
        // middle of what remains: x = 19 for length 40 and x = 39 for length 80. The probes before
        // it count from the eraser, those after it from the tip.
        QCOMPARE(at(14 + (length - 30) / 2, 3), YELLOW);
        QCOMPARE(at(length - 10, 0.5), QColor("#f4d6a8"));
        QCOMPARE(at(length - 2.5, 0), QColor("#7a5a00"));
        QCOMPARE(at(length - 10, 5.5), TRANSPARENT);  // the wood narrows to the tip
        QCOMPARE(at(length + 2, 0), TRANSPARENT);
    }

    void key_icon_sizes()
    {
        // Without a size the icon is 32 pixels. The icon must hold exactly the one size asked for.
        QCOMPARE(key_icon(QStringLiteral("menu")).availableSizes(), QList<QSize>{QSize(32, 32)});
        QCOMPARE(key_icon(QStringLiteral("menu"), 48).availableSizes(), QList<QSize>{QSize(48, 48)});
        for (const QString& kind : KEYS) {
            for (const int size : {20, 32, 48}) {
                const QImage image = key_image(kind, size);
                // The key is round, so the four corner pixels must stay fully transparent at every
                // size.
                for (const QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
                    QCOMPARE(image.pixelColor(corner).alpha(), 0);
            }
        }
    }

    void key_body()
    {
        // "more" is used because its dots lie in a row across the middle, which leaves the rim and
        // the upper and lower parts of the disc free of white.
        const QImage image = key_image(QStringLiteral("more"));
        COMPARE_COLOR(image.pixelColor(50, 4), QColor("#1d3f6e"), 0);
        // The gradient runs over the full height of 100 pixels. The centre of row 12 is 12.5 / 100
        // = 0.125 of the way down, and that of row 90 in the next check is 0.905.
        COMPARE_COLOR(image.pixelColor(50, 12), painting::mix(QColor("#5b8fd6"), QColor("#2f5fa6"), 0.125), 3);
        COMPARE_COLOR(image.pixelColor(50, 90), painting::mix(QColor("#5b8fd6"), QColor("#2f5fa6"), 0.905), 3);
    }

    // Each row pairs a point on the white glyph with one in a gap or beside it. Probing both
    // catches a glyph that is filled in, mirrored or missing: the toggle's upper arrow, for
    // instance, must be white at x 4 but not at x -4.
    void key_glyphs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QPointF>("white");  // glyph units from the key's centre
        QTest::addColumn<QPointF>("blue");
        QTest::newRow("menu square") << "menu" << QPointF(-4.75, -4.75) << QPointF(0, 0);
        QTest::newRow("menu last square") << "menu" << QPointF(4.75, 4.75) << QPointF(0, -4.75);
        QTest::newRow("split top") << "split" << QPointF(0, -5) << QPointF(0, 4);
        QTest::newRow("split outline") << "split" << QPointF(0, 8) << QPointF(0, 10.5);
        QTest::newRow("toggle upper points right") << "toggle" << QPointF(4, -7.5) << QPointF(-4, -7.5);
        QTest::newRow("toggle lower points left") << "toggle" << QPointF(-4, 7.5) << QPointF(4, 7.5);
        QTest::newRow("hist rim, open at the top") << "hist" << QPointF(0, 8.5) << QPointF(0, -8.5);
        QTest::newRow("hist hands") << "hist" << QPointF(0, -2) << QPointF(-3, 2);
        QTest::newRow("hist arrow head") << "hist" << QPointF(-4.6, -4.6) << QPointF(-2.5, -6.5);
        QTest::newRow("arm joint") << "arm" << QPointF(-5, -1) << QPointF(0, 4);
        QTest::newRow("arm base") << "arm" << QPointF(-7.5, 8) << QPointF(-7.5, 4);
        QTest::newRow("arm gripper") << "arm" << QPointF(5.5, -8.7) << QPointF(6, -6.5);
        QTest::newRow("more dots") << "more" << QPointF(7, 0) << QPointF(3.5, 0);
        QTest::newRow("letter case") << "MeNu" << QPointF(-4.75, 4.75) << QPointF(0, 0);
    }

    void key_glyphs()
    {
        QFETCH(QString, kind);
        QFETCH(QPointF, white);
        QFETCH(QPointF, blue);
        const QImage image = key_image(kind);
        // A glyph unit is 2.6 pixels on a 100-pixel key, so (-4.75, -4.75) becomes (37.65, 37.65)
        // and is read at pixel (38, 38).
        const auto at = [&image](QPointF glyph) { return image.pixelColor((QPointF(50, 50) + glyph * 2.6).toPoint()); };
        QVERIFY(is_white(at(white)));
        // Checking red is enough to tell the disc from the glyph: the blues of the gradient have a
        // red part between 47 and 91, while white has more than 235.
        QVERIFY(at(blue).red() < 150);
    }

    void key_kinds_ignore_letter_case()
    {
        const QImage menu = key_image(QStringLiteral("menu"));
        QCOMPARE(key_image(QStringLiteral("MENU")), menu);
        QCOMPARE(key_image(QStringLiteral("Menu")), menu);
    }

    // The last row shows that the whole word has to match; a known kind with letters added is
    // unknown.
    void unknown_keys_are_plain_discs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("empty") << "";
        QTest::newRow("other word") << "robot";
        QTest::newRow("extra characters") << "menus";
    }

    void unknown_keys_are_plain_discs()
    {
        QFETCH(QString, kind);
        const QImage image = key_image(kind);
        // Runs down the middle column and along the middle row at once; a glyph drawn at the
        // centre would put white on one of them.
        for (int y = 20; y < 80; ++y)
            QVERIFY(!is_white(image.pixelColor(50, y)) && !is_white(image.pixelColor(y, 50)));
        // Calls key_glyph() without the key beneath it, so the image has to stay completely empty.
        QVERIFY(blank(painting::render(40, 40, [&kind](QPainter& p) { key_glyph(p, kind, QPointF(20, 20)); })));
    }

    void label()
    {
        QFont font_after;
        QPen pen_after;
        const QImage image = painting::render(120, 60, [&](QPainter& p) {
            // With a valid colour the font and pen stay set on the painter after the call; the two
            // copies below check what a caller finds there.
            paint_label(p, QRectF(10, 10, 100, 40), QStringLiteral("Robôs"), RED, 14);
            font_after = p.font();
            pen_after = p.pen();
        });
        QCOMPARE(font_after.pixelSize(), 14);
        QCOMPARE(pen_after.color(), RED);
        // Centred across the top of the box: ink near the top middle, none at the sides or bottom.
        int top = 0, sides = 0, bottom = 0;
        // Counts the inked pixels of the whole image by zone. The bottom is tested first, so a
        // pixel low on the left counts as bottom and not as side.
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 120; ++x) {
                if (image.pixelColor(x, y).alpha() == 0)
                    continue;
                if (y >= 35)
                    ++bottom;
                else if (x < 30 || x > 90)
                    ++sides;
                else if (y >= 10)
                    ++top;
            }
        }
        // Without this check a label that drew nothing would pass the two checks below.
        QVERIFY(top > 0);
        QCOMPARE(sides, 0);
        QCOMPARE(bottom, 0);
    }

    void label_in_an_invalid_colour_draws_nothing()
    {
        QVERIFY(blank(painting::render(120, 60, [](QPainter& p) {
            const painting::PainterState before = painting::PainterState::of(p);
            // "azul?" is not a colour name, so the QColor is invalid. In this case the call must
            // also leave the font and pen alone, unlike the valid call in label().
            paint_label(p, QRectF(10, 10, 100, 40), QStringLiteral("Robôs"), QColor(QStringLiteral("azul?")), 14);
            QVERIFY(painting::PainterState::of(p) == before);
        })));
    }
};

// Supplies main() and the application object, which the pixmaps, icons and fonts used above need.
QTEST_MAIN(TestTpIcons)
#include "test_tp_icons.moc"
