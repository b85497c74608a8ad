#pragma once

#include "app/program/program_records.h"

#include <QStringList>

#include <optional>

// A reading of a running motion program on arm 1, the only arm: MAIN_CELL at
// line 57 calling PICK, whose line `line` of `lines` is current, state
// "Running", read at 10:15:00.
Snapshot running_program(const std::optional<QStringList>& lines, int line);
