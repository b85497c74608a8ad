#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace tp {

// What the key switch paints at a given widget size, in widget pixels; every
// length follows from the radius r = min(w, h) / 2.
struct KeyFace {
    double r = 0;
    QPointF center;
    double face_radius = 0;
    double outline = 0;
    // Pixel size of the "?" shown while the position is undetermined.
    int mark_px = 0;
    // The key slot, upright and centred on the origin before it is turned.
    QRectF slot;
    double slot_outline = 0;
    double slot_corner = 0;

    static KeyFace for_size(int w, int h);
};

// The operating-mode key switch over the skin's key switch: a light face
// with the key slot turned to the position's angle, or a "?" while the
// position is undetermined. Passive: the main window decides the position
// and the tooltip. It takes no mouse presses.
class KeySwitch : public QWidget {
    Q_OBJECT

public:
    static inline const QString UNKNOWN_TIP =
        QStringLiteral("Modo de operação: desconhecido (ainda sem troca de modo no log)");

    explicit KeySwitch(QWidget* parent = nullptr);

    // Always replaces the tooltip; repaints only when the position changes.
    // A position without a slot angle ("" included) shows the "?".
    void set_position(const QString& position, const QString& tooltip);

    const QString& position() const { return position_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString position_;
};

}  // namespace tp
