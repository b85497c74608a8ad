/*
 * Builds a menu page's column from widgets made without a parent, which the layouts then hand to
 * the page, and looks after its row list and keyboard position. page_column comes first, because
 * the list and the hint are appended to the column it returns. The list starts with only its
 * stretch, and rows go in above it.
 */
#include "ui/pages/page_parts.h"

#include "app/util/rounding.h"
#include "ui/pages/tp_menu.h"

#include <QLabel>
#include <QScrollArea>

#include <algorithm>

namespace tp {

QVBoxLayout* page_column(QWidget* page, const QString& title)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_page_header(title).first);
    return column;
}

RowList add_row_list(QVBoxLayout* column)
{
    RowList rows;
    rows.scroll = new QScrollArea;
    rows.scroll->setObjectName(QStringLiteral("menuScroll"));
    rows.scroll->setWidgetResizable(true);
    rows.scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("menuGroup"));
    rows.list = new QVBoxLayout(holder);
    rows.list->addStretch(1);
    rows.scroll->setWidget(holder);
    column->addWidget(rows.scroll, 1);
    return rows;
}

void scale_row_list(QVBoxLayout* list, double s)
{
    const int side = rounding::scaled_margin(12, s);
    const int end = rounding::scaled_margin(10, s);
    list->setContentsMargins(side, end, side, end);
    list->setSpacing(rounding::scaled_margin(6, s));
}

QLabel* add_hint(QVBoxLayout* column, const QString& text)
{
    auto* hint = new QLabel(text);
    hint->setObjectName(QStringLiteral("menuHint"));
    column->addWidget(hint);
    return hint;
}

int step_position(int position, int step, int count)
{
    // The remainder keeps its sign in C++: one step back from 0 among 5 gives -1, and adding 5
    // makes it 4.
    return ((position + step) % count + count) % count;
}

int clamp_position(int position, int count)
{
    // With no items the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    return std::clamp(position, 0, std::max(0, count - 1));
}

void retire_row(QVBoxLayout* list, QWidget* row, const QObject* page)
{
    list->removeWidget(row);
    // removeWidget leaves the row a visible child of the holder, so it has to be hidden until it
    // is deleted.
    row->hide();
    row->disconnect(page);
    row->deleteLater();
}

}  // namespace tp
