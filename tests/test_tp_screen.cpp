/*
 * Drives a `TPScreen` from outside and checks what a user or a listener would see: texts, visible
 * parts, softkeys, focus, dialogs asked for and signals in order. The tests work mainly through
 * two holders: `Fixture` joins a screen to its own event model and logs its signals as strings,
 * while `StyledScreen` places one in a host of the pendant's size and style for checks on real
 * geometry. Data goes in through the setters or the model and is read back through accessors; user
 * actions go in as key presses, clicks or page signals. The program text tests also run a
 * `ProgramReader` against a local FTP server and show its snapshot. Some work of the screen is
 * queued or waits for layout, so steps such as activating the window, processing events or
 * clearing the signal log must stay where they are.
 */
#include "app/program/program_reader.h"
#include "app/util/rounding.h"
#include "support/listing_lines.h"
#include "support/local_ftp_server.h"
#include "support/message_box_recorder.h"
#include "support/program_listings.h"
#include "support/running_program.h"
#include "support/shown_text.h"
#include "support/widget_probe.h"
#include "ui/events/code_view.h"
#include "ui/events/event_filter.h"
#include "ui/events/event_texts.h"
#include "ui/look/theme.h"
#include "ui/pendant/robot_tabs.h"
#include "ui/pendant/skin.h"
#include "ui/screen/fitted_label.h"
#include "ui/screen/tp_screen.h"

#include "support/listed.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace tp;

namespace {

// r3 alone has its last field, `shown`, set to false: it gets a row on the robots page but no tab.
// Tests that need a robot without a tab rely on this.
const QList<RobotEntry> ROBOT_LIST = {
    {QStringLiteral("r1"), QStringLiteral("Solda 1"), QStringLiteral("10.0.0.11"), true},
    {QStringLiteral("r2"), QStringLiteral("Solda 2"), QStringLiteral("10.0.0.12"), true},
    {QStringLiteral("r3"), QStringLiteral("Paletizador"), QStringLiteral("10.0.0.13"), false},
};

// Counts the events made in the whole test process and is never reset, so an event's time and
// number depend on which tests ran before. Expectations are therefore built from the event itself,
// through `raw()` or `describe()`, and not from fixed times or numbers.
int serial = 0;

// The robot of the sample cell served by `server`, its login "robo".
RobotConfig cell_robot(const LocalFtpServer& server)
{
    // The password is not part of this configuration: callers hand it to `read()` separately, and
    // it has to match the account given to the `LocalFtpServer`.
    RobotConfig robot;
    robot.host = server.host();
    robot.port = server.port();
    robot.user = QStringLiteral("robo");
    robot.remote_dir = QStringLiteral("VD:/file");
    robot.timeout_seconds = 5;
    return robot;
}

// Builds a fault, warning or info event with a fixed code. The code is written "28965/04" here,
// while the message line shows it as "28965/4", which is why expected texts in the tests differ
// from it.
Event event_of(const QString& robot_id, const QString& severity, const QString& text, bool acked = false)
{
    Event ev;
    ev.robot_id = robot_id;
    ev.severity = severity;
    ev.text = text;
    ev.code = QStringLiteral("28965/04");
    // The counter is raised first and then wrapped into the seconds, padded to two digits: event
    // 65 gives 65 % 60 = 5, so the time ends in ":05". Events 5 and 65 thus share a time and
    // differ in the number put into `raw`.
    ev.log_ts = QStringLiteral("2024-05-02 10:00:%1").arg(++serial % 60, 2, 10, QLatin1Char('0'));
    ev.received_at = QStringLiteral("2024-05-02 10:01:00");
    // Uses the unwrapped counter, so raw lines stay distinct after sixty events. The text is
    // filled in by the last `arg`, so a percent marker inside it would not be replaced by a later
    // value.
    ev.raw = QStringLiteral("%1 %2.28965/04 SYS : %3").arg(ev.log_ts).arg(serial).arg(text);
    ev.acked = acked;
    return ev;
}

// Same event in the shared form that the model and `set_messages` take. Tests keep the pointer and
// later compare what is shown with its `raw()` or `event()`.
EventPtr make_event(const QString& robot_id, const QString& severity, const QString& text, bool acked = false)
{
    return listed(event_of(robot_id, severity, text, acked));
}

// Newest first: n faults of r1 "Falha 0".."Falha n-1", pending.
QList<EventPtr> faults(int n, const QString& robot_id = QStringLiteral("r1"))
{
    // The list position is the number in the text, so after `set_events` the fault at model row 4
    // reads "Falha 4". Tests that filter or select rows depend on that match.
    QList<EventPtr> events;
    for (int i = 0; i < n; ++i)
        events.append(make_event(robot_id, QStringLiteral("FALHA"), QStringLiteral("Falha %1").arg(i)));
    return events;
}

// A screen on its own model, recording every signal it emits in order.
class Fixture {
public:
    // The screen gets a function for the robot names and not a copy of them: each call reads
    // `names` as it is at that moment and is counted. A test can therefore change a name later, or
    // prove that nothing asked for one.
    Fixture() : screen(&model, [this] {
                    ++name_calls;
                    return names;
                })
    {
        // Each signal becomes one string with its arguments after colons, for example
        // "robot_tab_toggled:r3:1". A single list comparison then checks which signals came, with
        // what arguments and in what order, and also that no other recorded signal came between
        // them.
        QObject::connect(&screen, &TPScreen::minimize_requested, [this] { emitted << "minimize_requested"; });
        QObject::connect(&screen, &TPScreen::close_requested, [this] { emitted << "close_requested"; });
        QObject::connect(&screen, &TPScreen::mode_changed, [this](const QString& m) { emitted << "mode_changed:" + m; });
        QObject::connect(&screen, &TPScreen::robot_selected,
                         [this](const QString& id) { emitted << "robot_selected:" + id; });
        QObject::connect(&screen, &TPScreen::settings_requested, [this] { emitted << "settings_requested"; });
        QObject::connect(&screen, &TPScreen::robot_tab_toggled, [this](const QString& id, bool shown) {
            emitted << "robot_tab_toggled:" + id + (shown ? ":1" : ":0");
        });
        QObject::connect(&screen, &TPScreen::display_toggle_requested,
                         [this] { emitted << "display_toggle_requested"; });
        QObject::connect(&screen, &TPScreen::scan_requested, [this] { emitted << "scan_requested"; });
        QObject::connect(&screen, &TPScreen::backup_cancel_requested, [this] { emitted << "backup_cancel_requested"; });
        QObject::connect(&screen, &TPScreen::arm_requested, [this] { emitted << "arm_requested"; });
    }

    // Shown, active and laid out, so that focus and heights are real.
    bool show_active()
    {
        // A fixed size keeps the layout the same from test to test. The result is false when the
        // window does not become active in time, so callers wrap it in `QVERIFY`; without an
        // active window `QApplication::focusWidget()` would be null and focus checks would mean
        // nothing.
        screen.resize(900, 640);
        screen.show();
        QApplication::setActiveWindow(&screen);
        return QTest::qWaitForWindowActive(&screen);
    }

    // The texts come in key order, so an index into this list is the same number that `press()`
    // takes.
    QStringList labels() const
    {
        QStringList texts;
        for (const QPushButton* key : screen.softkeys()->keys())
            texts.append(key->text());
        return texts;
    }

    // "1" for an enabled key, "0" for a disabled one, key 0 first.
    QString enabled() const
    {
        QString marks;
        for (const QPushButton* key : screen.softkeys()->keys())
            marks.append(key->isEnabled() ? u'1' : u'0');
        return marks;
    }

    // Uses `click()`, which does nothing on a disabled button, as for a user. A test that expects
    // an effect therefore also proves that the key was enabled. The key number must be a valid
    // index, 0 to 6 in the looks below.
    void press(int key) { screen.softkeys()->keys().at(key)->click(); }

    // The model and the names are declared before the screen because members are built in this
    // order and destroyed in reverse: the screen is given a pointer to the model and a function
    // reading the names, so both must outlive it.
    EventsModel model{RobotNames{}};
    RobotNames names{{QStringLiteral("r1"), QStringLiteral("Solda 1")}, {QStringLiteral("r2"), QStringLiteral("Solda 2")}};
    int name_calls = 0;
    TPScreen screen;
    QStringList emitted;
};

// Has to be too long for the robot cell at each tested scale, since the test that uses it demands
// an ellipsis. A shorter name would make that test fail without any fault in the screen.
const QString LONG_NAME = QStringLiteral("Solda a ponto da célula 14, manipulador das portas traseiras");

// A screen in the pendant's display area at scale s, under the pendant style
// sheet, the robot `name` on screen with a running program.
class StyledScreen {
public:
    // The name function returns an empty map, so tooltips built from an event fall back on the
    // robot's id: tests with this holder expect "r1" where those with `Fixture` expect "Solda 1".
    StyledScreen(double s, const QString& name) : screen(&model, [] { return RobotNames{}; })
    {
        host.setStyleSheet(tp_style(s));
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(&screen);
        // Kept for comparison with the host's size after showing. A top-level widget with a layout
        // cannot be smaller than the layout's minimum, so a host larger than `area` means that
        // some content forced the screen to grow.
        area = QSize(rounding::scaled(tp::SCREEN.width(), s), rounding::scaled(tp::SCREEN.height(), s));
        host.resize(area);
        screen.apply_scale(s);
        screen.set_robots({{QStringLiteral("r1"), name, QStringLiteral("10.0.0.11"), true},
                           {QStringLiteral("r2"), QStringLiteral("Solda 2"), QStringLiteral("10.0.0.12"), true}},
                          QStringLiteral("r1"));
        screen.set_robot(name, QStringLiteral("Online"), QStringLiteral("white"), QString());
        screen.set_read(QStringLiteral("10:04:12"));
        Snapshot snap = running_program(QStringList{QStringLiteral("BEGIN"), QStringLiteral("END pick")}, 1);
        // Two arms make the arm cell visible, so the header is measured with each of its cells
        // taking up room. With one arm that cell would be hidden and the others would have more
        // space than in the tightest case.
        snap.arms = {1, 2};
        screen.set_snapshot(snap);
        host.show();
    }

    EventsModel model{RobotNames{}};
    // Must stay declared before `screen`. The layout makes the screen a child of this host, and
    // members are destroyed in reverse order, so the screen goes first and takes itself off the
    // host. The other way round the host would try to delete a member object.
    QWidget host;
    TPScreen screen;
    QSize area;
};

// The parts of the screen each mode shows, and its softkeys.
struct Look {
    QStringList parts;
    QStringList labels;
    // In the form `Fixture::enabled()` returns: one digit for each softkey, key 0 first.
    QString enabled;
};

const QHash<QString, Look> LOOKS = {
    {PROGRAM,
     {{"body", "ctx", "program"},
      {"Programa", "Modificar", "Linha", "Introduza", "REC", "MOD", "Detalhes"},
      "1010001"}},
    {SPLIT,
     {{"body", "ctx", "program", "alarms"},
      {"Programa", "Modificar", "Linha", "Introduza", "REC", "MOD", "Detalhes"},
      "1010001"}},
    {ALARMS, {{"body", "ctx", "alarms"}, {"Ativos", "Histórico", "", "", "", "Copiar", "Detalhes"}, "1100011"}},
    {MENU, {{"desktop"}, {"Abrir", "", "", "", "", "", "Voltar"}, "1000001"}},
    {ROBOTS_PAGE, {{"robots"}, {"Mostrar", "Buscar na rede", "Setup", "", "", "", "Voltar"}, "1110001"}},
    {BACKUP_PAGE,
     {{"backup"}, {"Fazer backup", "Marcar todos", "Abrir pasta", "Detalhes", "Setup", "", "Voltar"}, "1111101"}},
};

// Lists the visible parts in the fixed order of the table below, the order used in `LOOKS`, so the
// lists can be compared directly.
QStringList visible_parts(const TPScreen& screen)
{
    const QList<std::pair<QString, const QWidget*>> parts = {
        {"body", screen.body()},           {"ctx", screen.ctx()},
        {"program", screen.program_page()}, {"alarms", screen.alarms_page()},
        {"desktop", screen.desktop()},     {"robots", screen.robots_page()},
        {"backup", screen.backup_page()},
    };
    QStringList shown;
    for (const auto& [name, widget] : parts) {
        // `isVisibleTo` asks whether the widget would be visible if the screen were, so this also
        // works on a screen that was never shown. The program and alarm pages lie inside the body,
        // so hiding the body is enough to drop them from the list.
        if (widget->isVisibleTo(&screen))
            shown.append(name);
    }
    return shown;
}

// Falls through to the backup page for any other mode, the three views included. Call it only
// while a menu page is on screen, or the result is a hidden widget.
QWidget* menu_page(const TPScreen& screen)
{
    if (screen.mode() == MENU)
        return screen.desktop();
    if (screen.mode() == ROBOTS_PAGE)
        return screen.robots_page();
    return screen.backup_page();
}

QString selected_tile(const TPScreen& screen)
{
    return screen.desktop()->tiles().at(screen.desktop()->position())->key();
}

// Runs one step of a `mode_machine` row. Plain words call the screen's methods, "key:" presses a
// softkey, and "tile:" and "choose:" emit the page's own signal, so even a tile key that no tile
// has can be sent. "escape" is delivered to the menu page on screen.
void run(Fixture& f, const QString& op)
{
    TPScreen& s = f.screen;
    // Whole names are compared, so "toggle" cannot catch "toggle_split"; only the operations with
    // an argument are matched by their prefix. An unknown word fails the test through `QFAIL`,
    // which returns from this function alone, so the caller's loop still goes on to the next
    // operation.
    if (op == "toggle")
        s.toggle();
    else if (op == "toggle_split")
        s.toggle_split();
    else if (op == "show_history")
        s.show_history();
    else if (op == "open_menu")
        s.open_menu();
    else if (op == "close_menu")
        s.close_menu();
    else if (op == "back_key")
        s.back_key();
    else if (op == "escape")
        QTest::keyClick(menu_page(s), Qt::Key_Escape);
    else if (op.startsWith("key:"))
        f.press(op.mid(4).toInt());
    else if (op.startsWith("tile:"))
        Q_EMIT s.desktop()->chosen(op.mid(5));
    else if (op.startsWith("choose:"))
        Q_EMIT s.robots_page()->chosen(op.mid(7));
    else if (op.startsWith("set:"))
        s.set_mode(op.mid(4));
    else
        QFAIL(qPrintable("unknown operation " + op));
}

// A running program of `line_count` lines at `line`, with its compile time
// and the origin of its text.
Snapshot program_snapshot(int line_count = 3, int line = 2)
{
    QStringList lines;
    for (int i = 1; i <= line_count; ++i)
        lines.append(QStringLiteral("  MOVE TO p%1").arg(i));
    Snapshot snap = running_program(lines, line);
    snap.compiled = QStringLiteral("02-05-24 09:00");
    snap.text_source = QStringLiteral("VD:/mem/PICK.pdl");
    return snap;
}

// Delivers one mouse event of `type` to a widget, at its centre unless told
// where, so that an unaccepted press travels on to the parents.
void mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, std::optional<QPointF> where = {})
{
    send_mouse(*widget, type, where.value_or(QPointF(widget->width() / 2.0, widget->height() / 2.0)), button);
}

// A left double click as the window system delivers it.
void double_click(QWidget* widget, const QPointF& at)
{
    // The window system sends no second press event: the second press arrives as the double click
    // itself. The press and release before it are needed because an item view reports a double
    // click only on the index it has just seen pressed.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease})
        mouse(widget, type, Qt::LeftButton, at);
}

// A parent that counts the presses its child did not accept, since Qt passes an ignored mouse
// event on to the parent. A double click would be counted too, because `QWidget` handles it as a
// press by default. A count of zero proves that the child kept the event.
class PressCatcher : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

}  // namespace

// Qt Test calls the private slots one by one; a slot ending in "_data" supplies the rows for the
// slot of the same name. The tests build their own screens, so what they share is the clipboard,
// which `init` empties, and the event counter.
class TestTpScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and again before each data row, so a copy test cannot pass on
    // text left by an earlier one.
    void init() { QGuiApplication::clipboard()->clear(); }

    // ---- construction ----

    void constructs_in_program_mode()
    {
        Fixture f;
        TPScreen& s = f.screen;
        QCOMPARE(s.objectName(), QStringLiteral("screen"));
        QCOMPARE(s.mode(), PROGRAM);
        QCOMPARE(s.view(), PROGRAM);
        QVERIFY(!s.snapshot());
        QCOMPARE(s.msg_token(), 0);
        QVERIFY(!s.backup_running());
        // Building the screen must not ask for the robot names: they are needed once there is an
        // event to describe, and asking earlier would freeze an outdated name.
        QCOMPARE(f.name_calls, 0);
        QCOMPARE(visible_parts(s), LOOKS[PROGRAM].parts);
        QCOMPARE(f.labels(), LOOKS[PROGRAM].labels);

        for (QLabel* cell : {s.cell_robot(), s.cell_conn(), s.cell_state(), s.cell_read(), s.msg_icon(), s.msg_line()})
            QVERIFY(cell->text().isEmpty());
        QCOMPARE(s.cell_screen()->text(), QStringLiteral("PROGRAMA"));
        // Before the first reading the property has never been set, which differs from the empty
        // string it holds after a reading without a program. `toString()` gives an empty text in
        // both cases, so validity is checked here.
        QVERIFY(!s.cell_state()->property("state").isValid());
        QVERIFY(!s.cell_arm()->isVisibleTo(&s));
        QCOMPARE(s.cell_arm()->toolTip(), QStringLiteral("ARM: alterna o braço mostrado na tela Programa (F4)"));
        QCOMPARE(s.cell_arm()->property("role").toString(), QStringLiteral("arm"));
        QCOMPARE(s.cell_arm()->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(s.btn_min()->text(), QStringLiteral("–"));
        QCOMPARE(s.btn_min()->toolTip(), QStringLiteral("Esconder na bandeja (continua monitorando)"));
        QCOMPARE(s.btn_close()->text(), QStringLiteral("×"));
        QCOMPARE(s.btn_close()->toolTip(), QStringLiteral("Fechar"));
        QCOMPARE(s.btn_close()->property("role").toString(), QStringLiteral("close"));
        QVERIFY(s.btn_min()->isVisibleTo(&s) && s.btn_close()->isVisibleTo(&s));
        QVERIFY(!s.robot_bar()->isVisibleTo(&s));
        QVERIFY(s.robot_tabs().isEmpty());
        for (QLabel* label : {s.ctx_main(), s.ctx_current(), s.ctx_info(), s.flash_label()})
            QVERIFY(label->text().isEmpty());

        QCOMPARE(s.code()->toPlainText(), WAITING);
        QVERIFY(s.code()->placeholder());
        // Lines count from 1, so 0 stands for no current line while the placeholder text is shown.
        QCOMPARE(s.code()->current(), 0);
        QVERIFY(!s.wait_bar()->isVisibleTo(&s));
        QCOMPARE(s.tabs()->count(), 2);
        QCOMPARE(s.tabs()->tabText(0), QStringLiteral("Ativos"));
        QCOMPARE(s.tabs()->tabText(1), QStringLiteral("Histórico"));
        QCOMPARE(s.tabs()->currentIndex(), 0);
        QVERIFY(!s.tabs()->drawBase());
        QVERIFY(!s.search()->isVisibleTo(s.alarms_page()));
        QCOMPARE(s.search()->placeholderText(), QStringLiteral("Buscar…"));
        QVERIFY(s.search()->isClearButtonEnabled());
        QCOMPARE(s.count()->text(), QStringLiteral("0"));
        QCOMPARE(s.table()->model(), s.proxy());
        // The table shows the proxy and the proxy reads the shared model, so a row number in the
        // table is a proxy row. It equals the model row only while no filter drops a row before
        // it.
        QCOMPARE(s.proxy()->sourceModel(), &f.model);
        QVERIFY(s.proxy()->only_unacked());
        QCOMPARE(s.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(s.table()->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(!s.table()->wordWrap());
        QVERIFY(s.table()->verticalHeader()->isHidden());
        // Column hiding and stretching are not done at construction: all nine columns are still
        // visible here, and the `apply_scale` test finds four hidden and the last one stretched.
        QVERIFY(!s.table()->horizontalHeader()->stretchLastSection());
        for (int c = 0; c < 9; ++c)
            QVERIFY(!s.table()->isColumnHidden(c));
        QCOMPARE(s.table()->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(s.table()->actions().size(), 1);
        QAction* copy = s.table()->actions().first();
        QCOMPARE(copy->text(), QStringLiteral("Copiar linhas"));
        QCOMPARE(copy->shortcut(), QKeySequence(QKeySequence::Copy));
        // With a widget shortcut the copy key acts only while the table has the focus. A wider
        // context would take the key away from the search box, where it has to copy the box's own
        // text.
        QCOMPARE(copy->shortcutContext(), Qt::WidgetShortcut);
    }

    void stacks_its_parts_in_order()
    {
        Fixture f;
        TPScreen& s = f.screen;
        auto* column = qobject_cast<QVBoxLayout*>(s.layout());
        QVERIFY(column);
        QCOMPARE(column->contentsMargins(), QMargins());
        QCOMPARE(column->spacing(), 0);
        QCOMPARE(column->count(), 8);
        QCOMPARE(column->itemAt(0)->widget()->objectName(), QStringLiteral("tpHead"));
        const QList<QWidget*> rest{s.robot_bar(), s.ctx(), s.body(), s.desktop(), s.robots_page(), s.backup_page(),
                                   s.softkeys()};
        // The body and the three menu pages are the stretching items. `LOOKS` shows exactly one of
        // these four in each mode, so the one on screen takes the whole free height while the
        // header, tab bar, context row and softkeys keep theirs.
        const QList<int> stretches{0, 0, 0, 1, 1, 1, 1, 0};
        for (int i = 0; i < 8; ++i) {
            // Item 0 is the header, which is known by its object name above, so the other items
            // are shifted by one against `rest`: layout item 3 is `rest.at(2)`, the body.
            if (i > 0)
                QCOMPARE(column->itemAt(i)->widget(), rest.at(i - 1));
            QCOMPARE(column->stretch(i), stretches.at(i));
        }
        QCOMPARE(s.body()->orientation(), Qt::Vertical);
        QVERIFY(!s.body()->childrenCollapsible());
        QCOMPARE(s.body()->widget(0), s.program_page());
        QCOMPARE(s.body()->widget(1), s.alarms_page());

        auto* grid = qobject_cast<QGridLayout*>(column->itemAt(0)->widget()->layout());
        QVERIFY(grid);
        QCOMPARE(grid->itemAtPosition(0, 0)->widget(), s.msg_icon());
        QCOMPARE(grid->itemAtPosition(1, 1)->widget(), s.msg_line());
        QCOMPARE(grid->columnStretch(0), 0);
        QCOMPARE(grid->columnStretch(1), 1);
        auto* cells = qobject_cast<QHBoxLayout*>(grid->itemAtPosition(0, 1)->layout());
        QVERIFY(cells);
        QCOMPARE(cells->spacing(), 2);
        const QList<QWidget*> order{s.cell_robot(), s.cell_conn(), s.cell_state(), s.cell_arm(),
                                    s.cell_screen(), s.cell_read(), s.btn_min(),   s.btn_close()};
        // Shares of the free width, in the order of the list above: the robot and screen cells get
        // 3 parts each, the arm cell 1, and the two window buttons none, so they stay at the width
        // they ask for.
        const QList<int> cell_stretch{3, 2, 2, 1, 3, 2, 0, 0};
        QCOMPARE(cells->count(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(cells->itemAt(i)->widget(), order.at(i));
            QCOMPARE(cells->stretch(i), cell_stretch.at(i));
        }
        // Stops before the last two entries, which are the window buttons and not label cells.
        for (int i = 0; i < 6; ++i) {
            auto* cell = qobject_cast<QLabel*>(order.at(i));
            QCOMPARE(cell->objectName(), QStringLiteral("cell"));
            QCOMPARE(cell->alignment(), Qt::AlignCenter);
        }

        auto* context = qobject_cast<QHBoxLayout*>(s.ctx()->layout());
        QVERIFY(context);
        const QList<QWidget*> ctx_order{s.ctx_main(), s.ctx_current(), s.flash_label(), s.ctx_info()};
        const QList<int> ctx_stretch{2, 3, 0, 0};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(context->itemAt(i)->widget(), ctx_order.at(i));
            QCOMPARE(context->stretch(i), ctx_stretch.at(i));
        }
        QCOMPARE(context->itemAt(3)->alignment(), Qt::AlignRight);
        QCOMPARE(s.flash_label()->objectName(), QStringLiteral("flash"));
    }

    // ---- modes and navigation ----

    void mode_machine_data()
    {
        QTest::addColumn<QString>("start_view");
        QTest::addColumn<QString>("start_mode");
        QTest::addColumn<QString>("ops");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("signals");
        QTest::addColumn<int>("tab");        // the alarms tab afterwards; -1: not looked at
        QTest::addColumn<QString>("tile");   // the desktop's selected tile; empty: not looked at

        // The menu pages are opened from ALARMS. Results by starting mode,
        // in the order PROGRAM, ALARMS, SPLIT, MENU, ROBOTS_PAGE, BACKUP_PAGE.
        const QStringList starts{PROGRAM, ALARMS, SPLIT, MENU, ROBOTS_PAGE, BACKUP_PAGE};
        // Each list holds the mode reached from the six starting modes. For example "toggle" goes
        // to ALARMS from PROGRAM but to PROGRAM from any other mode, and "back_key" opens the
        // desktop from a view, returns to it from the robots and backup pages, and leaves it for
        // the last view.
        const QList<std::pair<QString, QStringList>> transitions = {
            {"toggle", {ALARMS, PROGRAM, PROGRAM, PROGRAM, PROGRAM, PROGRAM}},
            {"toggle_split", {SPLIT, SPLIT, PROGRAM, SPLIT, SPLIT, SPLIT}},
            {"show_history", {ALARMS, ALARMS, SPLIT, ALARMS, ALARMS, ALARMS}},
            {"open_menu", {MENU, MENU, MENU, MENU, MENU, MENU}},
            {"close_menu", {PROGRAM, ALARMS, SPLIT, ALARMS, ALARMS, ALARMS}},
            {"back_key", {MENU, MENU, MENU, ALARMS, MENU, MENU}},
        };
        // SETUP for the three menu pages is the tile that `mode_machine` selects before the
        // operation: it means that opening the menu from there leaves the selection alone. From a
        // view, the tile of that view is selected.
        const QStringList preselected{IDE, ALARM, IDE, SETUP, SETUP, SETUP};  // by open_menu
        for (const auto& [op, results] : transitions) {
            for (int i = 0; i < starts.size(); ++i) {
                const QString& start = starts.at(i);
                const QString& result = results.at(i);
                // A menu page keeps the view it was opened from. So the expected view is the
                // result when that is a view, and the starting view otherwise: "open_menu" from
                // SPLIT gives mode MENU with view SPLIT, while "toggle_split" from ROBOTS_PAGE
                // gives SPLIT for both.
                const QString start_view = MENU_PAGES.contains(start) ? ALARMS : start;
                const QString view = MENU_PAGES.contains(result) ? start_view : result;
                // show_history in SPLIT only flips the tab, without a mode change.
                const bool no_mode_change = op == "show_history" && start == SPLIT;
                // One signal is expected even where the mode stays the same, as for "close_menu"
                // from PROGRAM: listeners are told about each accepted setting of a mode and not
                // just about differences.
                const QStringList signals_out = no_mode_change ? QStringList() : QStringList{"mode_changed:" + result};
                // Six operations from six starting modes give 36 rows. The alarms tab is checked
                // for "show_history" alone and the selected tile for "open_menu" alone; the other
                // rows carry the values that switch those checks off.
                QTest::addRow("%s from %s", qPrintable(op), qPrintable(start))
                    << start_view << start << op << result << view << signals_out << (op == "show_history" ? 1 : -1)
                    << (op == "open_menu" ? preselected.at(i) : QString());
            }
        }

        // Rows for single cases. The tile column is left empty, so these rows do not look at the
        // desktop's selection, and the tab is looked at only when a row gives one.
        const auto row = [](const char* name, const QString& start_view, const QString& start, const QString& ops,
                            const QString& mode, const QString& view, const QStringList& signals_out, int tab = -1) {
            QTest::newRow(name) << start_view << start << ops << mode << view << signals_out << tab << QString();
        };
        row("Voltar on the desktop", ALARMS, MENU, "key:6", ALARMS, ALARMS, {"mode_changed:ALARMES"});
        row("Voltar on the robots page", ALARMS, ROBOTS_PAGE, "key:6", MENU, ALARMS, {"mode_changed:MENU"});
        row("Voltar on the backup page", ALARMS, BACKUP_PAGE, "key:6", MENU, ALARMS, {"mode_changed:MENU"});
        row("Escape on the desktop", ALARMS, MENU, "escape", ALARMS, ALARMS, {"mode_changed:ALARMES"});
        row("Escape on the robots page", ALARMS, ROBOTS_PAGE, "escape", MENU, ALARMS, {"mode_changed:MENU"});
        row("Escape on the backup page", ALARMS, BACKUP_PAGE, "escape", MENU, ALARMS, {"mode_changed:MENU"});
        row("robots tile", ALARMS, MENU, "tile:robots", ROBOTS_PAGE, ALARMS, {"mode_changed:ROBÔS"});
        row("alarm tile", PROGRAM, MENU, "tile:alarm", ALARMS, ALARMS, {"mode_changed:ALARMES"});
        row("ide tile", ALARMS, MENU, "tile:ide", PROGRAM, PROGRAM, {"mode_changed:PROGRAMA"});
        row("backup tile", ALARMS, MENU, "tile:backup", BACKUP_PAGE, ALARMS, {"mode_changed:BACKUP"});
        // The order of the two signals matters: the screen is back in its view before the request
        // goes out, so whoever opens the settings finds the view and not the desktop on screen.
        row("setup tile: back in the view before the request", ALARMS, MENU, "tile:setup", ALARMS, ALARMS,
            {"mode_changed:ALARMES", "settings_requested"});
        row("setup tile from the split view", SPLIT, MENU, "tile:setup", SPLIT, SPLIT,
            {"mode_changed:PROGRAMA + ALARMES", "settings_requested"});
        row("display tile", PROGRAM, MENU, "tile:display", PROGRAM, PROGRAM,
            {"mode_changed:PROGRAMA", "display_toggle_requested"});
        // Tile keys are matched with their case: "backup" opens the page in a row above, while
        // "BACKUP" does nothing and sends no signal.
        row("a key of no tile", ALARMS, MENU, "tile:BACKUP", MENU, ALARMS, {});
        // The selected tile is SETUP because `mode_machine` selects it before each row, so key 0
        // has the same effect as choosing the setup tile.
        row("Abrir opens the selected tile", ALARMS, MENU, "key:0", ALARMS, ALARMS,
            {"mode_changed:ALARMES", "settings_requested"});
        // The page is filled with r1 as the current robot and no key has moved the mark, so the
        // key chooses r1. The robot signal comes before the mode change, as it does when a row is
        // chosen directly.
        row("Mostrar chooses the robot at the keyboard position", ALARMS, ROBOTS_PAGE, "key:0", ALARMS, ALARMS,
            {"robot_selected:r1", "mode_changed:ALARMES"});
        row("a robot row chosen: the signal, then the view", ALARMS, ROBOTS_PAGE, "choose:r2", ALARMS, ALARMS,
            {"robot_selected:r2", "mode_changed:ALARMES"});
        row("Buscar na rede stays on the page", ALARMS, ROBOTS_PAGE, "key:1", ROBOTS_PAGE, ALARMS, {"scan_requested"});
        row("Setup of the robots page stays on the page", ALARMS, ROBOTS_PAGE, "key:2", ROBOTS_PAGE, ALARMS,
            {"settings_requested"});
        row("Setup of the backup page stays on the page", ALARMS, BACKUP_PAGE, "key:4", BACKUP_PAGE, ALARMS,
            {"settings_requested"});
        row("back_key three times", PROGRAM, PROGRAM, "back_key back_key back_key", MENU, PROGRAM,
            {"mode_changed:MENU", "mode_changed:PROGRAMA", "mode_changed:MENU"});
        row("back_key twice from the backup page", ALARMS, BACKUP_PAGE, "back_key back_key", ALARMS, ALARMS,
            {"mode_changed:MENU", "mode_changed:ALARMES"});
        // Three calls give two signals. The first opens the alarms on the history tab, the second
        // finds the history on screen and goes back to the first tab without setting a mode, and
        // the third sets the mode and the history tab again.
        row("show_history three times", PROGRAM, PROGRAM, "show_history show_history show_history", ALARMS, ALARMS,
            {"mode_changed:ALARMES", "mode_changed:ALARMES"}, 1);
        // In the split view the alarms are on screen already, so each call just flips the tab: 0
        // to 1 and back to 0, with no signal.
        row("show_history twice in the split view", SPLIT, SPLIT, "show_history show_history", SPLIT, SPLIT, {}, 0);
        row("the same mode again", PROGRAM, PROGRAM, "set:PROGRAMA", PROGRAM, PROGRAM, {"mode_changed:PROGRAMA"});
        row("Ativos and Histórico keys", ALARMS, ALARMS, "key:1", ALARMS, ALARMS, {}, 1);
        // A text that is not exactly one of the mode names is ignored: the mode stays, and no
        // signal is sent. The next two rows do the same with a missing accent and with a tile key.
        row("a softkey label is no mode", ALARMS, ALARMS, "set:Programa", ALARMS, ALARMS, {});
        row("a mode without its circumflex", ALARMS, MENU, "set:ROBOS", MENU, ALARMS, {});
        row("the desktop's backup key is no mode", PROGRAM, PROGRAM, "set:backup", PROGRAM, PROGRAM, {});
    }

    void mode_machine()
    {
        QFETCH(QString, start_view);
        QFETCH(QString, start_mode);
        QFETCH(QString, ops);
        QFETCH(QString, mode);
        QFETCH(QString, view);
        QFETCH(QStringList, signals);
        QFETCH(int, tab);
        QFETCH(QString, tile);

        Fixture f;
        // The window must be active, because the rows that end on a menu page compare the focus
        // widget at the end.
        QVERIFY(f.show_active());
        f.screen.set_robots(ROBOT_LIST, QStringLiteral("r1"));
        // The view is set first and the starting mode after it, so that a menu page remembers the
        // view it was opened from. Setting the page alone would leave the initial PROGRAM as the
        // view to return to.
        f.screen.set_mode(start_view);
        f.screen.set_mode(start_mode);
        // A known selection for each row: it is what "Abrir" opens, and it shows whether
        // `open_menu` changed the selection. The log is cleared right after, since the two mode
        // settings above have already sent signals.
        f.screen.desktop()->select(SETUP);
        f.emitted.clear();

        // The operations are split at single spaces, so no operation or argument may contain one.
        for (const QString& op : ops.split(u' '))
            run(f, op);

        QCOMPARE(f.screen.mode(), mode);
        QCOMPARE(f.screen.view(), view);
        QCOMPARE(f.emitted, signals);
        if (tab >= 0)
            QCOMPARE(f.screen.tabs()->currentIndex(), tab);
        if (!tile.isEmpty())
            QCOMPARE(selected_tile(f.screen), tile);

        // Whatever path led here, the whole look must be that of the mode reached. `LOOKS` is
        // constant, so looking up an unknown mode gives an empty `Look` and the comparisons below
        // fail. The robots set above go to the robots page and the tabs, not to the backup page,
        // whose look is the one without robots.
        const Look& look = LOOKS[mode];
        QCOMPARE(visible_parts(f.screen), look.parts);
        QCOMPARE(f.labels(), look.labels);
        QCOMPARE(f.enabled(), look.enabled);
        QCOMPARE(f.screen.cell_screen()->text(), mode);
        // On a menu page the page itself must hold the keyboard focus, or arrow keys and Escape
        // would go to a hidden widget.
        if (MENU_PAGES.contains(mode))
            QCOMPARE(QApplication::focusWidget(), menu_page(f.screen));
    }

    void split_sizes_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("400") << 400 << QList<int>{220, 180};
        // Both shares are cut down separately: 333 × 0.55 = 183.15 gives 183 and 333 × 0.45 =
        // 149.85 gives 149. They add up to 332, so the second is not simply the rest of the
        // height.
        QTest::newRow("333") << 333 << QList<int>{183, 149};
        // A body without a height would give two zeros; the first share is raised to 1, so the
        // pair is never entirely zero.
        QTest::newRow("not laid out: 0") << 0 << QList<int>{1, 0};
        QTest::newRow("not laid out: 1") << 1 << QList<int>{1, 0};
    }

    void split_sizes()
    {
        QFETCH(int, height);
        QFETCH(QList<int>, sizes);
        // The namespace is needed: this slot has the same name and would hide the function under
        // test.
        QCOMPARE(tp::split_sizes(height), sizes);
    }

    void split_view_sizes_the_body_every_time()
    {
        Fixture f;
        QVERIFY(f.show_active());
        // Compares the ratio by cross-multiplying, which avoids division. Moving one pixel from
        // one part to the other changes the difference by 45 + 55 = 100, so two pixels are
        // allowed: {222, 178} gives 9990 - 9790 = 200 and passes, {223, 177} gives 300 and fails.
        const auto shares_55_45 = [&f] {
            const QList<int> sizes = f.screen.body()->sizes();
            // The splitter fits the two sizes to the room its handle leaves.
            return sizes.size() == 2 && std::abs(sizes[0] * 45 - sizes[1] * 55) <= 2 * 100;
        };
        f.screen.set_mode(SPLIT);
        QVERIFY(shares_55_45());
        // Stands for a user dragging the handle. The dragged sizes do not survive leaving the
        // view: coming back through the setup tile divides the body again.
        f.screen.body()->setSizes({100, 400});
        QVERIFY(!shares_55_45());
        f.screen.open_menu();
        Q_EMIT f.screen.desktop()->chosen(SETUP);
        QCOMPARE(f.screen.mode(), SPLIT);
        QVERIFY(shares_55_45());
    }

    void a_mode_change_scrolls_to_the_current_line_afterwards()
    {
        Fixture f;
        QVERIFY(f.show_active());
        f.screen.set_snapshot(program_snapshot(200, 150));
        f.screen.code()->moveCursor(QTextCursor::Start);
        // The screen is in PROGRAM already; setting it again still counts as a mode change and
        // queues the scroll.
        f.screen.set_mode(PROGRAM);
        QCOMPARE(f.screen.code()->textCursor().blockNumber(), 0);  // not yet: queued
        QCoreApplication::processEvents();
        QCOMPARE(f.screen.code()->textCursor().blockNumber(), 149);
    }

    void window_mode_hides_the_window_buttons_in_every_mode()
    {
        Fixture f;
        f.screen.set_window_mode(true);
        QCOMPARE(f.screen.desktop()->tile(DISPLAY)->label(), DISPLAY_TO_TP.label);
        // Changing the mode shows and hides parts of the screen, so the window buttons are checked
        // after each change: none of the six modes may bring them back while the window mode is
        // on.
        for (const QString& mode : {PROGRAM, ALARMS, SPLIT, MENU, ROBOTS_PAGE, BACKUP_PAGE}) {
            f.screen.set_mode(mode);
            QVERIFY(!f.screen.btn_min()->isVisibleTo(&f.screen));
            QVERIFY(!f.screen.btn_close()->isVisibleTo(&f.screen));
        }
        f.screen.set_window_mode(false);
        QVERIFY(f.screen.btn_min()->isVisibleTo(&f.screen));
        QVERIFY(f.screen.btn_close()->isVisibleTo(&f.screen));
        // The display tile is the last desktop item. Outside the window mode it gets its own label
        // back; inside it, the label offers the way back to the pendant.
        QCOMPARE(f.screen.desktop()->tile(DISPLAY)->label(), DESKTOP_ITEMS.last().look.label);
    }

    void header_buttons_and_arm_cell_report_clicks()
    {
        Fixture f;
        f.screen.btn_min()->click();
        f.screen.btn_close()->click();
        QCOMPARE(f.emitted, (QStringList{"minimize_requested", "close_requested"}));
    }

    void arm_cell_takes_left_presses_only_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("clicks");
        QTest::newRow("left press") << int(QEvent::MouseButtonPress) << int(Qt::LeftButton) << 1;
        // A quick second click reaches a widget as a double click event and not as a press. It has
        // to count as well, or two fast clicks on the cell would switch the arm only once.
        QTest::newRow("left double click: a second press") << int(QEvent::MouseButtonDblClick) << int(Qt::LeftButton)
                                                           << 1;
        QTest::newRow("right press") << int(QEvent::MouseButtonPress) << int(Qt::RightButton) << 0;
        QTest::newRow("middle press") << int(QEvent::MouseButtonPress) << int(Qt::MiddleButton) << 0;
    }

    void arm_cell_takes_left_presses_only()
    {
        QFETCH(int, type);
        QFETCH(int, button);
        QFETCH(int, clicks);
        PressCatcher parent;
        // The parent owns the cell and deletes it when it goes out of scope. The size is set by
        // hand because nothing here is laid out and `mouse()` aims at the centre.
        auto* cell = new ClickCell(QStringLiteral("ARM2"), &parent);
        cell->resize(60, 20);
        QSignalSpy clicked(cell, &ClickCell::clicked);
        mouse(cell, QEvent::Type(type), Qt::MouseButton(button));
        QCOMPARE(clicked.count(), clicks);
        // Also holds for the right and middle buttons: the cell ignores them as clicks but still
        // accepts the event, so a press on it never reaches whatever lies behind.
        QCOMPARE(parent.presses, 0);  // the press stops at the cell

        // The same events on the cell inside a screen, to show that its click is passed on as the
        // screen's own request. No reading has arrived, so the cell is still hidden; the event is
        // sent to it directly.
        Fixture f;
        f.screen.cell_arm()->resize(60, 20);
        mouse(f.screen.cell_arm(), QEvent::Type(type), Qt::MouseButton(button));
        QCOMPARE(f.emitted, clicks ? QStringList{"arm_requested"} : QStringList());
    }

    // ---- backup page keys ----

    void backup_page_keys_data()
    {
        QTest::addColumn<int>("robots");
        QTest::addColumn<int>("unmarked");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("enabled");

        const QStringList idle_all{"Fazer backup", "Desmarcar todos", "Abrir pasta", "Detalhes", "Setup", "", "Voltar"};
        const QStringList idle_some{"Fazer backup", "Marcar todos", "Abrir pasta", "Detalhes", "Setup", "", "Voltar"};
        const QStringList busy_all{"Fazer backup", "Desmarcar todos", "Abrir pasta", "Detalhes", "Setup", "Cancelar",
                                   "Voltar"};
        // With no robots there is nothing marked, so the key offers to mark and not to unmark,
        // although no robot is unmarked either.
        QTest::newRow("no robots") << 0 << 0 << false << idle_some << "1111101";
        QTest::newRow("every robot marked") << 3 << 0 << false << idle_all << "1111101";
        QTest::newRow("one robot unmarked") << 3 << 1 << false << idle_some << "1111101";
        // While a backup runs, starting another one and the settings are locked (keys 0 and 4) and
        // key 5 becomes "Cancelar". Marking, the folder, the details and the way back stay
        // available.
        QTest::newRow("a backup running") << 3 << 0 << true << busy_all << "0111011";
    }

    void backup_page_keys()
    {
        QFETCH(int, robots);
        QFETCH(int, unmarked);
        QFETCH(bool, running);
        QFETCH(QStringList, labels);
        QFETCH(QString, enabled);

        Fixture f;
        QList<BackupRobot> list;
        for (int i = 0; i < robots; ++i)
            list.append({QStringLiteral("r%1").arg(i), QStringLiteral("Robô %1").arg(i), QStringLiteral("10.0.0.%1").arg(i)});
        f.screen.backup_page()->set_robots(list);
        for (int i = 0; i < unmarked; ++i)
            f.screen.backup_page()->rows().value(list.at(i).id)->toggle_check();
        f.screen.set_backup_running(running);  // on the program page: only remembered
        QCOMPARE(f.labels(), LOOKS[PROGRAM].labels);
        f.screen.set_mode(BACKUP_PAGE);
        QCOMPARE(f.labels(), labels);
        QCOMPARE(f.enabled(), enabled);
    }

    void backup_keys_follow_the_run_and_the_marks()
    {
        Fixture f;
        BackupPage* page = f.screen.backup_page();
        page->set_robots({{"r1", "Solda 1", "10.0.0.11"}, {"r2", "Solda 2", "10.0.0.12"}});
        f.screen.set_mode(BACKUP_PAGE);
        QCOMPARE(f.labels().at(1), QStringLiteral("Desmarcar todos"));
        page->rows().value("r2")->toggle_check();  // marks_changed relabels at once
        QCOMPARE(f.labels().at(1), QStringLiteral("Marcar todos"));
        // With one robot unmarked the key marks the rest instead of reversing each mark, so both
        // robots are marked afterwards and the label turns over.
        f.press(1);
        QCOMPARE(page->marked(), (QStringList{"r1", "r2"}));
        QCOMPARE(f.labels().at(1), QStringLiteral("Desmarcar todos"));

        // These three requests are signals of the page and not of the screen, so the fixture's log
        // does not hold them and they need spies of their own.
        QSignalSpy started(page, &BackupPage::start_requested);
        QSignalSpy opened(page, &BackupPage::open_requested);
        QSignalSpy details(page, &BackupPage::details_requested);
        f.press(0);
        f.press(2);
        f.press(3);
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toStringList(), (QStringList{"r1", "r2"}));
        // No row has been chosen on the page, so the folder and the details are asked for r1, the
        // first robot. The start request above carries the ids of the marked robots instead.
        QCOMPARE(opened.first().first().toString(), QStringLiteral("r1"));
        QCOMPARE(details.first().first().toString(), QStringLiteral("r1"));

        f.emitted.clear();
        f.screen.set_backup_running(true);
        QCOMPARE(f.enabled(), QStringLiteral("0111011"));
        f.press(5);
        QCOMPARE(f.emitted, QStringList{"backup_cancel_requested"});
        // The end of a run restores the keys while the page stays on screen, with no mode change
        // to rebuild them.
        f.screen.set_backup_running(false);
        QCOMPARE(f.enabled(), QStringLiteral("1111101"));
        QCOMPARE(f.labels().at(5), QString());
        QCOMPARE(f.screen.mode(), BACKUP_PAGE);
    }

    void an_empty_backup_page_asks_for_no_marks()
    {
        Fixture f;
        f.screen.set_mode(BACKUP_PAGE);
        QSignalSpy marks(f.screen.backup_page(), &BackupPage::marks_changed);
        QSignalSpy opened(f.screen.backup_page(), &BackupPage::open_requested);
        QSignalSpy details(f.screen.backup_page(), &BackupPage::details_requested);
        f.press(1);
        f.press(2);
        f.press(3);
        QCOMPARE(marks.count(), 0);
        QCOMPARE(f.labels().at(1), QStringLiteral("Marcar todos"));
        // Without robots the folder key still sends its request, with an empty id, so a listener
        // has to accept one. The details key sends nothing, as there is no robot to describe, and
        // the marking key reports no change of marks.
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toString(), QString());
        QCOMPARE(details.count(), 0);
    }

    // ---- robots ----

    void robot_list_goes_to_the_page_and_the_tabs()
    {
        Fixture f;
        // One pending fault for each robot, so the count below tells directly which robots the
        // list lets through: 1 for a chosen robot, 3 for none.
        f.model.set_events({make_event("r2", "FALHA", "b"), make_event("r1", "FALHA", "a"),
                            make_event("r3", "FALHA", "c")});
        f.screen.set_robots(ROBOT_LIST, QStringLiteral("r2"));
        QCOMPARE(f.screen.robots_page()->order(), (QList<QString>{"r1", "r2", "r3"}));
        QCOMPARE(f.screen.robot_bar()->order(), (QList<QString>{"r1", "r2"}));
        QCOMPARE(f.screen.robot_tabs().size(), 2);
        QCOMPARE(f.screen.robot_tabs().value("r1")->text(), QStringLiteral("Solda 1"));
        QVERIFY(f.screen.robot_tabs().value("r2")->isChecked());
        QVERIFY(f.screen.robots_page()->rows().value("r2")->current());
        QCOMPARE(f.screen.proxy()->robot_id(), std::optional<QString>("r2"));
        QCOMPARE(f.screen.count()->text(), QStringLiteral("1"));

        // No current robot removes the robot filter, so the list covers every robot; it does not
        // empty the list.
        f.screen.set_current_robot(std::nullopt);
        QCOMPARE(f.screen.proxy()->robot_id(), std::nullopt);
        QCOMPARE(f.screen.count()->text(), QStringLiteral("3"));

        // With no robot to show, the tab bar hides as a whole, but the robots page keeps its three
        // rows and the alarm list still follows the current robot. A robot without a tab can
        // therefore be the current one.
        QList<RobotEntry> untabbed = ROBOT_LIST;
        for (RobotEntry& robot : untabbed)
            robot.shown = false;
        f.screen.set_robots(untabbed, QStringLiteral("r1"));
        QVERIFY(f.screen.robot_tabs().isEmpty());
        QVERIFY(!f.screen.robot_bar()->isVisibleTo(&f.screen));
        QCOMPARE(f.screen.robots_page()->order().size(), 3);
        QCOMPARE(f.screen.count()->text(), QStringLiteral("1"));
    }

    void badges_go_to_the_row_and_the_tab()
    {
        Fixture f;
        f.screen.set_robots(ROBOT_LIST, QStringLiteral("r1"));
        // One call feeds two places: the row takes the kind, the count, the status and its colour,
        // while the tab takes the kind and the count in its text and the fourth argument as its
        // tooltip.
        f.screen.set_robot_badge("r1", "alarm", 2, "2 falhas pendentes", "Online", "#16a34a");
        RobotRow* row = f.screen.robots_page()->rows().value("r1");
        QCOMPARE(row->kind(), QStringLiteral("alarm"));
        QCOMPARE(row->pending(), 2);
        QCOMPARE(row->status(), QStringLiteral("Online"));
        QCOMPARE(row->status_color(), QColor("#16a34a"));
        QToolButton* tab = f.screen.robot_tabs().value("r1");
        QCOMPARE(tab->toolTip(), QStringLiteral("2 falhas pendentes"));
        QCOMPARE(tab->property("kind").toString(), QStringLiteral("alarm"));
        QVERIFY(tab->text().contains(QStringLiteral("⚠2")));

        // Four arguments: an empty status in grey.
        f.screen.set_robot_badge("r3", "offline", 0, "sem aba");
        RobotRow* untabbed = f.screen.robots_page()->rows().value("r3");
        QCOMPARE(untabbed->kind(), QStringLiteral("offline"));
        QCOMPARE(untabbed->status(), QString());
        QCOMPARE(untabbed->status_color(), QColor("#6b7280"));
        QVERIFY(!f.screen.robot_tabs().contains("r3"));

        // A badge for an id that is in neither list is dropped; it must not create a row or a tab.
        f.screen.set_robot_badge("nobody", "alarm", 9, "x");
        QCOMPARE(f.screen.robots_page()->rows().size(), 3);
        QCOMPARE(f.screen.robot_tabs().size(), 2);
    }

    void robot_wishes_are_passed_on()
    {
        Fixture f;
        f.screen.set_robots(ROBOT_LIST, QStringLiteral("r1"));
        f.screen.robot_tabs().value("r2")->click();
        // r3 has no tab, so toggling its check asks for one: the signal ends in ":1". The screen
        // passes the wish on, and the tabs change when a new robot list is set.
        f.screen.robots_page()->rows().value("r3")->toggle_check();
        QCOMPARE(f.emitted, (QStringList{"robot_selected:r2", "robot_tab_toggled:r3:1"}));
        QCOMPARE(f.screen.mode(), PROGRAM);  // the tab bar changes nothing itself
    }

    // ---- header cells and running program ----

    void robot_and_read_cells()
    {
        Fixture f;
        f.screen.set_robot("Solda 1", "Reconectando", "#f59e0b", "Tempo esgotado");
        f.screen.set_read("10:15:02");
        QCOMPARE(f.screen.cell_robot()->text(), QStringLiteral("Solda 1"));
        QCOMPARE(f.screen.cell_conn()->text(), QStringLiteral("Reconectando"));
        QCOMPARE(f.screen.cell_conn()->styleSheet(), QStringLiteral("color: #f59e0b;"));
        QCOMPARE(f.screen.cell_conn()->toolTip(), QStringLiteral("Tempo esgotado"));
        QCOMPARE(f.screen.cell_read()->text(), QStringLiteral("10:15:02"));
    }

    void long_texts_keep_to_their_cells_data()
    {
        QTest::addColumn<double>("s");
        QTest::addColumn<bool>("long_name");  // else a long alarm text
        for (const double s : {0.7, 1.0, 1.3}) {
            QTest::addRow("name at %.1f", s) << s << true;
            QTest::addRow("alarm at %.1f", s) << s << false;
        }
    }

    // A long robot name, or a long alarm text, is cut short within its cell:
    // the screen still fits the display area, and every header cell keeps
    // the place it has beside short texts.
    void long_texts_keep_to_their_cells()
    {
        // Two screens are compared, one with short texts and one with a single long text, either
        // the name or the alarm. Any cell whose place differs between them has been pushed by that
        // text.
        QFETCH(double, s);
        QFETCH(bool, long_name);
        const QString alarm = QStringLiteral("Emergência acionada na célula porque a porta de acesso do lado esquerdo "
                                             "foi aberta durante o ciclo automático do robô de solda");
        StyledScreen plain(s, QStringLiteral("Solda 1"));
        StyledScreen longer(s, long_name ? LONG_NAME : QStringLiteral("Solda 1"));
        // Two faults, so that the line has to end in "(+1)": a cut at the very end would lose the
        // count. When the name is the long text, both alarms are short.
        const QList<EventPtr> pending{make_event("r1", "FALHA", long_name ? QStringLiteral("Colisão") : alarm),
                                      make_event("r1", "FALHA", QStringLiteral("Colisão"))};
        plain.screen.set_messages({make_event("r1", "FALHA", QStringLiteral("Colisão")), pending.at(1)}, nullptr);
        longer.screen.set_messages(pending, nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(&longer.host));
        QVERIFY(QTest::qWaitForWindowExposed(&plain.host));

        // Fails if the long text raised the layout's minimum width, because the host would then
        // have been forced beyond the display area.
        QCOMPARE(longer.host.size(), longer.area);
        const auto header = [](const TPScreen& screen) {
            return QList<QWidget*>{screen.msg_icon(),    screen.cell_robot(), screen.cell_conn(), screen.cell_state(),
                                   screen.cell_arm(),    screen.cell_screen(), screen.cell_read(), screen.btn_min(),
                                   screen.btn_close(), screen.msg_line()};
        };
        const QList<QWidget*> cells = header(longer.screen);
        const QList<QWidget*> beside = header(plain.screen);
        for (int i = 0; i < cells.size(); ++i)
            QCOMPARE(cells.at(i)->geometry(), beside.at(i)->geometry());

        QLabel* cut = long_name ? longer.screen.cell_robot() : longer.screen.msg_line();
        QVERIFY(cut->text().contains(u'…'));
        QVERIFY(cut->fontMetrics().horizontalAdvance(cut->text()) <= cut->contentsRect().width());
        if (long_name) {
            // The name is cut at its end: without the ellipsis the rest must be the start of the
            // full name. The whole name stays available in the tooltip.
            QVERIFY(LONG_NAME.startsWith(cut->text().chopped(1)));
            QCOMPARE(cut->toolTip(), LONG_NAME);
        } else {
            // The fault's number and the count of the others stay in sight.
            QVERIFY(cut->text().startsWith(QStringLiteral("28965/4: Emergência")));
            QVERIFY(cut->text().endsWith(QStringLiteral("(+1)")));
            QCOMPARE(cut->toolTip(), describe(pending.first()->event(), QStringLiteral("r1")));
        }
        QCOMPARE(plain.screen.cell_robot()->text(), QStringLiteral("Solda 1"));
        // Four spaces part the text from the count. The second pending fault is the one counted,
        // not shown.
        QCOMPARE(plain.screen.msg_line()->text(), QStringLiteral("28965/4: Colisão    (+1)"));
    }

    // A name as a scanned controller may give it shows in the tooltips as
    // written: never as markup, whose images Qt would load.
    void robot_name_tooltips_show_as_written()
    {
        Fixture f;
        const QString name = QStringLiteral("<img src=\"/dev/zero\">Solda <b>1</b>");
        f.screen.set_robots({{QStringLiteral("r1"), name, QStringLiteral("10.0.0.11"), true}}, QStringLiteral("r1"));
        f.screen.backup_page()->set_robots({{QStringLiteral("r1"), name, QStringLiteral("10.0.0.11")}});
        f.screen.set_robot(name, QStringLiteral("Online"), QStringLiteral("white"), QString());
        const QList<QWidget*> named{f.screen.cell_robot(), f.screen.robots_page()->rows().value("r1"),
                                    f.screen.backup_page()->rows().value("r1")};
        for (const QWidget* widget : named) {
            // As a tooltip reads its text.
            QTextDocument shown;
            // Qt's tooltip makes the same guess about its text. Either way of setting the tooltip
            // passes, plain or escaped, as long as the name appears literally in the end.
            if (Qt::mightBeRichText(widget->toolTip()))
                shown.setHtml(widget->toolTip());
            else
                shown.setPlainText(widget->toolTip());
            QCOMPARE(shown.toPlainText(), name);
        }
    }

    void sequence_numbers_fit_their_column_data()
    {
        QTest::addColumn<double>("s");
        for (const double s : {0.7, 1.0, 1.15, 1.3, 1.5})
            QTest::newRow(qPrintable(QString::number(s))) << s;
    }

    // The controller's sequence numbers run to seven digits: the "Num."
    // column shows them whole, in the bold of a pending fault, at every scale.
    void sequence_numbers_fit_their_column()
    {
        QFETCH(double, s);
        StyledScreen styled(s, QStringLiteral("Solda 1"));
        QList<EventPtr> events;
        // Two numbers of seven digits and one of six. The widest is not assumed to be the first:
        // the column is measured over all its cells.
        for (const char* seq : {"9999999", "2499999", "888888"}) {
            Event ev = event_of(QStringLiteral("r1"), QStringLiteral("FALHA"), QStringLiteral("Colisão"));
            // The number column reads its value from the raw line, so the number is placed there,
            // between the time and the dot.
            ev.raw = QStringLiteral("2024-05-02 10:00:00 %1.28965/04 SYS : Colisão").arg(QLatin1String(seq));
            events.append(listed(ev));
        }
        styled.model.set_events(events);
        styled.screen.set_mode(ALARMS);
        QVERIFY(QTest::qWaitForWindowExposed(&styled.host));
        // The needed width is asked through the base class because `QTableView` makes its own
        // override of `sizeHintForColumn` protected.
        QTableView* table = styled.screen.table();
        QCOMPARE(table->model()->rowCount(), 3);
        QCOMPARE(table->model()->index(0, COL_NUM).data().toString(), QStringLiteral("9999999"));
        // The width the view's own delegate asks for its widest cell, margins included.
        const int needed = static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(COL_NUM);
        QVERIFY2(needed <= table->columnWidth(COL_NUM),
                 qPrintable(QStringLiteral("%1 px needed, %2 px wide").arg(needed).arg(table->columnWidth(COL_NUM))));
    }

    void message_icon_words_fit_their_box_data()
    {
        QTest::addColumn<double>("s");
        QTest::addColumn<QString>("severity");
        // False for a word too wide for the box, which must get a smaller font and still span more
        // than half of the image. True for a word that fits as it is: it keeps its size and need
        // span only more than a quarter.
        QTest::addColumn<bool>("style_size");  // painted in the style sheet's font
        QTest::newRow("WARNING at 0.7") << 0.7 << "AVISO" << false;
        QTest::newRow("WARNING at 1.0") << 1.0 << "AVISO" << false;
        QTest::newRow("WARNING at 1.3") << 1.3 << "AVISO" << false;
        QTest::newRow("ALARM at 1.0") << 1.0 << "FALHA" << true;
        QTest::newRow("INFO at 1.3") << 1.3 << "INFO" << true;
    }

    // The icon's words show whole inside its box, clear of its border, at
    // every scale; a word that fits keeps the style sheet's font.
    void message_icon_words_fit_their_box()
    {
        QFETCH(double, s);
        QFETCH(QString, severity);
        QFETCH(bool, style_size);
        StyledScreen styled(s, QStringLiteral("Solda 1"));
        styled.screen.set_messages({}, make_event("r1", severity, QStringLiteral("Bateria do encoder fraca"), true));
        QVERIFY(QTest::qWaitForWindowExposed(&styled.host));
        QLabel* icon = styled.screen.msg_icon();
        QCOMPARE(icon->width(), rounding::scaled_margin(58, s));

        // Columns of the icon where the white text shows on its face.
        const QImage image = icon->grab().toImage();
        // A column counts as text when one of its pixels has all three colour channels above 150,
        // that is, nearly white; a coloured face has at least one lower channel. The first and
        // last such columns give the extent of the drawn word.
        QList<int> text_columns;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (std::min({c.red(), c.green(), c.blue()}) > 150) {
                    text_columns.append(x);
                    break;
                }
            }
        }
        QVERIFY(!text_columns.isEmpty());
        const int border = rounding::scaled_margin(1, s);
        QVERIFY2(text_columns.first() > border && text_columns.last() < image.width() - 1 - border,
                 qPrintable(QStringLiteral("text from %1 to %2 in %3 px")
                                .arg(text_columns.first())
                                .arg(text_columns.last())
                                .arg(image.width())));
        // The word still spans the box: no smaller than it needs.
        QVERIFY(text_columns.last() - text_columns.first() > image.width() / (style_size ? 4 : 2));
        const auto* fitted = qobject_cast<FittedLabel*>(icon);
        QVERIFY(fitted);
        // Checks both directions: a fitting word must keep the style sheet's size, and a word that
        // does not fit must not.
        QCOMPARE(fitted->fitted_font().pixelSize() == icon->font().pixelSize(), style_size);
    }

    void state_cell_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("property");
        // Only the exact word "Running" is shortened to "Run"; the lower-case form in the next row
        // keeps its text but gets the same property, and with it the same colouring.
        QTest::newRow("Running") << "Running" << "Run" << "run";
        QTest::newRow("running, lower case") << "running" << "running" << "run";
        QTest::newRow("Held") << "Held" << "HOLD" << "hold";
        QTest::newRow("held for a reason") << "held (pause)" << "HOLD" << "hold";
        QTest::newRow("HOLD") << "HOLD" << "HOLD" << "hold";
        // "Holding" is neither "hold" nor something that begins with "held", so it counts as
        // running and shows as written. An empty state also counts as running.
        QTest::newRow("Holding") << "Holding" << "Holding" << "run";
        QTest::newRow("empty") << "" << "" << "run";
    }

    void state_cell()
    {
        QFETCH(QString, state);
        QFETCH(QString, text);
        QFETCH(QString, property);
        Fixture f;
        Snapshot snap = program_snapshot();
        snap.state = state;
        f.screen.set_snapshot(snap);
        QCOMPARE(f.screen.cell_state()->text(), text);
        QCOMPARE(f.screen.cell_state()->property("state").toString(), property);
        // The listing takes its held look from the same decision as the cell, so the two cannot
        // disagree about one reading.
        QCOMPARE(f.screen.code()->held(), property == "hold");
    }

    void arm_cell_data()
    {
        QTest::addColumn<int>("arm");
        QTest::addColumn<QList<int>>("arms");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a failed reading: ARM0, hidden") << 0 << QList<int>{} << false;
        QTest::newRow("one arm") << 1 << QList<int>{1} << false;
        QTest::newRow("two arms") << 2 << QList<int>{1, 2} << true;
        QTest::newRow("three arms") << 3 << QList<int>{1, 2, 3} << true;
    }

    void arm_cell()
    {
        QFETCH(int, arm);
        QFETCH(QList<int>, arms);
        QFETCH(bool, shown);
        // The cell's visibility depends on the number of arms alone. A failed reading that still
        // knows two arms must leave the cell there, or the user could not switch to the other arm.
        for (const bool ok : {true, false}) {
            Fixture f;
            Snapshot snap = program_snapshot();
            snap.ok = ok;
            snap.arm = arm;
            snap.arms = arms;
            f.screen.set_snapshot(snap);
            QCOMPARE(f.screen.cell_arm()->text(), QStringLiteral("ARM%1").arg(arm));
            QCOMPARE(f.screen.cell_arm()->isVisibleTo(&f.screen), shown);
        }
    }

    void no_program_view_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("ctx_main");
        QTest::newRow("no motion program, with the reader's text")
            << true << "Nenhum programa de movimento ativo" << "" << "Nenhum programa de movimento ativo" << "P: —";
        QTest::newRow("a failed reading") << false << "OSError: tempo esgotado" << "MAIN_CELL"
                                          << "OSError: tempo esgotado" << "P: MAIN_CELL";
        // An empty error text must not leave an empty page: a general sentence takes its place.
        QTest::newRow("a failed reading without text")
            << false << "" << "" << "Sem programa de movimento ativo." << "P: —";
        // A control character shows as a caret and the character 64 places above it: 0x1b + 0x40 =
        // 0x5b gives "^[" and 0x07 gives "^G". Shown raw it could be invisible or break the line.
        QTest::newRow("a controller's control characters in the name show as marks")
            << false << "OSError: tempo esgotado" << QString::fromLatin1("MAIN\x1b[0m\x07") << "OSError: tempo esgotado"
            << "P: MAIN^[[0m^G";
        QTest::newRow("a controller's reply in the reason shows its control characters as marks")
            << false << QString::fromLatin1("FtpTransientError: 450 \x1b[31mocupado\x07\x01") << ""
            << "FtpTransientError: 450 ^[[31mocupado^G^A" << "P: —";
    }

    void no_program_view()
    {
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QFETCH(QString, main);
        QFETCH(QString, listing);
        QFETCH(QString, ctx_main);
        Fixture f;
        Snapshot running = program_snapshot(12, 3);
        // The first line waits for a signal and is the current one, so the wait bar is on screen.
        // The next reading then has something to clear away, which a fresh screen would not prove.
        running.lines = QStringList{"WAIT FOR I12_X", "", ""};
        running.line = 1;
        f.screen.set_snapshot(running);  // a listing and a wait bar to replace
        QVERIFY(f.screen.wait_bar()->isVisibleTo(f.screen.program_page()));

        Snapshot snap;
        snap.ok = ok;
        snap.error = error;
        snap.main = main;
        snap.read_at = QStringLiteral("10:20:00");
        if (ok)
            snap.arms = {1};
        f.screen.set_snapshot(snap);
        QCOMPARE(f.screen.code()->toPlainText(), listing);
        QVERIFY(f.screen.code()->placeholder());
        // The cell shows a dash and its property is set to an empty string, so the colour of the
        // earlier running state goes away.
        QCOMPARE(f.screen.cell_state()->text(), QStringLiteral("—"));
        QCOMPARE(f.screen.cell_state()->property("state").toString(), QString());
        QCOMPARE(f.screen.ctx_main()->text(), ctx_main);
        QCOMPARE(f.screen.ctx_current()->text(), QString());
        QCOMPARE(f.screen.ctx_info()->text(), QStringLiteral("10:20:00"));
        QVERIFY(!f.screen.wait_bar()->isVisibleTo(f.screen.program_page()));
        // The snapshot is kept even when the reading failed or found no program, so the details
        // box can still tell the reason.
        QCOMPARE(f.screen.snapshot(), std::optional(snap));
    }

    void program_view_texts_and_tooltips_data()
    {
        QTest::addColumn<QString>("compiled");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("info_tip");
        QTest::newRow("both") << "02-05-24 09:00" << "VD:/mem/PICK.pdl"
                              << "Compilado em 02-05-24 09:00\nTexto: VD:/mem/PICK.pdl";
        QTest::newRow("compile time only") << "02-05-24 09:00" << "" << "Compilado em 02-05-24 09:00";
        QTest::newRow("source only") << "" << "decodificado" << "Texto: decodificado";
        QTest::newRow("neither: no tooltip") << "" << "" << "";
    }

    void program_view_texts_and_tooltips()
    {
        QFETCH(QString, compiled);
        QFETCH(QString, source);
        QFETCH(QString, info_tip);
        Fixture f;
        Snapshot snap = program_snapshot(20, 12);
        // The chain runs from the outermost program to the innermost, each with its own line. It
        // fills the tooltip only: the label still shows PICK, the program named by the snapshot,
        // and not the last name of the chain.
        snap.chain = {{"A", 57}, {"B", 12}};
        snap.compiled = compiled;
        snap.text_source = source;
        f.screen.set_snapshot(snap);
        QCOMPARE(f.screen.ctx_main()->text(), QStringLiteral("P: MAIN_CELL"));
        QCOMPARE(f.screen.ctx_current()->text(), QStringLiteral("C: PICK"));
        QCOMPARE(f.screen.ctx_current()->toolTip(), QStringLiteral("A (57) → B (12)"));
        QCOMPARE(f.screen.ctx_info()->text(), QStringLiteral("linha 12  ·  10:15:00"));
        QCOMPARE(f.screen.ctx_info()->toolTip(), info_tip);
        QCOMPARE(f.screen.code()->current(), 12);
        QVERIFY(!f.screen.code()->placeholder());
    }

    // A motion program the controller lists without a call chain: the reader
    // gives the program's own name, line and text, and they are shown.
    void a_program_without_a_call_chain_is_shown()
    {
        Fixture f;
        Snapshot snap = program_snapshot(8, 5);
        snap.chain.clear();
        // The program's own name takes the place of the called one, so both labels read MAIN_CELL.
        // An empty chain must not be taken for the absence of a program.
        snap.program = snap.main;
        f.screen.set_snapshot(snap);
        QCOMPARE(f.screen.cell_state()->text(), QStringLiteral("Run"));
        QCOMPARE(f.screen.cell_state()->property("state").toString(), QStringLiteral("run"));
        QCOMPARE(f.screen.ctx_main()->text(), QStringLiteral("P: MAIN_CELL"));
        QCOMPARE(f.screen.ctx_current()->text(), QStringLiteral("C: MAIN_CELL"));
        QCOMPARE(f.screen.ctx_info()->text(), QStringLiteral("linha 5  ·  10:15:00"));
        QVERIFY(!f.screen.code()->placeholder());
        QCOMPARE(f.screen.code()->toPlainText(), snap.lines->join(u'\n'));
        QCOMPARE(f.screen.code()->current(), 5);
    }

    void listing_is_kept_for_the_same_key()
    {
        Fixture f;
        Snapshot first = program_snapshot(3, 1);
        first.lines = QStringList{"a", "b", "c"};
        f.screen.set_snapshot(first);
        QCOMPARE(f.screen.code()->toPlainText(), QStringLiteral("a\nb\nc"));

        // Same program, compile time and number of lines: the text on screen stays, so the view
        // does not jump, while the current line and the held state still follow the new reading.
        Snapshot same_key = first;  // the controller's own source in place of the decoded text
        same_key.lines = QStringList{"x", "y", "z"};
        same_key.line = 3;
        same_key.state = QStringLiteral("Held");
        f.screen.set_snapshot(same_key);
        QCOMPARE(f.screen.code()->toPlainText(), QStringLiteral("a\nb\nc"));
        QCOMPARE(f.screen.code()->current(), 3);
        QVERIFY(f.screen.code()->held());

        Snapshot recompiled = same_key;
        recompiled.compiled = QStringLiteral("03-05-24 07:00");
        f.screen.set_snapshot(recompiled);
        QCOMPARE(f.screen.code()->toPlainText(), QStringLiteral("x\ny\nz"));

        // The compile time is the same as before, but there are four lines instead of three. That
        // alone is enough to replace the listing.
        Snapshot longer = recompiled;
        longer.lines = QStringList{"x", "y", "z", "w"};
        f.screen.set_snapshot(longer);
        QCOMPARE(f.screen.code()->toPlainText(), QStringLiteral("x\ny\nz\nw"));

        Snapshot empty = longer;
        // An empty list and an absent one differ: an empty list is a text without lines and shows
        // as an empty listing, while the reset value further down means that no text was found and
        // brings up the placeholder with its reason.
        empty.lines = QStringList{};
        f.screen.set_snapshot(empty);
        QVERIFY(!f.screen.code()->placeholder());
        QCOMPARE(f.screen.code()->toPlainText(), QString());

        Snapshot missing = longer;
        missing.lines.reset();
        missing.text_note = QStringLiteral("nenhuma cópia");
        f.screen.set_snapshot(missing);
        QVERIFY(f.screen.code()->placeholder());
        QCOMPARE(f.screen.code()->toPlainText(), no_text_message(missing));
    }

    // The controller's own source, its lines cut by the controller's rule
    // (LF, with or without CR before it) and holding a lone CR, a form feed
    // and a line separator: the band, the numbers and the running program's
    // box all name the line the controller runs (line 33 of the sample cell).
    void the_band_sits_on_the_line_the_controller_runs()
    {
        QTemporaryDir root;
        QVERIFY(program_listings::write_cell(root.path()));
        QByteArray pdl;
        for (int n = 1; n <= 40; ++n) {
            QByteArray line = "  linha_" + QByteArray::number(n) + " := " + QByteArray::number(n);
            if (n == 5)
                line += "\r-- e mais";
            if (n == 10)
                line.prepend('\f');
            if (n == 20)
                line += "\xe2\x80\xa8-- separada";
            if (n == 33)
                line = "  contador := 1 -- a linha em execu\xc3\xa7\xc3\xa3o";
            // Even lines end in CR LF and odd ones in LF alone, so both endings occur and the CR
            // of a real line end must not show as a mark.
            pdl += line + (n % 2 == 0 ? "\r\n" : "\n");
        }
        QVERIFY(program_listings::write_file(root.filePath(QStringLiteral("UD:/CELL/PROG/PECA_LONGA_B.pdl")), pdl));
        LocalFtpServer server({{QStringLiteral("robo"), QStringLiteral("s3nha"), root.path(), QStringLiteral("elr"), {}}});
        // The snapshot comes through the reader and a real FTP transfer, so the test covers the
        // splitting into lines by the reader and by the view together. Both must use the same
        // rule.
        const Snapshot snap = ProgramReader(cell_robot(server)).read(QStringLiteral("s3nha"));
        QCOMPARE(snap.line, 33);
        QCOMPARE(snap.text_source, QStringLiteral("texto (.pdl) do controlador"));

        Fixture f;
        QVERIFY(f.show_active());
        f.screen.set_snapshot(snap);
        const CodeView* code = f.screen.code();
        const QString running = QString::fromUtf8("  contador := 1 -- a linha em execução");
        QCOMPARE(code->blockCount(), 40);
        QCOMPARE(code->extraSelections().size(), 1);
        QCOMPARE(code->extraSelections().front().cursor.block().text(), running);
        QCOMPARE(code->textCursor().block().text(), running);
        QCOMPARE(code->document()->findBlockByNumber(4).text(), QStringLiteral("  linha_5 := 5^M-- e mais"));
        QCOMPARE(code->document()->findBlockByNumber(9).text(), QStringLiteral("^L  linha_10 := 10"));
        QCOMPARE(code->document()->findBlockByNumber(19).text(),
                 QString::fromUtf8("  linha_20 := 20‹U+2028›-- separada"));
        // One drawn line for each block at most: no mark may add a visual line that would shift
        // the numbers beside the text. A block not laid out yet has none, hence the comparison
        // with at most one.
        for (QTextBlock block = code->document()->firstBlock(); block.isValid(); block = block.next())
            QVERIFY(block.layout()->lineCount() <= 1);
        QVERIFY(chain_box(snap).text.contains(QStringLiteral("Linha 33:  ") + running.trimmed()));
    }

    // A controller that gives neither the text nor the compiled program:
    // the page says both, the refusal with the controller's own reply.
    void a_refused_compiled_program_is_told_on_the_page()
    {
        QTemporaryDir root;
        QVERIFY(program_listings::write_cell(root.path()));
        const QString programs = root.filePath(QStringLiteral("UD:/CELL/PROG"));
        // The account may read in general, but the directory with the programs gets "el" without
        // the "r". The reader can still learn which program runs, and the refusal hits just the
        // program's own files.
        LocalFtpServer server({{QStringLiteral("robo"), QStringLiteral("s3nha"), root.path(), QStringLiteral("elr"),
                                {{programs, QStringLiteral("el")}}}});
        const Snapshot snap = ProgramReader(cell_robot(server)).read(QStringLiteral("s3nha"));
        // The reading as a whole succeeded, with a program running; only its text is absent. The
        // page must therefore explain the text and not report a failed reading.
        QVERIFY(snap.ok);
        QVERIFY(!snap.lines);

        Fixture f;
        QVERIFY(f.show_active());
        f.screen.set_snapshot(snap);
        const CodeView* code = f.screen.code();
        QVERIFY(code->placeholder());
        const QString shown = code->toPlainText();
        // The expected text stops after the reply code 550, so the wording of the server's own
        // reply is not fixed here.
        QVERIFY2(shown.contains(QStringLiteral("o controlador não entrega o texto (.pdl) por FTP; não há backup (.bkp) "
                                               "do programa; o controlador recusou o programa compilado (.cod): 550 ")),
                 qPrintable(shown));
    }

    // The page shown for a missing text keeps its reason within the page.
    void the_missing_text_page_wraps_its_reason()
    {
        Fixture f;
        QVERIFY(f.show_active());
        Snapshot snap = program_snapshot(3, 2);
        snap.lines.reset();
        snap.text_note = QStringLiteral(
            "o controlador não entrega o texto (.pdl) por FTP; o backup UD:/CELL/PROG/PECA_LONGA_B.bkp está "
            "desatualizado (diferente do .cod em execução); não foi possível ler o .cod (não é um .cod do C5G)");
        f.screen.set_snapshot(snap);
        const CodeView* code = f.screen.code();
        QVERIFY(code->placeholder());
        // A scroll range of zero means that nothing lies beyond the right edge.
        QCOMPARE(code->horizontalScrollBar()->maximum(), 0);
        // The reason is the fourth line of the page, block 3. It must take more than one drawn
        // line, or the test would say nothing about wrapping, and none of them may be wider than
        // the viewport.
        const QTextBlock reason = code->document()->findBlockByNumber(3);
        QVERIFY(reason.text().startsWith(QStringLiteral("-- Texto do programa indisponível: ")));
        QVERIFY(reason.layout()->lineCount() > 1);
        for (int i = 0; i < reason.layout()->lineCount(); ++i)
            QVERIFY(reason.layout()->lineAt(i).naturalTextWidth() <= code->viewport()->width());
    }

    void wait_bar_follows_the_reading()
    {
        Fixture f;
        Snapshot snap = program_snapshot(3, 2);
        // The current line is the one that waits, written in lower case: the bar has to recognise
        // the call whatever its case.
        snap.lines = QStringList{"BEGIN", "  wait_sig(I12_PART, ON)", "END"};
        f.screen.set_snapshot(snap);
        QVERIFY(f.screen.wait_bar()->isVisibleTo(f.screen.program_page()));
        QCOMPARE(f.screen.wait_bar()->text(), *wait_bar_text(snap));

        snap.line = 3;
        f.screen.set_snapshot(snap);
        QVERIFY(!f.screen.wait_bar()->isVisibleTo(f.screen.program_page()));

        snap.waiting_in = QStringLiteral("MOVE_SAFE");
        f.screen.set_snapshot(snap);
        QCOMPARE(f.screen.wait_bar()->text(), QStringLiteral("Parado em MOVE_SAFE   (linha 3)"));
        f.screen.clear_snapshot();
        QVERIFY(!f.screen.wait_bar()->isVisibleTo(f.screen.program_page()));
    }

    // A wait bar shown for a line at the end of the text takes its room from
    // the listing: the current line stays whole above it, also at the next
    // reading, whether the bar came with the program or at a later reading.
    void wait_bar_keeps_the_current_line_in_sight_data()
    {
        QTest::addColumn<bool>("bar_later");
        QTest::newRow("with the program") << false;
        QTest::newRow("at a later reading") << true;
    }

    void wait_bar_keeps_the_current_line_in_sight()
    {
        QFETCH(bool, bar_later);
        Fixture f;
        QVERIFY(f.show_active());
        const CodeView* code = f.screen.code();
        // The height without the bar. The test later waits until the viewport is lower than this,
        // which proves that the bar has really taken its room before the line is looked for.
        const int tall = code->viewport()->height();
        // The last of 200 lines is the hard case: it sits at the bottom edge, just where the bar
        // takes its room.
        Snapshot snap = program_snapshot(200, 200);
        if (bar_later) {
            f.screen.set_snapshot(snap);
            QCoreApplication::processEvents();
            QVERIFY(line_in_sight(*code, 200));
        }
        snap.waiting_in = QStringLiteral("MOVE_SAFE");
        f.screen.set_snapshot(snap);
        QTRY_VERIFY(code->viewport()->height() < tall);
        QVERIFY2(line_in_sight(*code, 200), qPrintable(QStringLiteral("line %1-%2 in a view %3 tall")
                                                           .arg(line_in_viewport(*code, 200).top())
                                                           .arg(line_in_viewport(*code, 200).bottom())
                                                           .arg(code->viewport()->height())));
        // The same reading again changes neither the text nor the line, and it must not scroll the
        // line out of sight.
        f.screen.set_snapshot(snap);
        QCoreApplication::processEvents();
        QVERIFY(line_in_sight(*code, 200));
    }

    void clearing_and_a_pending_arm()
    {
        Fixture f;
        Snapshot two_arms = program_snapshot();
        two_arms.arms = {1, 2};
        f.screen.set_snapshot(two_arms);
        f.screen.clear_snapshot();
        QVERIFY(!f.screen.snapshot());
        QCOMPARE(f.screen.cell_state()->text(), QStringLiteral("—"));
        QCOMPARE(f.screen.cell_state()->property("state").toString(), QString());
        QVERIFY(!f.screen.cell_arm()->isVisibleTo(&f.screen));
        for (QLabel* label : {f.screen.ctx_main(), f.screen.ctx_current(), f.screen.ctx_info()})
            QVERIFY(label->text().isEmpty());
        QCOMPARE(f.screen.code()->toPlainText(), WAITING);

        // The arm cell was hidden by the clearing above. It shows again with the arm asked for
        // before any reading of that arm exists, and the page says what is being read.
        f.screen.show_arm_pending(2);
        QVERIFY(!f.screen.snapshot());
        QCOMPARE(f.screen.cell_arm()->text(), QStringLiteral("ARM2"));
        QVERIFY(f.screen.cell_arm()->isVisibleTo(&f.screen));
        QCOMPARE(f.screen.code()->toPlainText(), QStringLiteral("Lendo o programa do braço 2 (ARM2)…"));

        Snapshot arm2 = program_snapshot();
        arm2.arm = 2;
        arm2.arms = {1, 2};
        f.screen.set_snapshot(arm2);
        QCOMPARE(f.screen.cell_arm()->text(), QStringLiteral("ARM2"));
        QVERIFY(f.screen.cell_arm()->isVisibleTo(&f.screen));
        QVERIFY(!f.screen.code()->placeholder());

        // A robot whose program is not read: cleared, and told so.
        f.screen.show_reading_off();
        // The placeholder differs from the one after `clear_snapshot`: that one says the screen is
        // waiting, this one that no reading will come.
        QVERIFY(!f.screen.snapshot());
        QCOMPARE(f.screen.cell_state()->text(), QStringLiteral("—"));
        QVERIFY(!f.screen.cell_arm()->isVisibleTo(&f.screen));
        QVERIFY(!f.screen.wait_bar()->isVisibleTo(f.screen.program_page()));
        QVERIFY(f.screen.code()->placeholder());
        QCOMPARE(f.screen.code()->toPlainText(), READING_OFF);
    }

    // ---- message line and flash ----

    void message_line_and_icon()
    {
        Fixture f;
        const QList<EventPtr> pending = faults(3);
        // Three pending faults: the line shows the first of the list and "(+2)" for the other two.
        f.screen.set_messages(pending, {});
        QCOMPARE(f.screen.msg_line()->text(), QStringLiteral("28965/4: Falha 0    (+2)"));
        QCOMPARE(f.screen.msg_icon()->text(), QStringLiteral("⚠\nALARM"));
        QCOMPARE(f.screen.msg_line()->property("kind").toString(), QStringLiteral("alarm"));
        QCOMPARE(f.screen.msg_icon()->property("kind").toString(), QStringLiteral("alarm"));
        QCOMPARE(f.screen.msg_line()->toolTip(), describe(pending.first()->event(), QStringLiteral("Solda 1")));

        // The names are asked for at each use.
        f.names["r1"] = QStringLiteral("Solda Nova");
        const EventPtr warning = make_event("r1", "AVISO", "Bateria fraca");
        // With no pending fault, the second argument, a single event, fills the line. Its tooltip
        // already uses the new name, although nobody told the screen that the name changed.
        f.screen.set_messages({}, warning);
        QCOMPARE(f.screen.msg_icon()->text(), QStringLiteral("i\nWARNING"));
        QCOMPARE(f.screen.msg_line()->property("kind").toString(), QStringLiteral("warning"));
        QCOMPARE(f.screen.msg_icon()->property("kind").toString(), QStringLiteral("warning"));
        QCOMPARE(f.screen.msg_line()->toolTip(), describe(warning->event(), QStringLiteral("Solda Nova")));

        // Neither faults nor an event: the line gets a neutral text and the old tooltip must go,
        // or it would still describe the warning.
        f.screen.set_messages({}, {});
        QCOMPARE(f.screen.msg_line()->text(), QStringLiteral("Sem mensagens"));
        QCOMPARE(f.screen.msg_icon()->text(), QStringLiteral("✓"));
        QCOMPARE(f.screen.msg_icon()->property("kind").toString(), QStringLiteral("none"));
        QCOMPARE(f.screen.msg_line()->toolTip(), QString());
    }

    // Alarm texts, source lines and program names show as the controller
    // wrote them: a word in angle brackets is no markup that would hide it.
    void controller_texts_show_as_written()
    {
        Fixture f;
        // Robot names a scan may have taken from the controllers.
        f.names.insert(QStringLiteral("r1"), QStringLiteral("<b>Solda</b> 1"));
        const EventPtr alarm = make_event("r1", "FALHA", "Sinal <I> ausente");
        f.screen.set_messages({alarm}, {});
        Snapshot snap = program_snapshot(3, 1);
        // The part between "<" and ">" looks like a tag, so a label that guesses the format would
        // swallow a piece of the condition.
        snap.lines = QStringList{"WAIT FOR n<b AND m>0", "", ""};
        snap.program = QStringLiteral("<b>PICK</b>");
        snap.state = QStringLiteral("<i>Running</i>");
        snap.read_at = QStringLiteral("<i>10:15:00</i>");
        snap.chain = {{"<b>MAIN</b>", 4}, {"<b>PICK</b>", 1}};
        snap.text_source = QStringLiteral("<u>UD:/PICK.pdl</u>");
        f.screen.set_snapshot(snap);
        f.screen.flash(QStringLiteral("Falha nova em <b>Solda</b> 1"));
        // A reply of the controller's FTP server.
        const QString reply = QStringLiteral("<b>530</b> Login incorrect.");
        f.screen.set_robot(QStringLiteral("<i>Solda</i>"), QStringLiteral("Login recusado"), "#dc2626", reply);

        const QList<std::pair<QLabel*, QString>> labels{
            {f.screen.msg_line(), QStringLiteral("28965/4: Sinal <I> ausente")},
            {f.screen.wait_bar(), QStringLiteral("Aguardando PLC:  n<b AND m>0      (linha 1)")},
            {f.screen.ctx_current(), QStringLiteral("C: <b>PICK</b>")},
            {f.screen.ctx_info(), QStringLiteral("linha 1  ·  <i>10:15:00</i>")},
            {f.screen.flash_label(), QStringLiteral("Falha nova em <b>Solda</b> 1")},
            {f.screen.cell_state(), QStringLiteral("<i>Running</i>")},
            {f.screen.cell_robot(), QStringLiteral("<i>Solda</i>")},
        };
        for (const auto& [label, text] : labels) {
            // `text()` returns the string that was set even when the label reads it as markup, so
            // the text as shown is compared as well.
            QCOMPARE(label->text(), text);
            QCOMPARE(shown_text(label), text);
        }
        const QList<std::pair<QWidget*, QString>> tooltips{
            {f.screen.cell_conn(), reply},
            {f.screen.msg_line(), describe(alarm->event(), QStringLiteral("<b>Solda</b> 1"))},
            {f.screen.ctx_current(), QStringLiteral("<b>MAIN</b> (4) → <b>PICK</b> (1)")},
            {f.screen.ctx_info(), QStringLiteral("Compilado em 02-05-24 09:00\nTexto: <u>UD:/PICK.pdl</u>")},
        };
        for (const auto& [widget, text] : tooltips)
            QCOMPARE(shown_tooltip(widget), text);
    }

    // A duration of 0 is due at the next pass of the event loop and an hour never is within the
    // test, so each row controls which timers fire without waiting.
    void flash_tokens_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("durations");  // -1: the default
        QTest::addColumn<QString>("shown");         // once the due timers have run

        const int hour = 3600 * 1000;
        QTest::newRow("one flash runs out") << QStringList{"a"} << QList<int>{0} << "";
        QTest::newRow("one flash still due") << QStringList{"a"} << QList<int>{hour} << "a";
        QTest::newRow("the default lasts") << QStringList{"a"} << QList<int>{-1} << "a";
        // The timer of "a" fires while "b" is on screen. Each flash raises the token, and a timer
        // clears the text only if the token is still its own, so "b" stays.
        QTest::newRow("an older timer leaves a newer text") << QStringList{"a", "b"} << QList<int>{0, hour} << "b";
        QTest::newRow("the newest timer clears its own text") << QStringList{"a", "b"} << QList<int>{hour, 0} << "";
        QTest::newRow("two that run out") << QStringList{"a", "b"} << QList<int>{0, 0} << "";
    }

    void flash_tokens()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, durations);
        QFETCH(QString, shown);
        Fixture f;
        for (int i = 0; i < texts.size(); ++i) {
            if (durations.at(i) < 0)
                f.screen.flash(texts.at(i));
            else
                f.screen.flash(texts.at(i), durations.at(i));
            QCOMPARE(f.screen.flash_label()->text(), texts.at(i));
            // The token counts the flashes made on this screen, starting from 0.
            QCOMPARE(f.screen.msg_token(), i + 1);
        }
        QCoreApplication::processEvents();
        QCOMPARE(f.screen.flash_label()->text(), shown);
    }

    void a_flash_shows_on_every_page_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("menu_page");
        QTest::newRow("program") << PROGRAM << false;
        QTest::newRow("alarms") << ALARMS << false;
        QTest::newRow("split") << SPLIT << false;
        QTest::newRow("desktop") << MENU << true;
        QTest::newRow("robots") << ROBOTS_PAGE << true;
        QTest::newRow("backup") << BACKUP_PAGE << true;
    }

    // A short message is seen whatever page is on screen; a menu page shows
    // the context row with that message alone, and only while it lasts.
    void a_flash_shows_on_every_page()
    {
        QFETCH(QString, mode);
        QFETCH(bool, menu_page);
        Fixture f;
        QVERIFY(f.show_active());
        f.screen.set_mode(mode);
        QCOMPARE(f.screen.ctx()->isVisible(), !menu_page);

        // Long enough that this flash cannot run out during the test; the next one replaces it.
        const int hour = 3600 * 1000;
        f.screen.flash(QStringLiteral("2 robô(s) adicionado(s): Solda 1, Solda 2"), hour);
        QVERIFY(f.screen.flash_label()->isVisible());
        // `isVisible()` is also true for a label squeezed to nothing. A region that is not empty
        // proves that some of it can be seen, once the layout has run.
        QTRY_VERIFY(!f.screen.flash_label()->visibleRegion().isEmpty());
        for (QLabel* label : {f.screen.ctx_main(), f.screen.ctx_current(), f.screen.ctx_info()})
            QCOMPARE(label->isVisible(), !menu_page);

        // With a duration of 0 this flash ends at once. On a menu page the context row must then
        // hide again; on a view it stays.
        f.screen.flash(QStringLiteral("1 linha(s) copiada(s)"), 0);
        QTRY_VERIFY(f.screen.flash_label()->text().isEmpty());
        QCOMPARE(f.screen.ctx()->isVisible(), !menu_page);

        // A flash made on a menu page leaves the row whole for the views.
        f.screen.flash(QStringLiteral("642 evento(s) exportado(s)"), hour);
        // The flash is still due when the view comes back. The labels hidden for the menu page
        // must return beside it at once and not wait until it ends.
        f.screen.set_mode(PROGRAM);
        for (QLabel* label : {f.screen.ctx_main(), f.screen.ctx_current(), f.screen.flash_label(), f.screen.ctx_info()})
            QVERIFY(label->isVisible());
    }

    // ---- alarms list ----

    void count_and_filter_follow_tabs_search_and_acks()
    {
        EventsModel model{RobotNames{}};
        QList<EventPtr> events = faults(3);
        // Together six events: three pending faults of r1, an info event, an acknowledged fault
        // and a fault of r2. The first tab counts 3 + 1 = 4, since the info event and the
        // acknowledged fault are not pending faults.
        events.append(make_event("r1", "INFO", "Programa iniciado"));
        events.append(make_event("r1", "FALHA", "Colisão", true));
        events.append(make_event("r2", "FALHA", "Emergência r2"));
        model.set_events(events);
        TPScreen screen(&model, [] { return RobotNames{}; });
        QCOMPARE(screen.count()->text(), QStringLiteral("4"));  // every robot's pending faults

        screen.tabs()->setCurrentIndex(1);
        QVERIFY(screen.search()->isVisibleTo(screen.alarms_page()));
        QCOMPARE(screen.count()->text(), QStringLiteral("6"));
        screen.search()->setText(QStringLiteral("falha"));
        // The search ignores case and looks at the texts, not at the severity: "Colisão" and
        // "Emergência r2" are of severity FALHA too, yet only "Falha 0" to "Falha 2" match.
        QCOMPARE(screen.count()->text(), QStringLiteral("3"));
        screen.search()->setText(QStringLiteral("falha 1"));
        QCOMPARE(screen.count()->text(), QStringLiteral("1"));

        screen.tabs()->setCurrentIndex(0);
        QVERIFY(!screen.search()->isVisibleTo(screen.alarms_page()));
        // The search text is kept while the box is hidden but does not filter the first tab, so
        // pending faults cannot disappear behind a forgotten search. It applies again when the
        // history comes back.
        QCOMPARE(screen.search()->text(), QStringLiteral("falha 1"));
        QCOMPARE(screen.count()->text(), QStringLiteral("4"));
        screen.tabs()->setCurrentIndex(1);
        QCOMPARE(screen.count()->text(), QStringLiteral("1"));
        screen.search()->clear();
        QCOMPARE(screen.count()->text(), QStringLiteral("6"));

        screen.tabs()->setCurrentIndex(0);
        screen.set_current_robot(QStringLiteral("r1"));
        QCOMPARE(screen.count()->text(), QStringLiteral("3"));
        // The model changes by itself from here on: acknowledging, prepending and replacing events
        // must each bring the count up to date without a call to the screen.
        model.mark_acked(QStringLiteral("r1"));
        QCOMPARE(screen.count()->text(), QStringLiteral("0"));
        model.prepend({make_event("r1", "FALHA", "Nova")});
        QCOMPARE(screen.count()->text(), QStringLiteral("1"));
        model.set_events({});
        QCOMPARE(screen.count()->text(), QStringLiteral("0"));
    }

    // Faults already acknowledged, which the trim drops, in the history.
    void count_follows_the_trim_at_the_cap()
    {
        Fixture f;
        QList<EventPtr> acknowledged = faults(MAX_ROWS);
        for (const EventPtr& ev : acknowledged)
            ev->set_acked();
        f.model.set_events(acknowledged);
        f.screen.tabs()->setCurrentIndex(1);
        QCOMPARE(f.screen.count()->text(), QString::number(MAX_ROWS));
        // The model holds its limit already, so three new rows push three old ones out. The count
        // must follow both steps and end at the limit, not three above it.
        f.model.prepend(faults(3));
        QCOMPARE(f.model.rowCount(), MAX_ROWS);
        QCOMPARE(f.screen.count()->text(), QString::number(MAX_ROWS));
    }

    void copy_key_puts_the_selected_raw_lines_on_the_clipboard()
    {
        Fixture f;
        QList<EventPtr> events = faults(12);
        f.model.set_events(events);
        QVERIFY(f.show_active());
        f.screen.set_mode(ALARMS);
        QItemSelectionModel* selection = f.screen.table()->selectionModel();
        // Selected out of order on purpose: the lines are copied in the order of the table, 2, 5,
        // 9, and not in the order of selection. The proxy drops nothing here, so its rows match
        // the positions in `events`.
        for (int row : {5, 2, 9})
            selection->select(f.screen.proxy()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f.screen.table()->setFocus();
        QTest::keySequence(f.screen.table(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 events.at(2)->raw() + "\n" + events.at(5)->raw() + "\n" + events.at(9)->raw());
        QCOMPARE(f.screen.flash_label()->text(), QStringLiteral("3 linha(s) copiada(s)"));

        // The same key in the search box copies the box's own text.
        f.screen.tabs()->setCurrentIndex(1);
        // Checks the limit on the table's copy key: with the focus in the box, the same keys must
        // not copy rows.
        f.screen.search()->setText(QStringLiteral("falha"));
        f.screen.search()->selectAll();
        f.screen.search()->setFocus();
        QTest::keySequence(f.screen.search(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("falha"));
    }

    void copy_with_nothing_selected_copies_nothing()
    {
        Fixture f;
        f.model.set_events(faults(4));
        f.screen.set_mode(ALARMS);
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        // Both the key and the direct call are tried. Neither may empty the clipboard, and the
        // token still at 0 shows that no message claims a copy.
        f.press(5);  // "Copiar"
        f.screen.copy_lines();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
        QCOMPARE(f.screen.msg_token(), 0);
    }

    // ---- detail boxes ----

    void more_key_opens_the_event_of_the_row_shown()
    {
        // Declared before the screen is used, so that it takes each request for a box; the test
        // reads title, text and parent from its list instead of facing an open dialog.
        MessageBoxRecorder boxes;
        Fixture f;
        QList<EventPtr> events = faults(6);
        f.model.set_events(events);
        f.screen.set_mode(ALARMS);
        f.screen.tabs()->setCurrentIndex(1);
        // The filter leaves proxy row 0, which is model row 4. Nothing is selected, so the row
        // shown is used, and its proxy row has to be mapped to the model to find the right event.
        f.screen.search()->setText(QStringLiteral("falha 4"));  // one row: model row 4
        f.screen.show_more();
        QCOMPARE(boxes.requests().size(), 1);
        QCOMPARE(boxes.requests().at(0).title, QStringLiteral("Evento"));
        QCOMPARE(boxes.requests().at(0).text, describe(events.at(4)->event(), QStringLiteral("Solda 1")));
        QCOMPARE(boxes.requests().at(0).parent, &f.screen);

        f.screen.search()->clear();
        f.screen.table()->selectionModel()->select(f.screen.proxy()->index(3, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f.press(6);  // "Detalhes"
        QCOMPARE(boxes.requests().at(1).text, describe(events.at(3)->event(), QStringLiteral("Solda 1")));

        // No row matches, so there is no event to describe, and the number of boxes stays at 2.
        f.screen.search()->setText(QStringLiteral("nada assim"));
        f.screen.show_more();
        QCOMPARE(boxes.requests().size(), 2);
    }

    void a_double_click_opens_the_event_of_that_row()
    {
        MessageBoxRecorder boxes;
        Fixture f;
        QList<EventPtr> events = faults(6);
        // The events at 2 and 4 are replaced by copies that belong to r2. With r2 as the current
        // robot, proxy row 1 is then model row 4, so opening the wrong one of the two rows would
        // be noticed.
        for (const qsizetype at : {2, 4}) {
            Event of_r2 = events.at(at)->event();
            of_r2.robot_id = QStringLiteral("r2");
            events[at] = listed(of_r2);
        }
        f.model.set_events(events);
        QVERIFY(f.show_active());
        f.screen.set_mode(ALARMS);
        f.screen.set_current_robot(QStringLiteral("r2"));
        QTableView* table = f.screen.table();
        QCoreApplication::processEvents();  // the table, just shown, is laid out
        const QRect second_row = table->visualRect(f.screen.proxy()->index(1, COL_TEXT));
        double_click(table->viewport(), second_row.center());
        QCOMPARE(boxes.requests().size(), 1);
        QCOMPARE(boxes.requests().at(0).text, describe(events.at(4)->event(), QStringLiteral("Solda 2")));
        QVERIFY(!table->findChild<QLineEdit*>());  // no editor opened

        // A point near the lower edge, below the two rows, where there is no event: a double click
        // there must open nothing.
        double_click(table->viewport(), QPoint(5, table->viewport()->height() - 5));
        QCOMPARE(boxes.requests().size(), 1);
    }

    void more_key_by_mode_and_focus()
    {
        MessageBoxRecorder boxes;
        Fixture f;
        f.model.set_events(faults(2));
        QVERIFY(f.show_active());

        // Five requests follow in the order of the titles below: a program view without a reading,
        // the same with one through key 0, the split view with the focus in the listing, then in
        // the table, and the desktop. Only the focus in the table leads to the event.
        f.screen.show_more();  // the program view, no reading
        f.screen.set_snapshot(program_snapshot());
        f.press(0);  // "Programa"
        f.screen.set_mode(SPLIT);
        f.screen.code()->setFocus();
        f.screen.show_more();
        f.screen.table()->setFocus();
        f.screen.show_more();
        f.screen.set_mode(MENU);
        f.screen.show_more();

        QStringList titles;
        for (const message_box::Request& request : boxes.requests())
            titles.append(request.title);
        QCOMPARE(titles, (QStringList{"Programa", "Programa em execução", "Programa em execução", "Evento",
                                      "Programa em execução"}));
        QCOMPARE(boxes.requests().at(0).text, QStringLiteral("Sem programa de movimento ativo."));
        QCOMPARE(boxes.requests().at(1).text, chain_box(program_snapshot()).text);
    }

    // ---- scaling ----

    void apply_scale_data()
    {
        QTest::addColumn<double>("s");
        QTest::addColumn<QMargins>("ctx_margins");
        QTest::addColumn<int>("softkey_margin");
        QTest::addColumn<int>("softkey_spacing");
        QTest::addColumn<int>("icon_width");
        QTest::addColumn<int>("row_height");
        QTest::addColumn<QList<int>>("widths");  // Num., Data, Código, S, Robô
        // Scale 1.0 gives the unscaled sizes, from which the rows below are worked out.
        QTest::newRow("1.0") << 1.0 << QMargins(6, 1, 6, 1) << 3 << 4 << 58 << 22 << QList<int>{48, 150, 62, 30, 80};
        // Halves go to the nearest even number: the icon's 58 × 1.25 = 72.5 becomes 72, while the
        // row height 22 × 1.25 = 27.5 becomes 28.
        QTest::newRow("1.25") << 1.25 << QMargins(8, 1, 8, 1) << 4 << 5 << 72 << 28
                              << QList<int>{60, 188, 78, 38, 100};
        // The same rule for the softkeys' margin, 3 × 1.5 = 4.5, which becomes 4, and the context
        // row's, 1 × 1.5 = 1.5, which becomes 2.
        QTest::newRow("1.5") << 1.5 << QMargins(9, 2, 9, 2) << 4 << 6 << 87 << 33
                             << QList<int>{72, 225, 93, 45, 120};
        // No size falls below 1: 48 × 0.01 = 0.48 would round to 0 and is raised to 1. The date
        // column, 150 × 0.01 = 1.5, rounds to 2.
        QTest::newRow("0.01") << 0.01 << QMargins(1, 1, 1, 1) << 1 << 1 << 1 << 1 << QList<int>{1, 2, 1, 1, 1};
    }

    void apply_scale()
    {
        QFETCH(double, s);
        QFETCH(QMargins, ctx_margins);
        QFETCH(int, softkey_margin);
        QFETCH(int, softkey_spacing);
        QFETCH(int, icon_width);
        QFETCH(int, row_height);
        QFETCH(QList<int>, widths);

        Fixture f;
        QTableView* table = f.screen.table();
        // A different scale goes first, to show that sizes are worked out from the unscaled values
        // and do not build up on the last ones. The dragged width and the column shown by hand
        // must be overwritten by the next call as well.
        f.screen.apply_scale(2.0);
        table->setColumnWidth(COL_TS, 400);  // dragged by the user
        table->setColumnHidden(COL_SEV, false);
        f.screen.apply_scale(s);

        QCOMPARE(f.screen.ctx()->layout()->contentsMargins(), ctx_margins);
        const int m = softkey_margin;
        QCOMPARE(f.screen.softkeys()->row()->contentsMargins(), QMargins(m, m, m, m));
        QCOMPARE(f.screen.softkeys()->row()->spacing(), softkey_spacing);
        QCOMPARE(f.screen.msg_icon()->minimumWidth(), icon_width);
        QCOMPARE(f.screen.msg_icon()->maximumWidth(), icon_width);
        QCOMPARE(table->verticalHeader()->defaultSectionSize(), row_height);
        QCOMPARE(f.screen.robot_bar()->layout()->contentsMargins().left(), rounding::scaled_margin(3, s));
        QCOMPARE(f.screen.desktop()->base_scale(), s);
        QCOMPARE(f.screen.robots_page()->scale(), s);
        QCOMPARE(f.screen.backup_page()->scale(), s);

        QList<int> hidden;
        // Scaling also settles which columns are shown, and each column stays open to dragging by
        // the user.
        for (int c = 0; c < 9; ++c) {
            if (table->isColumnHidden(c))
                hidden.append(c);
            QCOMPARE(table->horizontalHeader()->sectionResizeMode(c), QHeaderView::Interactive);
        }
        QCOMPARE(hidden, (QList<int>{COL_ROBOT, COL_CAT, COL_SEV, COL_RECEIVED}));
        QVERIFY(table->horizontalHeader()->stretchLastSection());
        // The number column is wider where its numbers need it (see
        // sequence_numbers_fit_their_column), never narrower than its scaled width.
        QVERIFY(table->columnWidth(COL_NUM) >= widths.at(0));
        const QList<int> columns{COL_NUM, COL_TS, COL_CODE, COL_S};
        // Starts at 1 because the number column may be wider than its scaled width and was checked
        // above. The fifth width belongs to the robot column, which is hidden and is read further
        // down.
        for (int i = 1; i < columns.size(); ++i)
            QCOMPARE(table->columnWidth(columns.at(i)), widths.at(i));
        // The hidden robot column keeps its width for when it is shown.
        table->horizontalHeader()->setStretchLastSection(false);
        table->setColumnHidden(COL_ROBOT, false);
        QCOMPARE(table->columnWidth(COL_ROBOT), widths.at(4));
        // Not scaled: the header cells' spacing.
        auto* grid = qobject_cast<QGridLayout*>(f.screen.msg_icon()->parentWidget()->layout());
        QCOMPARE(grid->itemAtPosition(0, 1)->layout()->spacing(), 2);
    }
};

// Creates the application object that widgets need and runs the slots of the class. The include
// below is needed because a class with `Q_OBJECT` is declared in a source file and not in a
// header.
QTEST_MAIN(TestTpScreen)
#include "test_tp_screen.moc"
