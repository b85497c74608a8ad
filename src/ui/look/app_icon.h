#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <array>

class QPainter;

// The application's picture, a teach pendant seen from the front, drawn in
// code. A badge colour (a colour name such as "#dc2626") adds a status disc
// with a white rim over the bottom right corner; an empty or unparsable one
// adds none.

// The pixel sizes the application icon holds.
inline constexpr std::array<int, 9> APP_ICON_SIZES = {16, 20, 24, 32, 40, 48, 64, 128, 256};

// Paints the picture into the largest square centred in `rect`, in the
// painter's current coordinates; below a side of 24 the fine detail (text
// lines and keys) is left out. The painter's state is kept.
void paint_app_icon(QPainter& p, const QRectF& rect, const QString& badge = {});

// The picture in a new transparent size x size pixmap.
QPixmap app_pixmap(int size, const QString& badge = {});

// The picture at every size of APP_ICON_SIZES. The icon for one badge is
// painted once and then reused: the tray asks for it on every refresh.
QIcon app_icon(const QString& badge = {});
