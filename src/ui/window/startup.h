#pragma once

#include "app/core/config.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

class QWidget;
class Store;

// The steps of the start that read and write the user's files, and how a
// start tells what went wrong: a person who started the program from the
// desktop or the tray's autostart sees no standard error, so every failure
// is also told in a box where one can be answered.
namespace startup {

// The run's configuration: config.json read and saved back at once in the
// current form. A file the reading did not take as written is first copied
// beside itself; when the copy cannot be made the file is not saved over. A
// failed save leaves the start going on with the settings read. What the
// user should know is added to `notices`. A file that cannot be read or
// parsed throws, as load_config does.
AppConfig load_settings(QStringList& notices);

// The run's events.db (open_history), given to `build`, which makes what
// reads it first (the main window). A file SQLite calls damaged, or no
// database, in the opening or in those first reads, is told in a box that
// offers to keep it beside a new one, under a name with the time, and start
// a new history, which `build` then gets; where the file is kept is added to
// `notices`. Refused, or with no one to answer the box, the error reaches
// the caller.
void open_events(const QString& path, const AppConfig& cfg, QStringList& notices,
                 const std::function<void(const std::shared_ptr<Store>&)>& build);

// A start that failed: the notices gathered until then and the error on
// standard error ("VYR Monitor: TypeName: message"), and the error's
// Portuguese reason, then the notices, in a box where one can be answered.
void tell_failure(const std::exception& error, const QStringList& notices = {});

// The notices, each on standard error and all in one box over `window` that
// does not hold the start up; nothing when there are none.
void tell_notices(QWidget* window, const QStringList& notices);

// The opening of the failure box.
inline const QString NOT_STARTED = QStringLiteral("O VYR Monitor não pôde iniciar");

}  // namespace startup
