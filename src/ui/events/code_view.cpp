#include "ui/events/code_view.h"

#include "app/util/rounding.h"
#include "app/util/text.h"

#include <QEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

// The strip left of the text that shows line numbers, band and arrow. It is
// placed by hand over the view's left viewport margin and paints in the
// view's font.
class CodeView::Gutter : public QWidget {
public:
    explicit Gutter(CodeView* view)
        : QWidget(view)
        , view_(view)
    {
    }

    QSize sizeHint() const override { return {view_->gutter_width(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { view_->paint_gutter(event); }

private:
    CodeView* view_;
};

QPolygonF arrow_points(double x, int top, int height)
{
    const double h = height * 0.55;
    const double y = top + height / 2.0;
    const double w = h * 1.6;
    const double neck = x + 0.55 * w;
    return QPolygonF({
        {x, y - 0.22 * h},
        {neck, y - 0.22 * h},
        {neck, y - h / 2},
        {x + w, y},
        {neck, y + h / 2},
        {neck, y + 0.22 * h},
        {x, y + 0.22 * h},
    });
}

CodeView::CodeView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(NoWrap);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Nothing is typed here: a caret would only pass for an editor's.
    setCursorWidth(0);
    setObjectName(QStringLiteral("code"));
    highlighter_ = new PdlHighlighter(document());
    gutter_ = new Gutter(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { update_margins(); });
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeView::on_update_request);
    update_margins();
}

QWidget* CodeView::gutter() const
{
    return gutter_;
}

void CodeView::show_program(const ListingKey& key, const QStringList& lines, int current, bool held)
{
    const bool replaced = key_ != key || placeholder_;
    if (replaced) {
        placeholder_ = false;
        highlighter_->set_enabled(true);
        setLineWrapMode(NoWrap);
        QStringList shown;
        shown.reserve(lines.size());
        for (const QString& line : lines)
            shown.append(text::listing_line(line));
        setPlainText(shown.join(u'\n'));
        key_ = key;
        update_margins();
    }
    const bool moved = current != current_ || held != held_;
    current_ = current;
    held_ = held;
    highlight();
    // A new text starts on its current line, which the header names.
    if (moved || replaced)
        go_to_current();
}

void CodeView::show_message(const QString& text)
{
    // The screen repeats its message at every program reading: the same one
    // again keeps the user's scroll and selection.
    if (placeholder_ && toPlainText() == text)
        return;
    placeholder_ = true;
    highlighter_->set_enabled(false);
    key_.reset();
    current_ = 0;
    // A message is prose, not numbered lines: it wraps within the view.
    setLineWrapMode(WidgetWidth);
    setPlainText(text);
    setExtraSelections({});
    update_margins();
}

// A current line past the end of the text (a source shorter than the running
// program) marks nothing: there is no line to put the band or the cursor on.
bool CodeView::marks_a_line() const
{
    return current_ >= 1 && current_ <= blockCount();
}

void CodeView::go_to_current()
{
    if (placeholder_ || !marks_a_line())
        return;
    setTextCursor(QTextCursor(document()->findBlockByNumber(current_ - 1)));
    centerCursor();
}

std::optional<QRectF> CodeView::current_line_rect() const
{
    if (placeholder_ || !marks_a_line())
        return std::nullopt;
    const QTextBlock block = document()->findBlockByNumber(current_ - 1);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return std::nullopt;
    const QPointF top_left = blockBoundingGeometry(block).translated(contentOffset()).topLeft();
    return layout->lineAt(0).rect().translated(top_left);
}

bool CodeView::shows_current_line(int height) const
{
    const std::optional<QRectF> line = current_line_rect();
    return line && line->top() >= 0 && line->bottom() <= height;
}

bool CodeView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::Resize)
        return QPlainTextEdit::viewportEvent(event);
    // A shorter view (a wait bar shown below it, a split) keeps the text's
    // top where it was: a current line that was in sight is scrolled back
    // into it, line by line, so the rest of the view moves as little as it can.
    const bool was_in_sight = shows_current_line(static_cast<QResizeEvent*>(event)->oldSize().height());
    const bool handled = QPlainTextEdit::viewportEvent(event);
    QScrollBar* bar = verticalScrollBar();
    while (was_in_sight && !shows_current_line(viewport()->height()) && bar->value() < bar->maximum())
        bar->setValue(bar->value() + 1);
    return handled;
}

void CodeView::highlight()
{
    if (!marks_a_line()) {
        setExtraSelections({});
        return;
    }
    QTextEdit::ExtraSelection band;
    band.format.setBackground(held_ ? CURRENT_HELD : CURRENT_LINE);
    band.format.setProperty(QTextFormat::FullWidthSelection, true);
    band.cursor = QTextCursor(document()->findBlockByNumber(current_ - 1));
    setExtraSelections({band});
    gutter_->update();
}

int CodeView::number_digits() const
{
    return std::max(3, static_cast<int>(QString::number(blockCount()).size()));
}

int CodeView::gutter_width() const
{
    if (placeholder_)
        return 0;
    return fontMetrics().horizontalAdvance(QStringLiteral("9")) * (number_digits() + 4) + 8;
}

void CodeView::update_margins()
{
    const int width = gutter_width();
    setViewportMargins(width, 0, 0, 0);
    const QRect r = contentsRect();
    gutter_->setGeometry(r.left(), r.top(), width, r.height());
    gutter_->setVisible(!placeholder_);
}

void CodeView::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // A new style sheet (a new scale) or font changes the digits' advance.
    if (gutter_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        update_margins();
}

void CodeView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    gutter_->setGeometry(r.left(), r.top(), gutter_width(), r.height());
    if (viewportMargins().left() != gutter_width())
        update_margins();
}

void CodeView::on_update_request(const QRect& rect, int dy)
{
    // Scrolling moves the numbers' pixels along with the text.
    if (dy != 0)
        gutter_->scroll(0, dy);
    else
        gutter_->update(0, rect.y(), gutter_width(), rect.height());
}

void CodeView::paint_gutter(QPaintEvent* event)
{
    QPainter p(gutter_);
    const QRect exposed = event->rect();
    p.fillRect(exposed, GUTTER_BG);
    const int num_w = fontMetrics().horizontalAdvance(QStringLiteral("9")) * number_digits() + 6;
    QTextBlock block = firstVisibleBlock();
    int top = rounding::half_even(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= exposed.bottom()) {
        const int height = rounding::half_even(blockBoundingRect(block).height());
        // The last block's box also holds the document's bottom margin: the
        // number, band and arrow keep to the height of the block's text.
        const QTextLayout* layout = block.layout();
        const int text_height = layout && layout->lineCount() > 0
            ? std::min(height, rounding::half_even(layout->boundingRect().height()))
            : height;
        const int number = block.blockNumber() + 1;
        if (block.isVisible() && top + height >= exposed.top()) {
            if (number == current_) {
                p.fillRect(0, top, gutter_width(), text_height, held_ ? CURRENT_HELD : CURRENT_LINE);
                arrow(p, num_w + 4, top, text_height);
            }
            p.setPen(NUMBER);
            p.drawText(2, top, num_w, text_height, Qt::AlignLeft | Qt::AlignVCenter, QString::number(number));
        }
        block = block.next();
        top += height;
    }
}

void CodeView::arrow(QPainter& p, double x, int top, int height) const
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(QStringLiteral("#2f7d1f")), 1));
    p.setBrush(QColor(held_ ? QStringLiteral("#f2c200") : QStringLiteral("#58c43a")));
    p.drawPolygon(arrow_points(x, top, height));
    p.setRenderHint(QPainter::Antialiasing, false);
}
