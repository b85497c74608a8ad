/*
 * Drives a WindowShell around a real TPScreen and checks what reaches the owner and what reaches
 * the screen. Each test builds a Fixture, whose plain fields answer the shell's callbacks and
 * whose SignalLog records what the shell emits. A test sets fields, triggers an action, key or
 * window event, then drains the log and looks at the screen's mode. Owner commands appear as
 * signals, while screen commands change the mode and leave the log empty. Robot entries and the
 * pause mark are refreshed when the robots menu opens, so changed fields show there after the next
 * opening.
 */
#include "app/util/rounding.h"
#include "support/message_box_recorder.h"
#include "support/widget_probe.h"
#include "ui/look/theme.h"
#include "ui/look/tp_icons.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/help_dialog.h"
#include "ui/window/window_shell.h"

#include "support/listed.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <vector>

using namespace tp;

namespace {

// icon_kind tries these in order and returns the first match; an icon of a kind not listed here
// comes out as "?".
const QStringList KEY_KINDS = {"menu", "split", "toggle", "hist", "arm", "more"};

// The pendant key an action's icon shows at `size` pixels, "" for no icon.
QString icon_kind(const QAction* action, int size)
{
    if (action->icon().isNull())
        return {};
    // An icon does not tell which kind it was made from, so it is drawn and compared pixel by
    // pixel with each candidate drawn at the same size. Both sides are converted to one format
    // because QImages of different formats compare unequal even when they look alike.
    const QImage shown = action->icon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    for (const QString& kind : KEY_KINDS) {
        if (key_icon(kind, size).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32) == shown)
            return kind;
    }
    // Kept apart from the "" of a missing icon, so a wrong picture and no picture fail with
    // different text.
    return QStringLiteral("?");
}

// One line per action: "-" for a separator, else text, shortcut, icon kind
// and "checkable" or "", joined by "|".
QStringList describe(const QList<QAction*>& actions, int icon_size)
{
    QStringList lines;
    for (const QAction* action : actions) {
        if (action->isSeparator()) {
            lines << QStringLiteral("-");
            continue;
        }
        // "Programa|F1||checkable" reads as text, shortcut, no icon, checkable. The empty fields
        // keep their bars, so the position of a field tells its meaning. PortableText keeps the
        // key names the same whatever language the desktop uses.
        lines << QStringList{action->text(), action->shortcut().toString(QKeySequence::PortableText),
                             icon_kind(action, icon_size),
                             action->isCheckable() ? QStringLiteral("checkable") : QString()}
                     .join(u'|');
    }
    return lines;
}

// Records every signal of the shell, with its arguments, as "name" or
// "name:arg".
class SignalLog {
public:
    explicit SignalLog(WindowShell& shell)
    {
        const QMetaObject& meta = WindowShell::staticMetaObject;
        // Starting at methodOffset() leaves out the signals inherited from the Qt base classes,
        // such as windowTitleChanged. A signal added to WindowShell is picked up without a change
        // here, and tests that expect an exact log will then notice it.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() == QMetaMethod::Signal)
                spies_.push_back(std::make_unique<QSignalSpy>(&shell, method));
        }
    }

    // What was emitted since the last call.
    QStringList take()
    {
        QStringList fired;
        for (const auto& spy : spies_) {
            // Lines come out grouped by signal in the order of declaration, not in the order of
            // emission. Only repeated emissions of one signal keep their order in time, so a test
            // cannot use this list to tell which of two different signals came first.
            for (const QList<QVariant>& args : std::as_const(*spy)) {
                // signal() gives the full signature, so "cycle_robot(int)" is cut at the bracket
                // and an argument of 1 makes "cycle_robot:1". A bool argument is written as "true"
                // or "false".
                QString line = QString::fromLatin1(spy->signal().left(spy->signal().indexOf('(')));
                for (const QVariant& arg : args)
                    line += u':' + arg.toString();
                fired << line;
            }
            spy->clear();
        }
        return fired;
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> spies_;
};

// The flags default to an ordinary robot; the menu tests pass false for both to show that neither
// a disabled robot nor one without a tab is left out.
RobotConfig robot(const QString& id, const QString& name, bool enabled = true, bool show_tab = true)
{
    RobotConfig r;
    r.id = id;
    r.name = name;
    r.enabled = enabled;
    r.show_tab = show_tab;
    return r;
}

// A shell around a screen of its own, with the owner's answers in plain
// fields. The screen is never made the shell's central widget here, so each
// is deleted once.
class Fixture {
public:
    // The answers are given by position, so their order must follow the members of
    // WindowShell::Host. The lambdas capture this and read the fields when called, so a test may
    // change a field after the shell is built. For the same reason a Fixture must stay where it
    // was constructed.
    WindowShell::Host host()
    {
        return {
            [this] { return robots; },
            [this] { return shown; },
            [this] { return paused; },
            [this] { return tray_visible; },
            [this](QWidget* parent) {
                // Keeping the parent shows both how often the question was asked and over which
                // window.
                asked.append(parent);
                return quit_answer;
            },
        };
    }

    // The title is compared with its '&' included, as in "A&larmes". Returns null for an unknown
    // title, which callers check.
    QMenu* menu(const QString& title) const
    {
        for (QAction* action : shell.menuBar()->actions()) {
            if (action->text() == title)
                return action->menu();
        }
        return nullptr;
    }

    // Looks through the menus from left to right and returns the first entry with exactly this
    // text, "…" included, or null. Robot entries take part once the robots menu has been opened,
    // so a robot named like a command could be found too. Each top-level action must have a menu,
    // as it is used unchecked.
    QAction* entry(const QString& text) const
    {
        for (QAction* top : shell.menuBar()->actions()) {
            for (QAction* action : top->menu()->actions()) {
                if (action->text() == text)
                    return action;
            }
        }
        return nullptr;
    }

    // Toolbar texts differ from those of the menu entries for the same command: "Menu" here is
    // "Desktop (MENU)" for entry().
    QAction* key(const QString& text) const
    {
        for (QAction* action : shell.toolbar()->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    // What the robots menu announces as it opens.
    void open_robots_menu() { Q_EMIT shell.robots_menu()->aboutToShow(); }

    // One pending fault of r1 on the alarms page.
    EventPtr show_fault(const QString& text)
    {
        Event ev;
        ev.robot_id = QStringLiteral("r1");
        ev.severity = QStringLiteral("FALHA");
        ev.text = text;
        ev.raw = QStringLiteral("02-05-24 10:00:01 28965/04 SYS : ") + text;
        const EventPtr shown = listed(ev);
        // The model's list is replaced by this one event, so the fault is row 0 of the table, the
        // row that the copy test selects.
        model.set_events({shown});
        screen.set_mode(ALARMS);
        return shown;
    }

    // Window shortcuts fire only in the active window, so a test that sends keys has to get true
    // from here first. False means that the platform did not activate the window within the
    // default timeout.
    bool show_active()
    {
        shell.show();
        QApplication::setActiveWindow(&shell);
        return QTest::qWaitForWindowActive(&shell);
    }

    // The order of the members matters, since they are built from top to bottom. The screen needs
    // the address of the model, the shell needs the screen and the answers above it, and the log
    // connects to the finished shell. Destruction runs the other way, so nothing outlives what it
    // points to.
    QList<RobotConfig> robots;
    // The id of the robot on show. Left empty, it matches no robot and no entry gets a check mark.
    std::optional<QString> shown;
    bool paused = false;
    bool tray_visible = true;
    bool quit_answer = false;
    QList<QWidget*> asked;

    EventsModel model{RobotNames{}};
    TPScreen screen{&model, [] { return RobotNames{}; }};
    WindowShell shell{&screen, host(), QStringLiteral("VYR Monitor — 2 falha(s)")};
    SignalLog log{shell};
};

}  // namespace

class TestWindowShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before each test and each data row. The clipboard is shared by the whole
    // process, so text left over from earlier must not satisfy the copy test.
    void init() { QGuiApplication::clipboard()->clear(); }

    void construction_gives_a_hidden_top_level_window()
    {
        Fixture f;
        QVERIFY(f.shell.parent() == nullptr);
        QVERIFY(f.shell.isWindow());
        QVERIFY(!f.shell.isVisible());
        QCOMPARE(f.shell.windowTitle(), QStringLiteral("VYR Monitor — 2 falha(s)"));
        QCOMPARE(f.shell.minimumSize(), QSize(780, 540));
        // Setting the central widget is left to the owner. If the shell did it here, QMainWindow
        // would take ownership of the screen, which the Fixture holds as a plain member.
        QVERIFY(f.shell.centralWidget() == nullptr);
        QCOMPARE(f.log.take(), QStringList{});
    }

    void menu_bar_holds_five_menus_in_order()
    {
        Fixture f;
        QStringList titles;
        for (const QAction* action : f.shell.menuBar()->actions())
            titles << action->text();
        // The '&' marks the Alt key of each menu, and these must differ: A, E, R, L and U.
        // "A&larmes" and "Aj&uda" use a later letter because "&Arquivo" already has the A.
        QCOMPARE(titles, (QStringList{"&Arquivo", "&Exibir", "&Robôs", "A&larmes", "Aj&uda"}));
    }

    void menu_entries_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("file") << "&Arquivo"
                              << QStringList{"Configurações…|Ctrl+,||", "Exportar histórico (CSV)…|Ctrl+E||", "-",
                                             "Esconder na bandeja|Ctrl+H||", "Sair|Ctrl+Q||"};
        QTest::newRow("view") << "&Exibir"
                              << QStringList{"Desktop (MENU)||menu|",
                                             "Voltar|Esc||",
                                             "Programa|F1||checkable",
                                             "Alarmes|F2||checkable",
                                             "Tela dividida (SPLIT)|Ctrl+D|split|checkable",
                                             "Próximo braço (ARM)|F4||",
                                             "-",
                                             "Formato TP|Ctrl+Shift+M||"};
        // The first separator is robots_end(), which robot entries are put in front of at each
        // opening. With no opening yet, nothing stands above it and the menu holds its eight fixed
        // actions.
        QTest::newRow("robots, before the first opening")
            << "&Robôs"
            << QStringList{"-",
                           "Próximo robô|Ctrl+Tab||",
                           "Robô anterior|Ctrl+Shift+Tab||",
                           "-",
                           "Buscar robôs na rede…|||",
                           "Backup dos robôs…|Ctrl+B||",
                           "Ler agora|F5||",
                           "Pausar monitoramento|||checkable"};
        QTest::newRow("alarms") << "A&larmes"
                                << QStringList{"Histórico (HIST)|F3|hist|", "Detalhes (MORE)|Ctrl+I|more|",
                                               "Copiar linhas selecionadas|||"};
        QTest::newRow("help") << "Aj&uda"
                              << QStringList{"Instruções de uso|Shift+F1||", "Verificar atualizações…|||", "-",
                                             "Sobre o VYR Monitor…|||", "Site da Veltrano|||"};
    }

    void menu_entries()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, entries);
        Fixture f;
        QMenu* m = f.menu(menu);
        QVERIFY(m);
        QCOMPARE(describe(m->actions(), 20), entries);
        for (QAction* action : m->actions()) {
            // The entries belong to the shell and not to the menu that shows them.
            if (!action->isSeparator())
                QCOMPARE(action->parent(), &f.shell);
            QVERIFY(!action->isChecked());
        }
    }

    void view_entries_form_one_exclusive_group()
    {
        Fixture f;
        QActionGroup* group = f.shell.view_group();
        QVERIFY(group->isExclusive());
        QCOMPARE(group->parent(), &f.shell);
        QCOMPARE(group->actions(), (QList<QAction*>{f.entry("Programa"), f.entry("Alarmes"),
                                                     f.entry("Tela dividida (SPLIT)")}));
        // Only the three views have an entry. For another mode, such as MENU, value() gives null.
        QCOMPARE(f.shell.view_actions().size(), 3);
        QCOMPARE(f.shell.view_actions().value(PROGRAM), f.entry("Programa"));
        QCOMPARE(f.shell.view_actions().value(ALARMS), f.entry("Alarmes"));
        QCOMPARE(f.shell.view_actions().value(SPLIT), f.entry("Tela dividida (SPLIT)"));
    }

    void no_two_commands_share_a_shortcut()
    {
        // Qt runs neither of two actions on one ambiguous key.
        Fixture f;
        QHash<QKeySequence, QString> seen;
        for (QAction* top : f.shell.menuBar()->actions()) {
            for (const QAction* action : top->menu()->actions()) {
                if (action->shortcut().isEmpty())
                    continue;
                QVERIFY2(!seen.contains(action->shortcut()), qPrintable(action->text()));
                seen.insert(action->shortcut(), action->text());
            }
        }
        // Four from the file menu, six from view, four from robots, two from alarms and one from
        // help. The count shows that the loop really met the shortcuts; a new one must be added
        // here.
        QCOMPARE(seen.size(), 17);
        // The toolbar repeats commands of the menus. If its history key also carried F3, the key
        // would become ambiguous and run neither action.
        for (const QAction* action : f.shell.toolbar()->actions())
            QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));
    }

    void owner_commands_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("emitted");
        QTest::newRow("settings") << "Configurações…" << "open_settings";
        QTest::newRow("export") << "Exportar histórico (CSV)…" << "export_history";
        QTest::newRow("hide") << "Esconder na bandeja" << "hide_to_tray";
        // The menu entry emits quit_app without asking through the Host, unlike closing the
        // window, which asks first.
        QTest::newRow("quit, no question") << "Sair" << "quit_app";
        QTest::newRow("arm") << "Próximo braço (ARM)" << "cycle_arm";
        QTest::newRow("to the TP format") << "Formato TP" << "toggle_display";
        QTest::newRow("next robot") << "Próximo robô" << "cycle_robot:1";
        QTest::newRow("previous robot") << "Robô anterior" << "cycle_robot:-1";
        QTest::newRow("scan") << "Buscar robôs na rede…" << "open_scan";
        QTest::newRow("backup") << "Backup dos robôs…" << "open_backup";
        QTest::newRow("read now") << "Ler agora" << "poll_now";
        QTest::newRow("help") << "Instruções de uso" << "show_help";
        QTest::newRow("updates, no release") << "Verificar atualizações…" << "show_updates";
        QTest::newRow("about") << "Sobre o VYR Monitor…" << "show_about";
        QTest::newRow("site") << "Site da Veltrano" << "open_site";
    }

    void owner_commands()
    {
        QFETCH(QString, entry);
        QFETCH(QString, emitted);
        Fixture f;
        QAction* action = f.entry(entry);
        QVERIFY(action);
        // Taken before the trigger to show that an owner command leaves the screen as it was: the
        // shell only announces it and the owner acts.
        const QString mode = f.screen.mode();
        action->trigger();
        QCOMPARE(f.log.take(), QStringList{emitted});
        QCOMPARE(f.screen.mode(), mode);
        QVERIFY(f.asked.isEmpty());
    }

    void screen_commands_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("mode");
        QTest::newRow("desktop") << "Desktop (MENU)" << PROGRAM << 1 << MENU;
        QTest::newRow("back from a view opens the desktop") << "Voltar" << ALARMS << 1 << MENU;
        // The first press goes from ALARMS to MENU, the second from MENU back to the view that was
        // left, ALARMS.
        QTest::newRow("back from the desktop to the view") << "Voltar" << ALARMS << 2 << ALARMS;
        QTest::newRow("program") << "Programa" << ALARMS << 1 << PROGRAM;
        QTest::newRow("alarms") << "Alarmes" << PROGRAM << 1 << ALARMS;
        QTest::newRow("split") << "Tela dividida (SPLIT)" << PROGRAM << 1 << SPLIT;
        // The entry is checkable and already checked at the second press, yet it must not act as a
        // switch that leaves the split view.
        QTest::newRow("split again stays split") << "Tela dividida (SPLIT)" << PROGRAM << 2 << SPLIT;
        QTest::newRow("history from the program") << "Histórico (HIST)" << PROGRAM << 1 << ALARMS;
    }

    void screen_commands()
    {
        QFETCH(QString, entry);
        QFETCH(QString, from);
        QFETCH(int, presses);
        QFETCH(QString, mode);
        Fixture f;
        f.screen.set_mode(from);
        for (int i = 0; i < presses; ++i)
            f.entry(entry)->trigger();
        QCOMPARE(f.screen.mode(), mode);
        // These commands go straight to the screen, so the owner hears nothing of them from the
        // shell.
        QCOMPARE(f.log.take(), QStringList{});
    }

    void history_entry_opens_the_history_tab()
    {
        Fixture f;
        f.entry("Histórico (HIST)")->trigger();
        // The history shares the ALARMS mode with the pending alarms, so the mode alone does not
        // tell which one is open. The tab is checked by its title and not by its index, which
        // leaves the order of the tabs free.
        QCOMPARE(f.screen.tabs()->tabText(f.screen.tabs()->currentIndex()), QStringLiteral("Histórico"));
    }

    void details_entry_shows_the_program_box()
    {
        // The recorder must exist before the command runs, because it collects the request for the
        // box.
        MessageBoxRecorder boxes;
        Fixture f;
        f.entry("Detalhes (MORE)")->trigger();
        QCOMPARE(boxes.requests().size(), 1);
        // The box belongs to the screen: the entry hands the command over to it, and the shell
        // emits nothing.
        QCOMPARE(boxes.requests().front().parent, &f.screen);
        QCOMPARE(f.log.take(), QStringList{});
    }

    void copy_entry_copies_the_selected_raw_lines()
    {
        Fixture f;
        const EventPtr ev = f.show_fault(QStringLiteral("Falha"));
        f.screen.table()->selectRow(0);
        f.entry("Copiar linhas selecionadas")->trigger();
        // What is copied is the line as received, "02-05-24 10:00:01 28965/04 SYS : Falha", and
        // not just the text "Falha".
        QCOMPARE(QGuiApplication::clipboard()->text(), ev->raw());
    }

    void shortcuts_reach_their_commands_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("emitted");
        QTest::addColumn<QString>("mode");
        QTest::newRow("Ctrl+,") << "Ctrl+," << "open_settings" << PROGRAM;
        QTest::newRow("Ctrl+E") << "Ctrl+E" << "export_history" << PROGRAM;
        QTest::newRow("Ctrl+H") << "Ctrl+H" << "hide_to_tray" << PROGRAM;
        QTest::newRow("Ctrl+Q") << "Ctrl+Q" << "quit_app" << PROGRAM;
        QTest::newRow("F4") << "F4" << "cycle_arm" << PROGRAM;
        QTest::newRow("Ctrl+Shift+M") << "Ctrl+Shift+M" << "toggle_display" << PROGRAM;
        QTest::newRow("Ctrl+Tab") << "Ctrl+Tab" << "cycle_robot:1" << PROGRAM;
        QTest::newRow("Ctrl+Shift+Tab") << "Ctrl+Shift+Tab" << "cycle_robot:-1" << PROGRAM;
        QTest::newRow("Ctrl+B") << "Ctrl+B" << "open_backup" << PROGRAM;
        QTest::newRow("F5") << "F5" << "poll_now" << PROGRAM;
        QTest::newRow("Shift+F1") << "Shift+F1" << "show_help" << PROGRAM;
        // An empty cell means that no signal is expected. These keys act on the screen, which
        // starts on PROGRAM, so the new mode is the proof that the key arrived.
        QTest::newRow("F2") << "F2" << "" << ALARMS;
        QTest::newRow("F3") << "F3" << "" << ALARMS;
        QTest::newRow("Ctrl+D") << "Ctrl+D" << "" << SPLIT;
        QTest::newRow("Esc") << "Esc" << "" << MENU;
    }

    void shortcuts_reach_their_commands()
    {
        QFETCH(QString, keys);
        QFETCH(QString, emitted);
        QFETCH(QString, mode);
        Fixture f;
        QVERIFY(f.show_active());
        QTest::keySequence(&f.shell, QKeySequence(keys, QKeySequence::PortableText));
        // A list holding one empty string is not equal to an empty list, so an empty cell has to
        // be turned into a list without elements.
        QCOMPARE(f.log.take(), emitted.isEmpty() ? QStringList{} : QStringList{emitted});
        QCOMPARE(f.screen.mode(), mode);
    }

    void robot_entries_list_every_robot_above_the_separator()
    {
        Fixture f;
        // r2 is disabled and has no tab but must still be listed, and r1 and r3 share a name but
        // must stay two entries.
        f.robots = {robot("r1", "Solda 1"), robot("r2", "Pintura & Selagem", false, false),
                    robot("r3", "Solda 1")};
        f.shown = QStringLiteral("r2");
        f.open_robots_menu();

        const QList<QAction*>& entries = f.shell.robot_actions();
        QCOMPARE(entries.size(), 3);
        QStringList texts, shown_texts;
        QString marks;
        for (const QAction* action : entries) {
            texts << action->text();
            // With no icon text set, iconText() is derived from text() with the mnemonic marks
            // resolved, so "Pintura && Selagem" gives back the name as the user reads it.
            shown_texts << action->iconText();
            marks += action->isChecked() ? u'1' : u'0';
            QVERIFY(action->isCheckable());
            QCOMPARE(action->parent(), &f.shell);
        }
        // A lone '&' would turn into a mnemonic and vanish from the name.
        QCOMPARE(texts, (QStringList{"Solda 1", "Pintura && Selagem", "Solda 1"}));
        QCOMPARE(shown_texts, (QStringList{"Solda 1", "Pintura & Selagem", "Solda 1"}));
        // Only the second entry is checked, because the shown robot is r2.
        QCOMPARE(marks, QStringLiteral("010"));
        QCOMPARE(f.shell.robots_menu()->actions().mid(0, 4),
                 (QList<QAction*>{entries[0], entries[1], entries[2], f.shell.robots_end()}));
        // Setting the check mark while the menu is built must not count as choosing a robot, so no
        // show_robot may appear.
        QCOMPARE(f.log.take(), QStringList{});
    }

    // A name of thousands of characters (a controller's overlong Sys_id,
    // say) is cut short with "…": the menu stays within the screen and
    // the other entries' shortcuts show.
    void a_long_name_is_cut_short_in_its_entry()
    {
        Fixture f;
        // Eight characters and 8100 more, 8108 in all. The '&' stands near the start so that the
        // cut and the doubling of '&' are tested together.
        const QString endless = QStringLiteral("Solda & ") + QString(8100, u'x');
        f.robots = {robot("r1", endless), robot("r2", "Solda 2")};
        f.open_robots_menu();

        const QString shown = f.shell.robot_actions().front()->iconText();
        QVERIFY(shown.startsWith(QStringLiteral("Solda & x")));
        QVERIFY(shown.endsWith(u'…'));
        QVERIFY2(shown.size() < 100, qPrintable(QString::number(shown.size())));
        QCOMPARE(f.shell.robot_actions().at(1)->text(), QStringLiteral("Solda 2"));
        QVERIFY(f.shell.robots_menu()->sizeHint().width() < f.shell.screen()->availableGeometry().width() / 2);
    }

    void robot_entry_shows_its_own_robot_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("emitted");
        // The rows go by index because the name "Solda 1" stands for two robots; the id in the
        // signal tells which one was meant.
        QTest::newRow("first of two namesakes") << 0 << "show_robot:r1";
        QTest::newRow("hidden tab, disabled") << 1 << "show_robot:r2";
        QTest::newRow("second of two namesakes") << 2 << "show_robot:r3";
    }

    void robot_entry_shows_its_own_robot()
    {
        QFETCH(int, index);
        QFETCH(QString, emitted);
        Fixture f;
        f.robots = {robot("r1", "Solda 1"), robot("r2", "Pintura", false, false), robot("r3", "Solda 1")};
        f.shown = QStringLiteral("r1");
        f.open_robots_menu();
        // Entry 0 is already checked when its row triggers it, as r1 is on show. Choosing the
        // shown robot again must still emit its id.
        f.shell.robot_actions().at(index)->trigger();
        QCOMPARE(f.log.take(), QStringList{emitted});
    }

    void each_opening_replaces_the_robot_entries()
    {
        Fixture f;
        f.robots = {robot("r1", "Solda 1"), robot("r2", "Solda 2")};
        f.shown = QStringLiteral("r1");
        f.open_robots_menu();
        // A QPointer turns null when its action is destroyed, so the old entries can be asked
        // about after the menu has been rebuilt. Plain pointers would dangle.
        QList<QPointer<QAction>> old;
        for (QAction* action : f.shell.robot_actions())
            old.append(action);

        f.robots = {robot("r2", "Solda B")};
        f.shown = QStringLiteral("r2");
        f.open_robots_menu();
        // Deferred deletions happen only when their events are delivered, so this comes before the
        // pointers are checked.
        flush_deletions();

        for (const QPointer<QAction>& action : old)
            QVERIFY(action.isNull());
        QCOMPARE(f.shell.robot_actions().size(), 1);
        QCOMPARE(f.shell.robot_actions().front()->text(), QStringLiteral("Solda B"));
        QVERIFY(f.shell.robot_actions().front()->isChecked());
        // Eight fixed actions and one robot. Had the two old entries stayed in the menu, there
        // would be eleven.
        QCOMPARE(f.shell.robots_menu()->actions().size(), 9);
        QCOMPARE(f.shell.robots_menu()->actions().at(1), f.shell.robots_end());
    }

    void no_robots_no_entries()
    {
        Fixture f;
        f.robots = {robot("r1", "Solda 1")};
        f.open_robots_menu();
        QCOMPARE(f.shell.robot_actions().size(), 1);
        QVERIFY(!f.shell.robot_actions().front()->isChecked());

        // An opening without robots must still remove the entry of the opening before, which
        // leaves the separator first.
        f.robots = {};
        f.open_robots_menu();
        QVERIFY(f.shell.robot_actions().isEmpty());
        QCOMPARE(f.shell.robots_menu()->actions().front(), f.shell.robots_end());
    }

    void pause_entry_follows_the_pause_state_and_passes_the_other_one_on()
    {
        Fixture f;
        QAction* pause = f.shell.pause_action();
        QCOMPARE(pause, f.entry("Pausar monitoramento"));

        f.open_robots_menu();
        QVERIFY(!pause->isChecked());
        pause->trigger();
        // Triggering a checkable action flips its mark first, so the state passed on is the new
        // one: unchecked becomes true.
        QCOMPARE(f.log.take(), QStringList{"pause_requested:true"});

        // Paused and resumed from the tray: the mark follows at the next
        // opening, without a word back.
        f.paused = true;
        // The trigger above left the entry checked. Clearing it puts the mark at odds with the
        // paused field, so only the opening can bring it back. setChecked() emits toggled() but
        // not triggered(), and the empty log below shows that changing the mark asks for no pause.
        pause->setChecked(false);
        f.open_robots_menu();
        QVERIFY(pause->isChecked());
        QCOMPARE(f.log.take(), QStringList{});
        pause->trigger();
        QCOMPARE(f.log.take(), QStringList{"pause_requested:false"});

        f.paused = false;
        pause->setChecked(true);
        f.open_robots_menu();
        QVERIFY(!pause->isChecked());
        QCOMPARE(f.log.take(), QStringList{});
    }

    void toolbar_holds_the_five_keys()
    {
        Fixture f;
        QToolBar* bar = f.shell.toolbar();
        QCOMPARE(bar->windowTitle(), QStringLiteral("Teclas do TP"));
        QCOMPARE(bar->objectName(), QStringLiteral("keys"));
        QCOMPARE(f.shell.toolBarArea(bar), Qt::TopToolBarArea);
        // The shortcut field is empty for these actions; the keys are named in the tooltips below
        // instead.
        QCOMPARE(describe(bar->actions(), 48),
                 (QStringList{"Menu||menu|", "Programa / Alarmes||toggle|", "Histórico||hist|", "-", "Braço||arm|",
                              "-", "Detalhes||more|"}));
        QStringList tips;
        for (const QAction* action : bar->actions()) {
            if (!action->isSeparator()) {
                tips << action->toolTip();
                QCOMPARE(action->parent(), &f.shell);
                // widgetForAction() takes a non-const pointer, although it only looks the action
                // up.
                auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(const_cast<QAction*>(action)));
                QVERIFY(button);
                QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
            }
        }
        QCOMPARE(tips, (QStringList{"MENU — Desktop: Robôs, Alarm, IDE, Backup, Setup e formato",
                                    "TOGGLE — alterna Programa ↔ Alarmes (F1 / F2)",
                                    "HIST — histórico de alarmes do robô mostrado (F3)",
                                    "ARM — programa do próximo braço, em robô com mais de um braço (F4)",
                                    "MORE — detalhes do programa ou do alarme selecionado (Ctrl+I)"}));
    }

    void toolbar_cannot_be_moved_floated_or_hidden()
    {
        Fixture f;
        QToolBar* bar = f.shell.toolbar();
        QVERIFY(!bar->isMovable());
        QVERIFY(!bar->isFloatable());
        // Qt offers this action in the window's context menu to show or hide the toolbar. Left
        // visible, it would let the user put the keys away.
        QVERIFY(!bar->toggleViewAction()->isVisible());
        // The window's own context menu offers no entry that hides the toolbar.
        std::unique_ptr<QMenu> popup(f.shell.createPopupMenu());
        // createPopupMenu() may return null when there is nothing to list, and the caller owns
        // what it returns, hence the unique_ptr.
        if (popup) {
            for (const QAction* action : popup->actions())
                QVERIFY(!action->isVisible());
        }
    }

    void toolbar_keys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("emitted");
        QTest::newRow("menu") << "Menu" << PROGRAM << MENU << "";
        QTest::newRow("toggle from the program") << "Programa / Alarmes" << PROGRAM << ALARMS << "";
        // From the split view the key goes to PROGRAM; only from PROGRAM does it go to ALARMS.
        QTest::newRow("toggle from the split view") << "Programa / Alarmes" << SPLIT << PROGRAM << "";
        QTest::newRow("history") << "Histórico" << PROGRAM << ALARMS << "";
        QTest::newRow("arm") << "Braço" << PROGRAM << PROGRAM << "cycle_arm";
    }

    void toolbar_keys()
    {
        QFETCH(QString, key);
        QFETCH(QString, from);
        QFETCH(QString, mode);
        QFETCH(QString, emitted);
        Fixture f;
        f.screen.set_mode(from);
        f.key(key)->trigger();
        QCOMPARE(f.screen.mode(), mode);
        QCOMPARE(f.log.take(), emitted.isEmpty() ? QStringList{} : QStringList{emitted});
    }

    void details_key_shows_the_alarm_box_on_the_alarms_page()
    {
        MessageBoxRecorder boxes;
        Fixture f;
        f.show_fault(QStringLiteral("Falha de teste"));
        // The key follows the page on show: on the program it opens the program's box, here that
        // of the alarm. The fault's text in the box tells the two apart.
        f.key("Detalhes")->trigger();
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(boxes.requests().front().text.contains(QStringLiteral("Falha de teste")));
    }

    void toolbar_style_fills_the_template()
    {
        // The 6 is the spacing between items and the 8 the side padding of the buttons. The 3 is
        // used twice, around the toolbar and above and below the buttons.
        QCOMPARE(window_shell::toolbar_style(6, 3, 8),
                 QStringLiteral("QToolBar#keys { spacing: 6px; padding: 3px; border: none; border-bottom: 1px solid "
                                "#c8d0d8; } QToolBar#keys QToolButton { padding: 3px 8px; }"));
    }

    void apply_scale_data()
    {
        QTest::addColumn<double>("s");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("sp");
        QTest::addColumn<int>("pad");
        QTest::addColumn<int>("bp");
        QTest::newRow("1.0") << 1.0 << 24 << 6 << 3 << 8;
        // The sizes at scale 1.0 are multiplied and rounded: 24 gives 16.8 and so 17, 6 gives 4.2
        // and so 4, 3 gives 2.1 and so 2, 8 gives 5.6 and so 6.
        QTest::newRow("0.7") << 0.7 << 17 << 4 << 2 << 6;
        QTest::newRow("1.3") << 1.3 << 31 << 8 << 4 << 10;
        // 6 times 0.75 is 4.5 and has to give 4, where qRound() would give 5.
        QTest::newRow("0.75: 4.5 goes to 4") << 0.75 << 18 << 4 << 2 << 6;
        QTest::newRow("1.5: 4.5 goes to 4, 12 stays") << 1.5 << 36 << 9 << 4 << 12;
        // 24 times 0.01 is 0.24, which would round to 0; the lower bound of 1 keeps the icon and
        // the spacings from vanishing.
        QTest::newRow("tiny: never 0") << 0.01 << 1 << 1 << 1 << 1;
    }

    void apply_scale()
    {
        QFETCH(double, s);
        QFETCH(int, icon);
        QFETCH(int, sp);
        QFETCH(int, pad);
        QFETCH(int, bp);
        Fixture f;
        f.shell.apply_scale(s);
        QCOMPARE(f.shell.toolbar()->iconSize(), QSize(icon, icon));
        // The whole sheet is compared, so the toolbar rules must come after the screen's style,
        // with nothing in between.
        QCOMPARE(f.shell.styleSheet(), tp_style(s) + window_shell::toolbar_style(sp, pad, bp));
        // The screen is scaled with the window.
        QCOMPARE(f.screen.msg_icon()->minimumWidth(), rounding::scaled_margin(58, s));

        // The sheet reaches the toolbar: its item spacing is the one filled in.
        f.shell.show();
        QCOMPARE(f.shell.toolbar()->style()->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, f.shell.toolbar()),
                 sp);
    }

    void apply_scale_replaces_the_previous_scale()
    {
        Fixture f;
        f.shell.apply_scale(1.3);
        f.shell.apply_scale(0.7);
        // 24 times 0.7 is 16.8, so 17. Scaling the already scaled size would give 24 times 1.3
        // times 0.7, about 22. The sheet too must be replaced and not appended to.
        QCOMPARE(f.shell.toolbar()->iconSize(), QSize(17, 17));
        QCOMPARE(f.shell.styleSheet(), tp_style(0.7) + window_shell::toolbar_style(4, 2, 6));
    }

    void view_marks_follow_the_screen()
    {
        Fixture f;
        QSignalSpy modes(&f.screen, &TPScreen::mode_changed);
        std::vector<std::unique_ptr<QSignalSpy>> triggers;
        for (QAction* action : f.shell.view_group()->actions())
            triggers.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
        // One digit per view in the order Programa, Alarmes, Tela dividida, so "010" means that
        // only Alarmes is checked.
        const auto marked = [&f] {
            QString marks;
            for (const QAction* action : f.shell.view_group()->actions())
                marks += action->isChecked() ? u'1' : u'0';
            return marks;
        };

        // The screen starts on PROGRAM, yet no view is marked: the marks come with the first
        // change of mode.
        QCOMPARE(marked(), QStringLiteral("000"));
        // Desktop pages such as MENU and BACKUP_PAGE have no entry, so the mark of the last view
        // stays: ALARMS then MENU still reads "010". The last step returns to a view whose entry
        // is already checked.
        const QList<std::pair<QString, QString>> steps = {
            {ALARMS, "010"}, {MENU, "010"}, {ROBOTS_PAGE, "010"}, {PROGRAM, "100"},
            {SPLIT, "001"},  {BACKUP_PAGE, "001"}, {SPLIT, "001"},
        };
        for (const auto& [mode, marks] : steps) {
            f.screen.set_mode(mode);
            QCOMPARE(marked(), marks);
            QCOMPARE(f.screen.mode(), mode);
        }
        // Marking from the screen set no mode of its own.
        QCOMPARE(modes.size(), steps.size());
        for (const auto& spy : triggers)
            QCOMPARE(spy->size(), 0);
    }

    void view_marks_follow_the_screen_while_hidden()
    {
        Fixture f;
        f.shell.show();
        f.shell.hide();
        f.screen.set_mode(SPLIT);
        // The mark has to follow the mode change itself and not wait until the window is shown
        // again.
        QVERIFY(f.shell.view_actions().value(SPLIT)->isChecked());
    }

    void window_state_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QStringList>("emitted");
        QTest::newRow("maximised") << true << int(Qt::WindowMaximized) << false
                                   << QStringList{"window_maximized_changed:true"};
        QTest::newRow("maximised, no tray") << false << int(Qt::WindowMaximized) << false
                                            << QStringList{"window_maximized_changed:true"};
        QTest::newRow("minimised with a tray: hidden") << true << int(Qt::WindowMinimized) << true << QStringList{};
        QTest::newRow("minimised, no tray: stays on the task bar")
            << false << int(Qt::WindowMinimized) << false << QStringList{};
        // While the window is minimised, the maximised bit is not announced, so the owner keeps
        // the value it last heard.
        QTest::newRow("maximised and minimised: the flag stays")
            << true << int(Qt::WindowMaximized | Qt::WindowMinimized) << true << QStringList{};
    }

    void window_state()
    {
        QFETCH(bool, tray);
        QFETCH(int, state);
        QFETCH(bool, hidden);
        QFETCH(QStringList, emitted);
        Fixture f;
        f.tray_visible = tray;
        f.shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.shell));
        // Drops whatever showing the window emitted, so that the log below holds only the effect
        // of the new state.
        f.log.take();

        f.shell.setWindowState(Qt::WindowStates(state));
        // The hide waits for the event loop; nothing hides before it.
        QVERIFY(f.shell.isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(!f.shell.isVisible(), hidden);
        QCOMPARE(f.log.take(), emitted);
    }

    void back_to_normal_clears_the_maximised_flag()
    {
        Fixture f;
        f.shell.show();
        f.shell.setWindowState(Qt::WindowMaximized);
        f.shell.setWindowState(Qt::WindowNoState);
        // Both lines come from one signal, so their order in the log is the order of emission. The
        // state changes are handled inside setWindowState(), so the event loop need not run first.
        QCOMPARE(f.log.take(), (QStringList{"window_maximized_changed:true", "window_maximized_changed:false"}));
    }

    void closing_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("no: the window stays") << false;
        QTest::newRow("yes: the program ends") << true;
    }

    void closing()
    {
        QFETCH(bool, answer);
        Fixture f;
        f.quit_answer = answer;
        f.shell.show();
        // close() returns whether the close event was accepted, so the owner's answer comes
        // straight back.
        QCOMPARE(f.shell.close(), answer);
        // The question is asked exactly once, with the shell itself as the parent.
        QCOMPARE(f.asked, QList<QWidget*>{&f.shell});
        QCOMPARE(f.shell.isVisible(), !answer);
        QCOMPARE(f.log.take(), answer ? QStringList{"shutdown"} : QStringList{});
    }

    void help_page_names_the_shell_keys()
    {
        Fixture f;
        // The toolbar line of the keys section, in toolbar order.
        const QRegularExpression line(QStringLiteral("barra de ferramentas: (.*?);"),
                                      QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch found = line.match(help_dialog::BODY);
        QVERIFY(found.hasMatch());
        QStringList named;
        const QRegularExpression bold(QStringLiteral("<b>(.*?)</b>"));
        // The captured text ends at the first ';' after the label, so the bold names found belong
        // to the toolbar line alone.
        for (auto it = bold.globalMatch(found.captured(1)); it.hasNext();)
            named << it.next().captured(1);
        QStringList keys;
        for (const QAction* action : f.shell.toolbar()->actions()) {
            if (!action->isSeparator())
                keys << action->text();
        }
        QCOMPARE(named, keys);

        // Every key the shortcuts table gives the window format alone is a
        // shortcut of the shell.
        const QString body = help_dialog::BODY;
        const qsizetype from = body.indexOf(QStringLiteral("Só no formato janela"));
        const qsizetype to = body.indexOf(QStringLiteral("</table>"), from);
        QVERIFY(from > 0 && to > from);
        // Takes the first cell of a row when it holds plain text.
        const QRegularExpression row(QStringLiteral("<tr><td>([^<]*)</td>"));
        int rows = 0;
        for (auto it = row.globalMatch(body.mid(from, to - from)); it.hasNext(); ++rows) {
            // One cell may name several keys separated by " / ", and each of them must be bound on
            // its own.
            for (const QString& keys_text : it.next().captured(1).split(QStringLiteral(" / "))) {
                bool bound = false;
                for (QAction* top : f.shell.menuBar()->actions()) {
                    for (const QAction* action : top->menu()->actions())
                        bound = bound || action->shortcut() == QKeySequence(keys_text, QKeySequence::PortableText);
                }
                QVERIFY2(bound, qPrintable(keys_text));
            }
        }
        // Without this count the loop would also pass if the pattern found no row at all. A row
        // added to or removed from that part of the help changes the number.
        QCOMPARE(rows, 5);
    }
};

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestWindowShell)
#include "test_window_shell.moc"
