/*
 * Paints the whole pendant picture with QPainter into one transparent image, from the body
 * outwards to its controls. paint_skin sets up the image and a scaled painter, then passes that
 * painter through the part painters, which draw over what is already there, so their order is the
 * stacking order. Positions of the display, switch, logo, stop button and keys come from the
 * shared tp constants, while the body, screws and grille columns use fixed skin coordinates. Small
 * helpers supply colours, gradients, discs and shadows; they leave their pen and brush on the
 * painter, so a part sets its own before drawing.
 */
#include "skin_art.h"

#include "ui/pendant/skin.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

// Everything below is drawn in skin units; the painter is scaled once.
namespace {

const QString FONT_FAMILY = QStringLiteral("DejaVu Sans");

// The alpha argument, 0 to 255, replaces whatever alpha the text gave, so a colour is opaque
// unless the caller passes one.
QColor rgba(const char* hex, int alpha = 255)
{
    QColor c = QColor::fromString(QLatin1String(hex));
    c.setAlpha(alpha);
    return c;
}

// The stops sit at absolute y positions, not relative to the shape, so callers pass the top and
// bottom of the very part they fill. Beyond them the end colours continue unchanged.
QLinearGradient vertical(double top, double bottom, const char* from, const char* to)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, rgba(from));
    g.setColorAt(1, rgba(to));
    return g;
}

// The pixel size and spacing are in skin units, because the painter's scale enlarges text with
// everything else. Hinting is off so that glyphs keep their proportions under that scale.
QFont font(int px, QFont::Weight weight, double spacing = 0)
{
    QFont f(FONT_FAMILY);
    f.setPixelSize(px);
    f.setWeight(weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// A point at distance r from c, at an angle in degrees clockwise from upright.
QPointF polar(const QPointF& c, double r, double degrees)
{
    const double a = degrees * std::numbers::pi / 180;
    return c + QPointF(r * std::sin(a), -r * std::cos(a));
}

// Without a pen argument the disc has no outline. A pen is centred on the circle, so it adds half
// its width to the radius.
void disc(QPainter& p, const QPointF& c, double r, const QBrush& brush, const QPen& pen = Qt::NoPen)
{
    p.setPen(pen);
    p.setBrush(brush);
    p.drawEllipse(c, r, r);
}

// A soft shadow under a rounded shape, built from stacked translucent layers.
void soft_shadow(QPainter& p, const QRectF& rect, double radius, double spread, int alpha)
{
    p.setPen(Qt::NoPen);
    const int layers = 10;
    for (int i = layers; i >= 1; --i) {
        const double grow = spread * i / layers;
        // The layers overlap fully inside the rectangle and thin out towards the spread, which
        // makes the soft edge. The division is in whole numbers: alpha 90 gives 9 per layer, and
        // an alpha below 10 would draw nothing. Ten layers of 9 blend to roughly 77, a little
        // under the 90 asked for.
        p.setBrush(QColor(0, 0, 0, alpha / layers));
        p.drawRoundedRect(rect.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
}

// A moulded rounded part: dark edge, lit from above, with a thin highlight
// just inside its edge.
void moulded(QPainter& p, const QRectF& rect, double radius, const char* top, const char* bottom, const char* edge,
             int highlight)
{
    // The highlight's radius shrinks by the same inset, which keeps its corners concentric with
    // the edge; the part's radius must therefore be larger than 3.
    const double inset = 3;
    p.setPen(QPen(rgba(edge), 2));
    p.setBrush(vertical(rect.top(), rect.bottom(), top, bottom));
    p.drawRoundedRect(rect, radius, radius);
    p.setPen(QPen(rgba("#ffffff", highlight), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

// Drawn from back to front: bumper, grips, shell, strip. The parts are symmetric about x = 487.5,
// so a part moved on one side needs its mirror moved too; the bumper's edges, 12 and 963, add up
// to 975, as do the shell's 60 and 915.
void paint_housing(QPainter& p)
{
    const QRectF bumper(12, 10, 951, 756);
    soft_shadow(p, bumper.translated(0, 4), 76, 8, 90);

    // The rubber bumper around the whole body.
    moulded(p, bumper, 76, "#41454c", "#16181b", "#0b0c0e", 28);

    // The hand grips on both sides: ribbed rubber pads.
    for (const double x : {20.0, 925.0}) {
        // Each grip is 30 wide and fits the 48-unit band of bumper that the shell leaves bare: 20
        // to 50 on the left, between 12 and 60.
        const QRectF grip(x, 214, 30, 372);
        p.setPen(QPen(rgba("#0a0b0d"), 1.5));
        QLinearGradient g(grip.left(), 0, grip.right(), 0);
        g.setColorAt(0, rgba("#1d1f23"));
        g.setColorAt(0.5, rgba("#2c2f34"));
        g.setColorAt(1, rgba("#1d1f23"));
        p.setBrush(g);
        p.drawRoundedRect(grip, 15, 15);
        for (double y = grip.top() + 18; y < grip.bottom() - 12; y += 12) {
            p.setPen(QPen(rgba("#08090a"), 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(grip.left() + 6, y), QPointF(grip.right() - 6, y));
            p.setPen(QPen(rgba("#ffffff", 22), 1.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(grip.left() + 6, y + 2), QPointF(grip.right() - 6, y + 2));
        }
    }

    // The moulded front shell.
    const QRectF face(60, 30, 855, 718);
    soft_shadow(p, face.translated(0, 2), 54, 5, 120);
    moulded(p, face, 54, "#5d646d", "#3a3f46", "#1e2125", 40);

    // The upper control strip, a shallow step above the display.
    const QRectF strip(96, 48, 783, 128);
    p.setPen(QPen(rgba("#2a2e33"), 1.5));
    p.setBrush(vertical(strip.top(), strip.bottom(), "#4c525a", "#434950"));
    p.drawRoundedRect(strip, 30, 30);
    p.setPen(QPen(rgba("#ffffff", 30), 1));
    // The line stops 30 units short of each end, the corner radius, so it follows just the
    // straight part of the lower edge.
    p.drawLine(QPointF(strip.left() + 30, strip.bottom() + 1.5), QPointF(strip.right() - 30, strip.bottom() + 1.5));
}

void paint_screw(QPainter& p, const QPointF& c, double angle)
{
    disc(p, c + QPointF(0, 0.8), 7.5, rgba("#000000", 90));
    QRadialGradient g(c + QPointF(-2, -2), 9);
    g.setColorAt(0, rgba("#d7dbe0"));
    g.setColorAt(1, rgba("#6d737b"));
    disc(p, c, 6.5, g, QPen(rgba("#2b2e33"), 1));
    p.setPen(QPen(rgba("#30343a"), 1.6, Qt::SolidLine, Qt::RoundCap));
    // Each pass draws one slot of the cross through the centre, 8 units long: an angle of 30 gives
    // lines at 30 and 120 degrees.
    for (const double a : {angle, angle + 90})
        p.drawLine(polar(c, 4, a), polar(c, 4, a + 180));
}

void paint_display(QPainter& p)
{
    const QRectF glass = tp::SCREEN;
    const QRectF bezel = glass.adjusted(-14, -14, 14, 14);
    soft_shadow(p, bezel, 16, 3, 90);
    moulded(p, bezel, 16, "#24272c", "#111316", "#08090b", 26);

    // The glass, dark, with a faint diagonal reflection.
    p.setPen(QPen(rgba("#000000"), 1.5));
    p.setBrush(vertical(glass.top(), glass.bottom(), "#17252f", "#070b0e"));
    p.drawRect(glass);
    QPainterPath band;
    band.moveTo(glass.left() + 60, glass.top());
    band.lineTo(glass.left() + 250, glass.top());
    band.lineTo(glass.left() + 60, glass.bottom());
    // This corner lies 70 units left of the glass, so the band needs the clip below. The save and
    // restore pair keeps that clip from cutting off the parts painted later.
    band.lineTo(glass.left() - 130 + 60, glass.bottom());
    p.save();
    p.setClipRect(glass);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba("#ffffff", 10));
    p.drawPath(band);
    p.restore();
}

void paint_key_switch(QPainter& p)
{
    const QPointF c = tp::KEY_CENTER;
    const double r = tp::KEY_R;

    // The printed positions around the switch, one tick per slot angle.
    const QMap<QString, QString> labels = {
        {QStringLiteral("manual"), QStringLiteral("MAN")},
        {QStringLiteral("local"), QStringLiteral("LOC")},
        {QStringLiteral("remote"), QStringLiteral("REM")},
    };
    p.setFont(font(10, QFont::Bold, 0.6));
    // The slot angles decide what is printed. An angle whose key has no entry in labels still gets
    // its tick, but with empty text.
    for (auto it = tp::KEY_ANGLES.cbegin(); it != tp::KEY_ANGLES.cend(); ++it) {
        p.setPen(QPen(rgba("#e8eaed"), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(polar(c, r + 10, it.value()), polar(c, r + 15, it.value()));
        const QPointF at = polar(c, r + 26, it.value());
        p.drawText(QRectF(at.x() - 20, at.y() - 7, 40, 14), Qt::AlignCenter, labels.value(it.key()));
    }

    // Chrome bezel, then the face with an upright slot.
    disc(p, c + QPointF(0, 1.5), r + 8, rgba("#000000", 80));
    QLinearGradient chrome(c.x() - r, c.y() - r, c.x() + r, c.y() + r);
    chrome.setColorAt(0, rgba("#f4f6f8"));
    chrome.setColorAt(0.45, rgba("#9299a2"));
    chrome.setColorAt(1, rgba("#4b5058"));
    disc(p, c, r + 7, chrome, QPen(rgba("#1d2024"), 1.2));
    disc(p, c, r + 1.5, rgba("#1a1c1f"));
    QRadialGradient face(c + QPointF(-0.3 * r, -0.35 * r), 1.3 * r);
    face.setColorAt(0, rgba("#f1f2f4"));
    face.setColorAt(0.7, rgba("#c3c6cb"));
    face.setColorAt(1, rgba("#8d9197"));
    // The outline is 0.06 r wide and centred on 0.97 r, so the face ends exactly at r, leaving a
    // dark ring of 1.5 units before the chrome.
    disc(p, c, 0.97 * r, face, QPen(rgba("#2b2c2f"), 0.06 * r));
    p.setPen(QPen(rgba("#1b1c1e"), 0.04 * r));
    p.setBrush(rgba("#33353a"));
    p.drawRoundedRect(QRectF(c.x() - 0.13 * r, c.y() - 0.68 * r, 0.26 * r, 1.36 * r), 0.05 * r, 0.05 * r);
}

void paint_logo(QPainter& p)
{
    const QRectF plate = tp::LOGO;
    soft_shadow(p, plate.translated(0, 1.5), 9, 3, 110);
    p.setPen(QPen(rgba("#22262b"), 1.5));
    p.setBrush(vertical(plate.top(), plate.bottom(), "#e3e6ea", "#9ea5ad"));
    p.drawRoundedRect(plate, 9, 9);
    // Brushed metal.
    p.save();
    p.setClipRect(plate.adjusted(2, 2, -2, -2));
    for (double y = plate.top() + 3; y < plate.bottom() - 2; y += 2.5) {
        // Truncating y mixes light and dark strokes in pairs: 3, 5.5, 8 and 10.5 become 3, 5, 8
        // and 10, so two light lines are followed by two dark ones.
        p.setPen(QPen(rgba(int(y) % 2 ? "#ffffff" : "#5a6068", 20), 0.8));
        p.drawLine(QPointF(plate.left(), y), QPointF(plate.right(), y));
    }
    p.restore();
    p.setPen(QPen(rgba("#ffffff", 150), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(plate.adjusted(2, 2, -2, -2), 7, 7);

    // The maker's word mark, engraved.
    p.setFont(font(27, QFont::Black, 2.5));
    const QRectF mark = plate.adjusted(0, 1, 0, 1);
    p.setPen(rgba("#ffffff", 140));
    // The light copy goes down first, one unit lower, so that just its lower rim shows under the
    // dark text; in the other order it would cover the letters.
    p.drawText(mark.translated(0, 1), Qt::AlignCenter, QStringLiteral("VELTRANO"));
    p.setPen(rgba("#1c2633"));
    p.drawText(mark, Qt::AlignCenter, QStringLiteral("VELTRANO"));
}

void paint_estop(QPainter& p)
{
    const QPointF c = tp::ESTOP_CENTER;
    const double ring = tp::ESTOP_RING_R;
    const double cap = tp::ESTOP_R;

    // The black guard collar, then the yellow ring plate.
    disc(p, c + QPointF(0, 2.5), ring + 7, rgba("#000000", 110));
    disc(p, c, ring + 5, vertical(c.y() - ring, c.y() + ring, "#2e3136", "#121316"), QPen(rgba("#0a0b0c"), 1.2));
    QRadialGradient yellow(c + QPointF(-18, -22), ring * 1.5);
    yellow.setColorAt(0, rgba("#ffe15a"));
    yellow.setColorAt(0.6, rgba("#f5c211"));
    yellow.setColorAt(1, rgba("#b88a00"));
    disc(p, c, ring, yellow, QPen(rgba("#7a5b00"), 1.2));

    // The red mushroom head.
    disc(p, c + QPointF(0, 2), cap + 1, rgba("#000000", 120));
    QRadialGradient red(c + QPointF(-0.35 * cap, -0.4 * cap), 1.45 * cap);
    red.setColorAt(0, rgba("#ff7a66"));
    red.setColorAt(0.35, rgba("#e8281a"));
    red.setColorAt(0.8, rgba("#a3140a"));
    red.setColorAt(1, rgba("#5e0904"));
    disc(p, c, cap, red, QPen(rgba("#4a0703"), 1.5));
    // Without a brush this adds just a faint ring on the head and leaves the red gradient visible.
    disc(p, c, cap * 0.72, Qt::NoBrush, QPen(rgba("#000000", 45), 2));
    p.setPen(Qt::NoPen);
    QRadialGradient shine(c + QPointF(-0.3 * cap, -0.45 * cap), 0.5 * cap);
    shine.setColorAt(0, rgba("#ffffff", 130));
    shine.setColorAt(1, rgba("#ffffff", 0));
    p.setBrush(shine);
    // The gradient reaches zero alpha at the ellipse's left and right ends, 0.5 cap from its
    // centre. The top and bottom are nearer, at 0.32 cap, where alpha is still about 47.
    p.drawEllipse(c + QPointF(-0.3 * cap, -0.45 * cap), 0.5 * cap, 0.32 * cap);
}

void paint_keys(QPainter& p)
{
    const double r = tp::BUTTON_R;
    const QPointF first = tp::BUTTONS.front().center;
    const QPointF last = tp::BUTTONS.back().center;
    // The panel is sized from the first and last keys, so BUTTONS must not be empty and must run
    // left to right in one level row. It leaves 24 units at the sides, 14 above and 32 below,
    // where the names take the span from 5 to 17 under each key.
    const QRectF panel(first.x() - r - 24, first.y() - r - 14, last.x() - first.x() + 2 * r + 48, 2 * r + 46);

    // The recessed key panel.
    p.setPen(QPen(rgba("#1b1d21"), 1.5));
    p.setBrush(vertical(panel.top(), panel.bottom(), "#2a2d32", "#363a40"));
    p.drawRoundedRect(panel, 22, 22);
    p.setPen(QPen(rgba("#ffffff", 30), 1));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(panel.left() + 22, panel.bottom() + 1), QPointF(panel.right() - 22, panel.bottom() + 1));

    p.setFont(font(9, QFont::Bold, 0.8));
    for (const tp::HardwareKey& key : tp::BUTTONS) {
        const QPointF c = key.center;
        disc(p, c + QPointF(0, 2), r + 1.5, rgba("#000000", 120));
        disc(p, c, r, rgba("#15181c"));
        QRadialGradient cap(c + QPointF(-0.3 * r, -0.4 * r), 1.4 * r);
        cap.setColorAt(0, rgba("#7ea8e6"));
        cap.setColorAt(0.55, rgba("#3f70bb"));
        cap.setColorAt(1, rgba("#22497f"));
        disc(p, c, r - 2.2, cap, QPen(rgba("#1d3f6e"), 1.2));
        p.setPen(Qt::NoPen);
        p.setBrush(rgba("#ffffff", 45));
        p.drawEllipse(c + QPointF(-0.2 * r, -0.45 * r), 0.45 * r, 0.22 * r);
        // The pen is set again for each name because the disc calls and the highlight replace it;
        // the font set before the loop stays in force.
        p.setPen(rgba("#d9dde2"));
        p.drawText(QRectF(c.x() - 28, c.y() + r + 5, 56, 12), Qt::AlignCenter, QString::fromLatin1(key.name));
    }
}

// Speaker grilles left and right of the keys.
void paint_grilles(QPainter& p)
{
    const double y0 = tp::BUTTONS.front().center.y() - 16;
    for (const double x0 : {150.0, 712.0}) {
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 14; ++col) {
                // Odd rows shift by 4.25, half the 8.5 column pitch, which staggers the holes. The
                // left block's centres thus span x = 150 to 264.75.
                const QPointF c(x0 + col * 8.5 + (row % 2) * 4.25, y0 + row * 9);
                disc(p, c + QPointF(0, 0.6), 2.3, rgba("#ffffff", 18));
                disc(p, c, 2.3, rgba("#17191c"));
            }
        }
    }
}

}  // namespace

// Needs a running QGuiApplication, since it draws text. The image is BASE_W by BASE_H times
// SKIN_ART_SCALE pixels, so raising the scale adds detail without touching any coordinate.
QImage paint_skin()
{
    QImage image(tp::BASE_W * SKIN_ART_SCALE, tp::BASE_H * SKIN_ART_SCALE, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; clearing it also leaves the area outside the body
    // transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(SKIN_ART_SCALE, SKIN_ART_SCALE);

    paint_housing(p);
    // Each screw centre is 24 units in from both nearest edges of the shell: 84 - 60 and 54 - 30
    // at the top left.
    for (const QPointF& c : {QPointF(84, 54), QPointF(891, 54), QPointF(84, 724), QPointF(891, 724)})
        paint_screw(p, c, 30);
    paint_display(p);
    paint_key_switch(p);
    paint_logo(p);
    paint_estop(p);
    paint_keys(p);
    paint_grilles(p);
    p.end();
    return image;
}
