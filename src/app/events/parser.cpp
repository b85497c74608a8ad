/*
 * Turns a log line into an Event. parse() first tries the expression for the whole line; when
 * there is none or it does not match, it cuts the time stamp and then the code out of the line and
 * keeps the rest as the message. Either way the severity comes from the rules, tried on the raw
 * line. Parsers are built from the settings in AppConfig, and shared_from_config() lets callers
 * with equal settings use one parser.
 */
#include "app/events/parser.h"

#include "app/util/text.h"

#include <QStringList>

#include <mutex>

namespace {

// Stripped from both ends of a text found by cutting time stamp and code out.
const QString SEPARATORS = QStringLiteral(" \t;:,|-");

QString group_text(const QRegularExpressionMatch& match, const QString& name)
{
    return text::strip(Regex::group(match, name).value_or(QString()));
}

// Cuts the first match of `re` out of `rest`, leaving one space in its place so
// the words on both sides never run together; gives the stripped match.
QString cut_first(const std::optional<Regex>& re, QString& rest)
{
    if (!re)
        return {};
    const QRegularExpressionMatch match = re->search(rest);
    if (!match.hasMatch())
        return {};
    const QString found = text::strip(match.captured());
    rest = rest.left(match.capturedStart()) + QLatin1Char(' ') + rest.mid(match.capturedEnd());
    return found;
}

// Every setting a parser is built from, in one comparable value.
QStringList parser_settings(const AppConfig& cfg)
{
    // Each setting keeps its place and the rules follow in order, since their order decides the
    // severity. A setting that the constructor comes to use must be added here too, or
    // shared_from_config() would hand out a parser built from its old value.
    QStringList settings{cfg.timestamp_regex, cfg.code_regex, cfg.default_severity, cfg.line_regex,
                         cfg.ignore_regex};
    for (const SeverityRule& rule : cfg.rules)
        settings << rule.severity << rule.pattern;
    return settings;
}

}  // namespace

LineParser::LineParser(const QString& timestamp_regex, const QString& code_regex, const QList<SeverityRule>& rules,
                       const QString& default_severity, const QString& line_regex, const QString& ignore_regex)
    : line_re_(compile_setting(line_regex, QStringLiteral("linha completa")))
    , ignore_re_(compile_setting(ignore_regex, QStringLiteral("linhas ignoradas")))
    , ts_re_(compile_setting(timestamp_regex, QStringLiteral("data/hora")))
    , code_re_(compile_setting(code_regex, QStringLiteral("código")))
    , rules_(compile_rules(rules))
    , default_severity_(default_severity)
{
}

std::vector<LineParser::Rule> LineParser::compile_rules(const QList<SeverityRule>& rules)
{
    std::vector<Rule> compiled;
    for (const SeverityRule& rule : rules) {
        // The label names the severity only, so two bad rules of one severity read alike.
        if (auto expression = compile_setting(rule.pattern, QStringLiteral("regra ") + rule.severity))
            compiled.push_back({rule.severity, std::move(*expression)});
    }
    // A rule without a compiled expression is left out; the others keep their order, on which
    // classify() relies.
    return compiled;
}

LineParser LineParser::from_config(const AppConfig& cfg)
{
    return LineParser(cfg.timestamp_regex, cfg.code_regex, cfg.rules, cfg.default_severity, cfg.line_regex,
                      cfg.ignore_regex);
}

std::shared_ptr<const LineParser> LineParser::shared_from_config(const AppConfig& cfg)
{
    static std::mutex mutex;
    static QStringList last_settings;
    // Weak, so a parser lives only as long as a caller holds it. Only the latest settings are
    // remembered: asking for A, then B, then A again compiles three times.
    static std::weak_ptr<const LineParser> last;
    QStringList settings = parser_settings(cfg);
    const std::lock_guard lock(mutex);
    if (settings == last_settings) {
        if (auto shared = last.lock())
            return shared;
    }
    // Compiled under the lock, so callers arriving together with equal settings share one parser.
    // The remembered settings change only afterwards: if compiling throws, they still match
    // `last`.
    auto parser = std::make_shared<const LineParser>(from_config(cfg));
    last_settings = std::move(settings);
    last = parser;
    return parser;
}

bool LineParser::is_ignored(const QString& line) const
{
    // parse() does not ask this itself; without an expression no line is ignored.
    return ignore_re_ && ignore_re_->found_in(line);
}

Event LineParser::parse(const QString& robot_id, const QString& line) const
{
    const QString raw = text::rstrip(line);
    std::optional<Event> event = parse_structured(robot_id, raw);
    if (!event)
        event = parse_loose(robot_id, raw);
    event->severity = classify(raw);
    return *event;
}

QString LineParser::classify(const QString& raw) const
{
    // The first rule found in the line wins, so a narrow pattern must stand before a broad one
    // that also matches its lines.
    for (const Rule& rule : rules_)
        if (rule.expression.found_in(raw))
            return rule.severity;
    return default_severity_;
}

std::optional<Event> LineParser::parse_structured(const QString& robot_id, const QString& raw) const
{
    if (!line_re_)
        return std::nullopt;
    const QRegularExpressionMatch match = line_re_->search(raw);
    if (!match.hasMatch())
        return std::nullopt;
    QString message = text::collapse(Regex::group(match, QStringLiteral("text")).value_or(QString()));
    // A match without message text still counts: the whole line becomes the message, and
    // parse_loose() is not tried.
    if (message.isEmpty())
        message = text::strip(raw);
    Event event;
    event.robot_id = robot_id;
    event.raw = raw;
    event.log_ts = group_text(match, QStringLiteral("ts"));
    event.code = group_text(match, QStringLiteral("code"));
    event.category = group_text(match, QStringLiteral("cat"));
    event.text = message;
    return event;
}

Event LineParser::parse_loose(const QString& robot_id, const QString& raw) const
{
    QString rest = raw;
    Event event;
    event.robot_id = robot_id;
    event.raw = raw;
    // The time stamp goes first, so its digits can never become the code.
    event.log_ts = cut_first(ts_re_, rest);
    event.code = cut_first(code_re_, rest);
    // For "10:15:02 - E42: Motor stopped", cutting "10:15:02" and "E42" leaves "-" and ":" before
    // the message; collapsing the spaces and stripping the separators gives "Motor stopped".
    event.text = text::strip_chars(text::collapse(rest), SEPARATORS);
    // A line holding nothing but stamp, code and separators is shown whole rather than as an empty
    // message.
    if (event.text.isEmpty())
        event.text = text::strip(raw);
    return event;
}
