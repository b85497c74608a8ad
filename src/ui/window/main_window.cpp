// Building the main window: its state, the pendant parts and screen with
// their wiring, the tray icon, the shortcuts and the timers, then the stored
// state shown and the workers started.
#include "ui/window/main_window.h"

#include "app/core/app_constants.h"
#include "app/events/store.h"
#include "app/util/errors.h"
#include "ui/look/app_icon.h"
#include "ui/pendant/estop_lamp.h"
#include "ui/pendant/logo_link.h"
#include "ui/pendant/mode_key.h"
#include "ui/screen/tp_screen.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

const QString GREEN = QStringLiteral("#16a34a");

}  // namespace

MainWindow::MainWindow(AppConfig cfg_in, std::shared_ptr<Store> store_in, WorkerServices services)
    : QWidget(nullptr), cfg(std::move(cfg_in)), store(std::move(store_in)), estop(_new_tracker()),
      services_(std::move(services))
{
    setWindowTitle(APP_NAME);
    setAttribute(Qt::WA_TranslucentBackground);
    _apply_window_flags();
    s = _fit_scale(cfg.ui_scale);

    lamp = new tp::EStopLamp(this);
    key = new tp::KeySwitch(this);
    logo = new tp::LogoLink(this);
    model = std::make_unique<EventsModel>(_robot_names());
    // Made after the lamp, key switch and logo, so it lies above them.
    screen = new tp::TPScreen(model.get(), [this] { return _robot_names(); }, this);
    connect_screen();

    _build_tray();
    build_shortcuts();

    _load_events();
    _sync_robot_tabs();
    _seed_estop();
    _seed_modes();
    _apply_scale();
    _start_workers();
    _refresh_alarm();
    _refresh_status();

    _estop_timer = new QTimer(this);
    _estop_timer->setInterval(15000);
    connect(_estop_timer, &QTimer::timeout, this, &MainWindow::_tick);
    _estop_timer->start();

    screen->open_menu();
}

MainWindow::~MainWindow()
{
    // Normally shutdown() stopped every worker; a window destroyed without it
    // must not take running threads with it.
    if (!workers.empty())
        _stop_workers(3000);
    for (const RunningWorker& stuck : _stuck_workers) {
        stuck.thread->setParent(nullptr);
        connect(stuck.thread, &QThread::finished, stuck.thread, &QObject::deleteLater);
    }
    tray_menu_.reset();
    // The screen shows the model's rows: it goes first.
    delete screen;
}

void MainWindow::connect_screen()
{
    connect(screen, &tp::TPScreen::robot_selected, this, [this](const QString& robot_id) { show_robot(robot_id); });
    connect(screen, &tp::TPScreen::robot_tab_toggled, this, &MainWindow::set_robot_tab);
    connect(screen, &tp::TPScreen::arm_requested, this, &MainWindow::cycle_arm);
    connect(screen, &tp::TPScreen::scan_requested, this, &MainWindow::open_scan);
}

void MainWindow::_build_tray()
{
    tray = new QSystemTrayIcon(app_icon(GREEN), this);
    icon_color_ = GREEN;
    tray->setToolTip(APP_NAME);
    tray_menu_ = std::make_unique<QMenu>();
    act_pause = tray_menu_->addAction(QStringLiteral("Pausar monitoramento"));
    act_pause->setCheckable(true);
    connect(act_pause, &QAction::toggled, this, &MainWindow::toggle_pause);
    tray->setContextMenu(tray_menu_.get());
    tray->show();
    setWindowIcon(app_icon(GREEN));
}

void MainWindow::build_shortcuts()
{
    const std::pair<const char*, std::function<void()>> keys[] = {
        {"F5", [this] { poll_now(); }},
        {"F4", [this] { cycle_arm(); }},
        {"Ctrl+Tab", [this] { _cycle_robot(1); }},
        {"Ctrl+Shift+Tab", [this] { _cycle_robot(-1); }},
    };
    for (const auto& [sequence, action] : keys)
        connect(new QShortcut(QKeySequence(QString::fromLatin1(sequence)), this), &QShortcut::activated, this, action);
}

void MainWindow::start()
{
    show();
}

void MainWindow::_save_config()
{
    try {
        save_config(cfg);
    } catch (const OSError&) {
        // The change stays in memory and reaches the file with the next save.
    }
}
