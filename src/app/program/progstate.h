#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Pure functions over what a controller tells of its running program.
namespace progstate {

// The wait condition written on one source line, ignoring a "--" comment: the
// condition of a WAIT FOR statement with an empty value, else the first
// argument of a call of a routine whose name contains "wait" and the rest of
// its arguments as written. Absent when the line waits for nothing visible.
std::optional<std::pair<QString, QString>> parse_wait(const QString& line);

// The top-level arguments, stripped, of the first call of `routine` (any
// letter case, as a whole name) on one source line before its "--" comment.
// Brackets nest; quotes get no special treatment. Empty when no call.
QStringList call_args(const QString& line, const QString& routine);

// Whether a call argument names a digital signal: a named input or output
// such as I12_PartOk, or an indexed system signal such as $DIN[5].
bool is_signal_arg(const QString& argument);

}  // namespace progstate
