/*
 * Puts a lamp widget through its states and its pulse, then compares what it reports and what it
 * paints with fixed numbers. Entering ON starts a timer whose ticks move a phase from 0 towards 2,
 * where it wraps, and the phase sets how strongly the halo shows. Tests that need an exact phase
 * call pulse() themselves instead of waiting; a separate one lets the real timer run. Painting is
 * judged from single pixels, at distances scaled from a lamp 144 wide whose button has radius 42.
 */
#include "support/shown_text.h"
#include "support/widget_probe.h"
#include "ui/pendant/estop_lamp.h"

#include <QTest>
#include <QTimer>

using tp::EStopLamp;

namespace {

// Both washes are translucent, so the tests compare alpha as well as colour against an otherwise
// empty image.
const QColor OFF_WASH(20, 0, 0, 120);
const QColor GREY_WASH(70, 72, 76, 200);

// Calls pulse() directly, so the phase depends on the count alone and not on the event loop or the
// clock.
void tick(EStopLamp& lamp, int times)
{
    for (int i = 0; i < times; ++i)
        lamp.pulse();
}

// A lamp of the given width in ON at the phase reached after some ticks,
// held there while it is painted.
QImage render_on(int width, int ticks)
{
    EStopLamp lamp;
    lamp.resize(width, width);
    lamp.set_state(EStopLamp::ON, QString());
    // Entering ON has started the timer. It is stopped here so that only the ticks below move the
    // phase; a timeout during painting would shift the expected alpha.
    lamp.findChild<QTimer*>()->stop();
    tick(lamp, ticks);
    return render_alone(lamp);
}

}  // namespace

class TestEStopLamp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void new_lamp_is_off_and_still()
    {
        EStopLamp lamp;
        lamp.resize(144, 144);
        QCOMPARE(lamp.state(), EStopLamp::OFF);
        QCOMPARE(lamp.phase(), 0.0);
        QVERIFY(!lamp.pulsing());
        const QImage image = render_alone(lamp);
        QVERIFY(near(pixel(image, {72, 72}), OFF_WASH));
        // The button's radius is 42 at this size: 40 to the right of the centre is still washed,
        // 44 is already fully transparent.
        QVERIFY(near(pixel(image, {72 + 40, 72}), OFF_WASH));
        QCOMPARE(pixel(image, {72 + 44, 72}).alpha(), 0);
    }

    // Only the last state in the list decides whether the lamp pulses, so the rows reach each
    // result along different paths, including a word that is none of the three constants.
    void pulse_runs_only_while_on_data()
    {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<bool>("pulsing");
        QTest::newRow("on") << QStringList{EStopLamp::ON} << true;
        QTest::newRow("on then off") << QStringList{EStopLamp::ON, EStopLamp::OFF} << false;
        QTest::newRow("on then unknown") << QStringList{EStopLamp::ON, EStopLamp::UNKNOWN} << false;
        QTest::newRow("on then another word") << QStringList{EStopLamp::ON, QStringLiteral("armed")} << false;
        QTest::newRow("unknown") << QStringList{EStopLamp::UNKNOWN} << false;
        QTest::newRow("off, unknown, on") << QStringList{EStopLamp::OFF, EStopLamp::UNKNOWN, EStopLamp::ON} << true;
    }

    void pulse_runs_only_while_on()
    {
        QFETCH(QStringList, states);
        QFETCH(bool, pulsing);
        EStopLamp lamp;
        for (const QString& state : states)
            lamp.set_state(state, state + QStringLiteral(" tip"));
        QCOMPARE(lamp.pulsing(), pulsing);
        // An unknown word such as "armed" is stored and reported as given, not mapped to OFF or
        // UNKNOWN.
        QCOMPARE(lamp.state(), states.last());
        QCOMPARE(lamp.toolTip(), states.last() + QStringLiteral(" tip"));
    }

    void timer_drives_the_pulse()
    {
        EStopLamp lamp;
        auto* timer = lamp.findChild<QTimer*>();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 60);
        QVERIFY(!timer->isSingleShot());
        lamp.set_state(EStopLamp::ON, QString());
        // The timer fires only inside an event loop. QTRY_VERIFY keeps one turning until the phase
        // moves or its timeout ends, which proves that the timer is connected to the pulse.
        QTRY_VERIFY(lamp.phase() > 0);
    }

    void phase_advances_and_wraps_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<double>("phase");
        // Each tick adds 0.06 and the phase wraps at 2 by keeping the excess, not by going back to
        // 0: 34 ticks make 2.04, hence 0.04, and 68 make 4.08, hence 0.08.
        QTest::newRow("one tick") << 1 << 0.06;
        QTest::newRow("seventeen") << 17 << 1.02;
        QTest::newRow("33 stays below 2") << 33 << 1.98;
        QTest::newRow("34 keeps the remainder") << 34 << 0.04;
        QTest::newRow("two cycles and a bit") << 68 << 0.08;
    }

    void phase_advances_and_wraps()
    {
        QFETCH(int, ticks);
        QFETCH(double, phase);
        EStopLamp lamp;
        // The lamp is still OFF here: pulse() advances the phase whatever the state, and no timer
        // is running to add steps of its own.
        tick(lamp, ticks);
        // Repeated adding of 0.06 gathers rounding errors, so the comparison allows 1e-9, and a
        // failure prints 17 digits to make such a difference visible.
        QVERIFY2(qAbs(lamp.phase() - phase) < 1e-9, qPrintable(QString::number(lamp.phase(), 'g', 17)));
    }

    void repeated_state_changes_only_the_tooltip()
    {
        EStopLamp lamp;
        lamp.resize(144, 144);
        lamp.show();
        // Paint events reach only a window that is on screen, so the count would mean nothing
        // before the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&lamp));
        PaintCounter paints(&lamp);
        lamp.set_state(EStopLamp::ON, QStringLiteral("t1"));
        auto* timer = lamp.findChild<QTimer*>();
        // Starting a running QTimer again registers a new timer under a new id, so an unchanged id
        // shows that the second ON left the running one alone.
        const int timer_id = timer->timerId();
        QVERIFY(paints.take() > 0);

        lamp.set_state(EStopLamp::ON, QStringLiteral("t2"));
        QCOMPARE(lamp.toolTip(), QStringLiteral("t2"));
        QCOMPARE(timer->timerId(), timer_id);  // not restarted
        timer->stop();                         // no pulse repaints while counting
        // The result is dropped on purpose: this clears the paints counted so far, so the next
        // take() covers the "t3" call alone.
        paints.take();
        lamp.set_state(EStopLamp::ON, QStringLiteral("t3"));
        QCOMPARE(paints.take(), 0);

        // A pulse by hand must still repaint, which shows that the zero above came from the
        // unchanged state and not from a counter that had stopped working.
        lamp.pulse();
        QVERIFY(paints.take() > 0);
    }

    // The tooltip quotes a log line and a robot's name: shown as written.
    void tooltip_shows_log_text_as_written()
    {
        EStopLamp lamp;
        lamp.resize(144, 144);
        lamp.show();
        // Qt shows a tooltip that looks like HTML as rich text, which would swallow the tags and
        // fold the line break. The text therefore holds both, and the test reads what is
        // displayed, not just the toolTip() property.
        const QString tip = QStringLiteral("EMERGÊNCIA — <b>Solda 1</b>: <img src=\"nada.png\">botão\nSem emergência.");
        lamp.set_state(EStopLamp::ON, tip);
        QCOMPARE(shown_tooltip(&lamp), tip);
    }

    void phase_resumes_after_leaving_on()
    {
        EStopLamp lamp;
        lamp.set_state(EStopLamp::ON, QString());
        // The timer runs as well, but no event loop turns in this test, so exactly five steps
        // count: 5 * 0.06 = 0.30.
        tick(lamp, 5);
        lamp.set_state(EStopLamp::OFF, QString());
        const double frozen = lamp.phase();
        QVERIFY(qAbs(frozen - 0.30) < 1e-9);
        lamp.set_state(EStopLamp::ON, QString());
        QCOMPARE(lamp.phase(), frozen);
    }

    // The halo's solid part lies between the button and 0.7 of its radius;
    // its alpha follows the glow of the phase.
    void halo_follows_the_phase_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("halo_alpha");
        // The expected alphas fit 60 + 120 * g with the fraction cut off, where g climbs from 0 to
        // 1 by phase 1 and falls back to 0 by phase 2. Eight ticks give g = 0.48 and 117.6, so
        // 117; 17 ticks give g = 0.98 and 177.6, so 177.
        QTest::newRow("phase 0") << 144 << 0 << 60;
        QTest::newRow("phase 0.48") << 144 << 8 << 117;
        QTest::newRow("phase 1.02") << 144 << 17 << 177;
        QTest::newRow("phase 1.98") << 144 << 33 << 62;
        QTest::newRow("twice the size") << 288 << 17 << 177;
    }

    void halo_follows_the_phase()
    {
        QFETCH(int, width);
        QFETCH(int, ticks);
        QFETCH(int, halo_alpha);
        const QImage image = render_on(width, ticks);
        // Distances are written for width 144 and scaled: at 288 the factor is 2 and the first
        // sample lies 92 from the centre. The halo's radius is half the width, so 68 is just
        // inside its edge at 72.
        const double k = width / 144.0;
        const QPointF c(width / 2.0, width / 2.0);
        // Between the button (42) and the end of the solid halo (50.4).
        const QColor halo = pixel(image, c + QPointF(46 * k, 0));
        QVERIFY2(qAbs(halo.alpha() - halo_alpha) <= 1, qPrintable(QString::number(halo.alpha())));
        // The halo's colour stays the same at each phase; only its alpha changes.
        QVERIFY(halo.red() >= 253 && qAbs(halo.green() - 50) <= 3 && qAbs(halo.blue() - 30) <= 3);
        // Fading out towards the halo's edge, nothing in the corners.
        QVERIFY(pixel(image, c + QPointF(68 * k, 0)).alpha() < halo_alpha / 2);
        QCOMPARE(pixel(image, {1, 1}).alpha(), 0);
    }

    // The lit button adds its light to the halo beneath: at the light's
    // centre, phase 0, halo 60 plus light 140.
    void lit_button_adds_its_light()
    {
        const QImage image = render_on(144, 0);
        // The light sits 0.3 of the button's radius up and left of the centre, at 59.4 in both
        // directions. The alphas must add up to 200: ordinary blending of 140 over 60 would give
        // about 167, far outside the tolerance.
        const QPointF light_centre(72 - 0.3 * 42, 72 - 0.3 * 42);
        QVERIFY(qAbs(pixel(image, light_centre).alpha() - 200) <= 2);
        // The crescent at the lower right of the button adds (almost) nothing.
        QVERIFY(qAbs(pixel(image, QPointF(72 + 28, 72 + 28)).alpha() - 60) <= 6);
    }

    void dark_states_paint_only_the_button_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("width");
        QTest::addColumn<QColor>("wash");
        QTest::newRow("off") << EStopLamp::OFF << 144 << OFF_WASH;
        QTest::newRow("unknown") << EStopLamp::UNKNOWN << 144 << GREY_WASH;
        QTest::newRow("another word paints like off") << QStringLiteral("armed") << 144 << OFF_WASH;
        QTest::newRow("unknown, twice the size") << EStopLamp::UNKNOWN << 288 << GREY_WASH;
    }

    void dark_states_paint_only_the_button()
    {
        QFETCH(QString, state);
        QFETCH(int, width);
        QFETCH(QColor, wash);
        EStopLamp lamp;
        lamp.resize(width, width);
        // Going through ON first makes sure that a lamp which was lit leaves no halo behind when
        // it goes dark.
        lamp.set_state(EStopLamp::ON, QString());
        lamp.set_state(state, QString());
        const QImage image = render_alone(lamp);
        const double cap = 42 * width / 144.0;
        const QPointF c(width / 2.0, width / 2.0);
        QVERIFY(near(pixel(image, c), wash));
        QVERIFY(near(pixel(image, c + QPointF(0, cap - 2)), wash));
        // Samples 2 inside and 2 outside the rim pin down the button's radius, 42 or 84 by width;
        // the one 10 outside lies where the halo would be.
        QCOMPARE(pixel(image, c + QPointF(0, cap + 2)).alpha(), 0);
        QCOMPARE(pixel(image, c + QPointF(cap + 10, 0)).alpha(), 0);
    }

    void presses_reach_the_window_beneath()
    {
        EStopLamp lamp;
        lamp.resize(144, 144);
        // The press is aimed at the middle of the painted button, the spot where a lamp that took
        // mouse input would be sure to catch it.
        QVERIFY(!takes_press(lamp, {72, 72}));
    }
};

QTEST_MAIN(TestEStopLamp)
#include "test_estop_lamp.moc"
