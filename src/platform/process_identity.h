#pragma once

#include <QString>

// What the process shows of itself to the desktop: the taskbar identity and a
// named marker an installer can see while the program runs. Real calls on
// Windows; elsewhere there is nothing to call and both do nothing.
namespace platform {

// Sets the process's application user model id. The outcome is not reported.
void set_taskbar_identity(const QString& app_user_model_id);

// Creates the named marker and keeps it for the life of the process. A marker
// of that name that already exists changes nothing.
void create_running_marker(const QString& name);

}  // namespace platform
