/*
 * Fills a Snapshot with fixed values around the caller's lines and current line.
 */
#include "support/running_program.h"

Snapshot running_program(const std::optional<QStringList>& lines, int line)
{
    Snapshot snap;
    snap.ok = true;
    snap.main = QStringLiteral("MAIN_CELL");
    snap.program = QStringLiteral("PICK");
    snap.line = line;
    snap.state = QStringLiteral("Running");
    // The outermost caller comes first, and the last entry repeats the current program and line.
    snap.chain = {{QStringLiteral("MAIN_CELL"), 57}, {QStringLiteral("PICK"), line}};
    snap.lines = lines;
    snap.arm = 1;
    snap.arms = {1};
    snap.read_at = QStringLiteral("10:15:00");
    return snap;
}
