#pragma once

#include <QString>

#include <exception>

// How the main window reports what went wrong in one of its operations.
namespace window_errors {

// The error's reason (reason_of), as the user reads it after what failed.
QString message_of(const std::exception& error);

// One sentence: what was not done, then why, from the error's own text
// ("As configurações não foram salvas: não foi possível gravar …").
QString not_done(const QString& what, const std::exception& error);

// What a failed save of the configuration did not do, and its sentence.
inline const QString SETTINGS_NOT_SAVED = QStringLiteral("As configurações não foram salvas");
QString settings_not_saved(const std::exception& error);

// "VYR Monitor: <where>: TypeName: message" on standard error, for failures
// the window goes on without.
void to_stderr(const QString& where, const std::exception& error);

}  // namespace window_errors
