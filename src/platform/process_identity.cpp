#include "platform/process_identity.h"

#ifdef _WIN32
#include <windows.h>
#include <shobjidl.h>
#endif

namespace platform {

#ifdef _WIN32

void set_taskbar_identity(const QString& app_user_model_id)
{
    SetCurrentProcessExplicitAppUserModelID(reinterpret_cast<const wchar_t*>(app_user_model_id.utf16()));
}

void create_running_marker(const QString& name)
{
    // The handle is never closed: the marker lives as long as the process.
    CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(name.utf16()));
}

#else

void set_taskbar_identity(const QString&) {}
void create_running_marker(const QString&) {}

#endif

}  // namespace platform
