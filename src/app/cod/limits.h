#pragma once

#include <QString>

// Bounds on what one decoding may write, so that no file, however it is made,
// can make the output (or the time spent building it) grow faster than the
// input. Every line that reaches a bound is cut and gets the CUT mark, which
// counts the line as partly unread.
namespace cod {

// Indentation levels actually written; deeper blocks are written at this depth.
constexpr int MAX_INDENT = 64;

// Characters of one line, indentation included.
constexpr qsizetype MAX_LINE = 16 * 1024;

// Characters of the whole result: this many per input byte, and never less
// than the floor, so that a small file with long names is not cut.
constexpr qint64 OUTPUT_PER_BYTE = 32;
constexpr qint64 OUTPUT_FLOOR = 64 * 1024;

// What stands in place of text past a bound.
inline const QString CUT = QStringLiteral("\u2039\u2026\u203a");

// The characters the result may still take.
class Budget {
public:
    explicit Budget(qint64 chars) : left_(chars) {}

    // The budget of the result decoded from a file of `input_bytes` bytes.
    static Budget for_input(qint64 input_bytes);

    // Takes `chars` characters from the budget when they fit; false otherwise.
    bool take(qint64 chars);

    // The line as it may be written: cut at MAX_LINE, or CUT alone once the
    // budget is spent. `capped` becomes true when either happened.
    QString fit(QString line, bool& capped);

private:
    qint64 left_;
};

}  // namespace cod
