#pragma once

#include <QRectF>

class CodeView;

// The text of line `line` (counted from 1) of a program listing, in the
// listing's viewport coordinates.
QRectF line_in_viewport(const CodeView& view, int line);
// Whether that line stands whole inside the viewport.
bool line_in_sight(const CodeView& view, int line);
