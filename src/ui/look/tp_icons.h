#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// The pendant screen's pictures, drawn in code on a 100 x 100 canvas, and the
// pendant key icons of the window presentation.

// Paints the picture `name` ("motion", "alarm", "ide", "backup", "setup",
// "mode_window", "mode_tp" or "hourglass") into the largest square centred in
// `rect`. The painter's state is kept; any other name draws nothing.
void paint_icon(QPainter& p, const QString& name, const QRectF& rect);

// The white symbol of a pendant key ("menu", "split", "toggle", "hist", "arm"
// or "more", in any letter case) centred on `c`, in glyph units of the
// painter's current coordinates. Any other kind draws nothing. The painter's
// state is kept.
void key_glyph(QPainter& p, const QString& kind, QPointF c);

// A round blue key with its white symbol, in one transparent size x size pixmap.
QIcon key_icon(const QString& kind, int size = 32);

// A caption centred across the top of `rect`, in `color` at `px` pixels. The
// painter keeps the new font and pen. An invalid colour draws nothing.
void paint_label(QPainter& p, const QRectF& rect, const QString& text, const QColor& color, int px);

namespace tp_icons {

// The palette of the pictures. The backup page's status colours of the same
// names are other colours.
inline const QColor RED{QStringLiteral("#e5483f")};
inline const QColor BLUE{QStringLiteral("#2f6fd6")};
inline const QColor CYAN{QStringLiteral("#29abe2")};
inline const QColor YELLOW{QStringLiteral("#f2c01c")};
inline const QColor GREEN{QStringLiteral("#4caf50")};
inline const QColor SLATE{QStringLiteral("#4a5562")};
inline const QColor STEEL{QStringLiteral("#5b6572")};
inline const QColor PAPER{QStringLiteral("#ffffff")};
// The hourglass's frame and sand, in the wait bar's own browns and amber.
inline const QColor WOOD{QStringLiteral("#6b4e00")};
inline const QColor SAND{QStringLiteral("#e6a800")};

// Shape builders, in canvas units.

// The fillable outline of a round-capped, round-joined pen stroke along `path`.
QPainterPath _stroke(const QPainterPath& path, double width);
// A capsule `width` wide from a to b, reaching width/2 beyond both ends.
QPainterPath _bar(QPointF a, QPointF b, double width);
// A wheel of `teeth` straight-sided teeth (tips on r_out, roots on r_in) with
// a round hole; the first vertex stands straight above the centre.
QPainterPath _gear(double cx, double cy, double r_out, double r_in, int teeth, double hole);
// An open-ended spanner: head of radius `jaw` at a, handle to b, the jaw's
// notch facing away from the handle.
QPainterPath _wrench(QPointF a, QPointF b, double width, double jaw);

// Drawing helpers of the pictures.

// A status symbol of size r about c: "!" a warning triangle, "i" an
// information disc, any other kind a disc with a cross. Leaves brush `color`
// and the symbol's last pen on the painter.
void _symbol(QPainter& p, const QString& kind, QPointF c, double r, const QColor& color);
// A pencil from its eraser end a to its tip b; the painter's state is kept.
void _pencil(QPainter& p, QPointF a, QPointF b);

// The pictures, on a painter already fitted to the canvas by paint_icon.
void _motion(QPainter& p);
void _setup(QPainter& p);
void _alarm(QPainter& p);
void _ide(QPainter& p);
void _backup(QPainter& p);
void _mode_window(QPainter& p);
void _mode_tp(QPainter& p);
void _hourglass(QPainter& p);

}  // namespace tp_icons
