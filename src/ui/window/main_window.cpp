// Building the main window: its state, the pendant parts and screen with
// their wiring, the backup queue, the skin keys, the tray icon, the shortcuts
// and the timers, then the stored state shown and the workers started.
#include "ui/window/main_window.h"

#include "app/backup/backup_queue.h"
#include "app/core/app_constants.h"
#include "app/core/paths.h"
#include "app/events/store.h"
#include "app/util/errors.h"
#include "ui/dialogs/message_box.h"
#include "ui/look/app_icon.h"
#include "ui/pendant/estop_lamp.h"
#include "ui/pendant/logo_link.h"
#include "ui/pendant/mode_key.h"
#include "ui/pendant/skin_keys.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/help_dialog.h"
#include "ui/window/window_errors.h"
#include "ui/window/window_shell.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include <functional>
#include <future>

namespace {

const QString GREEN = QStringLiteral("#16a34a");

// The five skin keys, left to right: what each stands for and does.
struct KeyCommand {
    const char* name;
    QString tooltip;
    void (tp::TPScreen::*on_screen)();  // none: the window's own cycle_arm
};

const QList<KeyCommand> KEY_COMMANDS = {
    {"MENU", QStringLiteral("MENU — Desktop: Robôs, Alarm, IDE (programa), Backup e Setup (configurações)"),
     &tp::TPScreen::open_menu},
    {"TOGGLE", QStringLiteral("TOGGLE — alterna Programa ↔ Alarmes (F1 / F2)"), &tp::TPScreen::toggle},
    {"HIST", QStringLiteral("HIST — histórico de alarmes do robô mostrado (F3); de novo, volta às falhas ativas"),
     &tp::TPScreen::show_history},
    {"ARM", QStringLiteral("ARM — mostra o programa do próximo braço (F4), em robô com mais de um braço"), nullptr},
    {"MORE", QStringLiteral("MORE — detalhes do programa em execução ou do alarme selecionado"),
     &tp::TPScreen::show_more},
};

}  // namespace

QString licenses_dir()
{
    return QDir(app_dir()).filePath(QStringLiteral("licenses"));
}

MainWindow::MainWindow(AppConfig cfg_in, std::shared_ptr<Store> store_in, WorkerServices services)
    : QWidget(nullptr), cfg(std::move(cfg_in)), store(std::move(store_in)), estop(_new_tracker()),
      tray_available(&QSystemTrayIcon::isSystemTrayAvailable), desktop_open(&QDesktopServices::openUrl),
      services_(std::move(services))
{
    // The top of the list is read on a thread of its own while the window is
    // built, and taken before the constructor ends: a history found damaged
    // there is still the start's to offer to set aside. The rest comes in
    // the background once the window shows those rows.
    std::future<stored_history::NewestRows> rows =
        std::async(std::launch::async, [store = store, robot_ids = _robot_ids(), shown = _shown_robot()] {
            return stored_history::read_first_rows(*store, robot_ids, shown);
        });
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
    backups = new backup::BackupQueue(this);
    connect_backups();

    _build_keys();
    _build_tray();
    build_shortcuts();

    _sync_robot_tabs();
    if (const RobotConfig* shown = find_robot(_shown_robot().value_or(QString())))
        _show_kept_reading(*shown);
    _apply_scale();
    _restore_position();
    // Taken before any worker thread runs: a read that failed leaves none
    // running behind the window it ends.
    load_history_from_start(rows.get());
    _start_workers();
    _refresh_alarm();
    _refresh_status();

    start_timers();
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
    // The windows without a parent, in order; the shell gives the screen back first.
    if (shell) {
        if (shell->centralWidget() == screen) {
            shell->takeCentralWidget();
            screen->setParent(this);
        }
        delete shell;
    }
    tray_menu_.reset();
    delete _help;
    // The screen shows the model's rows: it goes before the model.
    delete screen;
}

void MainWindow::connect_screen()
{
    connect(screen, &tp::TPScreen::minimize_requested, this, &MainWindow::hide_to_tray);
    connect(screen, &tp::TPScreen::close_requested, this, &QWidget::close);
    connect(screen, &tp::TPScreen::robot_selected, this, [this](const QString& robot_id) { show_robot(robot_id); });
    connect(screen, &tp::TPScreen::arm_requested, this, &MainWindow::cycle_arm);
    connect(screen, &tp::TPScreen::settings_requested, this, &MainWindow::open_settings);
    connect(screen, &tp::TPScreen::scan_requested, this, &MainWindow::open_scan);
    connect(screen, &tp::TPScreen::robot_tab_toggled, this, &MainWindow::set_robot_tab);
    connect(screen, &tp::TPScreen::display_toggle_requested, this, &MainWindow::toggle_display);
}

void MainWindow::connect_backups()
{
    connect(backups, &backup::BackupQueue::progress, this, &MainWindow::_on_backup_progress);
    connect(backups, &backup::BackupQueue::robot_done, this, &MainWindow::_on_backup_done);
    connect(backups, &backup::BackupQueue::all_done, this, &MainWindow::_on_backups_finished);
    tp::BackupPage* page = screen->backup_page();
    connect(page, &tp::BackupPage::start_requested, this, [this](const QStringList& ids) { start_backup(ids); });
    connect(page, &tp::BackupPage::open_requested, this, &MainWindow::open_backup_folder);
    connect(page, &tp::BackupPage::details_requested, this, &MainWindow::show_backup_details);
    connect(screen, &tp::TPScreen::backup_cancel_requested, backups, &backup::BackupQueue::cancel);
    // Before the skin keys' own handler of the same signal.
    connect(screen, &tp::TPScreen::mode_changed, this, [this](const QString& mode) {
        if (mode == tp::BACKUP_PAGE)
            _refresh_backup_page();
    });
}

void MainWindow::_build_keys()
{
    buttons.clear();
    for (const KeyCommand& command : KEY_COMMANDS) {
        const QString name = QString::fromLatin1(command.name);
        auto* button = new tp::SkinButton(name, command.tooltip, this);
        if (command.on_screen)
            connect(button, &QAbstractButton::clicked, screen, command.on_screen);
        else
            connect(button, &QAbstractButton::clicked, this, &MainWindow::cycle_arm);
        buttons.insert(name, button);
    }
    connect(screen, &tp::TPScreen::mode_changed, this,
            [this](const QString& mode) { buttons.value(QStringLiteral("MENU"))->set_active(tp::MENU_PAGES.contains(mode)); });
}

void MainWindow::_build_tray()
{
    tray = new QSystemTrayIcon(app_icon(GREEN), this);
    icon_color_ = GREEN;
    tray->setToolTip(APP_NAME);
    tray_menu_ = std::make_unique<QMenu>();
    connect(tray_menu_->addAction(QStringLiteral("Abrir")), &QAction::triggered, this, &MainWindow::show_window);
    act_pause = tray_menu_->addAction(QStringLiteral("Pausar monitoramento"));
    act_pause->setCheckable(true);
    connect(act_pause, &QAction::toggled, this, &MainWindow::toggle_pause);
    tray_menu_->addSeparator();
    connect(tray_menu_->addAction(QStringLiteral("Backup dos robôs")), &QAction::triggered, this,
            &MainWindow::open_backup);
    connect(tray_menu_->addAction(QStringLiteral("Instruções de uso")), &QAction::triggered, this,
            &MainWindow::show_help);
    connect(tray_menu_->addAction(QStringLiteral("Verificar atualizações…")), &QAction::triggered, this,
            [this] { show_updates(); });
    tray_menu_->addSeparator();
    connect(tray_menu_->addAction(QStringLiteral("Sair")), &QAction::triggered, this, &MainWindow::quit_app);
    tray->setContextMenu(tray_menu_.get());

    connect(tray, &QSystemTrayIcon::messageClicked, this, [this] {
        if (_new_release)
            show_updates(_new_release);
    });
    // Every click brings the window back; the menu request only opens the menu.
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Context)
            show_window();
    });
    tray->show();
    setWindowIcon(app_icon(GREEN));
}

void MainWindow::build_shortcuts()
{
    // Active while the skin is the active window; in the window format the
    // shell's menu entries carry the same keys.
    const std::pair<const char*, std::function<void()>> keys[] = {
        {"F5", [this] { poll_now(); }},
        {"F1", [this] { screen->set_mode(tp::PROGRAM); }},
        {"F2", [this] { screen->set_mode(tp::ALARMS); }},
        {"F3", [this] { screen->show_history(); }},
        {"F4", [this] { cycle_arm(); }},
        {"Ctrl+D", [this] { screen->toggle_split(); }},
        {"Ctrl+Tab", [this] { _cycle_robot(1); }},
        {"Ctrl+Shift+Tab", [this] { _cycle_robot(-1); }},
        {"Ctrl+Shift+M", [this] { toggle_display(); }},
        {"Shift+F1", [this] { show_help(); }},
        {"Ctrl+B", [this] { open_backup(); }},
    };
    for (const auto& [sequence, action] : keys)
        connect(new QShortcut(QKeySequence(QString::fromLatin1(sequence)), this), &QShortcut::activated, this, action);
}

void MainWindow::start_timers()
{
    _estop_timer = new QTimer(this);
    _estop_timer->setInterval(15000);
    connect(_estop_timer, &QTimer::timeout, this, &MainWindow::_tick);
    _estop_timer->start();
    _backup_timer = new QTimer(this);
    _backup_timer->setInterval(300000);
    connect(_backup_timer, &QTimer::timeout, this, &MainWindow::_auto_backup);
    _backup_timer->start();
    QTimer::singleShot(90000, this, &MainWindow::_auto_backup);
    QTimer::singleShot(20000, this, &MainWindow::_auto_check_updates);
}

void MainWindow::start()
{
    if (cfg.ui_mode == u"window")
        set_display_mode(true);
    else
        show();
}

void MainWindow::_save_config()
{
    try {
        save_config(cfg);
    } catch (const OSError& e) {
        // The change stays in memory and reaches the file with the next save
        // that succeeds; until then the user must know it is not kept.
        message_box::warning(active_window(), APP_NAME, window_errors::settings_not_saved(e));
    }
}
