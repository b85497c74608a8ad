#include "support/listing_lines.h"

#include "ui/events/code_view.h"

#include <QTextBlock>

QRectF line_in_viewport(const CodeView& view, int line)
{
    // The cursor's box at the line's start is as tall as the line.
    return view.cursorRect(QTextCursor(view.document()->findBlockByNumber(line - 1)));
}

bool line_in_sight(const CodeView& view, int line)
{
    const QRectF text = line_in_viewport(view, line);
    return text.top() >= 0 && text.bottom() <= view.viewport()->height();
}
