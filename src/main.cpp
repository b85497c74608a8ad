#include "app/core/app_constants.h"
#include "app/core/config.h"
#include "app/events/store.h"
#include "app/robot/metatypes.h"
#include "app/util/errors.h"
#include "platform/heaps.h"
#include "platform/process_identity.h"
#include "ui/look/app_icon.h"
#include "ui/look/qt_translation.h"
#include "ui/look/theme.h"
#include "ui/window/main_window.h"
#include "ui/window/startup.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

// The allocator's heaps shared by the window's thread and every robot
// worker's: a worker allocates for a few milliseconds a poll, so a few are
// plenty, and each heap more keeps free memory of its own.
constexpr int HEAPS = 4;

// From the user's files to the end of the event loop; what the user should
// know goes to `notices` until the window can show it.
int monitor(QStringList& notices)
{
    const AppConfig cfg = startup::load_settings(notices);
    std::unique_ptr<MainWindow> window;
    // The store is shared with every robot worker, which may outlive a configuration change.
    startup::open_events(data_dir() + QStringLiteral("/events.db"), cfg, notices,
                         [&](const std::shared_ptr<Store>& store) { window = std::make_unique<MainWindow>(cfg, store); });
    window->start();
    startup::tell_notices(window->active_window(), notices);
    const int code = QApplication::exec();
    if (window->force_exit()) {
        // Worker threads or a backup are still running: destroying what they
        // use would crash, so the process ends here, without waiting for them.
        std::cout.flush();
        std::fflush(stdout);
        std::_Exit(code);
    }
    return code;
}

int run(int argc, char** argv)
{
    platform::limit_heaps(HEAPS);
    platform::set_taskbar_identity(APP_USER_MODEL_ID);
    platform::create_running_marker(RUNNING_MUTEX);

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(DESKTOP_FILE_NAME);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setWindowIcon(app_icon());
    // Qt's own buttons, menus and dialogs speak the program's language.
    if (install_qt_translation())
        install_missing_qt_words();
    QApplication::setStyle(QStringLiteral("Fusion"));
    apply_light_theme(app);
    // The program lives on in the tray: only an explicit quit ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    register_metatypes();
    QStringList notices;
    try {
        return monitor(notices);
    } catch (const std::exception& e) {
        // Told while the application can still show a box.
        startup::tell_failure(e, notices);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << APP_NAME.toStdString() << ": " << describe_error(e).toStdString() << std::endl;
    } catch (...) {
        std::cerr << APP_NAME.toStdString() << ": erro desconhecido" << std::endl;
    }
    return 1;
}
