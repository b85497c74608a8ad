// contact_sheet [file.png]: every painted picture, key icon and the
// application icon (plain and with each tray badge) at 16, 32 and 100 px.
#include "ui/look/app_icon.h"
#include "ui/look/tp_icons.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <functional>
#include <iostream>
#include <vector>

namespace {

// One entry serves all the sizes: paint is called once per size with a square box, and title is
// drawn once beside them.
struct Entry {
    QString title;
    std::function<void(QPainter&, const QRectF&)> paint;
};

// The order here is the order on the sheet, left to right and then down: 7 pictures, 6 keys and 4
// application icons make 17 entries.
std::vector<Entry> entries()
{
    std::vector<Entry> all;
    for (const char* name : {"motion", "alarm", "ide", "backup", "setup", "mode_window", "mode_tp"}) {
        const QString picture = QString::fromLatin1(name);
        // The lambda keeps its own copy of the name, because it runs from main after this loop's
        // variables are gone.
        all.push_back({picture, [picture](QPainter& p, const QRectF& r) { paint_icon(p, picture, r); }});
    }
    for (const char* kind : {"menu", "split", "toggle", "hist", "arm", "more"}) {
        const QString key = QString::fromLatin1(kind);
        all.push_back({QStringLiteral("key ") + key, [key](QPainter& p, const QRectF& r) {
                           // The pixmap is requested at the box width and drawn without scaling,
                           // so each size shows the icon as rendered for it.
                           p.drawPixmap(r.topLeft(), key_icon(key, int(r.width())).pixmap(int(r.width())));
                       }});
    }
    for (const char* badge : {"", "#16a34a", "#dc2626", "#9ca3af"}) {
        const QString colour = QString::fromLatin1(badge);
        all.push_back({QStringLiteral("app ") + colour, [colour](QPainter& p, const QRectF& r) {
                           p.drawPixmap(r.topLeft(), app_pixmap(int(r.width()), colour));
                       }});
    }
    return all;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("contact_sheet.png");

    const int sizes[] = {16, 32, 100};
    // A cell holds the label and the three sizes with their gaps: 110 + 16 + 12 + 32 + 12 + 100 =
    // 282 of 290 pixels, so another size needs a larger cell_w.
    const int label_w = 110, cell_w = 290, cell_h = 130, per_row = 3;
    const std::vector<Entry> all = entries();
    // Rounds up so that a part-filled last row still gets its height: 17 entries give (17 + 2) / 3
    // = 6 rows.
    const int rows = int(all.size() + per_row - 1) / per_row;
    QImage sheet(cell_w * per_row, cell_h * rows, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(QStringLiteral("#e9eff4")));

    QPainter p(&sheet);
    for (size_t i = 0; i < all.size(); ++i) {
        const QPointF origin(cell_w * (int(i) % per_row), cell_h * (int(i) / per_row));
        paint_label(p, QRectF(origin + QPointF(0, 50), QSizeF(label_w, 20)), all[i].title, Qt::black, 13);
        double x = origin.x() + label_w;
        for (const int size : sizes) {
            const QRectF box(x, origin.y() + 10, size, size);
            all[i].paint(p, box);
            x += size + 12;
        }
    }
    p.end();

    if (!sheet.save(target)) {
        std::cerr << "contact_sheet: could not write " << target.toStdString() << std::endl;
        return 1;
    }
    return 0;
}
