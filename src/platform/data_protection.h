#pragma once

#include <QByteArray>
#include <QString>

// Protection of secrets for the user account that runs the program: on
// Windows the Data Protection API (user scope, no UI); elsewhere AES-256-GCM
// under a random per-user key kept in a file only that user can read
// (the configuration folder's VYRMonitor/protection.key, mode 0600, written
// whole before it is put in place, so that copies of the program starting
// together share one key). Both throw platform::SystemError when the
// platform refuses, for instance for a blob another account (or another key)
// protected.
namespace platform {

QByteArray protect_data(const QByteArray& plain, const QString& description);
QByteArray unprotect_data(const QByteArray& blob);

// Where the per-user key lives (not used on Windows).
QString protection_key_path();

}  // namespace platform
