// The desktop menu page and its tiles.

#include "ui/pages/tp_menu.h"

#include "app/util/rounding.h"
#include "ui/look/tp_icons.h"
#include "ui/pages/page_parts.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tp {

namespace {

// A tile's size at scale 1; the page fits tiles of these proportions.
constexpr double TILE_WIDTH = 138;
constexpr double TILE_HEIGHT = 126;

const QColor CAPTION_COLOR{QStringLiteral("#4b5563")};

QString tile_tooltip(const TileLook& look)
{
    return look.label + QStringLiteral(" — ") + look.tooltip;
}

}  // namespace

// Everything is measured from the frame, which keeps a 2 pixel border at any scale. At scale 1 a
// 138 by 126 tile has a frame of 134 by 122 starting at (2, 2). The picture side is min(83.08, 88)
// = 83.08, so the picture runs from y = 10 to 93.08 and the caption from 97.08 to 119.08, inside
// the frame's bottom edge at 124.
TileGeometry TileGeometry::for_size(const QSizeF& size, double s)
{
    TileGeometry g;
    g.frame = QRectF(QPointF(0, 0), size).adjusted(2, 2, -2, -2);
    g.radius = 8 * s;
    const double inset = 3 * s;
    g.face = g.frame.adjusted(inset, inset, -inset, -inset);
    g.face_radius = 0.7 * g.radius;
    const double caption_height = 22 * s;
    // The 12 * s is the 8 * s gap above the picture plus the 4 * s gap below it. Change those gaps
    // together with this sum, or the caption can run past the frame on a low tile.
    const double side = std::min(0.62 * g.frame.width(), g.frame.height() - caption_height - 12 * s);
    g.picture = QRectF(g.frame.center().x() - side / 2, g.frame.top() + 8 * s, side, side);
    g.caption = QRectF(g.frame.left(), g.picture.bottom() + 4 * s, g.frame.width(), caption_height);
    // The floors of 10 and 9 pixels stop the text from shrinking further with the tile at small
    // scales.
    g.caption_px = std::max(10, rounding::scaled(15, s));
    g.badge_px = std::max(9, rounding::scaled(12, s));
    g.pill_right = g.frame.right() - 4 * s;
    g.pill_top = g.frame.top() + 4 * s;
    g.pill_height = 18 * s;
    g.pill_padding = 12 * s;
    return g;
}

// The right edge is fixed and a longer text grows the pill to the left. In a 138 pixel wide tile
// at scale 1, pill_right is 132, so an advance of 20 gives a width of 32 and a left edge at 100.
QRectF TileGeometry::pill(int advance) const
{
    const double width = advance + pill_padding;
    return QRectF(pill_right - width, pill_top, width, pill_height);
}

DesktopIcon::DesktopIcon(const QString& key, const TileLook& look, QWidget* parent)
    : QAbstractButton(parent), key_(key), picture_(look.picture), label_(look.label)
{
    setToolTip(tile_tooltip(look));
    setCursor(Qt::PointingHandCursor);
    // Hover repaints the tile when the mouse enters or leaves, which paintEvent needs because it
    // reads underMouse().
    setAttribute(Qt::WA_Hover);
    // A click on a tile must not take the keyboard focus, as the arrow and Enter actions belong to
    // the page.
    setFocusPolicy(Qt::NoFocus);
}

void DesktopIcon::set_selected(bool selected)
{
    selected_ = selected;
    update();
}

void DesktopIcon::set_look(const TileLook& look)
{
    picture_ = look.picture;
    label_ = look.label;
    setToolTip(tile_tooltip(look));
    update();
}

// An empty text removes the pill. The same text again costs no repaint.
void DesktopIcon::set_badge(const QString& text)
{
    if (text == badge_)
        return;
    badge_ = text;
    update();
}

// Changes only what is painted and what sizeHint() returns. The widget keeps its size until
// DesktopPage::fit() fixes it to the new hint.
void DesktopIcon::set_scale(double s)
{
    scale_ = s;
    update();
}

QSize DesktopIcon::sizeHint() const
{
    return QSize(rounding::scaled(TILE_WIDTH, scale_), rounding::scaled(TILE_HEIGHT, scale_));
}

void DesktopIcon::paintEvent(QPaintEvent*)
{
    const TileGeometry g = TileGeometry::for_size(size(), scale_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (selected_) {
        // The border is a filled frame with the smaller face painted over it, which leaves a ring
        // 3 * s wide. The order of the two fills matters.
        p.setBrush(SELECT_BORDER);
        p.drawRoundedRect(g.frame, g.radius, g.radius);
        p.setBrush(SELECT_BG);
        p.drawRoundedRect(g.face, g.face_radius, g.face_radius);
    } else if (isDown() || underMouse()) {
        // Pressed wins over hovered.
        QColor tint = SELECT_BORDER;
        tint.setAlpha(isDown() ? 70 : 35);
        p.setBrush(tint);
        p.drawRoundedRect(g.frame, g.radius, g.radius);
    }

    // The picture goes before the badge because a pill can reach over the picture's upper right
    // corner and has to stay on top.
    paint_icon(p, picture_, g.picture);

    if (!badge_.isEmpty()) {
        QFont badge_font = font();
        badge_font.setPixelSize(g.badge_px);
        badge_font.setBold(true);
        p.setFont(badge_font);
        // The painter's metrics follow its current font, so the badge font has to be set before
        // the text is measured.
        const QRectF pill = g.pill(p.fontMetrics().horizontalAdvance(badge_));
        p.setPen(Qt::NoPen);
        p.setBrush(SELECT_BORDER);
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, badge_);
    }

    // A fresh copy of the widget's font: the caption is never bold.
    QFont caption_font = font();
    caption_font.setPixelSize(g.caption_px);
    p.setFont(caption_font);
    p.setPen(CAPTION_COLOR);
    p.drawText(g.caption, Qt::AlignHCenter | Qt::AlignTop, label_);
}

// Finds the largest scale at which count tiles fit in one row, held between 0.6 * s and 1.6 * s.
// For example, with s = 1, four tiles, a room of 800 by 300, side margins of 12, top and bottom
// margins of 14 and 10 and a spacing of 18, the width allows 722 / 552 = 1.31 and the height 276 /
// 126 = 2.19, so the scale is 1.31.
TileFit fit_tiles(const QSize& room, double s, int count)
{
    TileFit fit;
    fit.margins = QMargins(rounding::scaled_margin(12, s), rounding::scaled_margin(14, s),
                           rounding::scaled_margin(12, s), rounding::scaled_margin(10, s));
    fit.spacing = rounding::scaled_margin(18, s);
    fit.scale = s * 1.6;
    // An empty room gives nothing to fit to, so the scale then stays at the upper limit.
    if (room.width() > 0 && room.height() > 0) {
        const double across = room.width() - fit.margins.left() - fit.margins.right() - fit.spacing * (count - 1.0);
        const double fit_w = across / (TILE_WIDTH * count);
        const double fit_h = (room.height() - fit.margins.top() - fit.margins.bottom()) / TILE_HEIGHT;
        // The outer max lets the floor win over both fits.
        fit.scale = std::max(s * 0.6, std::min({fit.scale, fit_w, fit_h}));
    }
    return fit;
}

DesktopPage::DesktopPage(QWidget* parent) : KeyPage(parent)
{
    QVBoxLayout* column = page_column(this, QStringLiteral("Desktop"));

    group_ = new QFrame;
    group_->setObjectName(QStringLiteral("menuGroup"));
    // The tiles follow the frame, never the other way round: their fixed
    // size is no minimum for the page, so a window can shrink and the tiles
    // are fitted down with it (at the floor scale they overflow the frame).
    group_->setMinimumSize(1, 1);
    grid_ = new QGridLayout(group_);
    for (const DesktopItem& item : DESKTOP_ITEMS) {
        // The tile is made without a parent; adding it to the grid gives it to group_, which then
        // owns it. tiles_ only refers to it.
        auto* tile = new DesktopIcon(item.key, item.look);
        // A click opens the tile without moving the selection.
        connect(tile, &DesktopIcon::clicked, this, [this, key = item.key] { Q_EMIT chosen(key); });
        // The column is the list's size before the append, so a tile's column and its index in
        // tiles_ agree, both in the order of DESKTOP_ITEMS.
        grid_->addWidget(tile, 0, int(tiles_.size()), Qt::AlignCenter);
        tiles_.append(tile);
    }

    auto* caption = new QLabel(QStringLiteral("Default"));
    caption->setObjectName(QStringLiteral("menuGroupTitle"));
    column->addWidget(caption);
    column->addWidget(group_, 1);
    hint_ = add_hint(column, QStringLiteral("Clique num ícone (ou setas + Enter). Esc ou Voltar volta."));
}

DesktopIcon* DesktopPage::tile(const QString& key) const
{
    const auto found = std::find_if(tiles_.cbegin(), tiles_.cend(), [&](DesktopIcon* t) { return t->key() == key; });
    return found == tiles_.cend() ? nullptr : *found;
}

// Swaps only the look of the display tile; its key stays, so chosen() still reports DISPLAY.
// Neither lookup is checked, so DESKTOP_ITEMS must keep an entry with that key.
void DesktopPage::set_window_mode(bool window)
{
    DesktopIcon* display = tile(DISPLAY);
    const auto own = std::find_if(DESKTOP_ITEMS.cbegin(), DESKTOP_ITEMS.cend(),
                                  [](const DesktopItem& item) { return item.key == DISPLAY; });
    display->set_look(window ? DISPLAY_TO_TP : own->look);
}

void DesktopPage::set_badge(const QString& key, const QString& text)
{
    if (DesktopIcon* t = tile(key))
        t->set_badge(text);
}

// An unknown key selects the first tile. This only moves the highlight and emits nothing.
void DesktopPage::select(const QString& key)
{
    DesktopIcon* chosen_tile = tile(key);
    position_ = chosen_tile ? int(tiles_.indexOf(chosen_tile)) : 0;
    for (int i = 0; i < tiles_.size(); ++i)
        tiles_[i]->set_selected(i == position_);
}

// Going through select() keeps position_ and the highlighted tile in step.
void DesktopPage::move_by(int step)
{
    const int n = int(tiles_.size());
    select(tiles_[step_position(position_, step, n)]->key());
}

void DesktopPage::open_selected()
{
    Q_EMIT chosen(tiles_[position_]->key());
}

// The base scale is kept because resizeEvent() has to fit the tiles again without being given one.
void DesktopPage::apply_scale(double s)
{
    base_scale_ = s;
    fit();
}

void DesktopPage::resizeEvent(QResizeEvent* event)
{
    KeyPage::resizeEvent(event);
    fit();
}

void DesktopPage::fit()
{
    const TileFit fit = fit_tiles(group_->contentsRect().size(), base_scale_, int(tiles_.size()));
    grid_->setContentsMargins(fit.margins);
    grid_->setHorizontalSpacing(fit.spacing);
    for (DesktopIcon* t : std::as_const(tiles_)) {
        t->set_scale(fit.scale);
        // sizeHint() depends on the tile's scale, so set_scale() has to come first.
        t->setFixedSize(t->sizeHint());
    }
}

}  // namespace tp
