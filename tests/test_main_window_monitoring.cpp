// The main window's monitoring: its robot lists, the workers' lifecycle, the
// handlers of what they report with the automatic acknowledgement of faults,
// the emergency-stop and mode seeding, and the commands that act on all
// workers. Handlers are driven directly; the lifecycle runs real worker
// threads on fake controllers.
#include "app/events/parser.h"
#include "app/events/sqlite.h"
#include "app/events/store.h"
#include "app/robot/robot_status.h"
#include "app/robot/sys_state.h"
#include "app/util/errors.h"
#include "support/damaged_files.h"
#include "support/window_rig.h"
#include "ui/dialogs/message_box.h"
#include "ui/events/code_view.h"
#include "ui/look/app_icon.h"
#include "ui/pages/tp_menu.h"
#include "ui/pendant/estop_lamp.h"
#include "ui/pendant/mode_key.h"
#include "ui/pendant/robot_tabs.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/main_window.h"
#include "ui/window/window_errors.h"

#include "support/listed.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSemaphore>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>

namespace {

// Upper limit for each wait on a worker thread or on the background read. The waits end as soon as
// their condition holds, so a passing run does not spend it; it can be raised for a slow machine
// without slowing the tests.
constexpr int WAIT_MS = 10000;
// The ids follow the order in which the tests list their robots, not the robots' names. Tests that
// expect a name order give the names themselves, so these ids can stay the same throughout.
const QString R1 = QStringLiteral("aaaa0001");
const QString R2 = QStringLiteral("bbbb0002");
const QString R3 = QStringLiteral("cccc0003");

// With no robot given as shown, the window falls back to the first robot that has a tab, which is
// what the tests that leave the argument out rely on.
AppConfig config_of(const QList<RobotConfig>& robots, const QString& shown = {})
{
    AppConfig cfg;
    cfg.robots = robots;
    cfg.shown_robot = shown;
    return cfg;
}

// Two robots without workers, "Solda 1" on screen.
AppConfig two_quiet_robots()
{
    // Quiet robots carry no FTP login, so the window starts no worker for them and gives them a
    // login status instead. Nothing then arrives from another thread, and a test that calls a
    // handler sees only that handler's effect.
    return config_of({WindowRig::quiet_robot(R1, QStringLiteral("Solda 1"), QStringLiteral("10.0.0.1")),
                      WindowRig::quiet_robot(R2, QStringLiteral("Solda 2"), QStringLiteral("10.0.0.2"))},
                     R1);
}

// Counts the pending faults the list holds. The badges count what is stored, so the two can differ
// once the list has dropped old faults; clearing_acknowledges_the_faults_the_list_dropped depends
// on that difference.
int pending_of(const MainWindow& w, const QString& robot_id)
{
    return static_cast<int>(w.model->unacked_faults(robot_id).size());
}

// Whether the stored row of each event is acknowledged.
QList<bool> stored_acks(Store& store, const QString& robot_id)
{
    // The store gives the newest row first, and prepending turns that round, so the flags read
    // oldest first. One acknowledged fault followed by a newer pending one gives {true, false}.
    QList<bool> acks;
    for (const Event& ev : store.recent_events(QStringList{robot_id}))
        acks.prepend(ev.acked);
    return acks;
}

// An empty text stands for "no notice given", which is how the tests check that something happened
// silently.
QString flash_text(const MainWindow& w)
{
    return w.screen->flash_label()->text();
}

// An event of a batch described in a word: "fault", "info", "history fault",
// "mode:AUTO-R" or "mode:AUTO-R:history".
Event described(const QString& robot_id, const QString& what, int second)
{
    // The second goes into the stamp with two digits, so 5 becomes "10:00:05", and also into the
    // event's text ("Colisão 5"), which lets a test recognise the event in the list. Callers with
    // long runs pass i % 60 to keep the stamp valid.
    const QString ts = QStringLiteral("2024-05-02 10:00:%1").arg(second, 2, 10, QLatin1Char('0'));
    // The number of parts decides whether the line is history: "mode:T1" splits into two and is a
    // fresh line, "mode:AUTO-R:history" splits into three and is marked as history.
    if (what.startsWith(u"mode:")) {
        const QStringList parts = what.split(u':');
        return WindowRig::mode_event(robot_id, parts.at(1), ts, parts.size() > 2);
    }
    // The word must match exactly. A word that is none of the known ones falls through to the INFO
    // event at the end, so a misspelt "fault" in a data row would quietly become a cycle line.
    if (what == u"fault")
        return WindowRig::event(robot_id, QStringLiteral("Colisão %1").arg(second), QStringLiteral("FALHA"), ts);
    if (what == u"history fault")
        return WindowRig::event(robot_id, QStringLiteral("Colisão %1").arg(second), QStringLiteral("FALHA"), ts, true);
    return WindowRig::event(robot_id, QStringLiteral("Ciclo %1").arg(second), QStringLiteral("INFO"), ts);
}

// Whether the worker has run everything queued to it so far.
bool drained(RobotWorker* worker)
{
    // The release is posted behind whatever is already queued to the worker, so acquiring it means
    // those calls have run. It must be called from a thread other than the worker's, since the
    // wait blocks the caller. Signals the worker sent back still wait for the window's event loop,
    // which is why callers go on to processEvents().
    QSemaphore done;
    QMetaObject::invokeMethod(worker, [&done] { done.release(); }, Qt::QueuedConnection);
    return done.tryAcquire(1, WAIT_MS);
}

// Builds a tracker state directly, without lines to feed in. Left out, cleared_by stays empty,
// which is the case of a lamp that is out with nothing recorded as having put it out.
EStopState lamp_state(bool active, const QString& since, const QString& trigger, const QString& cleared_by = {})
{
    EStopState state;
    state.active = active;
    state.since = since;
    state.trigger = trigger;
    state.cleared_by = cleared_by;
    return state;
}

}  // namespace

// QtTest pairs a slot with its table by name: foo_data() fills the rows and foo() runs once for
// each, so the two must be renamed together. Each test builds its own WindowRig, and no state
// passes from one test or row to the next.
class TestMainWindowMonitoring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- robot lists ----

    void robot_lists_data()
    {
        QTest::addColumn<QList<bool>>("tabs");  // show_tab of R1, R2, R3
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("tab_ids");
        QTest::addColumn<QString>("on_screen");

        QTest::newRow("marked robots") << QList<bool>{true, false, true} << QString() << QStringList{R1, R3} << R1;
        // Without a mark every robot counts as a tab robot in _tab_ids(), while the screen still
        // receives three unmarked robots. That is why the last check of the test expects 0 tabs on
        // the screen here and not 3.
        QTest::newRow("none marked: every robot") << QList<bool>{false, false, false} << QString()
                                                  << QStringList{R1, R2, R3} << R1;
        // The robot on screen has to be configured but needs no tab: R2 is missing from the tab
        // ids and is still the one shown.
        QTest::newRow("shown robot with a hidden tab stays")
            << QList<bool>{true, false, false} << R2 << QStringList{R1} << R2;
        // The saved id matches none of the three robots, so the choice falls on the first tab
        // robot. R1 has no tab, which makes that R2 and not the first robot of the configuration.
        QTest::newRow("shown robot gone: first tab") << QList<bool>{false, true, true} << QStringLiteral("gone0000")
                                                     << QStringList{R2, R3} << R2;
    }

    void robot_lists()
    {
        QFETCH(QList<bool>, tabs);
        QFETCH(QString, shown);
        QFETCH(QStringList, tab_ids);
        QFETCH(QString, on_screen);

        QList<RobotConfig> robots;
        for (const auto& [id, name] : {std::pair{R1, "Solda 1"}, std::pair{R2, "Solda 2"}, std::pair{R3, "Pintura"}}) {
            robots.append(WindowRig::quiet_robot(id, QString::fromUtf8(name)));
            // The robot has just been appended, so size() - 1 is its own index: 0 for R1, 1 for R2
            // and 2 for R3, matching the columns of the table.
            robots.last().show_tab = tabs.at(robots.size() - 1);
        }
        WindowRig rig;
        MainWindow& w = rig.open(config_of(robots, shown));
        QCOMPARE(w._robot_ids(), (QStringList{R1, R2, R3}));
        QCOMPARE(w._tab_ids(), tab_ids);
        QCOMPARE(w._shown_robot(), std::optional<QString>(on_screen));
        QCOMPARE(w.shown_robot(), w._shown_robot());
        QCOMPARE(w._robot_names().value(R3), QStringLiteral("Pintura"));
        // The screen gets each robot's own mark, not the all-robots fallback.
        QCOMPARE(w.screen->robot_tabs().size(), tabs.count(true));
    }

    // With an empty robot list there is no id to look up, so the lamp and the key show their
    // unknown state and the commands must return without touching anything.
    void no_robot_configured()
    {
        WindowRig rig;
        MainWindow& w = rig.open(config_of({}));
        w._refresh_estop();
        QVERIFY(w._robot_names().isEmpty());
        QVERIFY(w._tab_ids().isEmpty());
        QCOMPARE(w._shown_robot(), std::nullopt);
        QVERIFY(w.workers.empty());
        QCOMPARE(w.lamp->state(), tp::EStopLamp::UNKNOWN);
        QCOMPARE(w.lamp->toolTip(), QStringLiteral("Sem comunicação com o robô: estado de emergência desconhecido."));
        QCOMPARE(w.key->toolTip(), tp::KeySwitch::UNKNOWN_TIP);
        // Each of these needs a robot to act on: a next tab, an arm to switch, an id to show. With
        // none they must neither fail nor invent a robot, so the shown robot is still empty
        // afterwards.
        w._cycle_robot(1);
        w.cycle_arm();
        w.show_robot(std::nullopt);
        QCOMPARE(w._shown_robot(), std::nullopt);
        // With no worker to wait for, even a deadline of zero counts as a complete stop.
        QVERIFY(w._stop_workers(0));
    }

    // ---- workers and stored events ----

    void every_robot_gets_a_worker_or_a_status()
    {
        WindowRig rig;
        RobotConfig disabled = WindowRig::robot(R1, QStringLiteral("A desligado"), QStringLiteral("h1"));
        disabled.enabled = false;
        RobotConfig disabled_no_user = WindowRig::quiet_robot(R2, QStringLiteral("B desligado"));
        // This robot is both disabled and without a login. The detail expected below is the one
        // for a disabled robot, so being disabled is decided before the login is looked at.
        disabled_no_user.enabled = false;
        const RobotConfig no_user = WindowRig::quiet_robot(R3, QStringLiteral("C sem login"));
        const RobotConfig refused = WindowRig::robot(QStringLiteral("dddd0004"), QStringLiteral("D"), QStringLiteral("h4"));
        const RobotConfig first = WindowRig::robot(QStringLiteral("eeee0005"), QStringLiteral("E"), QStringLiteral("h5"));
        const RobotConfig second = WindowRig::robot(QStringLiteral("ffff0006"), QStringLiteral("F"), QStringLiteral("h6"));
        // The fake fleet refuses to make a reader for this host, which makes the building of D's
        // worker fail. D stands before E and F in the list, so their workers starting shows that
        // the failure does not end the loop.
        rig.fleet.refuse_reader(QStringLiteral("h4"));
        MainWindow& w = rig.open(config_of({disabled, disabled_no_user, no_user, refused, first, second}, second.id));

        QCOMPARE(w.statuses.value(R1).status, robot_status::PAUSED);
        QCOMPARE(w.statuses.value(R1).detail, QStringLiteral("Robô desabilitado"));
        QCOMPARE(w.statuses.value(R2).detail, QStringLiteral("Robô desabilitado"));
        QCOMPARE(w.statuses.value(R3).status, robot_status::AUTH);
        QCOMPARE(w.statuses.value(R3).detail, QStringLiteral("Configure usuário e senha FTP em Configurações"));
        // A worker that cannot be built leaves its robot in error; the others start.
        QCOMPARE(w.statuses.value(refused.id).status, robot_status::ERROR);
        QCOMPARE(w.statuses.value(refused.id).detail, QStringLiteral("Leitor recusado para h4"));
        // Two of the six robots get a worker: two are disabled, one has no login and one could not
        // be built. The list keeps the configuration order, which the index-based checks below
        // use.
        QCOMPARE(w.workers.size(), std::size_t(2));
        QCOMPARE(w.workers.at(0).robot_id, first.id);
        QCOMPARE(w.workers.at(1).robot_id, second.id);
        // Only the robot on screen reads its running program.
        QVERIFY(!w.workers.at(0).worker->program_active);
        QVERIFY(w.workers.at(1).worker->program_active);
        QVERIFY(w.workers.at(0).thread->isRunning());
        // Places spread over the background period in configuration order
        // (the worker that could not be built leaves its place empty).
        QCOMPARE(w.workers.at(0).worker->stagger(), 1.0 / 3);
        // Three robots qualify for a worker, D, E and F, so the places are 0/3, 1/3 and 2/3. D
        // keeps 0/3 although its worker was not built, and F therefore stands at 2/3 and not at
        // 1/2.
        QCOMPARE(w.workers.at(1).worker->stagger(), 2.0 / 3);
    }

    void stored_events_interleave_newest_first()
    {
        WindowRig rig;
        // Each call stores its rows after the earlier ones, so the row ids rise in the order
        // written here. The list must merge the robots by those ids, and the row of the robot that
        // is no longer configured must not show at all.
        rig.stored(R1, {WindowRig::event(R1, "um"), WindowRig::event(R1, "dois")});
        rig.stored(QStringLiteral("gone0000"), {WindowRig::event("gone0000", "de um robô removido")});
        rig.stored(R2, {WindowRig::event(R2, "três")});
        rig.stored(R1, {WindowRig::event(R1, "quatro")});
        MainWindow& w = rig.open(two_quiet_robots());

        QStringList texts;
        for (const EventPtr& ev : w.model->rows())
            texts.append(ev->text());
        QCOMPARE(texts, (QStringList{"quatro", "três", "dois", "um"}));
    }

    // The list is filled with what it keeps, no more: the newest rows of the
    // robots' recent events (each robot's newest 5,000) merged by row id.
    void stored_events_fill_the_list_and_no_more()
    {
        WindowRig rig;
        QList<RobotConfig> robots;
        QList<Event> expected;
        // Four robots store 4,000 rows each and the last one 7,000. The limit for each robot cuts
        // only the last, to 5,000, which leaves 21,000 candidates for the list to choose from.
        // Both limits are thus in play: the one for each robot and the one for the whole list.
        for (int r = 0; r < 5; ++r) {
            const QString id = QStringLiteral("robo%1").arg(r);
            robots.append(WindowRig::quiet_robot(id, QStringLiteral("Robô %1").arg(r)));
            EventList events;
            for (int i = 0; i < (r == 4 ? 7000 : 4000); ++i)
                events.append(WindowRig::event(id, QStringLiteral("linha %1").arg(i)));
            rig.stored(id, events);
        }
        // The expected rows are worked out the long way: take each robot's recent events, put them
        // together, sort by id and cut. The window's own read has to arrive at the same rows in
        // the same order.
        for (const RobotConfig& robot : robots)
            expected += rig.store().recent_events(QStringList{robot.id});
        // The id is optional on an event and is dereferenced here without a check. These events
        // were all read back from the store, so each has one.
        std::sort(expected.begin(), expected.end(), [](const Event& a, const Event& b) { return *a.id > *b.id; });
        expected.resize(MAX_ROWS);

        MainWindow& w = rig.open(config_of(robots));
        QCOMPARE(w.model->rows().size(), std::size_t(MAX_ROWS));
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(w.model->rows().at(std::size_t(i))->event(), expected.at(i));
    }

    // ---- automatic acknowledgement ----

    void back_in_automatic_data()
    {
        QTest::addColumn<QStringList>("batch");
        QTest::addColumn<bool>("live");  // the robot's status word has been read
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<QString>("position");

        // The order inside the batch matters: a fault that follows the mode line is newer than the
        // return to automatic, so it and the earlier one both stay pending, 1 + 1 = 2.
        QTest::newRow("mode then fault") << QStringList{"mode:AUTO-L", "fault"} << false << false << LOCAL;
        // The mode line comes last, so it clears the fault before it in the batch as well as the
        // one stored before the window opened. Both are counted in the notice, which reads "2
        // falha(s)".
        QTest::newRow("fault then mode") << QStringList{"fault", "mode:AUTO-R"} << false << true << REMOTE;
        QTest::newRow("mode then information") << QStringList{"fault", "mode:AUTO-L", "info"} << false << true << LOCAL;
        // An old line still tells where the key stands, so the position becomes REMOTE. It says
        // nothing of a return to automatic now, so the faults stay.
        QTest::newRow("history mode line") << QStringList{"fault", "mode:AUTO-R:history"} << false << false << REMOTE;
        QTest::newRow("manual mode") << QStringList{"fault", "mode:T1"} << false << false << MANUAL;
        // A mode word with no known position leaves the position empty and clears nothing.
        QTest::newRow("unmapped mode word") << QStringList{"fault", "mode:XYZ"} << false << false << QString();
        // The batch is judged by its last mode line: AUTO-R alone would clear the fault, but T2
        // after it leaves the robot in manual.
        QTest::newRow("later manual mode wins") << QStringList{"fault", "mode:AUTO-R", "mode:T2"} << false << false
                                                << MANUAL;
        // The history fault is not counted as pending itself, since the exact word "fault" does
        // not occur in the batch: 1 + 0 = 1. Standing after the mode line, it still keeps the
        // clearing from happening, so the fault stored at the start stays.
        QTest::newRow("fault of history after the mode")
            << QStringList{"mode:AUTO-R", "history fault"} << false << false << REMOTE;
        // Once the status word of a robot has been read, its mode lines no longer acknowledge
        // anything. The same batch that clears two faults above then leaves both, and the drives
        // decide, as drives_back_on() shows.
        QTest::newRow("robot read live") << QStringList{"fault", "mode:AUTO-R"} << true << false << REMOTE;
    }

    void back_in_automatic()
    {
        QFETCH(QStringList, batch);
        QFETCH(bool, live);
        QFETCH(bool, cleared);
        QFETCH(QString, position);

        WindowRig rig;
        rig.stored(R1, {described(R1, "fault", 0)});
        MainWindow& w = rig.open(two_quiet_robots());
        // Puts the robot among those read live without sending a status word, so that the flag
        // alone is tested and no change of the drives comes into it.
        if (live)
            w._live_state.insert(R1);
        // Seconds start at 1 because the fault stored before the window opened has second 0. The
        // stamps of the whole test thus rise in the order the events are stored.
        EventList events;
        for (const QString& what : batch)
            events.append(described(R1, what, static_cast<int>(events.size()) + 1));
        // The batch is stored before it is handed over, as stored() returns the events with their
        // row ids. Without ids the acknowledgement would reach the list but not the database.
        w._on_events(R1, rig.stored(R1, events));

        QCOMPARE(w.modes.value(R1).position, position);
        // The fault stored at the start plus the fresh faults of the batch. The count compares
        // whole words, so "history fault" does not add to it.
        const int faults = 1 + static_cast<int>(batch.count("fault"));
        QCOMPARE(pending_of(w, R1), cleared ? 0 : faults);
        // The database holds what the model shows.
        QCOMPARE(stored_acks(rig.store(), R1).count(false), cleared ? 0 : faults);
        if (cleared) {
            QCOMPARE(flash_text(w), QStringLiteral("%1 falha(s) do Solda 1 saíram da tela (o robô voltou ao automático)")
                                        .arg(faults));
        } else {
            QCOMPARE(flash_text(w), QString());  // the robot on screen: no "Falha nova" notice
        }
    }

    void drives_back_on_data()
    {
        QTest::addColumn<QList<bool>>("words");  // drives off in each status word
        QTest::addColumn<int>("clearing");      // the word that acknowledges, -1 for none

        // Only the change from off to on acknowledges. The words at 1 and 2 have the drives off,
        // the one at 3 is the first clear one after them, so the fault is pending for words 0 to 2
        // and gone at 3.
        QTest::newRow("clear, set, set, clear") << QList<bool>{false, true, true, false} << 3;
        // A first word with the drives on has nothing before it to compare with. It is no return
        // to work, so the fault stays.
        QTest::newRow("first word clear") << QList<bool>{false} << -1;
        QTest::newRow("first word set, then clear") << QList<bool>{true, false} << 1;
        QTest::newRow("drives stay off") << QList<bool>{true, true} << -1;
        QTest::newRow("drives go off") << QList<bool>{false, true} << -1;
    }

    void drives_back_on()
    {
        QFETCH(QList<bool>, words);
        QFETCH(int, clearing);

        WindowRig rig;
        MainWindow& w = rig.open(two_quiet_robots());
        w._on_events(R1, rig.stored(R1, {described(R1, "fault", 1)}));
        w.screen->flash_label()->clear();
        for (int i = 0; i < words.size(); ++i) {
            // The word is 64 bits wide, so the 1 is widened before the shift. The other bits stay
            // zero, which leaves the drives bit as the only thing that differs between the words.
            w._on_sys_state(R1, words.at(i) ? qint64(1) << DRIVES_OFF_BIT : 0);
            // Checked after each word and not only at the end, so an acknowledgement that comes
            // one word early or late is caught. A clearing of -1 expects the fault to be pending
            // throughout.
            QCOMPARE(pending_of(w, R1), clearing >= 0 && i >= clearing ? 0 : 1);
        }
        QVERIFY(w._live_state.contains(R1));
        QCOMPARE(w._drives_off.value(R1), words.last());
        QCOMPARE(flash_text(w), clearing >= 0
                                    ? QStringLiteral("1 falha(s) do Solda 1 saíram da tela (o robô voltou a trabalhar)")
                                    : QString());
    }

    // The drives go off and come back as in the test above, but no fault is waiting. The change
    // alone must not give a notice of zero faults.
    void nothing_pending_nothing_said()
    {
        WindowRig rig;
        MainWindow& w = rig.open(two_quiet_robots());
        w._on_sys_state(R1, qint64(1) << DRIVES_OFF_BIT);
        w._on_sys_state(R1, 0);
        QCOMPARE(flash_text(w), QString());
    }

    void event_without_id_is_marked_but_not_stored()
    {
        WindowRig rig;
        MainWindow& w = rig.open(two_quiet_robots());
        w._on_events(R1, rig.stored(R1, {described(R1, "fault", 1)}));
        w._on_events(R1, {described(R1, "fault", 2)});  // never stored: no id
        // Both events count as pending in the list, although only the first has a row behind it.
        // Clearing marks both and the notice says 2, while the database has one row to
        // acknowledge.
        QCOMPARE(pending_of(w, R1), 2);
        w._clear_faults(R1, QStringLiteral("teste"));
        QCOMPARE(pending_of(w, R1), 0);
        QCOMPARE(flash_text(w), QStringLiteral("2 falha(s) do Solda 1 saíram da tela (teste)"));
        QCOMPARE(stored_acks(rig.store(), R1), QList<bool>{true});
    }

    void locked_store_leaves_faults_pending()
    {
        WindowRig rig(100);
        MainWindow& w = rig.open(two_quiet_robots());
        // The fault must be stored before the lock is taken, or there would be no row whose
        // acknowledgement could fail.
        w._on_events(R1, rig.stored(R1, {described(R1, "fault", 1)}));
        w.screen->flash_label()->clear();
        {
            // Another program holds the database's write lock past the busy time-out.
            sqlite::Connection other(rig.store().path());
            // BEGIN IMMEDIATE takes SQLite's write lock at once, where a plain BEGIN would wait
            // for the first write. The window's update therefore meets the lock from the first
            // attempt.
            other.execute_script("BEGIN IMMEDIATE");
            w._clear_faults(R1, QStringLiteral("teste"));
            other.execute_script("ROLLBACK");
        }
        // The list may be marked only after the database accepted the change. If it were marked
        // first, the fault would vanish from the screen and come back as pending with the next
        // read, so a failed write leaves both sides as they were and gives no notice.
        QCOMPARE(pending_of(w, R1), 1);
        QCOMPARE(flash_text(w), QString());
        QCOMPARE(stored_acks(rig.store(), R1), QList<bool>{false});
        // The next chance acknowledges it.
        w._clear_faults(R1, QStringLiteral("teste"));
        QCOMPARE(stored_acks(rig.store(), R1), QList<bool>{true});
    }

    void new_fault_draws_attention_data()
    {
        QTest::addColumn<QString>("robot");
        QTest::addColumn<bool>("raise");
        QTest::addColumn<QString>("flash");

        // The window is raised for any robot, but the notice is given only for one that is not on
        // screen: the robot on screen already shows its fault.
        QTest::newRow("robot on screen") << R1 << true << QString();
        QTest::newRow("another robot") << R2 << true << QStringLiteral("Falha nova em Solda 2");
        // The setting governs the raising alone; the notice is given either way.
        QTest::newRow("not raised when so configured") << R2 << false << QStringLiteral("Falha nova em Solda 2");
    }

    void new_fault_draws_attention()
    {
        QFETCH(QString, robot);
        QFETCH(bool, raise);
        QFETCH(QString, flash);

        WindowRig rig;
        AppConfig cfg = two_quiet_robots();
        cfg.raise_window_on_fault = raise;
        MainWindow& w = rig.open(cfg);
        // A fault of history and an information line come first, and neither may raise the window
        // or give a notice. The fresh fault of the next batch is then the only thing that can
        // account for what follows.
        w._on_events(robot, rig.stored(robot, {described(robot, "history fault", 1), described(robot, "info", 2)}));
        QVERIFY(!w.isVisible());
        QCOMPARE(flash_text(w), QString());
        w._on_events(robot, rig.stored(robot, {described(robot, "fault", 3)}));
        QCOMPARE(w.isVisible(), raise);
        QCOMPARE(flash_text(w), flash);
    }

    void reading_of_an_old_arm_is_dropped_data()
    {
        QTest::addColumn<QString>("robot");
        QTest::addColumn<int>("arm");
        QTest::addColumn<QList<int>>("arms");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("shown");

        // The robot is set to arm 2 and arm 2 is running, so a reading of arm 1 was taken before
        // the switch. Keeping it would show the wrong arm's program under the new choice.
        QTest::newRow("reading of the former arm") << R1 << 1 << QList<int>{1, 2} << false << false;
        // Here arm 2 is not among the running ones, so arm 1 is the reading to be had and not a
        // leftover of an earlier choice. It must be kept.
        QTest::newRow("chosen arm not running") << R1 << 1 << QList<int>{1} << true << true;
        QTest::newRow("chosen arm") << R1 << 2 << QList<int>{1, 2} << true << true;
        // A failed reading has arm 0 and no list of arms. It does not match arm 2 either, but must
        // get through, as it is how the screen learns of the failure.
        QTest::newRow("failed reading") << R1 << 0 << QList<int>{} << true << true;
        // The reading is stored for a robot that is not on screen, so that it can be shown at once
        // later, but the screen itself must not take it.
        QTest::newRow("robot not on screen") << R2 << 1 << QList<int>{1} << true << false;
        // There is no configured arm to compare with, so the reading is not taken for an outdated
        // one. It is kept in the map and stays off the screen.
        QTest::newRow("robot not configured") << QStringLiteral("gone0000") << 1 << QList<int>{1, 2} << true << false;
    }

    void reading_of_an_old_arm_is_dropped()
    {
        QFETCH(QString, robot);
        QFETCH(int, arm);
        QFETCH(QList<int>, arms);
        QFETCH(bool, kept);
        QFETCH(bool, shown);

        WindowRig rig;
        AppConfig cfg = two_quiet_robots();
        cfg.robots[0].arm = 2;
        MainWindow& w = rig.open(cfg);
        Snapshot earlier;
        earlier.read_at = QStringLiteral("antes");
        // An earlier reading is put in the map so that a dropped one can be told from a kept one:
        // the value stays "antes" or turns to "agora". It is not given to the screen, so whatever
        // appears there came through _on_program().
        w.snapshots.insert(robot, earlier);
        Snapshot snap;
        snap.arm = arm;
        snap.arms = arms;
        snap.read_at = QStringLiteral("agora");
        w._on_program(robot, snap);

        QCOMPARE(w.snapshots.value(robot).read_at, kept ? QStringLiteral("agora") : QStringLiteral("antes"));
        QCOMPARE(w.screen->snapshot().has_value() && w.screen->snapshot()->read_at == u"agora", shown);
    }

    // ---- refreshers ----

    void status_cells_data()
    {
        QTest::addColumn<QString>("status");  // empty: not reported yet
        QTest::addColumn<double>("seconds");  // below 0: not polled yet
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("tip");

        QTest::newRow("not reported") << QString() << -1.0 << "Conectando…" << "#9ca3af" << "—"
                                      << "Última leitura do log: —";
        // The seconds are shown with one decimal and a comma: 2.0 gives "2,0 s" and 0.44 in the
        // next row gives "0,4 s".
        QTest::newRow("online") << robot_status::ONLINE << 2.0 << "Online" << "white" << "14:05:09"
                                << "Última leitura do log: 14:05:09 (2,0 s)";
        QTest::newRow("offline") << robot_status::OFFLINE << 0.44 << "Offline" << "#dc2626" << "14:05:09"
                                 << "Última leitura do log: 14:05:09 (0,4 s)";
        // An unknown status word is shown as it stands, in the same grey as a robot that has not
        // reported. The half in 12.25 is not rounded up: the text expected is "12,2 s".
        QTest::newRow("status of no label") << QStringLiteral("ESTRANHO") << 12.25 << "ESTRANHO" << "#9ca3af"
                                            << "14:05:09" << "Última leitura do log: 14:05:09 (12,2 s)";
    }

    void status_cells()
    {
        QFETCH(QString, status);
        QFETCH(double, seconds);
        QFETCH(QString, label);
        QFETCH(QString, color);
        QFETCH(QString, read);
        QFETCH(QString, tip);

        WindowRig rig;
        // The worker reports nothing of its own while the test looks.
        rig.fleet.hold();
        MainWindow& w = rig.open(config_of({WindowRig::robot(R1, "Solda 1", "h1")}));
        // The status and the poll arrive by separate handlers, so each can be left out. An empty
        // status leaves the cell at "Conectando…", and negative seconds leave the last reading at
        // a dash.
        if (!status.isEmpty())
            w._on_status(R1, status, QStringLiteral("detalhe"));
        if (seconds >= 0)
            w._on_polled(R1, QStringLiteral("14:05:09"), seconds);
        QCOMPARE(w.screen->cell_robot()->text(), QStringLiteral("Solda 1"));
        QCOMPARE(w.screen->cell_conn()->text(), label);
        QCOMPARE(w.screen->cell_conn()->styleSheet(), QStringLiteral("color: %1;").arg(color));
        QCOMPARE(w.screen->cell_read()->text(), read);
        QCOMPARE(w.screen->cell_read()->toolTip(), tip);
    }

    void key_switch_data()
    {
        QTest::addColumn<QString>("word");  // empty: no mode known
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("tip");

        QTest::newRow("no mode known") << QString() << QString() << QString() << tp::KeySwitch::UNKNOWN_TIP;
        // The tooltip gives day and month without the year and drops the fraction of a second:
        // "2024-05-02 09:00:00.123" becomes "02/05 09:00:00".
        QTest::newRow("remote automatic")
            << "AUTO-R" << "2024-05-02 09:00:00.123" << REMOTE
            << "Modo de operação: AUTO-R — Automático remoto\ndesde 02/05 09:00:00 (última troca registrada no log)";
        // The key has no position for this word, but the tooltip still names it, so the operator
        // can see what the controller reported.
        QTest::newRow("word of no position")
            << "XYZ" << "2024-05-02 09:00:00" << QString()
            << "Modo de operação: XYZ — posição não reconhecida\ndesde 02/05 09:00:00 (última troca registrada no log)";
        // A time that cannot be read as a stamp is shown unchanged, so the text is never lost.
        QTest::newRow("time not a stamp")
            << "T1" << "ontem" << MANUAL
            << "Modo de operação: T1 — Manual (programação)\ndesde ontem (última troca registrada no log)";
    }

    void key_switch()
    {
        QFETCH(QString, word);
        QFETCH(QString, since);
        QFETCH(QString, position);
        QFETCH(QString, tip);

        WindowRig rig;
        MainWindow& w = rig.open(two_quiet_robots());
        // Another robot gets a mode of its own first. If the key took its mode from the wrong
        // robot, the row with no mode known would show LOCAL.
        w.modes.insert(R2, {QStringLiteral("AUTO-L"), LOCAL, QStringLiteral("2024-05-02 08:00:00")});
        if (!word.isEmpty()) {
            // The line's own stamp is cleared, which leaves the time of reception as the one to
            // show. That is how the "since" column reaches the tooltip, even as a text that is not
            // a stamp.
            Event ev = WindowRig::mode_event(R1, word);
            ev.log_ts.clear();
            ev.received_at = since;
            w._on_events(R1, {ev});
        }
        QCOMPARE(w.key->position(), position);
        QCOMPARE(w.key->toolTip(), tip);
    }

    void emergency_lamp_data()
    {
        QTest::addColumn<QString>("status");  // of the robot on screen; empty: none yet
        QTest::addColumn<int>("lamp");        // 0 none, 1 lit, 2 out, 3 out with nothing recorded
        QTest::addColumn<bool>("others");     // two more robots lit, and a robot no longer configured
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("tip");

        const QString lit_tip = QStringLiteral(
            "EMERGÊNCIA — Solda 1: Emergência acionada às 02/05 10:00:01\nO log do C5G não registra a liberação: a "
            "luz apaga quando o robô volta a operar ou pelo tempo configurado.");
        const QString no_link = QStringLiteral("Sem comunicação com o robô: estado de emergência desconhecido.");
        QTest::newRow("not reported yet") << QString() << 0 << false << tp::EStopLamp::UNKNOWN << no_link;
        // A lit lamp is shown whatever the connection is doing, since losing contact does not end
        // an emergency. The next row and the one with PAUSED check the same for other states.
        QTest::newRow("lit while offline") << robot_status::OFFLINE << 1 << false << tp::EStopLamp::ON << lit_tip;
        QTest::newRow("lit while connecting") << robot_status::CONNECTING << 1 << false << tp::EStopLamp::ON << lit_tip;
        QTest::newRow("out, online") << robot_status::ONLINE << 2 << false << tp::EStopLamp::OFF
                                     << "Sem emergência.\nÚltima: 02/05 10:00:01, apagou: Programa iniciado";
        QTest::newRow("out, nothing put it out") << robot_status::ONLINE << 3 << false << tp::EStopLamp::OFF
                                                 << "Sem emergência.\nÚltima: 02/05 10:00:01, apagou: —";
        // A lamp that is out is believed only while the robot is online. Without contact an
        // emergency could have begun unseen, so the lamp shows unknown and not off.
        QTest::newRow("out, not online") << robot_status::RETRYING << 2 << false << tp::EStopLamp::UNKNOWN << no_link;
        QTest::newRow("never lit, online") << robot_status::ONLINE << 0 << false << tp::EStopLamp::OFF
                                           << "Sem emergência.";
        // Other robots in emergency are named in the tooltip but do not light the lamp, which
        // belongs to the robot on screen. The robot that is not configured has a lit state too and
        // must not be named.
        QTest::newRow("other robots in emergency")
            << robot_status::ONLINE << 0 << true << tp::EStopLamp::OFF
            << "Sem emergência.\nEm emergência também: Pintura, Solda 2";
        QTest::newRow("lit with others") << robot_status::PAUSED << 1 << true << tp::EStopLamp::ON
                                         << lit_tip + "\nEm emergência também: Pintura, Solda 2";
    }

    void emergency_lamp()
    {
        QFETCH(QString, status);
        QFETCH(int, lamp);
        QFETCH(bool, others);
        QFETCH(QString, state);
        QFETCH(QString, tip);

        WindowRig rig;
        AppConfig cfg = two_quiet_robots();
        cfg.robots.append(WindowRig::quiet_robot(R3, QStringLiteral("Pintura")));
        MainWindow& w = rig.open(cfg);
        // Opening the window gave the robots without login a status of their own. It is removed so
        // that the row "not reported yet" has none, and the other rows have just the one they set.
        w.statuses.clear();
        if (!status.isEmpty())
            w.statuses.insert(R1, {status, {}});
        const QString since = QStringLiteral("2024-05-02 10:00:01");
        // R3 is entered before R2, while the configuration lists R2 first. The tooltip expected,
        // "Pintura, Solda 2", therefore cannot come from the configuration order.
        if (others) {
            // In the order the robots first reached the tracker.
            w.estop.state(R3) = lamp_state(true, since, QStringLiteral("Emergência"));
            w.estop.state(QStringLiteral("gone0000")) = lamp_state(true, since, QStringLiteral("Emergência"));
            w.estop.state(R2) = lamp_state(true, since, QStringLiteral("Emergência"));
        }
        if (lamp == 1)
            w.estop.state(R1) = lamp_state(true, since, QStringLiteral("Emergência acionada"));
        else if (lamp == 2)
            w.estop.state(R1) = lamp_state(false, since, QStringLiteral("Emergência"), QStringLiteral("Programa iniciado"));
        else if (lamp == 3)
            w.estop.state(R1) = lamp_state(false, since, QStringLiteral("Emergência"));
        // The states were written straight into the tracker, past the handlers that would redraw
        // the lamp, so the redraw has to be asked for here.
        w._refresh_estop();
        QCOMPARE(w.lamp->state(), state);
        QCOMPARE(w.lamp->toolTip(), tip);
    }

    void tick_puts_out_old_lamps()
    {
        WindowRig rig;
        AppConfig cfg = two_quiet_robots();
        cfg.estop_auto_off_minutes = 15;
        MainWindow& w = rig.open(cfg);
        // The status must be online, or the lamp would show unknown instead of off once it goes
        // out.
        w.statuses.clear();
        w.statuses.insert(R1, {robot_status::ONLINE, {}});
        // The line is stamped with the rig's clock, so its age is measured on the clock the test
        // moves. It is marked as history and so leaves no pending fault, which would otherwise
        // keep the tray red after the lamp is out.
        Event lit = WindowRig::event(R1, QStringLiteral("Emergência acionada"), QStringLiteral("FALHA"),
                                     timestamp_text(rig.clock.now()), true);
        w._on_events(R1, {lit});
        QCOMPARE(w.lamp->state(), tp::EStopLamp::ON);
        // The keys are equal only when both are the same icon, so these checks need app_icon() to
        // hand out one shared icon for each colour. Building a new one at each call would break
        // them without any visible difference.
        QCOMPARE(w.tray->icon().cacheKey(), app_icon(QStringLiteral("#dc2626")).cacheKey());
        // 15 * 60 = 900 seconds is exactly the configured period, so the lamp must go out when the
        // period is reached and not only once it is exceeded. No event arrives here; the tick
        // alone does it.
        rig.clock.advance(15 * 60);
        w._tick();
        QCOMPARE(w.lamp->state(), tp::EStopLamp::OFF);
        QVERIFY(w.lamp->toolTip().endsWith(QStringLiteral("apagou: apagou sozinha após 15 min")));
        QCOMPARE(w.tray->icon().cacheKey(), app_icon(QStringLiteral("#16a34a")).cacheKey());
    }

    void badges_tray_and_title_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("faults");
        QTest::addColumn<bool>("emergency");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("tray");

        const QString green = QStringLiteral("#16a34a");
        const QString grey = QStringLiteral("#9ca3af");
        const QString red = QStringLiteral("#dc2626");
        QTest::newRow("online") << robot_status::ONLINE << 0 << false << "" << "Online" << green << green;
        QTest::newRow("retrying") << robot_status::RETRYING << 0 << false << "" << "Reconectando" << "#f59e0b" << green;
        QTest::newRow("no log file") << robot_status::NOFILE << 0 << false << "" << "Log não encontrado" << "#f59e0b"
                                     << green;
        // A paused robot's badge looks the same as an offline one, but the tray stays green:
        // pausing is the operator's choice and not a lost connection.
        QTest::newRow("paused") << robot_status::PAUSED << 0 << false << "offline" << "Pausado" << "#6b7280" << green;
        // Losing the robot turns the tray grey. A refused login and an error in the rows below do
        // the same, while retrying and a missing log file leave it green.
        QTest::newRow("offline") << robot_status::OFFLINE << 0 << false << "offline" << "Offline" << red << grey;
        QTest::newRow("login refused") << robot_status::AUTH << 0 << false << "offline" << "Login recusado" << red
                                       << grey;
        QTest::newRow("error") << robot_status::ERROR << 0 << false << "offline" << "Erro" << red << grey;
        // A status word without a label is shown as it stands. Its grey here is #6b7280, which is
        // not the #9ca3af that the status cell uses for the same case.
        QTest::newRow("status of no label") << QStringLiteral("ESTRANHO") << 0 << false << "" << "ESTRANHO"
                                            << "#6b7280" << green;
        // An emergency marks the robot and the tray as an alarm even with no fault pending, so the
        // title keeps its plain text while the icon is red.
        QTest::newRow("emergency, no fault") << robot_status::ONLINE << 0 << true << "alarm" << "Online" << green << red;
        // Pending faults take precedence over the lost connection, both in the badge's kind and in
        // the tray. The connection label still tells that the robot is offline.
        QTest::newRow("faults while offline") << robot_status::OFFLINE << 2 << false << "alarm" << "Offline" << red
                                              << red;
    }

    void badges_tray_and_title()
    {
        QFETCH(QString, status);
        QFETCH(int, faults);
        QFETCH(bool, emergency);
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QFETCH(QString, color);
        QFETCH(QString, tray);

        WindowRig rig;
        MainWindow& w = rig.open(two_quiet_robots());
        // Both robots got a status from the opening for want of a login. Clearing them leaves R2
        // as the only robot whose status can influence the tray.
        w.statuses.clear();
        w.statuses.insert(R2, {robot_status::ONLINE, {}});
        if (emergency)
            w.estop.state(R2) = lamp_state(true, QStringLiteral("2024-05-02 10:00:01"), QStringLiteral("Emergência"));
        EventList events;
        for (int i = 0; i < faults; ++i)
            events.append(described(R2, "fault", i));
        if (!events.isEmpty())
            w._on_events(R2, rig.stored(R2, events));
        w._on_status(R2, status, QStringLiteral("porta 21"));
        // The emergency was written into the tracker directly, without a line that would bring the
        // icons up to date. Asking for the refresh makes each row look at the final state.
        w._refresh_alarm();

        const tp::RobotRow* row = w.screen->robots_page()->rows().value(R2);
        QCOMPARE(row->kind(), kind);
        QCOMPARE(row->pending(), faults);
        QCOMPARE(row->status(), label);
        QCOMPARE(row->status_color().name(), color);
        // The detail passed to _on_status() goes in parentheses after the connection label. The
        // line for the emergency comes last and only when there is one.
        QString tip = QStringLiteral("Solda 2 — 10.0.0.2\nConexão: %1 (porta 21)\nFalhas ativas: %2").arg(label).arg(faults);
        if (emergency)
            tip += QStringLiteral("\nEMERGÊNCIA acionada");
        QCOMPARE(w.screen->robot_tabs().value(R2)->toolTip(), tip);
        QCOMPARE(w.tray->icon().cacheKey(), app_icon(tray).cacheKey());
        QCOMPARE(w.windowIcon().cacheKey(), app_icon(tray).cacheKey());
        // The title counts the faults of every robot, not only the one on screen.
        QCOMPARE(w.windowTitle(), faults > 0 ? QStringLiteral("(%1) VYR Monitor — falha no robô").arg(faults)
                                             : QStringLiteral("VYR Monitor"));
    }

    // A burst from one robot fills the list and pushes every other robot's
    // rows off it but for their pending faults: the badges, the title and the
    // tray still count what is stored and pending, the list holds the same
    // faults, and so does the next applied configuration.
    void a_burst_from_one_robot_leaves_the_others_pending_faults()
    {
        WindowRig rig;
        AppConfig cfg = two_quiet_robots();
        cfg.robots.append(WindowRig::quiet_robot(R3, QStringLiteral("Pintura"), QStringLiteral("10.0.0.3")));
        // 1 + 3 + 2 = 6 faults, all stored before the window opens. The hash gives its keys in no
        // fixed order, which does no harm: the checks count faults and do not look at the order of
        // the rows.
        const QHash<QString, int> stored_faults{{R1, 1}, {R2, 3}, {R3, 2}};
        for (auto it = stored_faults.cbegin(); it != stored_faults.cend(); ++it) {
            EventList faults;
            for (int i = 0; i < it.value(); ++i)
                faults.append(described(it.key(), "fault", i));
            rig.stored(it.key(), faults);
        }
        MainWindow& w = rig.open(cfg);
        // The badge reads the count on the robots page, which follows what is stored. pending_of()
        // reads the list, and the test compares the two.
        const auto badge = [&w](const QString& robot_id) { return w.screen->robots_page()->rows().value(robot_id)->pending(); };
        QCOMPARE(badge(R2), 3);
        QCOMPARE(w.windowTitle(), QStringLiteral("(6) VYR Monitor — falha no robô"));

        // Solda 1's log read anew, reported in pieces; its own first fault
        // leaves the list too.
        EventList burst;
        // Each thousandth line is a fault and the rest are information, so the burst is 500 rows
        // longer than the list's newest part and has faults spread over its whole length.
        for (int i = 0; i < MAX_ROWS + 500; ++i)
            burst.append(i % 1000 == 0 ? described(R1, "fault", i % 60) : described(R1, "info", i % 60));
        // The whole burst is stored before its first piece is reported, so the window has to count
        // the batch it is given and not merely what the database holds at that moment.
        burst = rig.stored(R1, burst);
        // mid() stops at the end of the list, so the last piece may be shorter than 7,000 and no
        // row is reported twice.
        for (qsizetype at = 0; at < burst.size(); at += 7000)
            w._on_events(R1, burst.mid(at, 7000));
        // Beyond the newest MAX_ROWS rows: the six faults stored first and
        // the burst's own oldest.
        QCOMPARE(w.model->rows().size(), std::size_t(MAX_ROWS + 6 + 1));
        for (const QString& id : {R1, R2, R3})
            QCOMPARE(pending_of(w, id), badge(id));

        // Indexes 0, 1000 and so on up to 20000 are faults, which makes 21. Of these only index 0
        // lies among the 500 oldest lines of the burst, hence the single extra row counted above.
        // R1's badge shows 1 + 21 = 22 and the title 6 + 21 = 27.
        const int burst_faults = 21;
        // A failing check inside a lambda returns from the lambda only, so the test would go on.
        // The caller therefore asks currentTestFailed() after the first use and stops there.
        const auto shows_the_stored_counts = [&] {
            QCOMPARE(badge(R1), 1 + burst_faults);
            QCOMPARE(badge(R2), 3);
            QCOMPARE(badge(R3), 2);
            QCOMPARE(w.screen->robots_page()->rows().value(R2)->kind(), QStringLiteral("alarm"));
            QVERIFY(w.screen->robot_tabs().value(R3)->toolTip().endsWith(QStringLiteral("Falhas ativas: 2")));
            QCOMPARE(w.windowTitle(), QStringLiteral("(%1) VYR Monitor — falha no robô").arg(6 + burst_faults));
            QCOMPARE(w.tray->icon().cacheKey(), app_icon(QStringLiteral("#dc2626")).cacheKey());
        };
        shows_the_stored_counts();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(rig.store().pending_faults().value(R1).count, 1 + burst_faults);
        // The new configuration reads list and counts again from the store, and history_read()
        // waits until that has ended. The same checks must then hold for counts read afresh and
        // not just kept up to date batch by batch.
        w._apply_config(w.cfg);
        QVERIFY(rig.history_read());
        shows_the_stored_counts();
    }

    // Clearing a robot's faults acknowledges every one it counts, those the
    // list no longer holds too (it keeps as many pending faults as rows
    // beyond its newest rows, and another robot brought more), but none
    // stored after the last batch shown: that one comes next and stays
    // pending.
    void clearing_acknowledges_the_faults_the_list_dropped()
    {
        WindowRig rig;
        rig.stored(R1, {described(R1, "fault", 0)});
        MainWindow& w = rig.open(two_quiet_robots());
        EventList others;
        // Twice MAX_ROWS faults fill both parts of the list, the newest rows and the pending
        // faults kept beyond them. R1's single fault is older than all of these, so no room is
        // left for it.
        for (int i = 0; i < 2 * MAX_ROWS; ++i)
            others.append(described(R2, "fault", i % 60));
        w._on_events(R2, rig.stored(R2, others));
        // Confirms the starting point: the list has lost the fault, so an acknowledgement that
        // went by the list alone would miss it.
        QVERIFY(w.model->unacked_faults(R1).isEmpty());
        const EventList late = rig.stored(R1, {described(R1, "fault", 1)});  // not reported yet

        w._clear_faults(R1, QStringLiteral("teste"));
        QCOMPARE(flash_text(w), QStringLiteral("1 falha(s) do Solda 1 saíram da tela (teste)"));
        QCOMPARE(w.screen->robots_page()->rows().value(R1)->pending(), 0);
        QCOMPARE(w.windowTitle(), QStringLiteral("(%1) VYR Monitor — falha no robô").arg(2 * MAX_ROWS));
        // The first fault is acknowledged although the list had dropped it. The second was already
        // in the database when the faults were cleared, but the window had not been told of it, so
        // it must stay pending or it would vanish without having been shown.
        QCOMPARE(stored_acks(rig.store(), R1), (QList<bool>{true, false}));

        w._on_events(R1, late);
        QCOMPARE(w.screen->robots_page()->rows().value(R1)->pending(), 1);
        QCOMPARE(rig.store().pending_faults().value(R1).count, 1);
    }

    // A robot's header, its "(+N)" and its "Ativos" list tell the faults
    // its tab counts, stored and pending, also when the newest rows of the
    // history are all other robots': at start, and after they report them.
    void header_and_active_list_agree_with_the_tab_data()
    {
        QTest::addColumn<bool>("reported");  // the others' rows come after the start
        QTest::newRow("at start") << false;
        QTest::newRow("reported after the start") << true;
    }

    void header_and_active_list_agree_with_the_tab()
    {
        QFETCH(bool, reported);
        WindowRig rig;
        QList<RobotConfig> robots{WindowRig::quiet_robot(R1, QStringLiteral("Solda 1"))};
        for (int r = 0; r < 4; ++r)
            robots.append(WindowRig::quiet_robot(QStringLiteral("outro%1").arg(r), QStringLiteral("Outro %1").arg(r)));
        // Three faults and one information line. The newest fault, second 4, is what the header
        // shows, followed by "(+2)" for the other two; the badge and the active list must both say
        // 3.
        rig.stored(R1, {described(R1, "fault", 1), described(R1, "info", 2), described(R1, "fault", 3),
                        described(R1, "fault", 4)});
        // Stores the rows of the four other robots and returns them by robot, so that they can be
        // reported later. The loop starts at 1 because index 0 is R1. Each gets RECENT_LIMIT rows,
        // all stored after R1's four.
        const auto others_store = [&] {
            QList<std::pair<QString, EventList>> stored;
            for (int r = 1; r < robots.size(); ++r) {
                EventList rows;
                for (int i = 0; i < RECENT_LIMIT; ++i)
                    rows.append(described(robots.at(r).id, "info", i % 60));
                stored.append({robots.at(r).id, rig.stored(robots.at(r).id, rows)});
            }
            return stored;
        };
        // When the rows are not to be reported, they must be in the store before the window opens,
        // so that its own first read meets them. Otherwise they are stored and handed to the
        // handler afterwards.
        if (!reported)
            others_store();
        MainWindow& w = rig.open(config_of(robots, R1));
        if (reported) {
            for (const auto& [id, rows] : others_store())
                w._on_events(id, rows);
        }
        QCOMPARE(w.screen->robots_page()->rows().value(R1)->pending(), 3);
        QCOMPARE(w.screen->msg_line()->text(), QStringLiteral("12345/4: Colisão 4    (+2)"));
        // The count label belongs to the list on display, so the alarms page and its first tab,
        // the active faults, have to be chosen before it is read.
        w.screen->set_mode(tp::ALARMS);
        w.screen->tabs()->setCurrentIndex(0);
        QCOMPARE(w.screen->count()->text(), QStringLiteral("3"));
    }

    // Without a detail the connection line ends after the label, with no empty parentheses.
    void badge_connection_line_without_detail()
    {
        WindowRig rig;
        MainWindow& w = rig.open(two_quiet_robots());
        w._on_status(R2, robot_status::ONLINE, QString());
        QCOMPARE(w.screen->robot_tabs().value(R2)->toolTip(),
                 QStringLiteral("Solda 2 — 10.0.0.2\nConexão: Online\nFalhas ativas: 0"));
    }

    // ---- seeding from stored events ----

    void seeding_from_stored_events_data()
    {
        QTest::addColumn<QStringList>("lines");  // texts, oldest first, stamped a minute apart from 10:00
        QTest::addColumn<int>("minutes_later");  // the clock, after the first line
        QTest::addColumn<bool>("lit");
        QTest::addColumn<QString>("mode");

        QTest::newRow("lit, then put out") << QStringList{"Emergência acionada", "Execução do programa"} << 2 << false
                                           << QString();
        // 30 minutes exceed the 15 set in the test, so the lamp is out from the start. The next
        // row, with 10 minutes, is inside the period and must be lit.
        QTest::newRow("lit long ago") << QStringList{"Emergência acionada"} << 30 << false << QString();
        QTest::newRow("lit within the period") << QStringList{"Emergência acionada"} << 10 << true << QString();
        // Stored last, though stamped first.
        QTest::newRow("mode of the line stored last") << QStringList{"Sistema em T1 estado", "Sistema em AUTO-R estado"}
                                                      << 2 << false << "T1";
    }

    void seeding_from_stored_events()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, minutes_later);
        QFETCH(bool, lit);
        QFETCH(QString, mode);

        WindowRig rig;
        const QDateTime start(QDate(2024, 5, 2), QTime(10, 0, 0));
        // The clock is set before the window opens, as the age of the stored emergency is judged
        // while the window is seeded.
        rig.clock.set_now(start.addSecs(minutes_later * 60));
        EventList events;
        // The number of events so far serves as the minute: the first line is stamped 10:00 and
        // the second 10:01. They are INFO lines of history, so the lamp must react to the text and
        // not to the severity.
        for (const QString& text : lines)
            events.append(WindowRig::event(R1, text, QStringLiteral("INFO"),
                                           timestamp_text(start.addSecs(60 * events.size())), true));
        // Stored in reverse: the lamp's order comes from the time stamps, not
        // the row ids; the mode is that of the line stored last.
        std::reverse(events.begin(), events.end());
        // Stored one by one after the reversal, so the line stamped last gets the lowest row id.
        // In the first row, reading by id would see the program start before the emergency and
        // leave the lamp lit; by stamp it is out.
        for (const Event& ev : events)
            rig.stored(R1, {ev});
        AppConfig cfg = two_quiet_robots();
        cfg.estop_auto_off_minutes = 15;
        MainWindow& w = rig.open(cfg);
        // The robots have no login and would otherwise leave the lamp at unknown, where a lamp
        // that is out could not be told from one without contact.
        w.statuses.insert(R1, {robot_status::ONLINE, {}});
        w._refresh_estop();

        QCOMPARE(w.lamp->state(), lit ? tp::EStopLamp::ON : tp::EStopLamp::OFF);
        QCOMPARE(w.modes.contains(R1), !mode.isEmpty());
        QCOMPARE(w.modes.value(R1).mode, mode);
        QVERIFY(!w.modes.contains(R2));
    }

    // The robot's mode line lies further back than its newest 5,000 events
    // (and than the list holds): after a restart the window knows the mode
    // from the start, and the worker's first poll stores no line again.
    void mode_known_after_a_restart_however_far_back()
    {
        // The mode line is the first of the log, with 300 lines behind it. After the first run it
        // is stored with the lowest row id, and the rows added later push it out of reach of the
        // reads that fill the list.
        WindowRig rig;
        const QString mode_line = QStringLiteral("2024-05-02 09:00:00 100.30000/00 SYS : Sistema em AUTO-R estado");
        QByteArray log = mode_line.toUtf8() + '\n';
        for (int i = 0; i < 300; ++i)
            log += QStringLiteral("2024-05-02 09:10:%1 1.11111/00 SYS : Ciclo %2\n").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i).toUtf8();
        rig.fleet.set_log(QStringLiteral("h1"), log);
        const AppConfig cfg = config_of({WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))}, R1);
        {
            MainWindow& first = rig.open(cfg);
            // The poll is noted once the first log read has been delivered to the window, so the
            // mode is expected right after it. It shows the mode as learnt from the log, before
            // the restart is tried.
            QTRY_VERIFY_WITH_TIMEOUT(first.polls.contains(R1), WAIT_MS);
            QCOMPARE(first.modes.value(R1).mode, QStringLiteral("AUTO-R"));
        }
        EventList later;
        // One row more than the list holds, all of R1 and all newer than the mode line. A window
        // that looked for the mode only among its listed rows would not find it.
        for (int i = 0; i < MAX_ROWS + 1; ++i)
            later.append(WindowRig::event(R1, QStringLiteral("Peça %1").arg(i), QStringLiteral("INFO"),
                                          QStringLiteral("2024-05-02 11:00:00")));
        rig.stored(R1, later);

        MainWindow& w = rig.open(cfg);
        // Checked before the event loop has run again, so this mode cannot come from the new
        // worker's poll. It must have been found in the store during construction.
        QCOMPARE(w.modes.value(R1).mode, QStringLiteral("AUTO-R"));
        QCOMPARE(w.key->position(), REMOTE);
        QTRY_VERIFY_WITH_TIMEOUT(w.polls.contains(R1), WAIT_MS);
        // The limit of -1 lifts the cap, which is needed here because the mode line lies further
        // back than the usual number of recent rows.
        const EventList stored = rig.store().recent_events(QStringList{R1}, -1);
        // Exactly one row may hold the mode line. A second would mean that the worker's first poll
        // after the restart read the log anew and stored its lines again.
        QCOMPARE(std::count_if(stored.cbegin(), stored.cend(), [&](const Event& ev) { return ev.raw == mode_line; }), 1);
        QCOMPARE(w.modes.value(R1).mode, QStringLiteral("AUTO-R"));
    }

    // A controller whose clock was set back writes a mode line stamped
    // before the one it follows: after a restart the key shows the mode it
    // showed while running, that of the line that came last.
    void mode_after_a_restart_is_the_mode_shown_while_running()
    {
        WindowRig rig;
        // The log has AUTO-R at 10:00 first and AUTO-L at 09:30 after it. The position in the log
        // decides, so the mode is AUTO-L; going by the stamps would give AUTO-R.
        const QString remote = QStringLiteral("2024-05-02 10:00:00 100.30000/00 SYS : Sistema em AUTO-R estado");
        const QString local = QStringLiteral("2024-05-02 09:30:00 100.30000/00 SYS : Sistema em AUTO-L estado");
        rig.fleet.set_log(QStringLiteral("h1"), (remote + u'\n' + local + u'\n').toUtf8());
        const AppConfig cfg = config_of({WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))}, R1);
        {
            MainWindow& running = rig.open(cfg);
            QTRY_VERIFY_WITH_TIMEOUT(running.polls.contains(R1), WAIT_MS);
            QCOMPARE(running.modes.value(R1).mode, QStringLiteral("AUTO-L"));
            QCOMPARE(running.key->position(), LOCAL);
        }
        // Checked without waiting for a poll, so the mode comes from the stored rows. It has to
        // agree with what the running window showed a moment ago.
        MainWindow& restarted = rig.open(cfg);
        QCOMPARE(restarted.modes.value(R1).mode, QStringLiteral("AUTO-L"));
        QCOMPARE(restarted.key->position(), LOCAL);
    }

    void equal_stamps_order_by_row_id()
    {
        WindowRig rig;
        // One line with no stamp, ordered by the time it was received.
        Event on = WindowRig::event(R1, QStringLiteral("Emergência acionada"), QStringLiteral("INFO"),
                                    QStringLiteral("2024-05-02 14:00:00"), true);
        Event off = WindowRig::event(R1, QStringLiteral("Execução do programa"), QStringLiteral("INFO"), QString(), true);
        // The second line has no stamp of its own, so the time it was received takes its place,
        // and both lines then stand at 14:00:00. The row id settles the order: the emergency was
        // stored first, so the program start comes after it and puts the lamp out.
        off.received_at = QStringLiteral("2024-05-02 14:00:00");
        rig.stored(R1, {on, off});
        AppConfig cfg = two_quiet_robots();
        // A period of 0 takes the automatic switching off out of play. The lamp can then be out
        // only because of the second line, which cleared_by confirms.
        cfg.estop_auto_off_minutes = 0;
        MainWindow& w = rig.open(cfg);
        QVERIFY(!w.estop.find(R1)->active);
        QCOMPARE(w.estop.find(R1)->cleared_by, QStringLiteral("Execução do programa"));
    }

    void faulty_expression_falls_back_to_the_defaults_data()
    {
        QTest::addColumn<QString>("on_regex");
        QTest::addColumn<bool>("lit");

        // An expression that cannot be compiled must not leave the emergency unwatched. The
        // default takes over, and it matches "Paragem local".
        QTest::newRow("unbalanced parenthesis") << "(emerg" << true;
        // A blank expression is no fault but a way to switch the lamp off for good, so the default
        // must not step in for it.
        QTest::newRow("blank: never lights") << "   " << false;
    }

    void faulty_expression_falls_back_to_the_defaults()
    {
        QFETCH(QString, on_regex);
        QFETCH(bool, lit);

        WindowRig rig;
        AppConfig cfg = two_quiet_robots();
        cfg.estop_on_regex = on_regex;
        cfg.estop_off_regex = QStringLiteral("nunca");
        cfg.estop_auto_off_minutes = 0;
        MainWindow& w = rig.open(cfg);
        w._on_events(R1, {WindowRig::event(R1, QStringLiteral("Paragem local"), QStringLiteral("INFO"),
                                           QStringLiteral("2024-05-02 10:00:00"), true)});
        // The pointer is null for a robot the tracker has no state for, so it is tested before it
        // is read. Both no state and an inactive one count as not lit.
        const EStopState* state = w.estop.find(R1);
        QCOMPARE(state && state->active, lit);
        QCOMPARE(w.cfg.estop_on_regex, on_regex);  // the setting itself stays
    }

    // ---- robot on screen, tabs and arms ----

    void cycling_robots_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("next");

        const QString hidden = QStringLiteral("dddd0004");
        QTest::newRow("next") << R1 << 1 << R2;
        QTest::newRow("last to first") << R3 << 1 << R1;
        QTest::newRow("first to last") << R1 << -1 << R3;
        // R2 has index 1 among the three tabs, and 1 - 2 = -1 wraps round to index 2, which is R3.
        QTest::newRow("two back") << R2 << -2 << R3;
        // A robot without a tab counts as index -1. One step forward gives 0, which is R1.
        QTest::newRow("hidden tab, forward") << hidden << 1 << R1;
        // From index -1 one step back gives -2, which wraps round three tabs to 1. That is R2, and
        // not R3 as one might expect from going back from the start.
        QTest::newRow("hidden tab, back") << hidden << -1 << R2;
    }

    void cycling_robots()
    {
        QFETCH(QString, shown);
        QFETCH(int, step);
        QFETCH(QString, next);

        WindowRig rig;
        AppConfig cfg = two_quiet_robots();
        cfg.robots.append(WindowRig::quiet_robot(R3, QStringLiteral("Solda 3")));
        cfg.robots.append(WindowRig::quiet_robot(QStringLiteral("dddd0004"), QStringLiteral("Solda 4")));
        cfg.robots.last().show_tab = false;
        cfg.shown_robot = shown;
        MainWindow& w = rig.open(cfg);
        w._cycle_robot(step);
        QCOMPARE(w._shown_robot(), std::optional<QString>(next));
        // cycle_robot is the same command.
        w.cfg.shown_robot = shown;
        // The shown robot was set back in the configuration by hand, so this second command starts
        // from the same place as the first and must end at the same robot.
        w.cycle_robot(step);
        QCOMPARE(w._shown_robot(), std::optional<QString>(next));
    }

    // The other robot is configured but has no tab. Cycling goes round the tabs, and with a single
    // one it comes back to the robot already shown.
    void one_tab_robot_does_not_cycle()
    {
        WindowRig rig;
        AppConfig cfg = two_quiet_robots();
        cfg.robots[1].show_tab = false;
        MainWindow& w = rig.open(cfg);
        w._cycle_robot(1);
        QCOMPARE(w._shown_robot(), std::optional<QString>(R1));
    }

    void hiding_and_showing_tabs()
    {
        WindowRig rig;
        MainWindow& w = rig.open(two_quiet_robots());

        // Hiding the robot on screen brings the next tab robot, and is saved.
        w.set_robot_tab(R1, false);
        QCOMPARE(w._shown_robot(), std::optional<QString>(R2));
        // Read back from the file and not from the window, so a change that is made in memory but
        // not saved would fail here.
        QVERIFY(!load_config(rig.config_file()).robots.at(0).show_tab);
        QVERIFY(!w.screen->robot_tabs().contains(R1));

        // The last marked robot keeps its tab.
        w.set_robot_tab(R2, false);
        QCOMPARE(flash_text(w), QStringLiteral("Pelo menos um robô precisa ficar nas abas"));
        // The refusal must leave the mark itself untouched. With no mark at all, every robot would
        // count as a tab robot, and hiding the last tab would bring all of them back.
        QVERIFY(w.cfg.robots.at(1).show_tab);

        // Showing a tab again leaves the robot on screen; an unknown id is ignored.
        w.set_robot_tab(R1, true);
        QCOMPARE(w._shown_robot(), std::optional<QString>(R2));
        QVERIFY(load_config(rig.config_file()).robots.at(0).show_tab);
        w.set_robot_tab(QStringLiteral("gone0000"), false);
        QCOMPARE(w.screen->robot_tabs().size(), 2);
    }

    void marking_a_tab_shows_one_robot_everywhere_data()
    {
        QTest::addColumn<QList<bool>>("marks");  // show_tab of Solda 1, 2, 3
        QTest::addColumn<QString>("shown");      // cfg.shown_robot, hand-written
        QTest::addColumn<QString>("marked");     // the robot whose tab is marked
        QTest::addColumn<QString>("on_screen");  // the robot on screen afterwards

        // With no marks every robot counts as a tab robot and R1 is on screen. The first mark ends
        // that fallback: R2 becomes the only tab robot, and since no robot was chosen explicitly,
        // the screen must follow.
        QTest::newRow("none marked, nothing shown: the first mark comes on screen")
            << QList<bool>{false, false, false} << QString() << R2 << R2;
        // R1 stands before R2 in the configuration, so marking it makes it the first tab robot.
        // With no robot chosen explicitly, the first tab is the one on screen.
        QTest::newRow("nothing shown: a mark before the first tab comes on screen")
            << QList<bool>{false, true, true} << QString() << R1 << R1;
        QTest::newRow("nothing shown: a mark after the first tab changes nothing")
            << QList<bool>{true, false, false} << QString() << R3 << R1;
        // The robot on screen is named in the configuration, so marking another leaves it there,
        // although it now has no tab.
        QTest::newRow("a robot shown stays on screen") << QList<bool>{false, false, false} << R1 << R3 << R1;
    }

    void marking_a_tab_shows_one_robot_everywhere()
    {
        QFETCH(QList<bool>, marks);
        QFETCH(QString, shown);
        QFETCH(QString, marked);
        QFETCH(QString, on_screen);

        WindowRig rig;
        QList<RobotConfig> robots{WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1")),
                                  WindowRig::robot(R2, QStringLiteral("Solda 2"), QStringLiteral("h2")),
                                  WindowRig::robot(R3, QStringLiteral("Solda 3"), QStringLiteral("h3"))};
        for (int i = 0; i < robots.size(); ++i)
            robots[i].show_tab = marks.at(i);
        MainWindow& w = rig.open(config_of(robots, shown));
        const QString before = *w._shown_robot();
        // The robot first on screen must have delivered a reading, so that its disappearance or
        // its staying can be checked after the mark.
        QTRY_VERIFY_WITH_TIMEOUT(w.snapshots.contains(before), WAIT_MS);
        // The record of calls is emptied so that a program read seen later must have been made
        // after the mark was set.
        rig.fleet.clear_calls();

        w.set_robot_tab(marked, true);

        QCOMPARE(w._shown_robot(), std::optional<QString>(on_screen));
        const RobotConfig& robot = *std::find_if(w.cfg.robots.cbegin(), w.cfg.robots.cend(),
                                                 [&](const RobotConfig& r) { return r.id == on_screen; });
        QCOMPARE(w.screen->cell_robot()->text(), robot.name);
        QVERIFY(w.screen->robots_page()->rows().value(on_screen)->current());
        // The mark, the name cell, the robots page and the workers must agree on one robot. If a
        // worker were missed here, the program of a robot off screen would be read while the one
        // on screen waited.
        for (const MainWindow::RunningWorker& running : w.workers)
            QCOMPARE(running.worker->program_active.load(), running.robot_id == on_screen);
        // When the robot on screen changes, the former robot's program must be gone at once and a
        // read of the new one asked for. When it does not change, the reading on screen must
        // survive the mark.
        if (on_screen != before) {
            QVERIFY(!w.screen->snapshot().has_value());
            QTRY_VERIFY_WITH_TIMEOUT(rig.fleet.calls().contains(QStringLiteral("program:") + robot.host), WAIT_MS);
        } else {
            QVERIFY(w.screen->snapshot().has_value());
        }
    }

    void showing_a_robot_moves_the_program_reads()
    {
        WindowRig rig;
        RobotConfig a = WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"));
        RobotConfig b = WindowRig::robot(R2, QStringLiteral("Solda 2"), QStringLiteral("h2"));
        // R2 starts without a tab, so that bringing it on screen has to give it one as well as
        // move the program reads to it.
        b.show_tab = false;
        MainWindow& w = rig.open(config_of({a, b}, R1));
        QTRY_VERIFY_WITH_TIMEOUT(w.snapshots.contains(R1), WAIT_MS);
        QVERIFY(!w.snapshots.contains(R2));  // off screen: no program read

        // A robot without a tab comes on screen with its tab, saved at once.
        rig.fleet.clear_calls();
        w.show_robot(R2);
        QCOMPARE(w.cfg.shown_robot, R2);
        QVERIFY(w.screen->robot_tabs().contains(R2));
        QVERIFY(load_config(rig.config_file()).robots.at(1).show_tab);
        // The reads move with the screen: the former worker has to be switched off, or both robots
        // would go on having their programs read.
        QVERIFY(!w.workers.at(0).worker->program_active);
        QVERIFY(w.workers.at(1).worker->program_active);
        QVERIFY(!w.screen->snapshot().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(rig.fleet.calls().contains(QStringLiteral("program:h2")), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(w.snapshots.contains(R2), WAIT_MS);

        // Back: the kept reading shows at once.
        w.show_robot(R1);
        QVERIFY(w.screen->snapshot().has_value());
        QCOMPARE(w.screen->snapshot()->read_at, w.snapshots.value(R1).read_at);
    }

    // A robot whose program reading is off says so, and where to switch it
    // on, in place of waiting for a reading that never comes; switched on,
    // its readings show again.
    void program_reading_off_is_told()
    {
        WindowRig rig;
        RobotConfig robot = WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"));
        // Zero seconds between reads means that the program is not read at all; the log is still
        // polled, which is what the next wait relies on.
        robot.program_seconds = 0;
        MainWindow& w = rig.open(config_of({robot}));
        QTRY_VERIFY_WITH_TIMEOUT(w.polls.contains(R1), WAIT_MS);
        // The first poll has arrived. Draining the worker and then delivering its queued signals
        // makes sure that a program read, had there been one, would have shown up before the
        // screen is checked.
        QVERIFY(drained(w.workers.at(0).worker));
        QCoreApplication::processEvents();
        QCOMPARE(w.screen->code()->toPlainText(), tp::READING_OFF);
        QVERIFY(w.screen->code()->placeholder());
        QVERIFY(!rig.fleet.calls().contains(QStringLiteral("program:h1")));

        AppConfig on = w.cfg;
        on.robots[0].program_seconds = 3;
        w._apply_config(on);
        QTRY_VERIFY_WITH_TIMEOUT(w.screen->snapshot().has_value(), WAIT_MS);
        QVERIFY(w.screen->code()->toPlainText() != tp::READING_OFF);

        // Switched off again: the last reading is not left on screen as if current.
        AppConfig off = w.cfg;
        off.robots[0].program_seconds = 0;
        w._apply_config(off);
        QCOMPARE(w.screen->code()->toPlainText(), tp::READING_OFF);
        QVERIFY(!w.screen->snapshot().has_value());
        // There is no reading and so no list of arms to switch between. The command must not
        // replace the notice by a text that promises a reading.
        w.cycle_arm();
        QCOMPARE(w.screen->code()->toPlainText(), tp::READING_OFF);
    }

    void cycling_arms_data()
    {
        QTest::addColumn<QList<int>>("arms");
        QTest::addColumn<int>("arm");
        QTest::addColumn<int>("next");  // 0: refused as a single arm

        QTest::newRow("1 to 2") << QList<int>{1, 2, 3} << 1 << 2;
        QTest::newRow("3 to 1") << QList<int>{1, 2, 3} << 3 << 1;
        // Arm 1 is configured but only 2 and 4 are running. The switch then starts with the first
        // running arm instead of looking for the one after 1.
        QTest::newRow("arm not running: the first") << QList<int>{2, 4} << 1 << 2;
        QTest::newRow("one arm") << QList<int>{2} << 2 << 0;
    }

    void cycling_arms()
    {
        QFETCH(QList<int>, arms);
        QFETCH(int, arm);
        QFETCH(int, next);

        WindowRig rig;
        RobotConfig robot = WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"));
        robot.arm = arm;
        // The arms are set before the window opens, because the list that cycle_arm() goes through
        // comes with the worker's first program reading.
        rig.fleet.set_arms(QStringLiteral("h1"), arms);
        MainWindow& w = rig.open(config_of({robot}));
        QTRY_VERIFY_WITH_TIMEOUT(w.snapshots.contains(R1), WAIT_MS);
        rig.fleet.clear_calls();
        w.cycle_arm();
        // With a single running arm the command gives a notice and nothing else: the configured
        // arm stays, and the reading is kept instead of being asked for again.
        if (next == 0) {
            QCOMPARE(flash_text(w), QStringLiteral("Este robô tem um braço só"));
            QCOMPARE(w.cfg.robots.at(0).arm, arm);
            QVERIFY(w.snapshots.contains(R1));
            return;
        }
        QCOMPARE(w.cfg.robots.at(0).arm, next);
        QCOMPARE(load_config(rig.config_file()).robots.at(0).arm, next);
        // The worker is not replaced for a change of arm; its reader gets the new number while
        // running. The field is read with load(), as the window's thread and the worker's share
        // it.
        QCOMPARE(w.workers.at(0).worker->reader().arm.load(), next);
        // The reading of the former arm is taken off the screen at once. _on_program() would also
        // drop one that was still on its way.
        QVERIFY(!w.screen->snapshot().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(w.snapshots.contains(R1), WAIT_MS);
        QCOMPARE(w.snapshots.value(R1).arm, next);
        // Exactly one program read and no log read: switching the arm does not set off a whole
        // poll.
        QCOMPARE(rig.fleet.calls(), QStringList{QStringLiteral("program:h1")});
    }

    // Robots without workers have no reading, so it is not known how many arms they have. The
    // command must not claim that there is only one, and the arm keeps its value of 1.
    void no_reading_no_arm_switch()
    {
        WindowRig rig;
        MainWindow& w = rig.open(two_quiet_robots());
        w.cycle_arm();
        QCOMPARE(flash_text(w), QString());
        QCOMPARE(w.cfg.robots.at(0).arm, 1);
    }

    // ---- configuration changes ----

    // The data folder deleted while the program runs, then made again by a
    // save that replaces every worker: their new events.db gets its tables
    // at its first use, so the fault the controller writes next is alarmed,
    // and its acknowledgement reaches the file that holds it.
    void monitoring_goes_on_after_the_data_folder_is_deleted()
    {
        WindowRig rig;
        const QString fault = QStringLiteral("2024-05-02 10:05:00 1523.28965/04 SYS : Paragem local ativa");
        rig.fleet.set_log(QStringLiteral("h1"), "2024-05-02 10:00:00 1.11111/00 SYS : Ciclo 1\n");
        const AppConfig cfg = config_of({WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))}, R1);
        MainWindow& w = rig.open(cfg);
        QTRY_VERIFY_WITH_TIMEOUT(w.polls.contains(R1), WAIT_MS);
        // Deletes config.json and events.db together while the window and its worker are still
        // running.
        QVERIFY(QDir(QFileInfo(rig.config_file()).path()).removeRecursively());

        // Applying empties the notes of polls before it returns, so the wait below is for a poll
        // of the new worker and cannot be met by the one already seen.
        w._apply_config(cfg);
        QTRY_VERIFY_WITH_TIMEOUT(w.polls.contains(R1), WAIT_MS);
        QCOMPARE(w.statuses.value(R1).status, robot_status::ONLINE);
        rig.fleet.append_log(QStringLiteral("h1"), fault.toUtf8() + '\n');
        // Asks for the read at once, so the test does not have to wait for the worker's own
        // interval.
        w.poll_now();
        QTRY_COMPARE_WITH_TIMEOUT(pending_of(w, R1), 1, WAIT_MS);
        QCOMPARE(w.statuses.value(R1).status, robot_status::ONLINE);

        w._clear_faults(R1, QStringLiteral("de volta"));
        QCOMPARE(pending_of(w, R1), 0);
        const EventList stored = rig.store().recent_events(QStringList{R1});
        // The new database starts empty, so the log is read from its beginning and "Ciclo 1" is
        // stored again, followed by the fault. Newest first, the fault is at index 0.
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).raw, fault);
        QVERIFY(stored.at(0).acked);
    }

    // The data folder replaced by a file: Salvar tells each step that failed
    // in Portuguese, SQLite's English text left to standard error.
    void failures_of_the_history_are_told_in_portuguese()
    {
        WindowRig rig;
        const AppConfig cfg = config_of({WindowRig::quiet_robot(R1, QStringLiteral("Solda 1"))}, R1);
        MainWindow& w = rig.open(cfg);
        const QString folder = QFileInfo(rig.config_file()).path();
        QVERIFY(QDir(folder).removeRecursively());
        // A plain file where the folder stood makes every path below it unusable, for config.json
        // and events.db alike. The folder also cannot simply be created again, as it was in the
        // test above.
        QFile in_its_place(folder);
        QVERIFY(in_its_place.open(QIODevice::WriteOnly));
        in_its_place.close();

        w._apply_config(cfg);
        // The list's read, in the background, tells its own failure when it ends.
        QVERIFY(rig.history_read());
        // Two boxes for two independent failures, the settings and the history. The texts are
        // joined before they are searched, so the test does not depend on which is told first.
        QCOMPARE(rig.boxes.requests().size(), 2);
        const QString told = rig.boxes.requests().at(0).text + u'\n' + rig.boxes.requests().at(1).text;
        const QString cannot_open = QStringLiteral("o arquivo não pôde ser aberto (%1/events.db)").arg(folder);
        // The robots' modes are read with the list, and told with it.
        QVERIFY2(told.contains(window_errors::SETTINGS_NOT_SAVED), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("O histórico não foi carregado na lista: ") + cannot_open), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("unable to open")), qPrintable(told));
    }

    void applying_an_unchanged_configuration()
    {
        WindowRig rig;
        MainWindow& w = rig.open(config_of({WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))}));
        QTRY_VERIFY_WITH_TIMEOUT(w.polls.contains(R1), WAIT_MS);
        // A QPointer turns null when its thread is deleted. A plain pointer could compare equal to
        // a new thread that was given the same address.
        const QPointer<QThread> old_thread = w.workers.at(0).thread;
        const double scale = w.s;
        w._apply_config(w.cfg);
        // Checked before the event loop runs, so nothing of the new worker can have been delivered
        // yet. Whatever was left of the old one's status and polls would show here.
        QVERIFY(w.polls.isEmpty());
        QVERIFY(w.statuses.isEmpty());
        QCOMPARE(w.workers.size(), std::size_t(1));
        QVERIFY(w.workers.at(0).thread != old_thread);
        QCOMPARE(flash_text(w), QString());
        QCOMPARE(w.s, scale);
        QVERIFY(!w.isVisible());  // the look did not change: nothing shown
        QCOMPARE(load_config(rig.config_file()).robots.at(0).id, R1);
        QVERIFY(rig.boxes.requests().isEmpty());
    }

    // Salvar reads the list again in the background: the window's thread
    // comes back while the list still shows the rows it had, and a batch a
    // worker reports during the read ends up in the list once and in the
    // counts once, wherever it falls against the read's two steps.
    void an_applied_configuration_reads_the_list_in_the_background_data()
    {
        QTest::addColumn<int>("stored_at");  // 0: before Salvar, 1: after the rows were read, 2: after the counts were
        QTest::newRow("stored before the read") << 0;
        QTest::newRow("stored after the rows were read") << 1;
        QTest::newRow("stored after the counts were read") << 2;
    }

    void an_applied_configuration_reads_the_list_in_the_background()
    {
        QFETCH(int, stored_at);
        WindowRig rig;
        rig.stored(R1, {described(R1, "info", 0)});
        MainWindow& w = rig.open(two_quiet_robots());
        // The first row is kept as the object itself, not its text. Finding the same object at the
        // top right after applying shows that the list has not been filled anew by then.
        const EventPtr shown_before = w.model->rows().front();
        // The read's job under way has ended; what it read waits for the window's thread.
        const auto read_done = [] { return QThreadPool::globalInstance()->waitForDone(WAIT_MS); };

        EventList batch{described(R1, "fault", 5), described(R1, "info", 6)};
        if (stored_at == 0)
            batch = rig.stored(R1, batch);
        w._apply_config(w.cfg);
        QCOMPARE(w.model->rows().front(), shown_before);
        // Waits for the job without running the window's event loop. The rows have then been read,
        // but the window has not received them, so a batch stored now is one that the read missed.
        QVERIFY(read_done());
        // Delivering the rows lets the read go on to its second step, the counts. After waiting
        // for that job too, both results predate the batch, and the window has to add the batch to
        // them itself.
        if (stored_at == 2) {
            QCoreApplication::processEvents();
            QVERIFY(read_done());
        }
        if (stored_at > 0)
            batch = rig.stored(R1, batch);
        // Reported in every case, also when the read has already found the stored batch. In that
        // case its rows must be recognised by their ids and not be listed or counted again.
        w._on_events(R1, batch);
        QVERIFY(rig.history_read());

        QStringList texts;
        for (const EventPtr& ev : w.model->rows())
            texts.append(ev->text());
        QCOMPARE(texts, (QStringList{"Ciclo 6", "Colisão 5", "Ciclo 0"}));
        QCOMPARE(w.screen->robots_page()->rows().value(R1)->pending(), 1);
        QCOMPARE(rig.store().pending_faults().value(R1).count, 1);
    }

    // At start the window shows the newest rows of the robot on screen and
    // reads the rest of its list in the background. A batch reported
    // meanwhile shows at once and stays over what the read finds, once,
    // counted once, whether it was stored before the window read it, after,
    // or never; a rest that cannot be read is told as any read of the
    // history is, the rows shown and the batch kept.
    void rows_reported_while_the_rest_of_the_list_is_read_data()
    {
        QTest::addColumn<QString>("batch");  // when the batch is stored: "before" the window, "after" the read, "never"
        QTest::addColumn<bool>("damaged");   // an older row of the other robot lies on a damaged page

        QTest::newRow("stored before the window read it") << "before" << false;
        QTest::newRow("stored after the rest was read") << "after" << false;
        QTest::newRow("never stored") << "never" << false;
        QTest::newRow("stored before, the rest cannot be read") << "before" << true;
        QTest::newRow("never stored, the rest cannot be read") << "never" << true;
    }

    void rows_reported_while_the_rest_of_the_list_is_read()
    {
        QFETCH(QString, batch);
        QFETCH(bool, damaged);
        WindowRig rig;
        // Each tenth event is a fault, so the 300 rows of one call hold 30. Stored faults are
        // needed so that the count at the end tells whether the store's own were added to the
        // reported one.
        const auto many = [](const QString& robot_id, const QString& what, int count) {
            EventList events;
            for (int i = 0; i < count; ++i) {
                events.append(WindowRig::event(robot_id, QStringLiteral("%1 %2").arg(what).arg(i),
                                               i % 10 == 0 ? QStringLiteral("FALHA") : QStringLiteral("INFO")));
            }
            return events;
        };
        // R1's rows lie on both sides of the 2,000 of R2. The newest ones can therefore be read
        // without meeting R2's pages, while R1's older ones and the whole list cannot be had by
        // reading the end of the table alone.
        rig.stored(R1, many(R1, QStringLiteral("Solda antiga"), 300));
        rig.stored(R2, many(R2, QStringLiteral("Pintura"), 2000));
        rig.stored(R1, many(R1, QStringLiteral("Solda"), 300));
        const QString newest_stored = rig.store().recent_events(QStringList{R1}, 1).at(0).text;
        EventList reported{described(R1, "fault", 5), described(R1, "info", 6)};
        if (batch == u"before")
            reported = rig.stored(R1, reported);
        // The store is closed before its file is written over, so that the window reads the
        // damaged page from the file. "Pintura 1000" lies in the middle of R2's rows, away from
        // the newest rows that the start reads first.
        if (damaged) {
            rig.store().close();
            damaged_files::noise_over_page_holding(rig.store().path(), QStringLiteral("Pintura 1000"));
        }

        // Returns while the rest of the list is still being read, where open() is used by tests
        // that want the list complete.
        MainWindow& w = rig.open_unread(two_quiet_robots());
        QVERIFY(w.history_loading());
        QCOMPARE(w.model->rows().front()->text(), batch == u"before" ? QStringLiteral("Ciclo 6") : newest_stored);
        if (batch == u"after") {
            // The read has ended; what it found waits for the window's thread.
            QVERIFY(QThreadPool::globalInstance()->waitForDone(WAIT_MS));
            reported = rig.stored(R1, reported);
        }
        w._on_events(R1, reported);
        QStringList top;
        for (std::size_t at = 0; at < 3; ++at)
            top.append(w.model->rows().at(at)->text());
        QCOMPARE(top, (QStringList{"Ciclo 6", "Colisão 5", newest_stored}));
        QVERIFY(rig.history_read());

        // The reported events on top, newest first, then the stored rows the
        // list holds, each once.
        QStringList texts;
        for (const EventPtr& ev : w.model->rows())
            texts.append(ev->text());
        QStringList expected;
        // A batch that was never stored cannot be found by any read, so its two rows are put on
        // top of the expected list by hand. In the other cases the store's own newest rows already
        // begin with them.
        if (batch == u"never")
            expected << "Ciclo 6" << "Colisão 5";
        // The unstored fault counts as 1 on top of the stored ones. A stored batch starts at 0,
        // because the store's count below already includes its fault.
        int badge = batch == u"never" ? 1 : 0;
        if (damaged) {
            QCOMPARE(rig.boxes.requests().size(), 1);
            QVERIFY2(rig.boxes.requests().at(0).text.startsWith(
                         QStringLiteral("O histórico não foi carregado na lista: o arquivo está danificado (")),
                     qPrintable(rig.boxes.requests().at(0).text));
            // What the start read: the newest rows of the robot on screen.
            for (const EventPtr& ev : rig.store().newest_events({R1}, RECENT_LIMIT, MAX_ROWS))
                expected.append(ev->text());
            // Only the newest part of R1's rows was read before the damage was met. The list must
            // therefore be longer than the two reported rows yet shorter than all that R1 has, and
            // agree with the newest rows as far as it goes.
            QVERIFY2(texts.size() > 2 && texts.size() < expected.size(), qPrintable(QString::number(texts.size())));
            expected.resize(texts.size());
            // Only the reported fault is counted: nothing stored was.
            badge = 1;
        } else {
            QVERIFY(rig.boxes.requests().isEmpty());
            for (const EventPtr& ev : rig.store().newest_events({R1, R2}, RECENT_LIMIT, MAX_ROWS))
                expected.append(ev->text());
            badge += static_cast<int>(rig.store().pending_faults().value(R1).count);
        }
        QCOMPARE(texts.mid(0, 2), (QStringList{"Ciclo 6", "Colisão 5"}));
        QCOMPARE(texts, expected);
        QCOMPARE(w.screen->robots_page()->rows().value(R1)->pending(), badge);
    }

    // Damage the start's first read meets ends the window's construction
    // with the error, for the start to offer to set the history aside, and
    // leaves no worker running behind it.
    void damage_met_by_the_first_read_ends_the_construction()
    {
        WindowRig rig;
        EventList events;
        for (int i = 0; i < 300; ++i)
            events.append(WindowRig::event(R1, QStringLiteral("Solda %1").arg(i)));
        rig.stored(R1, events);
        rig.store().close();
        // The newest row lies on the damaged page, so the very first read, of the newest rows of
        // the robot on screen, meets it.
        damaged_files::noise_over_page_holding(rig.store().path(), QStringLiteral("Solda 299"));
        const AppConfig cfg = config_of({WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1")),
                                         WindowRig::robot(R2, QStringLiteral("Solda 2"), QStringLiteral("h2"))},
                                        R1);
        try {
            rig.open_unread(cfg);
            QFAIL("the window was built over a history its first read could not read");
        } catch (const sqlite::DatabaseError& e) {
            QVERIFY2(e.damaged(), qPrintable(describe_error(e)));
        }
        // Both robots have a host and a login and would have been polled. An empty record shows
        // that the failure came before any worker had read from its controller.
        QCOMPARE(rig.fleet.calls(), QStringList());
    }

    void applying_connection_changes_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("new_id");
        QTest::addColumn<bool>("reset");  // the saved log position is gone

        // A new host means another controller, so the robot gets a new id. The position saved
        // under the old id is left as it is, which is why reset is false although the new robot
        // starts afresh.
        QTest::newRow("another host") << "10.0.0.9" << 21 << true << false;
        // A new port leaves the robot its id and its events, but the saved position in the log is
        // dropped, so the log is read from its beginning.
        QTest::newRow("another port") << "10.0.0.1" << 2121 << false << true;
        QTest::newRow("host and port") << "10.0.0.9" << 2121 << true << false;
        QTest::newRow("neither") << "10.0.0.1" << 21 << false << false;
    }

    void applying_connection_changes()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, new_id);
        QFETCH(bool, reset);

        WindowRig rig;
        rig.stored(R2, {described(R2, "fault", 1)});
        TailState position;
        // A file name and an offset are saved for R2, so that a dropped position can be told from
        // one that was kept: load_state() then has no file name.
        position.file_name = QStringLiteral("history_1.log");
        position.offset = 120;
        EventList none;
        rig.store().commit_poll(R2, position, none);
        AppConfig cfg = two_quiet_robots();
        cfg.robots[1].host = QStringLiteral("10.0.0.1");
        cfg.shown_robot = R2;
        MainWindow& w = rig.open(cfg);
        w.snapshots.insert(R2, Snapshot{});

        AppConfig edited = w.cfg;
        edited.robots[1].host = host;
        edited.robots[1].port = port;
        w._apply_config(edited);

        const QString id = w.cfg.robots.at(1).id;
        QCOMPARE(id != R2, new_id);
        QCOMPARE(w.cfg.robots.at(1).name, QStringLiteral("Solda 2"));
        QCOMPARE(rig.store().load_state(R2).file_name.has_value(), !reset);
        QCOMPARE(w.snapshots.contains(id), !new_id);
        // A robot of a new id starts without the old controller's events.
        QCOMPARE(pending_of(w, id), new_id ? 0 : 1);
        // The old controller's fault stays in the database under the old id whatever was edited;
        // the robot with the new id merely does not show it.
        QCOMPARE(rig.store().recent_events(QStringList{R2}).size(), 1);
        // It was on screen: the screen moves to the first tab robot.
        QCOMPARE(w._shown_robot(), std::optional<QString>(new_id ? R1 : R2));
        QCOMPARE(load_config(rig.config_file()).robots, w.cfg.robots);
    }

    void presentation_fields_stay_the_window_s()
    {
        WindowRig rig;
        AppConfig cfg = two_quiet_robots();
        cfg.ui_mode = QStringLiteral("tp");
        cfg.window_geometry = std::array<int, 4>{10, 20, 900, 600};
        cfg.window_maximized = true;
        MainWindow& w = rig.open(cfg);
        // The window's own position is set by moving it, so it differs both from the default and
        // from the value in the edited configuration.
        w.move(300, 200);

        AppConfig edited = w.cfg;
        // These fields describe the window and not the monitoring. The copy being applied may have
        // been made before the window was last moved, so its values must lose to those the window
        // has now.
        edited.window_pos = std::array<int, 2>{1, 2};
        edited.ui_mode = QStringLiteral("window");
        edited.window_geometry = std::array<int, 4>{0, 0, 5, 5};
        edited.window_maximized = false;
        edited.robots[1].name = QStringLiteral("A primeira");  // sorts first
        w._apply_config(edited);

        QCOMPARE(w.cfg.window_pos, (std::optional<std::array<int, 2>>({300, 200})));
        QCOMPARE(w.cfg.ui_mode, QStringLiteral("tp"));
        QCOMPARE(w.cfg.window_geometry, (std::optional<std::array<int, 4>>({10, 20, 900, 600})));
        QVERIFY(w.cfg.window_maximized);
        // Applying sorts the robots by name: "A primeira" comes before "Solda 1", so R2 moves to
        // the front.
        QCOMPARE(w._robot_ids(), (QStringList{R2, R1}));
        QCOMPARE(w.model->robot_names().value(R2), QStringLiteral("A primeira"));
        QCOMPARE(load_config(rig.config_file()).window_pos, w.cfg.window_pos);
    }

    void parser_change_reparses_and_tells_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<QString>("flash");

        QTest::newRow("rule added") << true << QStringLiteral("1 evento(s) do histórico reclassificado(s)");
        QTest::newRow("nothing changed") << false << QString();
    }

    void parser_change_reparses_and_tells()
    {
        QFETCH(bool, change);
        QFETCH(QString, flash);

        WindowRig rig;
        // The line is parsed with the default rules and stored as INFO. The edited configuration
        // has a rule for "Porta", so the stored row has to be classified again, and the row in the
        // list must show the new severity.
        rig.stored(R1, {LineParser::from_config(AppConfig{}).parse(
                           R1, QStringLiteral("2024-05-02 10:00:00 7.30000/00 SYS : Porta aberta"))});
        MainWindow& w = rig.open(two_quiet_robots());
        AppConfig edited = w.cfg;
        if (change)
            edited.rules.prepend({QStringLiteral("AVISO"), QStringLiteral("Porta")});
        w._apply_config(edited);
        // The notice and the new rows come with the background read, so both are checked after it
        // has ended.
        QVERIFY(rig.history_read());
        QCOMPARE(flash_text(w), flash);
        QCOMPARE(w.model->rows().front()->severity(), change ? QStringLiteral("AVISO") : QStringLiteral("INFO"));
    }

    void failed_step_is_told_and_monitoring_goes_on()
    {
        WindowRig rig;
        MainWindow& w = rig.open(config_of({WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))}));
        // config.json cannot be replaced: a folder stands in its place.
        QFile::remove(rig.config_file());
        // The folder is given a subfolder so that it is not empty. Saving can then neither write
        // to the path nor put a new file in its place.
        QVERIFY(QDir().mkpath(rig.config_file() + QStringLiteral("/x")));
        AppConfig edited = w.cfg;
        edited.robots[0].name = QStringLiteral("Solda nova");
        w._apply_config(edited);

        QCOMPARE(rig.boxes.requests().size(), 1);
        QCOMPARE(rig.boxes.requests().at(0).icon, QMessageBox::Warning);
        // One sentence: the settings were not saved, and why.
        const QString told = rig.boxes.requests().at(0).text;
        QVERIFY2(told.startsWith(QStringLiteral("As configurações não foram salvas: ")) && told.endsWith(u'.')
                     && !told.contains(u'\n'),
                 qPrintable(told));
        // The failed save must not stop the steps after it: the worker runs, and the new name is
        // in use even though the file does not have it.
        QCOMPARE(w.workers.size(), std::size_t(1));
        QCOMPARE(w.cfg.robots.at(0).name, QStringLiteral("Solda nova"));
        QTRY_VERIFY_WITH_TIMEOUT(w.statuses.contains(R1), WAIT_MS);
    }

    // A warning box opened after a scale change, before control returns to
    // the event loop, finds the robot tabs shown once.
    void a_warning_after_a_scale_change_finds_one_set_of_tabs()
    {
        WindowRig rig;
        MainWindow& w = rig.open(two_quiet_robots());
        // The window has to be really on screen here, since the test is about what a user would
        // see behind the box.
        w.start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QFile::remove(rig.config_file());
        QVERIFY(QDir().mkpath(rig.config_file() + QStringLiteral("/x")));
        AppConfig edited = w.cfg;
        // A new scale makes the window build the tabs again, and the failing save opens a box in
        // the same call.
        edited.ui_scale = 130;

        QList<int> shown_at_the_box;
        // set_presenter() returns the presenter it replaces. That one is put back after the call,
        // so the rig's recorder is in place again for the rest of the test.
        const message_box::Presenter recorder = message_box::set_presenter([&](const message_box::Request&) {
            int shown = 0;
            // Buttons that have been replaced but not yet deleted can still be children of the
            // bar, so the test counts those that would be visible. Two robots must give 2; 4 would
            // mean that the old set still shows beside the new one.
            for (const QToolButton* tab : w.screen->robot_bar()->findChildren<QToolButton*>(QStringLiteral("robotTab")))
                shown += tab->isVisibleTo(w.screen->robot_bar()) ? 1 : 0;
            shown_at_the_box.append(shown);
            return message_box::Answer{};
        });
        w._apply_config(edited);
        message_box::set_presenter(recorder);
        QCOMPARE(shown_at_the_box, QList<int>{2});
    }

    void scanned_robots_are_added_data()
    {
        QTest::addColumn<bool>("placeholder");  // the configuration holds only the default robot
        QTest::addColumn<QString>("shown");

        QTest::newRow("first configuration") << true << QStringLiteral("new00001");
        QTest::newRow("robot on screen stays") << false << R1;
    }

    void scanned_robots_are_added()
    {
        QFETCH(bool, placeholder);
        QFETCH(QString, shown);

        WindowRig rig;
        MainWindow& w = rig.open(placeholder ? AppConfig{} : two_quiet_robots());
        // With the placeholder the expected list starts empty, because the default robot is to be
        // removed. Otherwise the two robots already configured stay behind the new ones.
        QStringList ids = placeholder ? QStringList() : QStringList{R1, R2};
        RobotConfig found1 = WindowRig::quiet_robot(QStringLiteral("new00001"), QStringLiteral("Célula 7"));
        RobotConfig found2 = WindowRig::quiet_robot(QStringLiteral("new00002"), QStringLiteral("Célula 8"));
        w._add_scanned({found1, found2});

        // The default robot gives way to the controllers found; names sort the list.
        ids.prepend(found2.id);
        // Prepended after found2, so that found1 comes first: "Célula 7", "Célula 8", then "Solda
        // 1" and "Solda 2".
        ids.prepend(found1.id);
        QCOMPARE(w._robot_ids(), ids);
        QCOMPARE(w._shown_robot(), std::optional<QString>(shown));
        QCOMPARE(flash_text(w), QStringLiteral("2 robô(s) adicionado(s): Célula 7, Célula 8"));
    }

    // ---- workers' lifecycle ----

    void stop_has_one_deadline_and_keeps_stuck_workers()
    {
        WindowRig rig;
        QList<RobotConfig> robots;
        for (int i = 1; i <= 4; ++i) {
            const QString host = QStringLiteral("h%1").arg(i);
            robots.append(WindowRig::robot(QStringLiteral("0000000%1").arg(i), QStringLiteral("Robô %1").arg(i), host));
            rig.fleet.set_log(host, "2024-05-02 10:00:00 1.11111/00 SYS : linha\n");
        }
        // The fleet is held before the window opens, so each worker blocks in its first read.
        // Waiting for all four to be there makes sure that none can stop in time.
        rig.fleet.hold();
        MainWindow& w = rig.open(config_of(robots));
        QTRY_COMPARE_WITH_TIMEOUT(rig.fleet.waiting(), 4, WAIT_MS);
        // The window empties its list of workers when it stops them, so the threads are noted
        // beforehand. The QPointers turn null once the threads are deleted.
        QList<QPointer<QThread>> threads;
        for (const MainWindow::RunningWorker& running : w.workers)
            threads.append(running.thread);

        // The 300 ms are for all four workers together, and none can finish in that time. The call
        // must come back with false instead of waiting for the reads to end.
        QVERIFY(!w._stop_workers(300));
        QVERIFY(w.workers.empty());
        QCOMPARE(w._stuck_workers.size(), 4);
        QVERIFY(w._stop_workers(0));  // nothing left to stop

        // Once free they end by themselves, store nothing, and are deleted.
        rig.fleet.release();
        QTRY_VERIFY_WITH_TIMEOUT(w._stuck_workers.isEmpty(), WAIT_MS);
        for (const QPointer<QThread>& thread : threads)
            QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), WAIT_MS);
        // The reads did deliver a line each after the release. Storing it would mix the work of a
        // stopped worker into a database that its successor may be using.
        QCOMPARE(rig.store().count_events(), std::int64_t(0));
    }

    void stopped_worker_threads_are_deleted()
    {
        WindowRig rig;
        MainWindow& w = rig.open(config_of({WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))}));
        const QPointer<QThread> thread = w.workers.at(0).thread;
        const QPointer<RobotWorker> worker = w.workers.at(0).worker;
        QVERIFY(w._stop_workers(WAIT_MS));
        QVERIFY(w._stuck_workers.isEmpty());
        // The worker is gone by the time the call returns, while the thread object goes a little
        // later, when the event loop runs. That is why only the thread is waited for.
        QVERIFY(worker.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), WAIT_MS);
    }

    void signals_queued_before_a_restart_are_ignored()
    {
        WindowRig rig;
        rig.fleet.set_log(QStringLiteral("h1"), "2024-05-02 10:00:00 1.11111/00 SYS : linha\n");
        // Holding the controller keeps the worker from reporting before the connection below has
        // been made.
        rig.fleet.hold();
        MainWindow& w = rig.open(config_of({WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))}));
        // Told in the worker's own thread, after the window's queued copy is posted.
        QSemaphore emitted;
        connect(w.workers.at(0).worker, &RobotWorker::events_added, w.workers.at(0).worker,
                [&emitted] { emitted.release(); }, Qt::DirectConnection);
        rig.fleet.release();
        // Waits on the semaphore and not with the event loop, so the window's queued copy of the
        // signal stays undelivered until the new workers have started.
        QVERIFY(emitted.tryAcquire(1, WAIT_MS));

        // A new set of workers starts before the old one's signals are delivered.
        w._apply_config(w.cfg);
        QVERIFY(rig.history_read());
        QCOMPARE(w.model->rows().size(), std::size_t(1));  // reloaded from the store
        const QPointer<RobotWorker> current = w.workers.at(0).worker;
        QVERIFY(drained(current));
        // Delivers the old worker's signals together with the new one's. The old batch names a row
        // that the list already has from the store, so a second row here would mean that it had
        // been accepted.
        QCoreApplication::processEvents();
        QCOMPARE(w.model->rows().size(), std::size_t(1));
        QCOMPARE(rig.store().count_events(), std::int64_t(1));
    }

    void poll_now_and_pause_reach_every_worker_in_order()
    {
        WindowRig rig;
        rig.fleet.set_log(QStringLiteral("h1"), "2024-05-02 10:00:00 1.11111/00 SYS : linha\n");
        MainWindow& w = rig.open(config_of({WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))}));
        // Both first readings must be in before the record is cleared, or a late one of them would
        // be mistaken for an effect of poll_now().
        QTRY_VERIFY_WITH_TIMEOUT(w.polls.contains(R1) && w.snapshots.contains(R1), WAIT_MS);
        // The order is part of the check: the log is read before the program in each round.
        const QStringList both{QStringLiteral("log:h1"), QStringLiteral("program:h1")};

        rig.fleet.clear_calls();
        w.poll_now();
        QCOMPARE(flash_text(w), QStringLiteral("Lendo…"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.fleet.calls(), both, WAIT_MS);

        // The tray's pause item is the one switch.
        rig.fleet.clear_calls();
        w.act_pause->setChecked(true);
        QVERIFY(w.paused);
        QCOMPARE(flash_text(w), QStringLiteral("Monitoramento pausado"));
        QTRY_COMPARE_WITH_TIMEOUT(w.statuses.value(R1).detail, QStringLiteral("Monitoramento pausado"), WAIT_MS);
        QCOMPARE(w.statuses.value(R1).status, robot_status::PAUSED);
        // Asked again while paused: still nothing read, and no notice.
        w.poll_now();
        QCOMPARE(flash_text(w), QStringLiteral("Monitoramento pausado"));
        // Having drained the worker, the test knows that it has dealt with the request, so the
        // empty record means that it was refused and not that it is still waiting.
        QVERIFY(drained(w.workers.at(0).worker));
        QCOMPARE(rig.fleet.calls(), QStringList());

        w.act_pause->setChecked(false);
        QVERIFY(!w.paused);
        QCOMPARE(flash_text(w), QStringLiteral("Lendo…"));  // replaces "Monitoramento retomado"
        QTRY_COMPARE_WITH_TIMEOUT(rig.fleet.calls(), both, WAIT_MS);
    }

    void pause_outlives_a_new_configuration()
    {
        WindowRig rig;
        rig.fleet.set_log(QStringLiteral("h1"), "2024-05-02 10:00:00 1.11111/00 SYS : linha\n");
        MainWindow& w = rig.open(config_of({WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))}));
        w.toggle_pause(true);
        w._apply_config(w.cfg);
        // The new worker has to be paused when it starts. Were it told only later, it could read
        // the controller once in between.
        QVERIFY(w.workers.at(0).worker->paused);
        QTRY_COMPARE_WITH_TIMEOUT(w.statuses.value(R1).status, robot_status::PAUSED, WAIT_MS);
    }

    void pause_without_workers()
    {
        WindowRig rig;
        MainWindow& w = rig.open(two_quiet_robots());
        w.toggle_pause(false);
        QCOMPARE(flash_text(w), QStringLiteral("Monitoramento retomado"));
        // With no worker there is nobody to read, so no "Lendo…" notice is given and the earlier
        // text stays.
        w.poll_now();
        QCOMPARE(flash_text(w), QStringLiteral("Monitoramento retomado"));
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the slots of the class.
// The class is declared in a .cpp file, so moc's output has to be included after it for the test
// to link.
QTEST_MAIN(TestMainWindowMonitoring)
#include "test_main_window_monitoring.moc"
