#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

// The regular-expression dialect of the configuration, on QRegularExpression:
// named groups (?P<name>...), flag groups such as (?i) only at the very start
// of an expression, \d \w \b Unicode-aware, \s the program's white-space set
// (see app/util/text.h), \Z the very end of the text, \uXXXX and \UXXXXXXXX
// escapes, a dot that matches all but LF, ^ and $ without multi-line mode.
class Regex {
public:
    // Compiles the expression; throws ValueError carrying the engine's
    // description of the fault.
    explicit Regex(const QString& pattern);

    const QString& pattern() const { return pattern_; }

    // The leftmost match anywhere in the text (an invalid match when none).
    QRegularExpressionMatch search(const QString& text) const { return re_.match(text); }
    bool found_in(const QString& text) const { return re_.match(text).hasMatch(); }

    // The value of a named group, absent when the group took no part in the
    // match or the expression has no such group.
    static std::optional<QString> group(const QRegularExpressionMatch& match, const QString& name);

private:
    QString pattern_;
    QRegularExpression re_;
};

// The program's white-space set (app/util/text.h) as the body of a
// character class, for fixed patterns that must see blanks where text:: does.
QString white_space_class();

// A configured expression: absent for the empty text, otherwise compiled,
// failing with ValueError "Regex inválida (" + label + "): " + reason.
std::optional<Regex> compile_setting(const QString& pattern, const QString& label);
