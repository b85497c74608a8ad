#pragma once

#include "app/events/event.h"

#include <QString>

#include <utility>

// The texts the event list, the pendant screen and the main window show for
// an event or a time stamp. Pure functions of their arguments.

// The full description of an event in seven lines: log time, time received,
// robot, code with category and severity, message, an empty line and the raw
// log line. An empty log time, code or category shows as "—".
QString describe(const Event& ev, const QString& robot_name);

// The controller's sequence number: the digits of the first " <seq>.<code>/<sev> "
// token of an event's raw line, or the empty text when the line has none.
QString seq_of(const QString& raw);

// An event's code split at its first "/" into the message number and the severity
// part; a severity part of decimal digits (of any script) becomes its value in
// ASCII digits without leading zeros, any other stays as it is.
std::pair<QString, QString> code_parts(const QString& code);

// "YYYY-MM-DD HH:MM:SS..." as "DD/MM HH:MM:SS"; any other text unchanged.
QString short_ts(const QString& ts);
