// The alarms list's filter, count and copy, and the detail boxes of the
// MORE key.
#include "ui/screen/tp_screen.h"

#include "ui/dialogs/message_box.h"
#include "ui/events/event_filter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>

#include <algorithm>

namespace tp {

// Picks between two views of one list by the selected tab: index 0 shows the pending faults, any
// other index the events that match the search text.
void TPScreen::apply_filter()
{
    // "Ativos": the pending faults, whatever the search box holds; the box is
    // hidden but keeps its text for the next visit to "Histórico".
    const bool active = tabs_->currentIndex() == 0;
    search_->setVisible(!active);
    proxy_->set_filters(active, active ? QString() : search_->text());
    // The count is read from the proxy, so it has to come after the new filters are set.
    update_count();
}

void TPScreen::update_count()
{
    count_->setText(QString::number(proxy_->rowCount()));
}

// Maps a row as shown to the model's own row, since filtering can make the two differ. A row that
// does not exist, such as row 0 of an empty list, gives a null pointer, so callers test the
// result.
EventPtr TPScreen::event_at(int proxy_row) const
{
    const QModelIndex source = proxy_->mapToSource(proxy_->index(proxy_row, 0));
    if (!source.isValid())
        return {};
    return model_->rows().at(std::size_t(source.row()));
}

// With nothing selected, the first row shown stands in; an empty list then gives null through
// event_at().
EventPtr TPScreen::selected_event() const
{
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    return event_at(selected.isEmpty() ? 0 : selected.first().row());
}

void TPScreen::copy_lines()
{
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection may list rows in another order than the screen: rows picked as 5, 2 are copied
    // as 2, 5. Sorting also puts equal rows side by side, which std::unique needs to drop them.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    QStringList lines;
    for (int row : rows) {
        if (const EventPtr ev = event_at(row))
            lines.append(ev->raw());
    }
    // With no line to copy, the clipboard keeps what it had and no message flashes.
    if (lines.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    flash(copied_text(int(lines.size())), 3000);
}

void TPScreen::show_event(const ListedEvent& ev)
{
    const BoxText box = event_box(ev, robot_names_());
    message_box::information(this, box.title, box.text);
}

void TPScreen::show_chain()
{
    const BoxText box = chain_box(snapshot_);
    message_box::information(this, box.title, box.text);
}

void TPScreen::show_more()
{
    // In the split screen the focus decides: the list's focus asks for the event, any other focus
    // for the call chain. On the alarms side an empty list opens nothing.
    if (mode_ == ALARMS || (mode_ == SPLIT && table_->hasFocus())) {
        if (const EventPtr ev = selected_event())
            show_event(*ev);
        return;
    }
    show_chain();
}

}  // namespace tp
