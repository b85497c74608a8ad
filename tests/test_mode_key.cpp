/*
 * Checks the drawn mode switch in two stages: first the geometry that KeyFace computes from a
 * widget size, then the pixels that KeySwitch paints with it. The painting tests build a KeyFace
 * for the same size as the widget and use it to work out where to probe the rendered image, so
 * they rely on the geometry tests holding. The remaining tests cover the tooltip, repainting and
 * mouse presses.
 */
#include "support/shown_text.h"
#include "support/widget_probe.h"
#include "ui/pendant/mode_key.h"

#include <QTest>

#include <cmath>
#include <numbers>

using tp::KeyFace;
using tp::KeySwitch;

namespace {

// The alpha limit keeps transparent pixels, which may also read as black, from counting. The mark
// colour is 107, 111, 117, above 90 in each channel, so the "?" is not taken for a slot.
bool dark(const QColor& c)
{
    return c.alpha() > 200 && c.red() < 90 && c.green() < 90 && c.blue() < 90;
}

// The upper end of a slot turned by degrees (clockwise on screen).
QPointF slot_end(const KeyFace& f, double degrees)
{
    // Image y grows downwards, hence the minus before the cosine: 0 degrees lies straight above
    // the centre. For a 62 pixel switch the reach is 18.6, inside the slot's half length of 21.08;
    // 42 degrees gives about (43.4, 17.2).
    const double a = degrees * std::numbers::pi / 180;
    const double reach = 0.6 * f.r;
    return f.center + QPointF(reach * std::sin(a), -reach * std::cos(a));
}

// The "?" in the mark colour (#6b6f75) near the centre, and no slot: no
// pixel inside the face as dark as the slot.
bool shows_mark(const QImage& image, const KeyFace& f)
{
    int mark = 0;
    int slot = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Measured from the middle of the pixel. The limit of 0.8 r leaves out the rim and its
            // outline, yet takes in the full slot: 24.8 against a half length of 21.08 at size 62.
            const QPointF d = QPointF(x + 0.5, y + 0.5) - f.center;
            if (std::hypot(d.x(), d.y()) > 0.8 * f.r)
                continue;
            const QColor c = image.pixelColor(x, y);
            if (near(c, QColor(0x6b, 0x6f, 0x75), 12))
                ++mark;
            if (dark(c))
                ++slot;
        }
    }
    // Both parts are needed: enough pixels of the mark colour to be a character and not a few
    // stray ones, and not a single dark pixel.
    return mark >= 20 && slot == 0;
}

}  // namespace

class TestModeKey : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The radius is half the shorter side and the centre is the middle of the widget, so 80 x 60
    // gives 30 and (40, 30). The mark is 45 % of the shorter side, ties going to the even number,
    // and at least 6: size 10 would give 4.5.
    void face_follows_the_widget_size_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("r");
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<int>("mark_px");
        QTest::newRow("standard 62") << QSize(62, 62) << 31.0 << QPointF(31, 31) << 28;
        QTest::newRow("10: the floor of 6") << QSize(10, 10) << 5.0 << QPointF(5, 5) << 6;
        QTest::newRow("50: 22.5 goes to 22") << QSize(50, 50) << 25.0 << QPointF(25, 25) << 22;
        QTest::newRow("30: 13.5 goes to 14") << QSize(30, 30) << 15.0 << QPointF(15, 15) << 14;
        QTest::newRow("wider than high") << QSize(80, 60) << 30.0 << QPointF(40, 30) << 27;
    }

    void face_follows_the_widget_size()
    {
        QFETCH(QSize, size);
        QFETCH(double, r);
        QFETCH(QPointF, center);
        QFETCH(int, mark_px);
        const KeyFace f = KeyFace::for_size(size.width(), size.height());
        QCOMPARE(f.r, r);
        QCOMPARE(f.center, center);
        QCOMPARE(f.mark_px, mark_px);
    }

    void standard_switch_lengths()
    {
        // All these lengths are fractions of r = 31: the face radius is 0.97 r, the slot 0.26 r by
        // 1.36 r.
        const KeyFace f = KeyFace::for_size(62, 62);
        QCOMPARE(f.face_radius, 30.07);
        QCOMPARE(f.outline, 1.86);
        QCOMPARE(f.slot.size(), QSizeF(8.06, 42.16));
        // The slot is described around the origin, not around the face's centre, so that it can be
        // turned about its own middle.
        QCOMPARE(f.slot.center(), QPointF(0, 0));
        QCOMPARE(f.slot_outline, 1.24);
        QCOMPARE(f.slot_corner, 1.55);
    }

    void new_switch_is_undetermined()
    {
        KeySwitch key;
        QCOMPARE(key.position(), QString());
        QCOMPARE(key.toolTip(), QStringLiteral("Modo de operação: desconhecido (ainda sem troca de modo no log)"));
    }

    // The mode word comes from the log: the tooltip shows it as written.
    void tooltip_shows_the_mode_word_as_written()
    {
        KeySwitch key;
        key.resize(80, 80);
        key.show();
        const QString tip = QStringLiteral("Modo de operação: <b>AUTO-X</b> — posição não reconhecida");
        // An unrecognised word leaves the position empty while the tip still names it. Read as
        // markup, the tags would vanish from the tip.
        key.set_position(QString(), tip);
        QCOMPARE(shown_tooltip(&key), tip);
    }

    // Which way the slot points, probed at its upper end for the three angles.
    void slot_turns_to_the_position_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("dark_at");  // -46, 0 or 42; 0 = upright; 99 = none
        QTest::newRow("manual to the left") << QStringLiteral("manual") << QSize(62, 62) << -46;
        QTest::newRow("local upright") << QStringLiteral("local") << QSize(62, 62) << 0;
        QTest::newRow("remote to the right") << QStringLiteral("remote") << QSize(62, 62) << 42;
        QTest::newRow("remote, wide widget") << QStringLiteral("remote") << QSize(80, 60) << 42;
        QTest::newRow("undetermined") << QString() << QSize(62, 62) << 99;
        // Positions are matched with their case: a capital letter is enough to get the mark.
        QTest::newRow("unknown word") << QStringLiteral("Manual") << QSize(62, 62) << 99;
    }

    void slot_turns_to_the_position()
    {
        QFETCH(QString, position);
        QFETCH(QSize, size);
        QFETCH(int, dark_at);
        KeySwitch key;
        key.resize(size);
        key.set_position(position, QStringLiteral("tip"));
        const QImage image = render_alone(key);
        const KeyFace f = KeyFace::for_size(size.width(), size.height());
        // Each row probes all three angles, so a slot at a wrong angle fails as well as a missing
        // one. The value 99 equals none of them and demands that all three stay light.
        for (const int angle : {-46, 0, 42})
            QCOMPARE(dark(pixel(image, slot_end(f, angle))), angle == dark_at);
        // The lower end, turned half a turn round.
        if (dark_at != 99)
            QVERIFY(dark(pixel(image, slot_end(f, dark_at + 180))));
        QCOMPARE(shows_mark(image, f), dark_at == 99);
        // The face ends at r: the widget's corners stay transparent.
        QCOMPARE(pixel(image, {1, 1}).alpha(), 0);
        // A point halfway to the right edge is plain light face at any of the three angles: at
        // size 62 it is over 10 pixels from the slot's axis, and the slot is 4.03 to either side.
        QVERIFY(pixel(image, f.center + QPointF(0.5 * f.r, 0)).red() > 150);
    }

    void same_position_changes_only_the_tooltip()
    {
        KeySwitch key;
        key.resize(62, 62);
        key.show();
        QVERIFY(QTest::qWaitForWindowExposed(&key));
        // Counting starts after the window is exposed, to leave the first paint out. take() also
        // resets the count, which the zero below depends on.
        PaintCounter paints(&key);
        key.set_position(QStringLiteral("local"), QStringLiteral("Modo: LOCAL"));
        QVERIFY(paints.take() > 0);
        key.set_position(QStringLiteral("local"), QStringLiteral("Modo: LOCAL\ndesde 10:11:12"));
        QCOMPARE(key.toolTip(), QStringLiteral("Modo: LOCAL\ndesde 10:11:12"));
        QCOMPARE(paints.take(), 0);
    }

    void back_to_undetermined_shows_the_mark()
    {
        KeySwitch key;
        key.resize(62, 62);
        const KeyFace f = KeyFace::for_size(62, 62);
        key.set_position(QStringLiteral("manual"), QString());
        // Shows that the mark was really gone, so that finding it below proves a change back.
        QVERIFY(!shows_mark(render_alone(key), f));
        key.set_position(QString(), KeySwitch::UNKNOWN_TIP);
        QVERIFY(shows_mark(render_alone(key), f));
        QCOMPARE(key.position(), QString());
    }

    void presses_reach_the_window_beneath()
    {
        KeySwitch key;
        key.resize(62, 62);
        QVERIFY(!takes_press(key, {31, 31}));
    }
};

QTEST_MAIN(TestModeKey)
#include "test_mode_key.moc"
