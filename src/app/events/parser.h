#pragma once

#include "app/core/config.h"
#include "app/events/event.h"
#include "app/util/regex.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Turns one decoded controller log line into a classified Event.
//
// The full-line expression, when it matches, gives time stamp, code, category
// and text through its named groups; otherwise the first time stamp and then
// the first message code are cut out of the line and the rest is the text.
// The severity always comes from the first rule found anywhere in the line.
// A parser never changes once built and keeps no state between lines, so one
// parser may serve several threads, and the same line always gives the same
// event (re-parsing the stored history relies on that).
class LineParser {
public:
    // Compiles every expression, in the order full line, ignored lines, time
    // stamp, code, rules; throws ValueError "Regex inválida (<label>): ..."
    // for the first one that does not compile. Rules with an empty pattern
    // are dropped.
    LineParser(const QString& timestamp_regex, const QString& code_regex, const QList<SeverityRule>& rules,
               const QString& default_severity = QStringLiteral("INFO"), const QString& line_regex = {},
               const QString& ignore_regex = {});

    static LineParser from_config(const AppConfig& cfg);
    // The parser of these settings, compiled once and shared by every caller
    // while one holds it: the workers of a hundred robots built for one
    // configuration compile its expressions once. Thread-safe.
    static std::shared_ptr<const LineParser> shared_from_config(const AppConfig& cfg);

    // True when the ignore expression is found anywhere in the line as given.
    bool is_ignored(const QString& line) const;
    // Never fails; does not consult the ignore expression.
    Event parse(const QString& robot_id, const QString& line) const;
    // The severity of a right-stripped line.
    QString classify(const QString& raw) const;

    // The tailer drops ignored lines with the same expression while it reads.
    const std::optional<Regex>& ignore_re() const { return ignore_re_; }

private:
    struct Rule {
        QString severity;
        Regex expression;
    };

    static std::vector<Rule> compile_rules(const QList<SeverityRule>& rules);
    std::optional<Event> parse_structured(const QString& robot_id, const QString& raw) const;
    Event parse_loose(const QString& robot_id, const QString& raw) const;

    // Declared in compile order: the first bad expression is the one reported.
    std::optional<Regex> line_re_;
    std::optional<Regex> ignore_re_;
    std::optional<Regex> ts_re_;
    std::optional<Regex> code_re_;
    std::vector<Rule> rules_;
    QString default_severity_;
};
