// The main window as built and presented: its keys, shortcuts, tray menu and
// timers, the pendant skin's scale, places and flags, the window format and
// the switch between the two, hiding to the tray, and the quit flow. Runs on
// an offscreen desktop of two screens: a primary of 1920 x 1040 at (0, 0)
// and one of 1280 x 1024 to its right.
#include "app/backup/backup_queue.h"
#include "app/ftp/ftp_client.h"
#include "app/robot/robot_status.h"
#include "app/scan/scan.h"
#include "app/util/rounding.h"
#include "support/fake_controllers.h"
#include "support/local_ftp_server.h"
#include "support/offscreen_screens.h"
#include "support/probe_gate.h"
#include "support/scripted_ftp_peer.h"
#include "support/window_rig.h"
#include "ui/look/app_icon.h"
#include "ui/look/background.h"
#include "ui/pages/tp_menu.h"
#include "ui/pendant/estop_lamp.h"
#include "ui/pendant/logo_link.h"
#include "ui/pendant/mode_key.h"
#include "ui/pendant/skin_keys.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/help_dialog.h"
#include "ui/window/main_window.h"
#include "ui/window/window_shell.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSemaphore>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <iostream>
#include <sstream>

namespace {

// The ceiling, in milliseconds, for waits on workers, peers and the thread pool. The waits end as
// soon as their condition holds, so a large value costs time only when a test fails.
constexpr int WAIT_MS = 10000;
const QString R1 = QStringLiteral("aaaa0001");
const QString R2 = QStringLiteral("bbbb0002");
// Compared letter for letter with the box shown at quit; a running backup adds a paragraph after
// it.
const QString QUESTION =
    QStringLiteral("Encerrar o monitoramento?\n\n(Para continuar monitorando, minimize: o app fica na bandeja.)");

// The usual starting point: tests change their own copy before opening a window with it. R1 comes
// first and is the robot shown at the start, which the tests that step between robots count on.
AppConfig two_robots()
{
    AppConfig cfg;
    cfg.robots = {WindowRig::quiet_robot(R1, QStringLiteral("Solda 1"), QStringLiteral("10.0.0.1")),
                  WindowRig::quiet_robot(R2, QStringLiteral("Solda 2"), QStringLiteral("10.0.0.2"))};
    return cfg;
}

// The array holds x, y, width and height. No stored geometry gives a null rectangle, so a
// comparison with a real place fails plainly instead of reading an empty optional.
QRect rect_of(const std::optional<std::array<int, 4>>& geometry)
{
    return geometry ? QRect((*geometry)[0], (*geometry)[1], (*geometry)[2], (*geometry)[3]) : QRect();
}

// Each entry of a menu: its text, "-" for a separator, "[x]" after a checkable one.
QStringList entries(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            out.append(QStringLiteral("-"));
        else
            out.append(action->text() + (action->isCheckable() ? QStringLiteral(" [x]") : QString()));
    }
    return out;
}

// Looks among the window's direct children, so shortcuts owned by widgets deeper down are not
// found. Gives null when no key matches, which the caller has to check.
QShortcut* shortcut(MainWindow& w, const QString& keys)
{
    for (QShortcut* candidate : w.findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (candidate->key() == QKeySequence(keys))
            return candidate;
    }
    return nullptr;
}

bool file_exists(const QString& path)
{
    return QFile::exists(path);
}

// What is written to standard error while it lives.
class StandardErrorCapture {
public:
    // rdbuf() installs the new buffer and returns the old one in a single call. Members are
    // initialised in the order they are declared, so written_ already exists when its buffer is
    // handed over.
    StandardErrorCapture() : previous_(std::cerr.rdbuf(written_.rdbuf())) {}
    // The old buffer goes back before written_ is destroyed, since members die after the
    // destructor's body. Otherwise std::cerr would be left writing to a buffer that is gone.
    ~StandardErrorCapture() { std::cerr.rdbuf(previous_); }
    // A copy would put the old buffer back when it died, ending the capture while the first object
    // still lives.
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Holds what went through std::cerr; output written straight to C's stderr does not pass
    // through this buffer.
    QString text() const { return QString::fromStdString(written_.str()); }

private:
    // Must stay declared before previous_, whose initialiser uses this stream's buffer.
    std::ostringstream written_;
    std::streambuf* previous_;
};

}  // namespace

// Most tests here follow one pattern: adjust an AppConfig, open the window through a WindowRig,
// drive it by calls or emitted signals, then read its state, the boxes the rig recorded and the
// settings file. The rules that are plain arithmetic (fit_scale, kept_inside, shell_default_size,
// shell_scale) are called without a window.
class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- what the constructor builds ----

    void tray_keys_and_timers()
    {
        WindowRig rig;
        MainWindow& w = rig.open(two_robots());
        QVERIFY(w.tray->isVisible());
        QCOMPARE(w.tray->toolTip(), QStringLiteral("VYR Monitor"));
        QCOMPARE(entries(w.tray->contextMenu()),
                 (QStringList{"Abrir", "Pausar monitoramento [x]", "-", "Backup dos robôs", "Instruções de uso",
                              "Verificar atualizações…", "-", "Sair"}));
        // Separators are actions too and pass through the same check.
        for (const QAction* action : w.tray->contextMenu()->actions())
            QVERIFY(action->icon().isNull() && action->shortcut().isEmpty());
        QVERIFY(!w.act_pause->isChecked());

        // Intervals are in milliseconds: 15 seconds here, 5 minutes for the backup timer. Both
        // already run before the window has been shown.
        QCOMPARE(w._estop_timer->interval(), 15000);
        QVERIFY(w._estop_timer->isActive());
        QCOMPARE(w._backup_timer->interval(), 300000);
        QVERIFY(w._backup_timer->isActive());

        // The screen opens on the desktop, with the MENU key lit.
        QCOMPARE(w.screen->mode(), tp::MENU);
        QVERIFY(w.buttons.value(QStringLiteral("MENU"))->active());
        // Opening through the rig builds the window but leaves it hidden; tests that need it on
        // the desktop call start() or show().
        QVERIFY(!w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("VYR Monitor"));
    }

    // Two of these keys leave the alarms page, MENU and TOGGLE. The other three stay on it, so the
    // test looks for their effect elsewhere: the tab, the flashed message or the box.
    void skin_keys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("mode");  // the screen's mode after a click from ALARMS

        QTest::newRow("MENU") << "MENU"
                              << "MENU — Desktop: Robôs, Alarm, IDE (programa), Backup e Setup (configurações)"
                              << tp::MENU;
        QTest::newRow("TOGGLE") << "TOGGLE" << "TOGGLE — alterna Programa ↔ Alarmes (F1 / F2)" << tp::PROGRAM;
        QTest::newRow("HIST") << "HIST"
                              << "HIST — histórico de alarmes do robô mostrado (F3); de novo, volta às falhas ativas"
                              << tp::ALARMS;
        QTest::newRow("ARM") << "ARM" << "ARM — mostra o programa do próximo braço (F4), em robô com mais de um braço"
                             << tp::ALARMS;
        QTest::newRow("MORE") << "MORE" << "MORE — detalhes do programa em execução ou do alarme selecionado"
                              << tp::ALARMS;
    }

    void skin_keys()
    {
        QFETCH(QString, name);
        QFETCH(QString, tooltip);
        QFETCH(QString, mode);

        WindowRig rig;
        MainWindow& w = rig.open(two_robots());
        tp::SkinButton* button = w.buttons.value(name);
        QVERIFY(button);
        QCOMPARE(button->toolTip(), tooltip);
        QCOMPARE(button->objectName(), name);
        // Gives the alarms page an active fault of the robot shown, so that MORE has an alarm to
        // tell about.
        w._on_events(R1, rig.stored(R1, {WindowRig::event(R1, "Colisão", "FALHA")}));
        // The starting page matters, since what a key does depends on it: TOGGLE leads to the
        // program from here. It also puts out the MENU key, so the last check sees a real change.
        w.screen->set_mode(tp::ALARMS);
        QVERIFY(!w.buttons.value(QStringLiteral("MENU"))->active());
        w.snapshots.insert(R1, Snapshot{});  // one arm: ARM only tells so
        button->click();
        QCOMPARE(w.screen->mode(), mode);
        // Staying on the alarms page is not enough: HIST has to turn to the second tab, index 1.
        if (name == u"HIST")
            QCOMPARE(w.screen->tabs()->currentIndex(), 1);
        if (name == u"ARM")
            QCOMPARE(w.screen->flash_label()->text(), QStringLiteral("Este robô tem um braço só"));
        if (name == u"MORE")
            QCOMPARE(rig.boxes.requests().size(), 1);  // the selected alarm's box
        // The light follows the page and not the click, so after any key it has to agree with
        // whether the new mode is one of the menu's pages.
        QCOMPARE(w.buttons.value(QStringLiteral("MENU"))->active(), tp::MENU_PAGES.contains(mode));
    }

    void shortcuts_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("mode");  // the screen's mode after it, from PROGRAM

        QTest::newRow("F1") << "F1" << tp::PROGRAM;
        QTest::newRow("F2") << "F2" << tp::ALARMS;
        QTest::newRow("F3") << "F3" << tp::ALARMS;
        QTest::newRow("Ctrl+D") << "Ctrl+D" << tp::SPLIT;
        QTest::newRow("Ctrl+B") << "Ctrl+B" << tp::BACKUP_PAGE;
        // From here on the mode stays PROGRAM, as these keys do not turn the page. For the robot,
        // format and help keys the test checks what they change instead.
        QTest::newRow("F5") << "F5" << tp::PROGRAM;
        QTest::newRow("F4") << "F4" << tp::PROGRAM;
        QTest::newRow("Ctrl+Tab") << "Ctrl+Tab" << tp::PROGRAM;
        QTest::newRow("Ctrl+Shift+Tab") << "Ctrl+Shift+Tab" << tp::PROGRAM;
        QTest::newRow("Ctrl+Shift+M") << "Ctrl+Shift+M" << tp::PROGRAM;
        QTest::newRow("Shift+F1") << "Shift+F1" << tp::PROGRAM;
    }

    void shortcuts()
    {
        QFETCH(QString, keys);
        QFETCH(QString, mode);

        WindowRig rig;
        MainWindow& w = rig.open(two_robots());
        // Equals the number of rows in shortcuts_data, so a shortcut added to the window needs a
        // row there and a new count here.
        QCOMPARE(w.findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly).size(), 11);
        QShortcut* key = shortcut(w, keys);
        QVERIFY(key);
        QCOMPARE(key->context(), Qt::WindowShortcut);
        w.screen->set_mode(tp::PROGRAM);
        // Emitting the signal runs what is connected to it without a key press, so the window
        // needs neither to be shown nor to have the focus.
        Q_EMIT key->activated();
        QCOMPARE(w.screen->mode(), mode);
        // With two robots a step in either direction from R1 lands on R2, so both keys expect the
        // same.
        if (keys == u"Ctrl+Tab" || keys == u"Ctrl+Shift+Tab")
            QCOMPARE(w._shown_robot(), std::optional<QString>(R2));
        // Compared on each row, so it also shows that the other keys leave the format alone; the
        // help check below works the same way.
        QCOMPARE(w.window_mode, keys == u"Ctrl+Shift+M");
        QCOMPARE(w._help != nullptr, keys == u"Shift+F1");
    }

    // ---- the pendant skin: scale, places, flags ----

    void fit_scale_data()
    {
        QTest::addColumn<QSize>("area");  // invalid: no screen
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("window");

        // The skin measures 975 x 780 at scale 1, and the window column is that size times the
        // scale.
        QTest::newRow("full HD, 100") << QSize(1920, 1040) << 100 << 1.0 << QSize(975, 780);
        // The skin may take 96 % of the free height: 1040 * 0.96 / 780 = 1.28, less than the 1.3
        // asked for. The window is then 1248 wide and 998.4, rounded to 998, high.
        QTest::newRow("full HD, 130: the height cap") << QSize(1920, 1040) << 130 << 1.28 << QSize(1248, 998);
        QTest::newRow("full HD, 115") << QSize(1920, 1040) << 115 << 1.15 << QSize(1121, 897);
        // 728 * 0.96 / 780 = 0.896, so 100 % and 130 % come out alike on this screen.
        QTest::newRow("laptop, 100") << QSize(1366, 728) << 100 << 0.896 << QSize(874, 699);
        QTest::newRow("laptop, 130") << QSize(1366, 728) << 130 << 0.896 << QSize(874, 699);
        // 0.4 is raised to 0.5. The width, 487.5, is a tie and goes to the even 488.
        QTest::newRow("40 %: the floor") << QSize(1920, 1040) << 40 << 0.5 << QSize(488, 390);
        // Another tie, 682.5, which goes down to the even 682; rounding halves up would give 683.
        QTest::newRow("70 %") << QSize(1920, 1040) << 70 << 0.7 << QSize(682, 546);
        // The height cap wins over the floor: 400 * 0.96 / 780 is about 0.492, so the skin still
        // fits at 480 x 384.
        QTest::newRow("tiny screen: below the floor") << QSize(800, 400) << 100 << 400 * 0.96 / 780 << QSize(480, 384);
        QTest::newRow("no screen") << QSize() << 130 << 1.3 << QSize(1268, 1014);
        // A screen that reports no area must not bring the scale to zero; it counts as no screen
        // and the percentage stands.
        QTest::newRow("screen without area") << QSize(0, 0) << 100 << 1.0 << QSize(975, 780);
    }

    void fit_scale()
    {
        QFETCH(QSize, area);
        QFETCH(int, percent);
        QFETCH(double, scale);
        QFETCH(QSize, window);

        // QSize() is invalid and becomes "no screen", while QSize(0, 0) is valid to Qt and reaches
        // the function as an area, so the two rows take different ways in.
        const double s = main_window::fit_scale(percent, area.isValid() ? std::optional<QSize>(area) : std::nullopt);
        QVERIFY2(qAbs(s - scale) < 1e-9, qPrintable(QString::number(s, 'g', 12)));
        // Rounds both sides as the window does, with ties to the even number, so the expected
        // sizes hold to the pixel.
        QCOMPARE(QSize(rounding::half_even(975 * s), rounding::half_even(780 * s)), window);
    }

    void fit_scale_uses_the_primary_screen()
    {
        WindowRig rig;
        AppConfig cfg = two_robots();
        cfg.ui_scale = 130;
        MainWindow& w = rig.open(cfg);
        // 130 % is asked for, but the primary's 1040 free pixels of height allow 1.28. The second
        // screen, 1024 high, would give about 1.26.
        QCOMPARE(w.s, 1.28);
        QCOMPARE(w.size(), QSize(1248, 998));
        // Works out the scale for the percentage passed in, whatever the configured one is.
        QCOMPARE(w._fit_scale(100), 1.0);
    }

    void places_at_scale_one()
    {
        WindowRig rig;
        MainWindow& w = rig.open(two_robots());
        QCOMPARE(w.s, 1.0);
        QCOMPARE(w.size(), QSize(975, 780));
        // Equal limits fix the size: the skin is resized through its scale and cannot be dragged
        // larger.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(w.lamp->geometry(), QRect(727, 42, 144, 144));
        QCOMPARE(w.key->geometry(), QRect(145, 85, 62, 62));
        QCOMPARE(w.logo->geometry(), QRect(386, 104, 202, 60));
        // The gaps are uneven, 59 px between neighbours but 55 between HIST and ARM, so the places
        // are listed one by one and cannot be worked out from a single step.
        const QList<std::pair<QString, int>> keys{{"MENU", 349}, {"TOGGLE", 408}, {"HIST", 467}, {"ARM", 522},
                                                  {"MORE", 581}};
        for (const auto& [name, x] : keys)
            QCOMPARE(w.buttons.value(name)->geometry(), QRect(x, 667, 36, 36));
        QCOMPARE(w.screen->geometry(), QRect(100, 197, 776, 422));
        // In this format the screen is a child of the skin window; the window format moves the
        // same widget into its shell.
        QCOMPARE(w.screen->parentWidget(), &w);
    }

    void window_flags_data()
    {
        QTest::addColumn<bool>("on_top");
        QTest::newRow("ordinary") << false;
        QTest::newRow("always on top") << true;
    }

    void window_flags()
    {
        QFETCH(bool, on_top);
        WindowRig rig;
        AppConfig cfg = two_robots();
        cfg.always_on_top = on_top;
        MainWindow& w = rig.open(cfg);
        Qt::WindowFlags expected = Qt::Window | Qt::FramelessWindowHint;
        if (on_top)
            expected |= Qt::WindowStaysOnTopHint;
        // The whole set is compared, so a flag too many fails as well as one missing.
        QCOMPARE(w.windowFlags(), expected);
        // Lets the desktop show through wherever the skin paints nothing.
        QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
        w.show();
        // Turned to the opposite value so that both rows make a real change of flags; the window
        // is shown first, or its hiding would prove nothing.
        w.cfg.always_on_top = !on_top;
        w._apply_window_flags();
        QVERIFY(!w.isVisible());  // a change of flags hides the window until shown again
    }

    void skin_position_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<QList<int>>("stored");  // empty: none
        QTest::addColumn<QPoint>("place");

        // At 130 % the skin takes 1248 x 998, the most the primary's height allows.
        const QPoint centred(472, 130);
        // On the primary, (1920 - 975) / 2 = 472.5 becomes 472, and (1040 - 780) / 2 = 130.
        QTest::newRow("none stored: centred") << 100 << QList<int>{} << centred;
        QTest::newRow("on the primary") << 100 << QList<int>{100, 50} << QPoint(100, 50);
        // The strip's right-hand part, up to x = 575, is still on the primary, so the place is
        // corrected and not given up for the centre.
        QTest::newRow("partly off the left edge: brought in") << 100 << QList<int>{-400, 50} << QPoint(0, 50);
        QTest::newRow("on the second screen") << 100 << QList<int>{2000, 100} << QPoint(2000, 100);
        // The second screen ends at x = 3200 and y = 1024, so the furthest corner that keeps the
        // skin whole is 3200 - 975 = 2225 and 1024 - 780 = 244.
        QTest::newRow("past the second screen's corner: brought in")
            << 100 << QList<int>{2600, 400} << QPoint(2225, 244);
        // The skin is 998 high at this scale, and 1040 - 998 = 42 is the lowest top edge that
        // still fits.
        QTest::newRow("130 %, below the bottom edge: brought up") << 130 << QList<int>{312, 110} << QPoint(312, 42);
        QTest::newRow("test point on no screen") << 100 << QList<int>{3000, 100} << centred;
        // Most of the skin would be on the primary, but its top strip is above the desktop, so the
        // stored place is dropped.
        QTest::newRow("above every screen") << 100 << QList<int>{100, -100} << centred;
    }

    // The skin opens where it was left, whole on the screen that holds its
    // top strip; so it comes back from the window format.
    void skin_position()
    {
        QFETCH(int, percent);
        QFETCH(QList<int>, stored);
        QFETCH(QPoint, place);

        WindowRig rig;
        AppConfig cfg = two_robots();
        cfg.ui_scale = percent;
        if (!stored.isEmpty())
            cfg.window_pos = std::array<int, 2>{stored.at(0), stored.at(1)};
        MainWindow& w = rig.open(cfg);
        // The place is already corrected when the window is built; start() has to leave it there.
        QCOMPARE(w.pos(), place);
        // Shown there, and stored at the quit.
        w.start();
        QCOMPARE(w.pos(), place);
        w.set_display_mode(true);
        // Leaving the skin stored the corrected place. Putting the raw one back makes the return
        // correct it again, instead of finding it already right.
        w.cfg.window_pos = cfg.window_pos;
        w.set_display_mode(false);
        QCOMPARE(w.pos(), place);
        w.quit_app();
        // The file receives the corrected place, so the next run opens at the same spot.
        QCOMPARE(load_config(rig.config_file()).window_pos, (std::optional<std::array<int, 2>>({place.x(), place.y()})));
    }

    void kept_inside_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QPoint>("corner");
        // The free area is (100, 0, 1000, 800).
        QTest::newRow("inside") << QRect(200, 100, 500, 400) << QPoint(200, 100);
        // The area ends at x = 1100 and y = 800, so the corner becomes 1100 - 500 = 600 and 800 -
        // 400 = 400.
        QTest::newRow("past the right and bottom") << QRect(900, 600, 500, 400) << QPoint(600, 400);
        QTest::newRow("past the left and top") << QRect(-50, -20, 500, 400) << QPoint(100, 0);
        // No place holds it whole. Fitting the right edge would give 1100 - 1200 = -100, so the
        // top left corner wins and the overflow goes right and down.
        QTest::newRow("larger than the area") << QRect(300, 300, 1200, 900) << QPoint(100, 0);
    }

    void kept_inside()
    {
        QFETCH(QRect, window);
        QFETCH(QPoint, corner);
        QCOMPARE(main_window::kept_inside(window, QRect(100, 0, 1000, 800)), corner);
    }

    void scale_change_keeps_the_skin_on_its_screen_data()
    {
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<int>("before");  // percent
        QTest::addColumn<int>("after");
        QTest::addColumn<QPoint>("moved");

        QTest::newRow("room enough: stays") << QPoint(100, 50) << 100 << 115 << QPoint(100, 50);
        // The skin grows to 1248 x 998. Its width still fits at x = 300, so only y moves, to 1040
        // - 998 = 42.
        QTest::newRow("130 % would cut off the keys") << QPoint(300, 150) << 100 << 130 << QPoint(300, 42);
        // Both edges overflow: x becomes 1920 - 1248 = 672 and y becomes 42.
        QTest::newRow("over the right and bottom edges") << QPoint(900, 100) << 100 << 130 << QPoint(672, 42);
        // The size still comes from the primary's cap, but the place is fitted to the second
        // screen: 3200 - 1248 = 1952 and 1024 - 998 = 26.
        QTest::newRow("on the second screen") << QPoint(2200, 100) << 100 << 130 << QPoint(1952, 26);
        QTest::newRow("smaller: stays") << QPoint(900, 200) << 130 << 70 << QPoint(900, 200);
        // The correction belongs to a change of size. Saving other settings must not pull back a
        // skin the user has left partly outside.
        QTest::newRow("same size, partly off the desktop: stays") << QPoint(-400, 50) << 100 << 100 << QPoint(-400, 50);
    }

    // A new size keeps the skin where it was, moved back into the free area
    // of its screen as far as the new size would take it out.
    void scale_change_keeps_the_skin_on_its_screen()
    {
        QFETCH(QPoint, place);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(QPoint, moved);

        WindowRig rig;
        AppConfig cfg = two_robots();
        cfg.ui_scale = before;
        cfg.window_pos = std::array<int, 2>{place.x(), place.y()};
        MainWindow& w = rig.open(cfg);
        w.start();
        // start() would have brought a place such as x = -400 back to 0, so the move after it
        // leaves the window partly outside, as a drag can.
        w.move(place);  // where the user left it
        QCOMPARE(w.pos(), place);

        cfg.ui_scale = after;
        w._apply_config(cfg);
        QVERIFY(w.isVisible());
        // Worked out from w.s and not from the percentage, because 130 % is capped at 1.28 here.
        QCOMPARE(w.size(), QSize(rounding::half_even(975 * w.s), rounding::half_even(780 * w.s)));
        QCOMPARE(w.pos(), moved);
    }

    // ---- the window format ----

    void shell_geometry_data()
    {
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<QRect>("geometry");

        // (1920 - 1100) / 2 = 410 and (1040 - 760) / 2 = 140.
        const QRect centred(410, 140, 1100, 760);
        QTest::newRow("none stored: default, centred") << QList<int>{} << centred;
        QTest::newRow("on the primary") << QList<int>{100, 100, 900, 600} << QRect(100, 100, 900, 600);
        QTest::newRow("on the second screen") << QList<int>{2000, 100, 900, 600} << QRect(2000, 100, 900, 600);
        // The centre would be at x = 4450, beyond the second screen's end at 3200. The size is
        // dropped with the place, and the default returns whole.
        QTest::newRow("centre on no screen") << QList<int>{4000, 100, 900, 600} << centred;
        // A size of nothing would open a window nobody can see or grab, so the stored rectangle is
        // ignored although its corner is on the primary.
        QTest::newRow("no width") << QList<int>{100, 100, 0, 600} << centred;
        QTest::newRow("negative height") << QList<int>{100, 100, 900, -5} << centred;
    }

    void shell_geometry()
    {
        QFETCH(QList<int>, stored);
        QFETCH(QRect, geometry);

        WindowRig rig;
        AppConfig cfg = two_robots();
        if (!stored.isEmpty())
            cfg.window_geometry = std::array<int, 4>{stored.at(0), stored.at(1), stored.at(2), stored.at(3)};
        MainWindow& w = rig.open(cfg);
        w.set_display_mode(true);
        QCOMPARE(w.shell->geometry(), geometry);
        // What leaving stores is what it shows; a size of nothing is never stored.
        w.set_display_mode(false);
        QCOMPARE(rect_of(w.cfg.window_geometry), geometry);
    }

    void shell_default_size_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("size");

        QTest::newRow("room to spare") << QSize(1920, 1040) << QSize(1100, 760);
        // Where 1100 x 760 does not fit, 40 px of the area are left free in each direction: 1024 -
        // 40 = 984 and 768 - 40 = 728.
        QTest::newRow("1024 x 768") << QSize(1024, 768) << QSize(984, 728);
        QTest::newRow("800 x 600, before the minimum") << QSize(800, 600) << QSize(760, 560);
    }

    void shell_default_size()
    {
        QFETCH(QSize, area);
        QFETCH(QSize, size);
        QCOMPARE(main_window::shell_default_size(area), size);
    }

    void shell_scale_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("scale");
        QTest::newRow("50: the floor") << 50 << 0.7;
        QTest::newRow("70") << 70 << 0.7;
        // Takes no screen area, unlike fit_scale: 130 % stays 1.3 where the skin would be held to
        // 1.28 on this primary.
        QTest::newRow("130, not fitted") << 130 << 1.3;
    }

    void shell_scale()
    {
        QFETCH(int, percent);
        QFETCH(double, scale);
        QCOMPARE(main_window::shell_scale(percent), scale);
    }

    void maximised_shell_keeps_its_normal_geometry()
    {
        WindowRig rig;
        AppConfig cfg = two_robots();
        cfg.window_geometry = std::array<int, 4>{100, 100, 900, 600};
        MainWindow& w = rig.open(cfg);
        w.set_display_mode(true);
        w.shell->showMaximized();
        // The window system may report the new state later, so the check polls.
        QTRY_VERIFY(w.shell->isMaximized());
        QVERIFY(w.cfg.window_maximized);  // the shell tells the window
        w.set_display_mode(false);
        QVERIFY(w.cfg.window_maximized);
        // The normal rectangle is stored beside the maximised flag. Storing the maximised one
        // would leave nothing to go back to when the window is restored.
        QCOMPARE(rect_of(w.cfg.window_geometry), QRect(100, 100, 900, 600));
        // And the next visit shows it maximised again.
        w.set_display_mode(true);
        QTRY_VERIFY(w.shell->isMaximized());
        // Bringing the window to the front must keep its maximised state and not restore the
        // normal size.
        w.show_window();
        QVERIFY(w.shell->isMaximized());
    }

    void switching_formats()
    {
        WindowRig rig;
        MainWindow& w = rig.open(two_robots());
        w.start();
        // A place other than the centred default, to be found again in the saved file and after
        // the return.
        w.move(300, 200);

        w.set_display_mode(true);
        WindowShell* shell = w.shell;
        QVERIFY(shell);
        QVERIFY(w.window_mode);
        // There is one screen widget, and it changes parent with the format, so what it shows
        // carries over.
        QCOMPARE(shell->centralWidget(), w.screen);
        QVERIFY(!w.isVisible());
        QVERIFY(shell->isVisible());
        QCOMPARE(w.active_window(), shell);
        QVERIFY(!w.screen->btn_min()->isVisible() && !w.screen->btn_close()->isVisible());
        // The tile names the format it leads to, not the one being shown.
        QCOMPARE(w.screen->desktop()->tile(tp::DISPLAY)->label(), QStringLiteral("Formato TP"));
        AppConfig saved = load_config(rig.config_file());
        QCOMPARE(saved.ui_mode, QStringLiteral("window"));
        QCOMPARE(saved.window_pos, (std::optional<std::array<int, 2>>({300, 200})));

        // The format already shown: nothing moves and nothing is written.
        QVERIFY(QFile::remove(rig.config_file()));
        w.set_display_mode(true);
        QVERIFY(!file_exists(rig.config_file()));

        w.toggle_display();
        QVERIFY(!w.window_mode);
        QCOMPARE(w.screen->parentWidget(), &w);
        // The shell has to let the screen go, since a main window owns its central widget and the
        // skin is now the parent.
        QCOMPARE(shell->centralWidget(), nullptr);
        QVERIFY(!shell->isVisible());
        QVERIFY(w.isVisible());
        QCOMPARE(w.pos(), QPoint(300, 200));
        QCOMPARE(w.active_window(), &w);
        QVERIFY(w.screen->btn_min()->isVisible() && w.screen->btn_close()->isVisible());
        QCOMPARE(w.screen->desktop()->tile(tp::DISPLAY)->label(), QStringLiteral("Janela"));
        QCOMPARE(w.screen->geometry(), QRect(100, 197, 776, 422));
        QCOMPARE(load_config(rig.config_file()).ui_mode, QStringLiteral("tp"));

        // One shell for the whole run; it follows the titles and icons while hidden.
        w._on_events(R1, rig.stored(R1, {WindowRig::event(R1, "Colisão", "FALHA")}));
        QCOMPARE(shell->windowTitle(), QStringLiteral("(1) VYR Monitor — falha no robô"));
        // Icons cannot be compared directly; equal cache keys mean both are copies of the same
        // icon, which needs app_icon to give one shared icon for a colour.
        QCOMPARE(shell->windowIcon().cacheKey(), app_icon(QStringLiteral("#dc2626")).cacheKey());
        w.set_display_mode(true);
        // The same pointer, so connections made to the shell hold through later switches.
        QCOMPARE(w.shell, shell);
    }

    void starting_in_the_window_format_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }

    void starting_in_the_window_format()
    {
        QFETCH(bool, maximized);
        WindowRig rig;
        AppConfig cfg = two_robots();
        cfg.ui_mode = QStringLiteral("window");
        cfg.window_pos = std::array<int, 2>{10, 20};
        cfg.window_maximized = maximized;
        cfg.always_on_top = true;
        MainWindow& w = rig.open(cfg);
        w.start();
        QVERIFY(w.window_mode);
        QVERIFY(!w.isVisible());
        QTRY_COMPARE(w.shell->isMaximized(), maximized);
        // The setting is kept by whichever format is shown, not by the skin alone.
        QVERIFY(w.shell->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The skin was not on the desktop in this run, so its stored place must not be replaced by
        // that of a hidden window.
        QCOMPARE(w.cfg.window_pos, (std::optional<std::array<int, 2>>({10, 20})));
        QCOMPARE(w.shell->windowTitle(), QStringLiteral("VYR Monitor"));
    }

    void shell_commands_reach_the_window()
    {
        WindowRig rig;
        MainWindow& w = rig.open(two_robots());
        w.set_display_mode(true);
        WindowShell* shell = w.shell;

        Q_EMIT shell->show_robot(R2);
        QCOMPARE(w._shown_robot(), std::optional<QString>(R2));
        // From R2, the last robot, a step forward wraps round to R1.
        Q_EMIT shell->cycle_robot(1);
        QCOMPARE(w._shown_robot(), std::optional<QString>(R1));
        // The tray's check mark and the paused state have to move together, whichever window asked
        // for the pause.
        Q_EMIT shell->pause_requested(true);
        QVERIFY(w.act_pause->isChecked() && w.paused);
        Q_EMIT shell->window_maximized_changed(true);
        QVERIFY(w.cfg.window_maximized);
        Q_EMIT shell->open_backup();
        QCOMPARE(w.screen->mode(), tp::BACKUP_PAGE);
        Q_EMIT shell->show_help();
        QVERIFY(w._help && w._help->isVisible());
        // Comes last because it leaves the window format the other signals are sent from.
        Q_EMIT shell->toggle_display();
        QVERIFY(!w.window_mode);
    }

    // ---- the dialogs that change the configuration ----

    void configuration_dialogs_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("window");  // opened from the window format
        QTest::addColumn<bool>("saved");   // config.json written again

        QTest::newRow("settings saved") << "settings" << true << false << true;
        QTest::newRow("settings cancelled") << "settings" << false << false << false;
        QTest::newRow("settings over the window format") << "settings" << true << true << true;
        // A scan that adds nothing still keeps the range it scanned.
        QTest::newRow("scan closed") << "scan" << false << false << true;
        QTest::newRow("scan over the window format") << "scan" << false << true << true;
    }

    void configuration_dialogs()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, accept);
        QFETCH(bool, window);
        QFETCH(bool, saved);

        WindowRig rig;
        MainWindow& w = rig.open(two_robots());
        if (window)
            w.set_display_mode(true);
        QFile::remove(rig.config_file());  // the switch of format wrote it
        QWidget* parent = nullptr;
        // The emit below does not return until the dialog closes, so the answer is set up
        // beforehand; the timer fires inside the dialog's own event loop. If no dialog is open
        // then, parent stays null and the comparison further down fails.
        QTimer::singleShot(0, &w, [&] {
            QDialog* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(modal);
            parent = modal->parentWidget();
            accept ? modal->accept() : modal->reject();
        });
        if (dialog == u"settings")
            Q_EMIT w.screen->settings_requested();
        else
            Q_EMIT w.screen->scan_requested();
        // The dialog belongs to the window on show. Over the window format, a dialog of the hidden
        // skin would have the wrong owner.
        QCOMPARE(parent, w.active_window());
        QCOMPARE(file_exists(rig.config_file()), saved);
    }

    // ---- hiding to the tray and coming back ----

    void hiding_data()
    {
        QTest::addColumn<bool>("tray");    // the desktop has a tray
        QTest::addColumn<bool>("window");  // the window format is shown

        QTest::newRow("skin, with a tray") << true << false;
        QTest::newRow("skin, no tray") << false << false;
        QTest::newRow("window format, with a tray") << true << true;
        QTest::newRow("window format, no tray") << false << true;
    }

    void hiding()
    {
        QFETCH(bool, tray);
        QFETCH(bool, window);

        WindowRig rig;
        MainWindow& w = rig.open(two_robots());
        // Replaces the window's question to the desktop, so both answers can be played whatever
        // the test platform offers.
        w.tray_available = [tray] { return tray; };
        w.start();
        // For the skin rows this asks for the format already shown and changes nothing.
        w.set_display_mode(window);
        QWidget* shown = w.active_window();
        QVERIFY(shown->isVisible());

        // The screen's minimise button: hidden with a way back, else minimised.
        Q_EMIT w.screen->minimize_requested();
        // Without a tray a hidden window could not be brought back, so it is minimised and stays
        // visible in Qt's sense.
        QCOMPARE(shown->isVisible(), !tray);
        QCOMPARE(shown->isMinimized(), !tray);
        w.show_window();
        QVERIFY(shown->isVisible() && !shown->isMinimized());

        // Minimised by the system: hidden once back in the event loop, when there is a tray.
        shown->showMinimized();
        // Accepts either state, because with a tray the window may already be hidden before the
        // minimised state is seen.
        QTRY_VERIFY(shown->isMinimized() || !shown->isVisible());
        // Gives the delayed hiding its turn. Without this, the rows with no tray could pass before
        // a wrong hide had run.
        QCoreApplication::processEvents();
        QCOMPARE(shown->isVisible(), !tray);

        // Every click on the tray icon brings it back; the menu request does not.
        shown->hide();
        Q_EMIT w.tray->activated(QSystemTrayIcon::Context);
        QVERIFY(!shown->isVisible());
        for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick}) {
            // Hidden again for each kind of click, so each has to bring the window back by itself.
            shown->hide();
            Q_EMIT w.tray->activated(reason);
            QVERIFY(shown->isVisible());
        }
        // The other window stays hidden.
        QCOMPARE(w.isVisible(), !window);
    }

    void one_help_window()
    {
        WindowRig rig;
        MainWindow& w = rig.open(two_robots());
        w.show_help();
        HelpDialog* help = w._help;
        QVERIFY(help && help->isVisible());
        // Without a parent it is a window of its own, which the desktop does not hide along with
        // the main window.
        QCOMPARE(help->parentWidget(), nullptr);
        QCOMPARE(help->windowIcon().cacheKey(), app_icon(QStringLiteral("#16a34a")).cacheKey());
        help->close();
        QVERIFY(!help->isVisible());
        w.show_help();
        // Closing only hides the help window, so asking again shows the same object and not a
        // second one.
        QCOMPARE(w._help, help);
        QVERIFY(help->isVisible());
        // Hiding the main window to the tray leaves the help window alone.
        w.hide_to_tray();
        QVERIFY(help->isVisible());
    }

    // ---- quitting ----

    void quit_question_data()
    {
        QTest::addColumn<bool>("backup");  // a backup runs
        QTest::addColumn<QMessageBox::StandardButton>("answer");

        QTest::newRow("no") << false << QMessageBox::No;
        QTest::newRow("yes") << false << QMessageBox::Yes;
        QTest::newRow("box closed") << false << QMessageBox::NoButton;
        QTest::newRow("backup running, yes") << true << QMessageBox::Yes;
        QTest::newRow("backup running, no") << true << QMessageBox::No;
    }

    void quit_question()
    {
        QFETCH(bool, backup);
        QFETCH(QMessageBox::StandardButton, answer);

        QTemporaryDir backups;
        QTemporaryDir home;
        // Declared before the rig, as are the two folders: locals are destroyed in reverse order,
        // so the window goes first and its backup cannot outlive the server it talks to.
        std::unique_ptr<LocalFtpServer> busy;
        WindowRig rig;
        AppConfig cfg = two_robots();
        cfg.backup_dir = backups.path();
        if (backup) {
            // A controller whose FTP sessions are all in use keeps the backup waiting.
            LocalFtpServer::Behaviour behaviour;
            behaviour.busy_connections = 1000;
            busy = std::make_unique<LocalFtpServer>(
                QList<LocalFtpServer::User>{{QStringLiteral("op"), QStringLiteral("senha"), home.path()}}, behaviour);
            // Only the first robot is pointed at the busy server, and only that robot is backed up
            // below.
            cfg.robots[0].host = busy->host();
            cfg.robots[0].port = busy->port();
        }
        MainWindow& w = rig.open(cfg);
        w.start();
        if (backup)
            QVERIFY(w.start_backup({R1}));

        // Set before close(), which asks the question and takes the answer before it returns.
        rig.boxes.answer(answer);
        w.close();
        QCOMPARE(rig.boxes.requests().size(), 1);
        const message_box::Request& asked = rig.boxes.requests().at(0);
        QCOMPARE(asked.icon, QMessageBox::Question);
        QCOMPARE(asked.title, QStringLiteral("VYR Monitor"));
        QCOMPARE(asked.parent, &w);
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(asked.text, backup ? QUESTION + QStringLiteral("\n\nHá um backup em andamento: ele será cancelado.")
                                    : QUESTION);
        // Only an explicit Yes quits. NoButton, which stands for a closed box, counts as No and
        // leaves the window, the tray icon and any backup as they were.
        const bool quits = answer == QMessageBox::Yes;
        QCOMPARE(w._shut, quits);
        QCOMPARE(w.isVisible(), !quits);
        QCOMPARE(w.tray->isVisible(), !quits);
        if (backup && !quits)
            QVERIFY(w.backups->running());
        // The backup ends in its own time after the cancel, so this waits; with the server still
        // busy, it could not have finished by itself.
        if (backup && quits)
            QTRY_VERIFY_WITH_TIMEOUT(!w.backups->running(), WAIT_MS);  // cancelled by the shutdown
    }

    void quitting_without_a_question()
    {
        WindowRig rig;
        AppConfig cfg = two_robots();
        MainWindow& w = rig.open(cfg);
        w.set_display_mode(true);
        // Differs from the default of 1100 x 760, so the size read back below must come from the
        // save at quit.
        w.shell->resize(900, 600);
        // Goes straight to the shutdown, unlike close(), which asks first.
        w.quit_app();
        QVERIFY(rig.boxes.requests().isEmpty());
        QVERIFY(w._quitting && w._shut);
        QVERIFY(!w.force_exit());
        QVERIFY(!w.shell->isVisible() && !w.isVisible() && !w.tray->isVisible());
        QVERIFY(!w._estop_timer->isActive() && !w._backup_timer->isActive());
        // The window format's place was stored, the skin's left as it was.
        const AppConfig saved = load_config(rig.config_file());
        QCOMPARE(rect_of(saved.window_geometry).size(), QSize(900, 600));
        // Nothing was stored for the skin at the start, and quitting from the window format must
        // not fill it in.
        QCOMPARE(saved.window_pos, cfg.window_pos);
        QVERIFY(w.confirm_quit(&w));  // no question any more

        // Once only; and nothing starts or shows once it ran.
        QVERIFY(QFile::remove(rig.config_file()));
        // Both calls arrive after the shutdown has run. A second pass would write the settings
        // again and show up as a new file.
        w.shutdown();
        w.close();
        QVERIFY(!file_exists(rig.config_file()));
        w.show_window();
        QVERIFY(!w.shell->isVisible());
        // The refusal is told by the returned value alone; no box opens once the program is
        // ending.
        QVERIFY(!w.start_backup({R1}));
        QVERIFY(rig.boxes.requests().isEmpty());
    }

    // The data folder deleted while the program runs is made again at the
    // next save; a save that still fails is told, never dropped.
    void saving_after_the_data_folder_went_data()
    {
        QTest::addColumn<bool>("file_in_its_place");
        QTest::newRow("folder deleted") << false;
        QTest::newRow("a file where the folder was") << true;
    }

    void saving_after_the_data_folder_went()
    {
        QFETCH(bool, file_in_its_place);
        WindowRig rig;
        MainWindow& w = rig.open(two_robots());
        w.start();
        // Found at start-up, as the program's first save finds it.
        const QString folder = data_dir();
        QCOMPARE(folder, QFileInfo(rig.config_file()).path());
        QVERIFY(QDir(folder).removeRecursively());
        // A plain file with the folder's name keeps the folder from being made again, so this save
        // has to fail, while the other row's save succeeds.
        if (file_in_its_place) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        // Any change of format saves the settings, which makes it a handy way to trigger a save.
        w.set_display_mode(true);
        if (file_in_its_place) {
            QCOMPARE(rig.boxes.requests().size(), 1);
            const message_box::Request& told = rig.boxes.requests().at(0);
            QCOMPARE(told.icon, QMessageBox::Warning);
            QCOMPARE(told.title, QStringLiteral("VYR Monitor"));
            // The switch has already taken place when the save fails, so the warning belongs to
            // the window now on show.
            QCOMPARE(told.parent, w.shell);
            // One sentence: the settings were not saved, and why.
            QCOMPARE(told.text, QStringLiteral("As configurações não foram salvas: não foi possível criar a pasta de "
                                               "dados '%1': existe um arquivo com esse nome.")
                                    .arg(folder));
            // Turns the path back into a folder before the rig goes out of scope, so later saves
            // find one again.
            QVERIFY(QFile::remove(folder));
            QVERIFY(QDir().mkpath(folder));
        } else {
            QVERIFY(rig.boxes.requests().isEmpty());
            QCOMPARE(load_config(rig.config_file()).ui_mode, QStringLiteral("window"));
        }
    }

    // At quit no box waits for the user inside the stop: a failed save goes
    // to standard error, and the workers are stopped all the same.
    void a_save_failing_at_quit_opens_no_box()
    {
        WindowRig rig;
        AppConfig cfg;
        cfg.robots = {WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))};
        MainWindow& w = rig.open(cfg);
        w.start();
        const QString folder = data_dir();
        QVERIFY(QDir(folder).removeRecursively());
        QFile in_its_place(folder);
        // Opening for writing creates the file, which then stands where the folder has to be.
        QVERIFY(in_its_place.open(QIODevice::WriteOnly));

        // Has to exist before the quit, since the message is written while quit_app() runs.
        const StandardErrorCapture captured;
        w.quit_app();
        QVERIFY(rig.boxes.requests().isEmpty());
        // The failed save comes on the way to stopping the workers and must not cut that short.
        QVERIFY(w.workers.empty());
        QVERIFY(!w.force_exit());
        // The whole captured text is compared, so any further output to std::cerr during the quit
        // fails too. This form names the kind of error, which the box leaves out.
        QCOMPARE(captured.text(),
                 QStringLiteral("VYR Monitor: As configurações não foram salvas: OSError: Não foi possível criar a "
                                "pasta de dados '%1': existe um arquivo com esse nome\n")
                     .arg(folder));
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
    }

    void stuck_worker_forces_the_exit()
    {
        WindowRig rig;
        AppConfig cfg;
        cfg.robots = {WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))};
        // Held before the window opens, so the first request of its worker is already caught.
        rig.fleet.hold();
        MainWindow& w = rig.open(cfg);
        // Waits until the worker is really blocked. Quitting sooner could stop it before it
        // entered the call, and nothing would be stuck.
        QTRY_COMPARE_WITH_TIMEOUT(rig.fleet.waiting(), 1, WAIT_MS);
        w.quit_app();
        // The stop gives up at its deadline and reports that the process has to end without
        // waiting for the thread.
        QVERIFY(w.force_exit());
        QCOMPARE(w._stuck_workers.size(), 1);
    }

    // A controller that has gone silent in the middle of a session holds no
    // worker past the stop: the worker gives its wait up, has ended by the
    // deadline, and asks that controller nothing more, not even a QUIT.
    void silent_controller_holds_no_worker_past_the_stop()
    {
        WindowRig rig;
        ScriptedFtpPeer peer;
        // The peer answers up to LIST and then says nothing, so the worker is caught in the middle
        // of a session and not while connecting.
        peer.on(QStringLiteral("LIST"), ScriptedFtpPeer::Reply::silence());
        RobotConfig robot = WindowRig::robot(R1, QStringLiteral("Solda 1"), peer.host());
        robot.port = peer.port();
        // Ten minutes, far beyond the test's own waits: a worker that ends in time must have been
        // interrupted and cannot have timed out.
        robot.timeout_seconds = 600;
        AppConfig cfg;
        cfg.robots = {robot};
        // Default services take the place of the rig's fleet, so the worker talks to the scripted
        // peer over a real connection.
        MainWindow& w = rig.open(cfg, WorkerServices{});
        QTRY_VERIFY_WITH_TIMEOUT(peer.commands().contains(QStringLiteral("LIST")), WAIT_MS);
        // Taken before the quit, which empties the list of workers. A QPointer turns null if the
        // thread object is deleted, so the check below can still be made.
        const QPointer<QThread> thread = w.workers.at(0).thread;

        w.quit_app();
        QVERIFY(!w.force_exit());
        QVERIFY(w._stuck_workers.isEmpty());
        QVERIFY(thread.isNull() || thread->isFinished());
        // The peer takes a second session only once the first has hung up.
        FtpClient probe{net::Timeout(WAIT_MS)};
        // Being let in is the proof that the worker's connection is closed.
        probe.connect(peer.host(), peer.port());
        // One session was the worker's and one is this probe's, so the worker did not connect
        // again.
        QCOMPARE(peer.sessions(), 2);
        // LIST is still the last command, so neither a QUIT nor anything else followed it.
        QCOMPARE(peer.commands().last(), QStringLiteral("LIST"));
    }

    // A scan whose dialog has gone may still be probing when the program
    // quits: probes that wait on a silent peer give their waits up within the
    // stop's deadline; a probe that does not leaves the process to end
    // without it.
    void a_scan_still_probing_at_quit_data()
    {
        QTest::addColumn<bool>("heeds_the_halt");
        QTest::newRow("a probe waiting on a silent peer") << true;
        QTest::newRow("a probe deaf to the halt") << false;
    }

    void a_scan_still_probing_at_quit()
    {
        QFETCH(bool, heeds_the_halt);
        WindowRig rig;
        AppConfig cfg;
        cfg.robots = {WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))};
        MainWindow& w = rig.open(cfg);
        std::unique_ptr<FakeControllers> peers;
        const auto gate = std::make_shared<ProbeGate>();
        // Counted on the thread that runs the probe and read on this one, hence atomic.
        std::atomic<int> entered{0};
        // The deaf probe waits at the gate until the test opens it, whatever the scanner asks of
        // it. The other row replaces it with the real one.
        scan::Probe probe = ProbeGate::probe(gate);
        scan::ProbeSettings settings;
        if (heeds_the_halt) {
            peers = std::make_unique<FakeControllers>();
            settings.web_port = peers->web_port();
            settings.ftp_port = peers->ftp_port();
            // Two minutes for each service, longer than the test waits, so a probe that ends early
            // has heeded the halt.
            settings.web_timeout = 120;
            settings.ftp_timeout = std::chrono::seconds(120);
            probe = scan::probe_address;
        }
        // The probe is copied into the function after the choice above, but the counter is taken
        // by reference, so the scanner must be gone before this test returns.
        QPointer<scan::Scanner> scanner = new scan::Scanner([&entered, probe](const QString& ip, const scan::ProbeSettings& given) {
            ++entered;
            return probe(ip, given);
        });
        // FTP silent: the web server answers, the FTP server never greets.
        QVERIFY(scanner->start({FakeControllers::address(4)}, settings));
        // The probe must have begun before the scanner is let go, or there would be nothing left
        // running at the quit.
        QTRY_COMPARE(entered.load(), 1);
        // Stands for the closing of the dialog: the scanner stays until its probe has ended and
        // then deletes itself, which is why it is held by a QPointer.
        scanner->dispose();

        w.quit_app();
        QCOMPARE(w.force_exit(), !heeds_the_halt);
        // The scanner may already have been deleted when its probe gave up, so the pointer is
        // tested before it is asked.
        QCOMPARE(scanner && scanner->running(), !heeds_the_halt);
        // Lets the deaf probe end; in the other row nothing waits at this gate.
        gate->open();
        // Runs the event loop until the scanner has deleted itself, which also ends its use of the
        // local counter.
        QTRY_VERIFY(scanner.isNull());
    }

    // Whatever still runs when the workers have been stopped holds the
    // process no longer than they may: a worker left running by an earlier
    // stop (a change of settings), or a job of the background pool, which the
    // application's end would otherwise wait for without a bound.
    void anything_still_running_forces_the_exit_data()
    {
        QTest::addColumn<bool>("background_job");
        QTest::newRow("worker left by an earlier stop") << false;
        QTest::newRow("background job") << true;
    }

    void anything_still_running_forces_the_exit()
    {
        QFETCH(bool, background_job);
        WindowRig rig;
        AppConfig cfg;
        cfg.robots = {WindowRig::robot(R1, QStringLiteral("Solda 1"), QStringLiteral("h1"))};
        rig.fleet.hold();
        MainWindow& w = rig.open(cfg);
        QTRY_COMPARE_WITH_TIMEOUT(rig.fleet.waiting(), 1, WAIT_MS);
        // Starts with nothing to acquire, so the job blocks until it is released below.
        QSemaphore job_gate;
        if (background_job) {
            // The worker can now end in the ordinary way, so the pool's job is the one thing left
            // to force the exit.
            rig.fleet.release();
            run_async(
                &w, [&job_gate] { job_gate.acquire(); }, [] {}, [](const background::JobError&) {});
        } else {
            // With no time allowed, the held worker cannot have ended, so the call reports failure
            // and leaves it running, as a change of settings might.
            QVERIFY(!w._stop_workers(0));
        }

        w.quit_app();
        QVERIFY(w.force_exit());
        // Both gates are opened whichever row runs; the one nobody waits at is unaffected.
        job_gate.release();
        rig.fleet.release();
        // The job uses the semaphore on this function's stack, so the pool has to be empty before
        // it goes.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(WAIT_MS));
    }
};

// The expected places and scales above are worked out from these two areas; changing one means
// working those numbers out again.
OFFSCREEN_SCREENS_TEST_MAIN(TestMainWindow, QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024))
#include "test_main_window.moc"
