#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVBoxLayout>

class QLabel;
class QObject;
class QScrollArea;
class QWidget;

// Building blocks of the menu pages: the page's column under its header
// strip, the scrolling list of robot rows, the hint line, the keyboard
// position, and the bookkeeping of a page's rows by robot id.
namespace tp {

// The page's layout: a column without margins or spacing, the header strip
// with `title` on top; the page adds its parts below.
QVBoxLayout* page_column(QWidget* page, const QString& title);

// A scrolling list of rows that takes all the room left in `column`: a
// frameless "menuScroll" area around a "menuGroup" holder, whose layout
// keeps the rows above a closing stretch.
struct RowList {
    QScrollArea* scroll = nullptr;
    QVBoxLayout* list = nullptr;
};
RowList add_row_list(QVBoxLayout* column);
// The list's margins and spacing at scale s.
void scale_row_list(QVBoxLayout* list, double s);

// The page's "menuHint" line, added at the end of `column`.
QLabel* add_hint(QVBoxLayout* column, const QString& text = QString());

// The position `step` items on from `position`, round a ring of `count`
// items (at least one).
int step_position(int position, int step, int count);
// The position kept on one of `count` items; 0 when there are none.
int clamp_position(int position, int count);

// The robots in their order, a repeated id keeping its first entry (a
// hand-edited configuration can repeat one).
template <class Robot>
QList<Robot> first_of_each_id(const QList<Robot>& robots)
{
    QList<Robot> listed;
    QSet<QString> seen;
    for (const Robot& robot : robots) {
        if (!seen.contains(robot.id)) {
            seen.insert(robot.id);
            listed.append(robot);
        }
    }
    return listed;
}

// Takes one row off the page: out of the list and hidden, no longer
// connected to the page, and deleted once control returns to the event loop.
void retire_row(QVBoxLayout* list, QWidget* row, const QObject* page);

// Empties the page's rows and their order. This may run inside a row's own
// signal: every row leaves the list and stops speaking to the page at once,
// and goes when control returns to the event loop. Returns the rows taken
// off, which live until then.
template <class Row>
QHash<QString, Row*> retire_rows(QVBoxLayout* list, QHash<QString, Row*>& rows, QList<QString>& order,
                                 const QObject* page)
{
    const QHash<QString, Row*> retired = rows;
    for (Row* row : retired)
        retire_row(list, row, page);
    rows.clear();
    order.clear();
    return retired;
}

// Adds the row of robot `id` after the listed ones, above the list's stretch.
template <class Row>
void append_row(QVBoxLayout* list, QHash<QString, Row*>& rows, QList<QString>& order, const QString& id, Row* row)
{
    list->insertWidget(int(order.size()), row);
    rows.insert(id, row);
    order.append(id);
}

}  // namespace tp
