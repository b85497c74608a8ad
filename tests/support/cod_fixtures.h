#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Synthetic .cod files shared by the decoder's tests, the robustness sweep,
// the fuzzing seeds and the benchmark.
namespace codfixtures {

// The smallest complete file: PROGRAM MAIN, BEGIN, END MAIN in 64 bytes.
QByteArray minimal();

// A program that tours the decoder: comments, CONST and VAR sections, a
// routine with locals and body, IF/ELSE/ENDIF with a joined comment, a call,
// a system-variable assignment, MOVE ... WITH and ENDMOVE, and an unknown
// operand. tour_lines() is what it decodes to.
QByteArray tour();
QStringList tour_lines();

// Every fixture above by name.
QList<std::pair<QString, QByteArray>> all();

// Files made to be slow or large if the decoder were not bounded: a
// declaration area of comments packed with main BEGIN markers that all frame,
// one record of 65,532 NOT opcodes, and `depth` IF statements nested in one
// another (then as many ENDIFs).
QByteArray marker_chain(int comments);
QByteArray not_record();
QByteArray nested_ifs(int depth);

// A plausible program of about `bytes` bytes: variables, a routine, and a
// body of assignments, conditions, loops, calls, motions and comments.
QByteArray synthetic_program(qsizetype bytes);

}  // namespace codfixtures
