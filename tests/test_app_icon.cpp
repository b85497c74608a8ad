/*
 * Checks the painted application icon by sampling single points of it. The points are given on a
 * canvas of 100 units, so the same probe works on a picture of any pixel size. Some tests paint
 * straight into an image through paint_app_icon, others go through app_pixmap or app_icon, and one
 * compares the icon's pixmaps with the single pictures pixel for pixel.
 */
#include "ui/look/app_icon.h"

#include "support/painting.h"

#include <QPainter>
#include <QTest>

using painting::canvas_pixel;

namespace {

// Colour equality looks at red, green and blue as well as alpha, so all four are zero here.
const QColor TRANSPARENT(0, 0, 0, 0);

QImage picture(int size, const QString& badge = {})
{
    // One fixed format keeps the probes independent of whatever format the pixmap converts to.
    return app_pixmap(size, badge).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The picture painted with `side` painter units onto 200 pixels.
QImage picture_of_side(double side)
{
    return painting::render(200, 200, [side](QPainter& p) {
        // The scale makes the picture cover 200 pixels for any side: 20 units are drawn ten times
        // larger, 100 units twice. What differs between two calls is thus the size in painter
        // units alone.
        p.scale(200 / side, 200 / side);
        paint_app_icon(p, QRectF(0, 0, side, side));
    });
}

}  // namespace

class TestAppIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void probes_data()
    {
        // Flat areas are compared exactly. The body gradient and the mushroom highlight get a
        // tolerance, because their colour changes from one pixel to the next.
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QPointF>("point");  // canvas units
        QTest::addColumn<QColor>("expected");
        QTest::addColumn<int>("tolerance");
        const QString none;
        const QString red = QStringLiteral("#dc2626");
        QTest::newRow("body, top of its gradient") << none << QPointF(50, 24) << QColor(68, 76, 84) << 3;
        QTest::newRow("bezel") << none << QPointF(13, 50) << QColor("#161a1e") << 0;
        QTest::newRow("screen") << none << QPointF(80, 70) << QColor("#e3e8ee") << 0;
        QTest::newRow("header band") << none << QPointF(50, 36) << QColor("#a9c1d9") << 0;
        QTest::newRow("alarm band") << none << QPointF(50, 44) << QColor("#d63a32") << 0;
        QTest::newRow("text line") << none << QPointF(60, 62.5) << QColor("#9fb0c2") << 0;
        QTest::newRow("key") << none << QPointF(50, 85.5) << QColor("#4f86d0") << 0;
        QTest::newRow("key switch") << none << QPointF(17.5, 19.5) << QColor("#c9ced4") << 0;
        QTest::newRow("key slot") << none << QPointF(21.5, 22) << QColor("#2b2f33") << 0;
        QTest::newRow("emergency-stop collar") << none << QPointF(69, 19.5) << QColor("#1b1f23") << 0;
        QTest::newRow("mushroom highlight") << none << QPointF(75, 17) << QColor("#ff7b6b") << 6;
        QTest::newRow("mushroom edge") << none << QPointF(82.5, 24) << QColor("#c42a20") << 0;
        QTest::newRow("notch") << none << QPointF(50, 10) << TRANSPARENT << 0;
        QTest::newRow("right of the body") << none << QPointF(97, 50) << TRANSPARENT << 0;
        // The same point lies on the white rim when a badge is given, as the "status rim" row
        // shows, so it tells a missing disc from a drawn one.
        QTest::newRow("no status disc") << none << QPointF(80, 97.5) << TRANSPARENT << 0;
        QTest::newRow("status disc") << red << QPointF(80, 80) << QColor(red) << 0;
        QTest::newRow("status rim") << red << QPointF(80, 97.5) << QColor("#ffffff") << 0;
        QTest::newRow("status rim, right") << red << QPointF(97.5, 80) << QColor("#ffffff") << 0;
        QTest::newRow("unparsable badge draws no disc") << QStringLiteral("rosa") << QPointF(80, 97.5) << TRANSPARENT << 0;
    }

    void probes()
    {
        QFETCH(QString, badge);
        QFETCH(QPointF, point);
        QFETCH(QColor, expected);
        QFETCH(int, tolerance);
        COMPARE_COLOR(canvas_pixel(picture(200, badge), point.x(), point.y()), expected, tolerance);
    }

    void detail_from_a_side_of_24_data()
    {
        QTest::addColumn<double>("side");
        QTest::addColumn<bool>("detail");
        // The limit belongs to the detailed side: 23.99 still leaves the detail out and 24 has it.
        QTest::newRow("20") << 20.0 << false;
        QTest::newRow("just under 24") << 23.99 << false;
        QTest::newRow("24") << 24.0 << true;
        QTest::newRow("100") << 100.0 << true;
    }

    void detail_from_a_side_of_24()
    {
        // The side counts in the painter's units, whatever the pixels it covers.
        QFETCH(double, side);
        QFETCH(bool, detail);
        const QImage image = picture_of_side(side);
        // One probe sits on a text line and the other on a key, so both kinds of detail must
        // appear or vanish together.
        QCOMPARE(canvas_pixel(image, 60, 62.5) == QColor("#9fb0c2"), detail);
        QCOMPARE(canvas_pixel(image, 50, 85.5) == QColor("#4f86d0"), detail);
        // The rest of the picture does not depend on the side.
        QCOMPARE(canvas_pixel(image, 50, 44), QColor("#d63a32"));
    }

    void fits_the_largest_centred_square_data()
    {
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("wide") << QSize(200, 100) << QPoint(50, 0);
        QTest::newRow("tall") << QSize(100, 200) << QPoint(0, 50);
    }

    void fits_the_largest_centred_square()
    {
        QFETCH(QSize, target);
        QFETCH(QPoint, offset);
        const QImage image = painting::render(target.width(), target.height(), [target](QPainter& p) {
            paint_app_icon(p, QRectF(QPointF(0, 0), QSizeF(target)));
        });
        // In both rows the largest square is 100 pixels wide, so one canvas unit is one pixel and
        // the probe only needs shifting by the offset.
        QCOMPARE(image.pixelColor(offset + QPoint(50, 44)), QColor("#d63a32"));
        QCOMPARE(image.pixelColor(offset + QPoint(13, 50)), QColor("#161a1e"));
        // Nothing outside the square.
        const QPoint far_corner(target.width() - 1, target.height() - 1);
        // Half the offset lies in the middle of the margin before the square, and the mirrored
        // point in the margin after it. For the wide target these are (25, 0) and (174, 99), while
        // the square spans columns 50 to 149.
        QCOMPARE(image.pixelColor(offset / 2), TRANSPARENT);
        QCOMPARE(image.pixelColor(far_corner - offset / 2), TRANSPARENT);
    }

    void empty_target_draws_nothing()
    {
        const QImage image = painting::render(50, 50, [](QPainter& p) {
            // One target has no width and the other no height; the first also carries a badge,
            // which must not be drawn by itself either.
            paint_app_icon(p, QRectF(10, 10, 0, 30), QStringLiteral("#dc2626"));
            paint_app_icon(p, QRectF(10, 10, 30, 0));
        });
        QImage blank(image.size(), image.format());
        blank.fill(Qt::transparent);
        QCOMPARE(image, blank);
    }

    void keeps_the_painter_state()
    {
        painting::render(64, 64, [](QPainter& p) {
            // The state is set to unusual values first, since a painter left at its defaults would
            // hide a property that the icon resets instead of restoring.
            painting::set_unusual_state(p);
            const painting::PainterState before = painting::PainterState::of(p);
            paint_app_icon(p, QRectF(0, 0, 64, 64), QStringLiteral("#16a34a"));
            QVERIFY(painting::PainterState::of(p) == before);
        });
    }

    void icon_holds_every_size_data()
    {
        QTest::addColumn<QString>("badge");
        QTest::newRow("plain") << QString();
        QTest::newRow("green") << QStringLiteral("#16a34a");
        QTest::newRow("red") << QStringLiteral("#dc2626");
        QTest::newRow("grey") << QStringLiteral("#9ca3af");
    }

    void icon_holds_every_size()
    {
        QFETCH(QString, badge);
        const QIcon icon = app_icon(badge);
        QList<QSize> expected;
        for (const int size : APP_ICON_SIZES)
            expected << QSize(size, size);
        QCOMPARE(icon.availableSizes(), expected);
        for (const int size : APP_ICON_SIZES) {
            const QImage image = icon.pixmap(size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Images of different formats never compare equal, so the reference picture is
            // converted to the format of the icon's image.
            QCOMPARE(image, picture(size, badge).convertToFormat(image.format()));
            // Top corners stay transparent at every size, and so does the notch
            // once it is deeper than the pixel that antialiasing blurs.
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
            QCOMPARE(image.pixelColor(size - 1, 0).alpha(), 0);
            // The probe at height 9 lands 1.44 pixels down at size 16, but 2.88 pixels down at
            // size 32.
            if (size >= 32)
                QCOMPARE(canvas_pixel(image, 50, 9).alpha(), 0);
            // The status disc is there at every size, 16 px included.
            if (!badge.isEmpty())
                QCOMPARE(canvas_pixel(image, 80, 80), QColor(badge));
        }
    }

    void small_sizes_leave_out_the_keys()
    {
        // At 16 and 20 px the key row shows the dark body; from 24 px the blue keys.
        for (const int size : APP_ICON_SIZES) {
            const QColor key_row = canvas_pixel(picture(size), 50, 85.5);
            // The keys' blue, #4f86d0, has 208 - 79 = 129 more blue than red, while the body
            // probed near its top has 84 - 68 = 16. A limit of 30 separates them even where the
            // small keys are blurred.
            QVERIFY2((key_row.blue() - key_row.red() > 30) == (size >= 24), QByteArray::number(size));
        }
    }

    void no_badge_and_empty_badge_agree()
    {
        const QIcon plain = app_icon();
        const QIcon empty = app_icon(QStringLiteral(""));
        for (const int size : APP_ICON_SIZES)
            QCOMPARE(plain.pixmap(size).toImage(), empty.pixmap(size).toImage());
    }

    void icon_is_painted_once_per_badge()
    {
        const QString red = QStringLiteral("#dc2626");
        // Equal cache keys mean that both calls returned the same shared icon data, not two icons
        // that merely look alike.
        QCOMPARE(app_icon(red).cacheKey(), app_icon(red).cacheKey());
        QVERIFY(app_icon(red).cacheKey() != app_icon(QStringLiteral("#16a34a")).cacheKey());
    }
};

// Pixmaps and icons need a GUI application, which this main function creates before the tests run.
QTEST_MAIN(TestAppIcon)
#include "test_app_icon.moc"
