#include "ui/screen/tp_screen.h"

#include "app/util/rounding.h"
#include "ui/events/code_view.h"
#include "ui/events/event_filter.h"
#include "ui/pendant/robot_tabs.h"

#include <QAction>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace tp {

namespace {

// The alarms table's columns: which stay hidden, and the widths at scale 1.
constexpr std::array HIDDEN_COLUMNS{COL_ROBOT, COL_CAT, COL_SEV, COL_RECEIVED};
constexpr std::array<std::pair<int, int>, 5> COLUMN_WIDTHS{{
    {COL_NUM, 48},
    {COL_TS, 150},
    {COL_CODE, 62},
    {COL_S, 30},
    {COL_ROBOT, 80},
}};

// A label for texts that controllers and logs wrote (alarm texts, program
// names, source lines): shown as written, never read as markup, where a word
// such as <I> would vanish into italics.
QLabel* plain_label()
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* header_cell()
{
    QLabel* cell = plain_label();
    cell->setObjectName(QStringLiteral("cell"));
    return cell;
}

// The width a cell of `table` needs for the longest sequence numbers
// controllers write (seven digits) in the bold of a pending fault, as the
// style sizes an item of the view, and the grid line beside it.
int sequence_width(QTableView& table)
{
    table.ensurePolished();  // the font its style sheet gives it
    QStyleOptionViewItem item;
    item.initFrom(&table);
    item.widget = &table;
    item.font = table.font();
    item.font.setBold(true);
    item.fontMetrics = QFontMetrics(item.font);
    item.features = QStyleOptionViewItem::HasDisplay;
    item.displayAlignment = Qt::AlignCenter;
    item.text = QStringLiteral("9999999");
    const QSize size = table.style()->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), &table);
    return size.width() + (table.showGrid() ? 1 : 0);
}

QToolButton* window_button(const QString& text, const QString& tooltip)
{
    auto* button = new QToolButton;
    button->setText(text);
    button->setObjectName(QStringLiteral("winBtn"));
    button->setToolTip(tooltip);
    return button;
}

}  // namespace

void ClickCell::mousePressEvent(QMouseEvent* event)
{
    // The press is not handed on to the label: it stops at the cell.
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
}

TPScreen::TPScreen(EventsModel* model, std::function<RobotNames()> robot_names, QWidget* parent)
    : QFrame(parent), model_(model), robot_names_(std::move(robot_names)), mode_(PROGRAM), view_(PROGRAM)
{
    setObjectName(QStringLiteral("screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(build_header(), 0);
    column->addWidget(build_robot_bar(), 0);
    column->addWidget(build_context(), 0);

    program_page_ = build_program_page();
    alarms_page_ = build_alarms_page();
    body_ = new QSplitter(Qt::Vertical);
    body_->setChildrenCollapsible(false);
    body_->addWidget(program_page_);
    body_->addWidget(alarms_page_);
    column->addWidget(body_, 1);

    desktop_ = new DesktopPage;
    connect(desktop_, &DesktopPage::chosen, this, &TPScreen::desktop_chosen);
    connect(desktop_, &KeyPage::back, this, &TPScreen::close_menu);

    robots_page_ = new RobotsPage;
    connect(robots_page_, &RobotsPage::chosen, this, &TPScreen::robot_chosen);
    connect(robots_page_, &RobotsPage::check_toggled, this, &TPScreen::robot_tab_toggled);
    connect(robots_page_, &KeyPage::back, this, [this] { set_mode(MENU); });

    backup_page_ = new BackupPage;
    connect(backup_page_, &KeyPage::back, this, [this] { set_mode(MENU); });
    connect(backup_page_, &BackupPage::marks_changed, this, &TPScreen::set_backup_keys);

    for (QWidget* page : std::initializer_list<QWidget*>{desktop_, robots_page_, backup_page_}) {
        page->hide();
        column->addWidget(page, 1);
    }

    softkeys_ = new SoftkeyRow;
    column->addWidget(softkeys_, 0);

    set_mode(PROGRAM);
}

QFrame* TPScreen::build_header()
{
    auto* head = new QFrame;
    head->setObjectName(QStringLiteral("tpHead"));
    auto* grid = new QGridLayout(head);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    // The words shrink to the box where the style's font would not fit it.
    msg_icon_ = new FittedLabel;
    msg_icon_->setObjectName(QStringLiteral("msgIcon"));
    msg_icon_->setAlignment(Qt::AlignCenter);
    grid->addWidget(msg_icon_, 0, 0, 2, 1);

    auto* cells = new QHBoxLayout;
    cells->setSpacing(2);
    cell_robot_ = new ElidedLabel;
    cell_robot_->setObjectName(QStringLiteral("cell"));
    cell_conn_ = header_cell();
    cell_state_ = header_cell();

    cell_arm_ = new ClickCell;
    cell_arm_->setObjectName(QStringLiteral("cell"));
    cell_arm_->setCursor(Qt::PointingHandCursor);
    cell_arm_->setToolTip(QStringLiteral("ARM: alterna o braço mostrado na tela Programa (F4)"));
    // Not polished yet: a plain property is enough.
    cell_arm_->setProperty("role", QStringLiteral("arm"));
    connect(cell_arm_, &ClickCell::clicked, this, &TPScreen::arm_requested);
    cell_arm_->hide();

    cell_screen_ = header_cell();
    cell_read_ = header_cell();
    const std::array<std::pair<QLabel*, int>, 6> stretches{{
        {cell_robot_, 3},
        {cell_conn_, 2},
        {cell_state_, 2},
        {cell_arm_, 1},
        {cell_screen_, 3},
        {cell_read_, 2},
    }};
    for (const auto& [cell, stretch] : stretches) {
        cell->setAlignment(Qt::AlignCenter);
        cells->addWidget(cell, stretch);
    }

    btn_min_ = window_button(QStringLiteral("–"), QStringLiteral("Esconder na bandeja (continua monitorando)"));
    btn_close_ = window_button(QStringLiteral("×"), QStringLiteral("Fechar"));
    btn_close_->setProperty("role", QStringLiteral("close"));
    connect(btn_min_, &QToolButton::clicked, this, &TPScreen::minimize_requested);
    connect(btn_close_, &QToolButton::clicked, this, &TPScreen::close_requested);
    cells->addWidget(btn_min_, 0);
    cells->addWidget(btn_close_, 0);
    grid->addLayout(cells, 0, 1);

    // Cut in the middle: the fault's number and the count of the others stay.
    msg_line_ = new ElidedLabel(Qt::ElideMiddle);
    msg_line_->setObjectName(QStringLiteral("msgLine"));
    grid->addWidget(msg_line_, 1, 1);
    grid->setColumnStretch(1, 1);
    return head;
}

QFrame* TPScreen::build_robot_bar()
{
    robot_bar_ = new RobotTabBar;
    connect(robot_bar_, &RobotTabBar::selected, this, &TPScreen::robot_selected);
    return robot_bar_;
}

QFrame* TPScreen::build_context()
{
    ctx_ = new QFrame;
    ctx_->setObjectName(QStringLiteral("ctx"));
    auto* row = new QHBoxLayout(ctx_);
    ctx_main_ = plain_label();
    ctx_current_ = plain_label();
    ctx_info_ = plain_label();
    // Flashes name robots, whose names a scan may have taken from a controller.
    flash_label_ = plain_label();
    flash_label_->setObjectName(QStringLiteral("flash"));
    // The transient text sits between the program names and the line
    // information, which keeps to the right edge.
    row->addWidget(ctx_main_, 2);
    row->addWidget(ctx_current_, 3);
    row->addWidget(flash_label_, 0);
    row->addWidget(ctx_info_, 0, Qt::AlignRight);
    return ctx_;
}

QWidget* TPScreen::build_program_page()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    code_ = new CodeView;
    wait_bar_ = new WaitBar;
    wait_bar_->setObjectName(QStringLiteral("waitBar"));
    wait_bar_->hide();
    column->addWidget(code_, 1);
    column->addWidget(wait_bar_, 0);
    code_->show_message(WAITING);
    return page;
}

QWidget* TPScreen::build_alarms_page()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("alarmsPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(4, 2, 4, 0);  // not scaled
    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("alarmTabs"));
    tabs_->addTab(QStringLiteral("Ativos"));
    tabs_->addTab(QStringLiteral("Histórico"));
    tabs_->setDrawBase(false);
    // Connected after the tabs are in, so adding them filters nothing.
    connect(tabs_, &QTabBar::currentChanged, this, &TPScreen::apply_filter);

    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("Buscar…"));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, &TPScreen::apply_filter);

    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("count"));
    top->addWidget(tabs_, 0);
    top->addStretch(1);
    top->addWidget(search_, 2);
    top->addWidget(count_, 0);
    column->addLayout(top);

    proxy_ = new EventsFilter(this);
    proxy_->setSourceModel(model_);

    table_ = new QTableView;
    table_->setModel(proxy_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(false);
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // Looked up at the click, so the box shows the event the row shows.
        if (const EventPtr ev = event_at(index.row()))
            show_event(*ev);
    });

    auto* copy = new QAction(QStringLiteral("Copiar linhas"), table_);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TPScreen::copy_lines);
    table_->addAction(copy);
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    column->addWidget(table_, 1);

    // After the proxy's own connections, so the proxy has taken the change in
    // by the time the count is read. Rows removed: the model trims its oldest
    // rows after each insertion.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &TPScreen::update_count);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &TPScreen::update_count);
    connect(model_, &QAbstractItemModel::modelReset, this, &TPScreen::update_count);
    connect(model_, &QAbstractItemModel::dataChanged, this, &TPScreen::update_count);

    apply_filter();
    return page;
}

const QHash<QString, QToolButton*>& TPScreen::robot_tabs() const
{
    return robot_bar_->tabs();
}

void TPScreen::apply_scale(double s)
{
    const auto r = [s](int base) { return rounding::scaled_margin(base, s); };
    robot_bar_->apply_scale(s);
    ctx_->layout()->setContentsMargins(r(6), r(1), r(6), r(1));
    desktop_->apply_scale(s);
    robots_page_->apply_scale(s);
    backup_page_->apply_scale(s);
    softkeys_->row()->setContentsMargins(r(3), r(3), r(3), r(3));
    softkeys_->row()->setSpacing(r(4));
    msg_icon_->setFixedWidth(r(58));
    // The header clamps the row height to its minimum section size, which
    // its font decides: that minimum would keep small scales from taking.
    table_->verticalHeader()->setMinimumSectionSize(r(22));
    table_->verticalHeader()->setDefaultSectionSize(r(22));

    for (int column = 0; column < model_->columnCount(); ++column) {
        const bool hidden = std::find(HIDDEN_COLUMNS.begin(), HIDDEN_COLUMNS.end(), column) != HIDDEN_COLUMNS.end();
        table_->setColumnHidden(column, hidden);
    }
    QHeaderView* header = table_->horizontalHeader();
    // The header's own minimum, from its font, would widen the narrowest
    // columns at small scales.
    int narrowest = r(COLUMN_WIDTHS.front().second);
    for (const auto& [column, width] : COLUMN_WIDTHS)
        narrowest = std::min(narrowest, r(width));
    header->setMinimumSectionSize(narrowest);
    // Fonts differ, and stop shrinking at a floor: the number column is
    // never narrower than its numbers.
    for (const auto& [column, width] : COLUMN_WIDTHS)
        table_->setColumnWidth(column, column == COL_NUM ? std::max(r(width), sequence_width(*table_)) : r(width));
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
}

}  // namespace tp
