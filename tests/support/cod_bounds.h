#pragma once

#include "app/cod/cod_reader.h"
#include "app/cod/limits.h"

#include <algorithm>

// What every decoded program keeps to, whatever the bytes it came from:
// its BEGIN line where begin_line says, every line one line of the code
// view and within the line bound, and the whole text bounded by the input.
// Shared by the robustness sweep and the fuzz target (header only, so that
// the fuzz target needs nothing else of the test support).
namespace codbounds {

// Empty when the program keeps to the bounds; otherwise what it breaks.
inline QString violation(const cod::Program& program, qint64 input_bytes)
{
    if (program.begin_line < 2 || program.begin_line > program.lines.size()
        || program.lines[program.begin_line - 1] != QStringLiteral("BEGIN"))
        return QStringLiteral("BEGIN line %1 of %2").arg(program.begin_line).arg(program.lines.size());
    if (program.unknown < 0 || program.unknown > program.lines.size())
        return QStringLiteral("unknown %1").arg(program.unknown);
    if (program.lines.size() > input_bytes)
        return QStringLiteral("%1 lines from %2 bytes").arg(program.lines.size()).arg(input_bytes);
    qint64 written = 0;
    for (const QString& line : program.lines) {
        if (line.size() > cod::MAX_LINE + cod::CUT.size())
            return QStringLiteral("a line of %1 characters").arg(line.size());
        if (line.contains(u'\n') || line.contains(u'\r'))
            return QStringLiteral("a line break inside a line");
        written += line.size();
    }
    const qint64 bound = std::max(cod::OUTPUT_FLOOR, cod::OUTPUT_PER_BYTE * input_bytes)
        + program.lines.size() * cod::CUT.size();
    if (written > bound)
        return QStringLiteral("%1 characters from %2 bytes").arg(written).arg(input_bytes);
    return {};
}

}  // namespace codbounds
