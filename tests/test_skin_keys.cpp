/*
 * Exercises SkinButton from outside: its properties, the area that takes clicks, the feedback it
 * paints and its repaints. Clicks and repaints need a window on the screen, so those tests show
 * the key and wait for it. The looks are checked on an image of the key drawn alone, where
 * unpainted pixels stay transparent and the overlay colours can be compared with their alpha.
 */
#include "support/widget_probe.h"
#include "ui/pendant/skin_keys.h"

#include <QSignalSpy>
#include <QTest>

using tp::SkinButton;

namespace {

// The fourth number is the alpha. All three colours are translucent, so they add up where the ring
// and a shade overlap.
const QColor RING(150, 220, 255, 230);
const QColor HOVER(255, 255, 255, 55);
const QColor HELD(0, 0, 0, 90);

}  // namespace

class TestSkinKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void key_carries_its_name_and_tooltip()
    {
        SkinButton key(QStringLiteral("MENU"), QStringLiteral("MENU — Desktop"));
        QCOMPARE(key.objectName(), QStringLiteral("MENU"));
        QCOMPARE(key.toolTip(), QStringLiteral("MENU — Desktop"));
        QCOMPARE(key.cursor().shape(), Qt::PointingHandCursor);
        // With this attribute Qt repaints the key when the pointer enters or leaves.
        QVERIFY(key.testAttribute(Qt::WA_Hover));
        QVERIFY(!key.active());
        QVERIFY(!key.isCheckable());
    }

    // Only presses on the disc count; its radius is half the width.
    void presses_count_only_on_the_disc_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("clicks");
        QTest::newRow("centre") << QSize(36, 36) << QPoint(18, 18) << true;
        // The centre is (18, 18) and the radius 18, so this point is exactly 18 away: the circle
        // itself still counts.
        QTest::newRow("top edge, on the circle") << QSize(36, 36) << QPoint(18, 0) << true;
        QTest::newRow("left edge, on the circle") << QSize(36, 36) << QPoint(0, 18) << true;
        // 17 px off on both axes is about 24 px from the centre, beyond the radius of 18.
        QTest::newRow("corner") << QSize(36, 36) << QPoint(1, 1) << false;
        // An odd size puts the centre at 17.5: 13.5 px on both axes make about 19.1, beyond 17.5.
        QTest::newRow("near the far corner") << QSize(35, 35) << QPoint(31, 31) << false;
        // 12 px on both axes make about 17.0, just within 18.
        QTest::newRow("just inside the diagonal") << QSize(36, 36) << QPoint(30, 30) << true;
        QTest::newRow("wide key, 20 px right of centre") << QSize(40, 30) << QPoint(39, 15) << true;
        // 17 px from the centre (20, 15): more than half the height, 15, but less than half the
        // width, 20. A radius taken from the shorter side would refuse this click.
        QTest::newRow("wide key, beyond half its height") << QSize(40, 30) << QPoint(37, 15) << true;
        QTest::newRow("wide key, top edge") << QSize(40, 30) << QPoint(20, 0) << true;
        // 18 px across and 13 px up make about 22.2, beyond 20.
        QTest::newRow("wide key, corner") << QSize(40, 30) << QPoint(2, 2) << false;
    }

    void presses_count_only_on_the_disc()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, at);
        QFETCH(bool, clicks);
        SkinButton key(QStringLiteral("HIST"), QString());
        key.resize(size);
        key.show();
        QVERIFY(QTest::qWaitForWindowExposed(&key));
        QSignalSpy clicked(&key, &SkinButton::clicked);
        QTest::mouseClick(&key, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(clicked.size(), clicks ? 1 : 0);
    }

    void idle_key_paints_nothing()
    {
        SkinButton key(QStringLiteral("ARM"), QString());
        key.resize(36, 36);
        QVERIFY(fully_transparent(render_alone(key)));
    }

    // Probes along the horizontal through the centre: the ring lies at
    // radii 0.82 r to 0.98 r, the shades reach 0.95 r.
    void feedback_looks_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QColor>("centre");
        QTest::addColumn<bool>("ring");
        QTest::newRow("active") << QSize(36, 36) << true << false << false << QColor(Qt::transparent) << true;
        QTest::newRow("hovered") << QSize(36, 36) << false << false << true << HOVER << false;
        QTest::newRow("held down") << QSize(36, 36) << false << true << false << HELD << false;
        QTest::newRow("held down wins over hover") << QSize(36, 36) << false << true << true << HELD << false;
        QTest::newRow("active and hovered") << QSize(36, 36) << true << false << true << HOVER << true;
        QTest::newRow("active and held") << QSize(36, 36) << true << true << false << HELD << true;
        QTest::newRow("wide key, r from the width") << QSize(40, 30) << true << false << true << HOVER << true;
    }

    void feedback_looks()
    {
        QFETCH(QSize, size);
        QFETCH(bool, active);
        QFETCH(bool, down);
        QFETCH(bool, hovered);
        QFETCH(QColor, centre);
        QFETCH(bool, ring);
        SkinButton key(QStringLiteral("MORE"), QString());
        key.resize(size);
        key.set_active(active);
        key.setDown(down);
        // Sets or clears the hover state directly, so the result does not depend on where the real
        // pointer is.
        key.setAttribute(Qt::WA_UnderMouse, hovered);
        const QImage image = render_alone(key);
        // For the 40 by 30 key r is 20 and the centre (20, 15), so the ring is probed at x = 20 +
        // 18 = 38.
        const double r = size.width() / 2.0;
        const QPointF c(r, size.height() / 2.0);
        QVERIFY(near(pixel(image, c), centre));
        const QColor at_ring = pixel(image, c + QPointF(0.9 * r, 0));
        if (!ring) {
            // 0.9 r is still under the shade, so without a ring the probe shows the same colour as
            // the centre.
            QVERIFY(near(at_ring, centre));
        } else if (!down && !hovered) {
            QVERIFY(near(at_ring, RING, 4));
        } else {
            // The shade lies over the ring.
            QVERIFY(!near(at_ring, RING, 4));
            // Painting over adds opacity: the hover shade of 55 over 230 gives about 235, the held
            // shade of 90 about 239.
            QVERIFY(at_ring.alpha() > RING.alpha());
        }
        // Outside the disc nothing is painted.
        QCOMPARE(pixel(image, {0, 0}).alpha(), 0);
    }

    void set_active_repaints_every_time()
    {
        SkinButton key(QStringLiteral("MENU"), QString());
        key.resize(36, 36);
        // A hidden widget gets no paint events, so there would be nothing to count.
        key.show();
        QVERIFY(QTest::qWaitForWindowExposed(&key));
        PaintCounter paints(&key);
        key.set_active(true);
        QVERIFY(paints.take() > 0);
        // The state does not change here, and a repaint is still expected: an early return in
        // set_active() for an equal value would fail this check.
        key.set_active(true);
        QVERIFY(paints.take() > 0);
        QVERIFY(key.active());
        key.set_active(false);
        QVERIFY(paints.take() > 0);
        QVERIFY(!key.active());
    }
};

QTEST_MAIN(TestSkinKeys)
#include "test_skin_keys.moc"
