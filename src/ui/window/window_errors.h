#pragma once

#include <QString>

#include <exception>

// How the main window reports what went wrong in one of its operations.
namespace window_errors {

// The error's own text, as the user reads it after "Não foi possível\n".
QString message_of(const std::exception& error);

// "VYR Monitor: <where>: TypeName: message" on standard error, for failures
// the window goes on without.
void to_stderr(const QString& where, const std::exception& error);

}  // namespace window_errors
