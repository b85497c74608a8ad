#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <functional>

class QMouseEvent;
class QPainter;

// What the rows of the robots page and of the backup page share: a painted
// robot row with a mark box, its outline, the face of the current row, the
// robot picture (dimmed while unmarked) and the fonts of its texts.
namespace tp {

// The colours of a row's name and host texts, and of a marked box.
inline const QColor ROW_NAME_COLOR{QStringLiteral("#111827")};
inline const QColor ROW_HOST_COLOR{QStringLiteral("#4b5563")};
inline const QColor ROW_MARK_COLOR{QStringLiteral("#3d7fc9")};

// Where the shared parts of a marked row of `size` pixels paint at scale s.
// Lengths are not rounded; font pixel sizes round half to even above their
// floors.
struct MarkedRowGeometry {
    QRectF frame;  // the row less 1 px on every side
    double radius = 0;
    QRectF face;  // the current row's SELECT_BG face inside its SELECT_BORDER frame
    double face_radius = 0;
    QRectF box;  // the mark box, centred down the row
    double box_radius = 0;
    double box_pen = 0;
    QRectF press_area;  // the box grown by 8 s: a press here asks for the mark to flip
    std::array<QPointF, 3> tick;
    double tick_pen = 0;
    int name_px = 0;  // the robot's name, bold
    int text_px = 0;  // host and status

    // Sets the parts above for a row of `size` pixels at scale s.
    void place(const QSizeF& size, double s);
};

// A press on or near the mark box (press_area) stays with the box and
// never presses the row, so it is never also a click on the row; only the
// left button asks for the mark to flip, through `flip`. Returns false for a
// press elsewhere, which is the row's own.
bool press_on_mark_box(QMouseEvent& event, const MarkedRowGeometry& g, const std::function<void()>& flip);

// The row's background: the current row as a SELECT_BORDER frame around a
// SELECT_BG face, any other as an outlined face, lighter while `lit`.
void paint_row_background(QPainter& p, const MarkedRowGeometry& g, bool current, bool lit);
// The mark box, filled and ticked while marked, white with a grey frame
// while not.
void paint_mark_box(QPainter& p, const MarkedRowGeometry& g, bool marked);
// The robot picture, dimmed while the robot is not marked; the opacity is
// back to full afterwards, so the row's texts are never dimmed.
void paint_robot_picture(QPainter& p, const QRectF& picture, bool marked);

// The row's fonts, made from the row's own font: the name bold at name_px,
// the other texts plain at text_px.
struct RowFonts {
    QFont name;
    QFont text;
};
RowFonts row_fonts(QFont font, const MarkedRowGeometry& g);

}  // namespace tp
