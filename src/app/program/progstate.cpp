#include "app/program/progstate.h"

#include "app/util/regex.h"
#include "app/util/text.h"

#include <QRegularExpression>

namespace progstate {

namespace {

// Built on first use: the expression dialect's own tables are set up at start-up.
const Regex& wait_for()
{
    static const Regex re(QStringLiteral(R"((?i)\bWAIT\s+FOR\s+(.+?)\s*$)"));
    return re;
}

const Regex& wait_call()
{
    static const Regex re(QStringLiteral(R"((?i)\b(\w*wait\w*)\s*\(\s*([^,()]+?)\s*(?:,\s*([^()]+?))?\s*\))"));
    return re;
}

const Regex& signal_arg()
{
    static const Regex re(QStringLiteral(
        R"((?i)^(?:[IO]\d{1,4}_\w+|\$(?:DIN|DOUT|IN|OUT|FMI|FMO|BIT|GI|GO)\[.+\])\Z)"));
    return re;
}

// The part of a source line before its first "--", wherever it stands.
QString code_of(const QString& line)
{
    const qsizetype comment = line.indexOf(QLatin1String("--"));
    return comment < 0 ? line : line.left(comment);
}

}  // namespace

std::optional<std::pair<QString, QString>> parse_wait(const QString& line)
{
    const QString code = text::strip(code_of(line));
    if (code.isEmpty())
        return std::nullopt;
    if (const auto m = wait_for().search(code); m.hasMatch())
        return std::pair(m.captured(1), QString());
    const auto m = wait_call().search(code);
    if (!m.hasMatch())
        return std::nullopt;
    return std::pair(m.captured(2), m.hasCaptured(3) ? text::strip(m.captured(3)) : QString());
}

QStringList call_args(const QString& line, const QString& routine)
{
    const QString code = code_of(line);
    const Regex call(QStringLiteral("(?i)\\b") + QRegularExpression::escape(routine) + QStringLiteral("\\s*\\("));
    const auto m = call.search(code);
    if (!m.hasMatch())
        return {};

    QStringList args;
    QString current;
    int depth = 0;
    for (qsizetype i = m.capturedEnd(); i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'(' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u']') {
            if (depth == 0)
                break;
            --depth;
        }
        if (c == u',' && depth == 0) {
            args.append(text::strip(current));
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (const QString last = text::strip(current); !last.isEmpty())
        args.append(last);
    return args;
}

bool is_signal_arg(const QString& argument)
{
    return signal_arg().found_in(argument);
}

}  // namespace progstate
