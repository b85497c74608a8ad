#pragma once

#include "ui/pages/marked_row.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QFrame;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QScrollArea;
class QTabBar;
class QVBoxLayout;

// The pendant's menu pages: the desktop with its six tiles, the robots page
// with one row per robot, and what every menu page shares (menu keys,
// selection colours, header strip, keyboard handling).
namespace tp {

// Menu keys: what the desktop page's chosen signal carries.
inline const QString ROBOTS = QStringLiteral("robots");
inline const QString ALARM = QStringLiteral("alarm");
inline const QString IDE = QStringLiteral("ide");
inline const QString BACKUP = QStringLiteral("backup");
inline const QString SETUP = QStringLiteral("setup");
inline const QString DISPLAY = QStringLiteral("display");

// What a desktop tile shows: the picture paint_icon draws, the caption, and
// the explanation its tooltip gives behind the caption.
struct TileLook {
    QString picture;
    QString label;
    QString tooltip;

    friend bool operator==(const TileLook&, const TileLook&) = default;
};

struct DesktopItem {
    QString key;
    TileLook look;
};

// The desktop tiles, leftmost first.
inline const QList<DesktopItem> DESKTOP_ITEMS = {
    {ROBOTS,
     {QStringLiteral("motion"), QStringLiteral("Robôs"),
      QStringLiteral("Escolher o robô mostrado na tela e buscar robôs na rede")}},
    {ALARM, {QStringLiteral("alarm"), QStringLiteral("Alarm"), QStringLiteral("Tela de alarmes do robô mostrado")}},
    {IDE, {QStringLiteral("ide"), QStringLiteral("IDE"), QStringLiteral("Programa em execução, com a linha atual")}},
    {BACKUP,
     {QStringLiteral("backup"), QStringLiteral("Backup"),
      QStringLiteral("Cópia completa dos arquivos dos robôs (UD:) para o PC")}},
    {SETUP, {QStringLiteral("setup"), QStringLiteral("Setup"), QStringLiteral("Configurações do monitor")}},
    {DISPLAY,
     {QStringLiteral("mode_window"), QStringLiteral("Janela"),
      QStringLiteral("Mudar para o formato de janela do Windows")}},
};

// The display tile's look while the screen is shown in window format.
inline const TileLook DISPLAY_TO_TP{QStringLiteral("mode_tp"), QStringLiteral("Formato TP"),
                                    QStringLiteral("Voltar para o formato do TP")};

// A selected tile or row: a SELECT_BORDER frame around a SELECT_BG face.
// SELECT_BORDER also fills a tile's badge pill.
inline const QColor SELECT_BG{QStringLiteral("#cfe6f7")};
inline const QColor SELECT_BORDER{QStringLiteral("#3d7fc9")};

// The header strip of a menu page: the title as one selected tab at the left
// and as a bold label at the right. Both widgets are made without a parent;
// the strip owns the tab bar, and the caller's layout takes the strip.
std::pair<QWidget*, QTabBar*> _page_header(const QString& title);

// The base of the keyboard-driven menu pages. Arrows move the page's current
// item, Return, Enter and Space open it, Escape and Backspace emit back();
// modifiers are not looked at. Those keys stop here; every other key goes on
// to the parent widget. A page that takes a key first hands the others to
// keyPressEvent of this class.
class KeyPage : public QWidget {
    Q_OBJECT

public:
    explicit KeyPage(QWidget* parent = nullptr);

    // Moves the current item by step (1 forward, -1 back).
    virtual void move_by(int step) = 0;
    // Acts on the current item.
    virtual void open_selected() = 0;

Q_SIGNALS:
    void back();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Where a desktop tile of `size` pixels paints at scale s. Lengths are not
// rounded; font pixel sizes round half to even above their floors.
struct TileGeometry {
    QRectF frame;  // the tile less 2 px on every side
    double radius = 0;
    QRectF face;  // the selection face inside the SELECT_BORDER frame
    double face_radius = 0;
    QRectF picture;
    QRectF caption;
    int caption_px = 0;
    int badge_px = 0;
    // The badge pill keeps its right edge and grows to the left with its text.
    double pill_right = 0;
    double pill_top = 0;
    double pill_height = 0;
    double pill_padding = 0;

    static TileGeometry for_size(const QSizeF& size, double s);
    // The pill around a text `advance` pixels wide.
    QRectF pill(int advance) const;
};

// One tile of the desktop page: a picture, a caption under it, a badge pill
// in its top-right corner when it has badge text, a SELECT_BORDER frame
// around a SELECT_BG face while selected, and a light tint while hovered or
// pressed. Everything is painted; the tile never takes the keyboard focus.
class DesktopIcon : public QAbstractButton {
    Q_OBJECT

public:
    DesktopIcon(const QString& key, const TileLook& look, QWidget* parent = nullptr);

    const QString& key() const { return key_; }
    const QString& picture() const { return picture_; }
    const QString& label() const { return label_; }
    bool selected() const { return selected_; }
    double scale() const { return scale_; }
    const QString& badge() const { return badge_; }

    // Repaints every time, also when the value does not change.
    void set_selected(bool selected);
    // Picture, caption and tooltip; repaints.
    void set_look(const TileLook& look);
    // The pill's text, "" for none; repaints only on a change.
    void set_badge(const QString& text);
    // The factor of every length and font size; whoever sets it fixes the
    // tile's size to the new size hint.
    void set_scale(double s);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_;
    QString picture_;
    QString label_;
    bool selected_ = false;
    double scale_ = 1.0;
    QString badge_;
};

// The grid spacing and margins of the desktop tiles at page scale s, and the
// one tile scale at which the tiles fit a frame of `room` pixels: the largest
// at which `count` tiles and their spacings fit across and one tile fits
// down, never above 1.6 s nor below 0.6 s; 1.6 s while the frame has no area.
struct TileFit {
    QMargins margins;
    int spacing = 0;
    double scale = 0;
};
TileFit fit_tiles(const QSize& room, double s, int count);

// The "Desktop" menu page: one row of tiles from DESKTOP_ITEMS. A click on a
// tile or Enter on the selected one emits chosen with its menu key; the
// arrows move the selection around the row.
class DesktopPage : public KeyPage {
    Q_OBJECT

public:
    explicit DesktopPage(QWidget* parent = nullptr);

    // The display tile offers the way back to the pendant format while the
    // screen is shown as a window.
    void set_window_mode(bool window);
    // The pill text of the tile with that key; a key of no tile is ignored.
    void set_badge(const QString& key, const QString& text);
    // Selects the tile with that key, the first tile for a key of none.
    void select(const QString& key);
    void move_by(int step) override;
    void open_selected() override;
    // The screen's scale; the tiles are fitted again.
    void apply_scale(double s);

    QFrame* group() const { return group_; }
    QGridLayout* grid() const { return grid_; }
    const QList<DesktopIcon*>& tiles() const { return tiles_; }
    // The tile with that key, or none.
    DesktopIcon* tile(const QString& key) const;
    QLabel* hint() const { return hint_; }
    // Index in tiles() of the selected tile.
    int position() const { return position_; }
    double base_scale() const { return base_scale_; }

Q_SIGNALS:
    void chosen(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QFrame* group_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QList<DesktopIcon*> tiles_;
    QLabel* hint_ = nullptr;
    int position_ = 0;
    double base_scale_ = 1.0;
};

// Where a robot row of `size` pixels paints at scale s: the parts every
// marked row shares (its face is the robot on screen), and its own. Lengths
// are not rounded.
struct RowGeometry : MarkedRowGeometry {
    QRectF stripe;  // the alarm stripe at the left edge
    double stripe_radius = 0;
    QRectF picture;
    QRectF name;
    QRectF host;
    QRectF status;
    QRectF summary;  // right-aligned text

    static RowGeometry for_size(const QSizeF& size, double s);
};

// The text at a robot row's right edge and its colour: the pending faults
// and whether the robot is the one on screen.
struct RowSummary {
    QString text;
    QColor color;
};
RowSummary row_summary(bool current, int pending);

// One robot of the robots page: mark box, robot picture, name, host,
// connection status and a summary at the right edge. A left press on the
// mark box, or near it, asks for the mark to flip through check_toggled;
// a click anywhere else is the button's click. The row shows what its page
// writes and never changes its mark itself; it never takes the keyboard
// focus and is never checkable.
class RobotRow : public QAbstractButton {
    Q_OBJECT

public:
    static inline const QColor STATUS_COLOR{QStringLiteral("#6b7280")};

    RobotRow(const QString& robot_id, const QString& name, const QString& host, bool marked = true,
             QWidget* parent = nullptr);

    const QString& robot_id() const { return robot_id_; }
    const QString& name() const { return name_; }
    // The name as the row paints it, cut short with an ellipsis to its
    // column; the tooltip holds it whole.
    QString shown_name() const;
    const QString& host() const { return host_; }
    // The robot is shown as a tab.
    bool marked() const { return marked_; }
    const QString& status() const { return status_; }
    const QColor& status_color() const { return status_color_; }
    int pending() const { return pending_; }
    // "alarm" paints a red stripe at the left edge; any other kind nothing.
    const QString& kind() const { return kind_; }
    // The robot is the one on screen.
    bool current() const { return current_; }
    // The page's keyboard position is on this row.
    bool focused() const { return focused_; }
    double scale() const { return scale_; }

    // Each setter repaints the row.
    void set_marked(bool marked);
    void set_current(bool current);
    void set_focused(bool focused);
    void set_badge(const QString& kind, int pending, const QString& status, const QColor& status_color);
    // Whoever sets the scale fixes the row's height to the new size hint.
    void set_scale(double s);

    QSize sizeHint() const override;
    QRectF check_rect() const;
    // Asks for the opposite mark; the row's own mark stays as it is.
    void toggle_check();

Q_SIGNALS:
    void check_toggled(const QString& robot_id, bool mark);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString robot_id_;
    QString name_;
    QString host_;
    bool marked_ = true;
    QString status_ = QStringLiteral("—");
    QColor status_color_ = STATUS_COLOR;
    int pending_ = 0;
    QString kind_;
    bool current_ = false;
    bool focused_ = false;
    double scale_ = 1.0;
};

// A robot as the menu pages list it; shown = it has a tab on the screen.
struct RobotEntry {
    QString id;
    QString name;
    QString host;
    bool shown = true;
};

// The "Robôs" menu page: one row per robot, in the order given. A click on a
// row, or Enter, emits chosen with its robot; the mark box, or Space, emits
// check_toggled with the mark asked for. The page never changes a mark or
// the robot on screen itself: both change when its owner sends them back
// through set_robots and set_current.
class RobotsPage : public KeyPage {
    Q_OBJECT

public:
    explicit RobotsPage(QWidget* parent = nullptr);

    // An unchanged list of ids, names and hosts only updates the marks and
    // keeps the rows; any other list replaces every row, and the new rows
    // show no badge until set_badge. A repeated id keeps its first entry.
    // Safe to call from inside a row's own signals.
    void set_robots(const QList<RobotEntry>& robots, const std::optional<QString>& current);
    // Highlights the robot on screen (no robot, or one not listed, leaves no
    // row highlighted), clears the keyboard mark and puts the keyboard
    // position on that robot when it is listed.
    void set_current(const std::optional<QString>& robot_id);
    // A robot without a row is ignored.
    void set_badge(const QString& robot_id, const QString& kind, int pending, const QString& status,
                   const QString& color);
    // Moves the keyboard position around the list and marks its row.
    void move_by(int step) override;
    void open_selected() override;
    void apply_scale(double s);

    QScrollArea* scroll_area() const { return scroll_; }
    QVBoxLayout* list() const { return list_; }
    QLabel* hint() const { return hint_; }
    const QHash<QString, RobotRow*>& rows() const { return rows_; }
    const QList<QString>& order() const { return order_; }
    // The keyboard position: an index into order().
    int position() const { return position_; }
    double scale() const { return scale_; }

Q_SIGNALS:
    void chosen(const QString& robot_id);
    void check_toggled(const QString& robot_id, bool mark);

protected:
    // Space flips the mark of the row at the keyboard position.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild(const QList<RobotEntry>& robots);

    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QLabel* hint_ = nullptr;
    QHash<QString, RobotRow*> rows_;
    QList<QString> order_;
    int position_ = 0;
    double scale_ = 1.0;
};

}  // namespace tp
