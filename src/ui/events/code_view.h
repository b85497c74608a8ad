#pragma once

#include "ui/events/pdl_highlighter.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

inline const QColor GUTTER_BG{QStringLiteral("#d4dce6")};
inline const QColor NUMBER{QStringLiteral("#3d63c9")};
// The current line's band while the program runs, and while it is held.
inline const QColor CURRENT_LINE{QStringLiteral("#d6ef7a")};
inline const QColor CURRENT_HELD{QStringLiteral("#f6d77a")};

// What tells one program text from another: the view replaces its text only
// when the key changes.
struct ListingKey {
    QString program;
    QString compiled;  // compile stamp
    int line_count = 0;

    friend bool operator==(const ListingKey&, const ListingKey&) = default;
};

// The current-line arrow for a line at `top` of `height` pixels, starting at
// `x`: a shaft and a head whose tip sits at x + 0.88 height on the line's
// vertical centre.
QPolygonF arrow_points(double x, int top, int height);

// The read-only listing of a running program: PDL2 colouring, line numbers in
// a gutter on the left, and the current line marked by a band across gutter
// and text and by an arrow in the gutter, in one colour while the program runs
// and another while it is held. In place of a program it can show a plain
// message, wrapped, without colouring, gutter or band. Its font and colours
// come from the pendant style sheet (object name "code").
class CodeView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CodeView(QWidget* parent = nullptr);

    // Replaces the text only for a new key or after a message, so that a
    // reading of the same program keeps the user's scroll position and
    // selection; marks line `current` (0: none) and centres it when the
    // text, the line or the held state changed.
    void show_program(const ListingKey& key, const QStringList& lines, int current, bool held);
    // Shows `text` in place of a program, wrapped within the view, and
    // forgets the program's key.
    void show_message(const QString& text);

    // 0 while a message is shown.
    int gutter_width() const;
    // Paints the gutter; called by the gutter's own paint event.
    void paint_gutter(QPaintEvent* event);

    int current() const { return current_; }
    bool held() const { return held_; }
    bool placeholder() const { return placeholder_; }
    PdlHighlighter* highlighter() const { return highlighter_; }
    QWidget* gutter() const;

public Q_SLOTS:
    // Puts the cursor on the current line and centres it; nothing while a
    // message is shown or without a current line within the text.
    void go_to_current();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    class Gutter;

    bool marks_a_line() const;
    // The current line's text in viewport coordinates; none without one.
    std::optional<QRectF> current_line_rect() const;
    // Whether the current line stands whole in a viewport `height` tall.
    bool shows_current_line(int height) const;
    int number_digits() const;
    void highlight();
    void update_margins();
    void on_update_request(const QRect& rect, int dy);
    void arrow(QPainter& p, double x, int top, int height) const;

    PdlHighlighter* highlighter_ = nullptr;
    Gutter* gutter_ = nullptr;
    int current_ = 0;
    bool held_ = false;
    bool placeholder_ = false;
    std::optional<ListingKey> key_;
};
