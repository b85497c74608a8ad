/*
 * Holds the built skin picture against the geometry constants that place the live widgets, then
 * draws the assembled body for viewing. The first test loads the picture into a member which the
 * two pixel tests read through at(); Qt Test runs the slots in the order of declaration, so the
 * load has to stay first. The pixel tests sample points in skin units and sort each colour with
 * the small predicates. The rendering test does without that member: it builds a Skin from the
 * same file, puts a Body together for each look and writes one sheet per scale.
 */
#include "app/util/rounding.h"
#include "ui/pendant/estop_lamp.h"
#include "ui/pendant/logo_link.h"
#include "ui/pendant/mode_key.h"
#include "ui/pendant/skin.h"
#include "ui/pendant/skin_keys.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <map>

using namespace tp;

namespace {

const QString SKIN_FILE = QStringLiteral(VYR_BUILD_DIR "/assets/tp_skin.png");
const QString PREVIEW_DIR = QStringLiteral(VYR_BUILD_DIR "/body_preview");

// The limits are relative to the red channel, so lit and shaded parts of the button both pass:
// (200, 40, 30) does, as 40 and 30 lie below 100. The floor of 80 keeps near-black pixels out.
bool is_red(const QColor& c) { return c.red() > 80 && c.green() < c.red() / 2 && c.blue() < c.red() / 2; }
bool is_yellow(const QColor& c) { return c.red() > 180 && c.green() > 140 && c.blue() < 90; }
bool is_blue(const QColor& c) { return c.blue() > 120 && c.blue() > c.red() + 40; }
bool is_light_grey(const QColor& c)
{
    return c.red() > 150 && c.green() > 150 && c.blue() > 150 && qAbs(c.red() - c.blue()) < 25;
}
// Full opacity is part of the test because a transparent pixel can carry black as its colour and
// would otherwise count as glass.
bool is_glass(const QColor& c) { return c.alpha() == 255 && c.red() < 60 && c.green() < 60 && c.blue() < 60; }

// The pendant body as the main window assembles it: the skin painted over
// the whole widget and the live parts placed by the body geometry.
class Body : public QWidget {
public:
    Body(Skin& skin, double s) : skin_(skin)
    {
        // Rounded the same way as the cell in renders_the_assembled_body(), which compares the two
        // sizes; change both together.
        setFixedSize(rounding::half_even(BASE_W * s), rounding::half_even(BASE_H * s));
        lamp = new EStopLamp(this);
        lamp->setGeometry(around(ESTOP_CENTER, ESTOP_RING_R + ESTOP_HALO, s).toRect());
        key = new KeySwitch(this);
        key->setGeometry(around(KEY_CENTER, KEY_R, s).toRect());
        logo = new LogoLink(this);
        // The margin is added before scaling, so it grows with the body: 6 units at each side and
        // 4 above and below.
        logo->setGeometry(scaled(LOGO.adjusted(-6, -4, 6, 4), s).toRect());
        for (const HardwareKey& spot : BUTTONS) {
            // The body is the parent and deletes the button; the map holds plain pointers for
            // lookup by name.
            auto* button = new SkinButton(QString::fromLatin1(spot.name), QString(), this);
            button->setGeometry(around(spot.center, BUTTON_R, s).toRect());
            buttons[spot.name] = button;
        }
    }

    EStopLamp* lamp;
    KeySwitch* key;
    LogoLink* logo;
    std::map<std::string, SkinButton*> buttons;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, skin_.pixmap(width(), height(), 1.0));
    }

private:
    // A reference, so the skin has to outlive the body.
    Skin& skin_;
};

// One state of the body to draw. A null key name means that no key is in that state. A name given
// here must be one from BUTTONS, because the lookup by operator[] would yield a null button for an
// unknown one.
struct Look {
    QString caption;
    QString lamp;
    QString position;
    const char* active;
    const char* down;
    const char* hovered;
    bool logo_hovered;
};

// The image starts out transparent and the window background is not drawn, so the sheet's colour
// shows wherever the skin is transparent.
QImage render_body(Body& body)
{
    QImage image(body.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    body.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace

class TestSkinImage : public QObject {
    Q_OBJECT

    QImage skin_;

    // The skin's colour at a point given in skin units.
    QColor at(const QPointF& p) const
    {
        // One factor serves both axes, which holds because the first test pins the proportions.
        // With the doubled picture k is 2, so (3, 390) reads pixel (6, 780).
        const double k = double(skin_.width()) / BASE_W;
        return skin_.pixelColor(int(p.x() * k), int(p.y() * k));
    }

private Q_SLOTS:
    // A missing skin is silent at run time: this is the guard.
    void built_skin_lies_beside_the_program()
    {
        QVERIFY2(QFile::exists(SKIN_FILE), qPrintable(SKIN_FILE));
        QVERIFY(skin_.load(SKIN_FILE));
        skin_ = skin_.convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(skin_.size(), QSize(2 * BASE_W, 2 * BASE_H));
        // Multiplied crosswise in 64 bits, which compares the proportions without the rounding of
        // a division.
        QCOMPARE(qint64(skin_.width()) * BASE_H, qint64(skin_.height()) * BASE_W);
        QVERIFY(skin_.hasAlphaChannel());
    }

    void outside_of_the_body_is_transparent()
    {
        // The four corners, and a point close to the left edge at mid-height.
        for (const QPointF p : {QPointF(0, 0), QPointF(974, 0), QPointF(0, 779), QPointF(974, 779), QPointF(3, 390)})
            QCOMPARE(at(p).alpha(), 0);
    }

    void pictured_parts_lie_under_the_live_parts()
    {
        // Emergency stop: the red button within ESTOP_R, its yellow ring up to ESTOP_RING_R.
        QVERIFY(is_red(at(ESTOP_CENTER)));
        // The samples keep 4 units to either side of ESTOP_R, away from the blended pixels of the
        // edge itself.
        QVERIFY(is_red(at(ESTOP_CENTER + QPointF(0, ESTOP_R - 4))));
        QVERIFY(is_yellow(at(ESTOP_CENTER + QPointF(ESTOP_R + 4, 0))));
        QVERIFY(is_yellow(at(ESTOP_CENTER + QPointF(-(ESTOP_R + 4), 0))));
        QVERIFY(!is_yellow(at(ESTOP_CENTER + QPointF(ESTOP_RING_R + 3, 0))));
        // Key switch: the light face within KEY_R.
        QVERIFY(is_light_grey(at(KEY_CENTER + QPointF(0.5 * KEY_R, 0))));
        QVERIFY(is_light_grey(at(KEY_CENTER + QPointF(-0.5 * KEY_R, 0))));
        QVERIFY(!is_light_grey(at(KEY_CENTER + QPointF(0, KEY_R + 2))));
        // The five keys within BUTTON_R.
        for (const HardwareKey& key : BUTTONS) {
            // The key's name is the failure message, as the line alone would not tell which pass
            // of the loop failed.
            QVERIFY2(is_blue(at(key.center + QPointF(0, 0.3 * BUTTON_R))), key.name);
            QVERIFY2(!is_blue(at(key.center + QPointF(BUTTON_R + 2, 0))), key.name);
        }
        // The display glass fills SCREEN.
        for (const QPointF p : {SCREEN.center(), SCREEN.topLeft() + QPointF(3, 3), SCREEN.bottomRight() - QPointF(3, 3)})
            QVERIFY(is_glass(at(p)));
        QVERIFY(!is_glass(at(SCREEN.topLeft() - QPointF(24, 24))));
        // The logo plate: light metal inside LOGO, the darker body around it.
        QVERIFY(is_light_grey(at(LOGO.topLeft() + QPointF(6, 5))));
        QVERIFY(is_light_grey(at(LOGO.bottomRight() - QPointF(6, 5))));
        QVERIFY(!is_light_grey(at(LOGO.topLeft() - QPointF(10, 0))));
    }

    // For a person to look at: the assembled body at three scales, each in
    // four looks, under build/body_preview.
    void renders_the_assembled_body_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("0.7") << 0.7;
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.3") << 1.3;
    }

    void renders_the_assembled_body()
    {
        QFETCH(double, scale);
        Skin skin(SKIN_FILE);
        // Four entries fill the two by two sheet; a fifth would be drawn below its lower edge.
        const QList<Look> looks = {
            {QStringLiteral("emergência ON, manual, MENU ativa"), EStopLamp::ON, QStringLiteral("manual"), "MENU",
             nullptr, nullptr, false},
            {QStringLiteral("OFF, local, HIST pressionada, ARM sob o mouse"), EStopLamp::OFF, QStringLiteral("local"),
             nullptr, "HIST", "ARM", false},
            {QStringLiteral("UNKNOWN, remote, logo sob o mouse"), EStopLamp::UNKNOWN, QStringLiteral("remote"), nullptr,
             nullptr, nullptr, true},
            {QStringLiteral("OFF, posição indeterminada"), EStopLamp::OFF, QString(), nullptr, nullptr, nullptr, false},
        };
        const int caption_h = 28;
        const QSize cell(rounding::half_even(BASE_W * scale), rounding::half_even(BASE_H * scale));
        QImage sheet(2 * cell.width(), 2 * (cell.height() + caption_h), QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(QStringLiteral("#d8dde3")));
        QPainter p(&sheet);
        for (int i = 0; i < looks.size(); ++i) {
            const Look& look = looks[i];
            Body body(skin, scale);
            QCOMPARE(body.size(), cell);
            body.lamp->set_state(look.lamp, QString());
            // The pulses are given by hand, since no event loop runs between building the body and
            // drawing it.
            for (int t = 0; t < 17; ++t)
                body.lamp->pulse();  // near the brightest glow
            body.key->set_position(look.position, QString());
            if (look.active)
                body.buttons[look.active]->set_active(true);
            // setDown() shows the pressed look without emitting a click.
            if (look.down)
                body.buttons[look.down]->setDown(true);
            // Stands in for a real pointer, which an unshown widget never has over it.
            if (look.hovered)
                body.buttons[look.hovered]->setAttribute(Qt::WA_UnderMouse);
            body.logo->setAttribute(Qt::WA_UnderMouse, look.logo_hovered);
            // Left to right, then down: look 2 goes to column 0 of row 1, look 3 to column 1 of
            // row 1.
            const QPoint origin((i % 2) * cell.width(), (i / 2) * (cell.height() + caption_h));
            p.setPen(Qt::black);
            p.drawText(QRect(origin, QSize(cell.width(), caption_h)), Qt::AlignCenter, look.caption);
            p.drawImage(origin + QPoint(0, caption_h), render_body(body));
        }
        p.end();
        QVERIFY(QDir().mkpath(PREVIEW_DIR));
        // One decimal tells the present scales apart; a row for 1.34 would overwrite body_1.3.png.
        const QString file = PREVIEW_DIR + QStringLiteral("/body_%1.png").arg(scale, 0, 'f', 1);
        QVERIFY2(sheet.save(file), qPrintable(file));
    }
};

QTEST_MAIN(TestSkinImage)
#include "test_skin_image.moc"
