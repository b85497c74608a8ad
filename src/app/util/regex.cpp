/*
 * Compiles the configuration's expression dialect by rewriting it into a PCRE2 pattern for
 * QRegularExpression. The rewrite is a single left-to-right pass that first consumes the leading
 * flag groups, then copies the rest while tracking whether it is inside a character class, because
 * several escapes translate differently there. Faults found by the pass and faults found by the
 * engine both surface as ValueError, to which compile_setting adds the setting's label.
 */
#include "app/util/regex.h"

#include "app/util/errors.h"

#include <algorithm>

QString white_space_class()
{
    // The escapes are for PCRE2 to read, and there are no brackets, so callers can splice the set
    // into a larger class. It must list the same characters as text::is_space.
    return QStringLiteral(
        "\\x{9}-\\x{d}\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}"
        "\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}");
}

namespace {

bool is_hex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Reads "(?flags)" at i; gives the flag letters, or absent when the group at i
// is not a bare flag group.
std::optional<QString> flag_group_at(const QString& p, qsizetype i)
{
    if (p.mid(i, 2) != QLatin1String("(?"))
        return std::nullopt;
    qsizetype j = i + 2;
    QString flags;
    while (j < p.size() && p.at(j).isLetter())
        flags.append(p.at(j++));
    if (flags.isEmpty() || j >= p.size() || p.at(j) != u')')
        return std::nullopt;
    return flags;
}

// Rewrites the dialect into a PCRE2 pattern, or throws ValueError.
QString translate(const QString& p)
{
    // PCRE2 accepts this directive only at the very start of a pattern. It makes LF the sole
    // newline, so a dot still matches CR.
    QString out = QStringLiteral("(*LF)");
    qsizetype i = 0;
    // Leading flag groups apply to the whole expression.
    while (const auto flags = flag_group_at(p, i)) {
        QString kept;
        for (QChar f : *flags) {
            if (f == u'u')
                continue;  // Unicode matching is the only mode there is.
            if (f != u'i' && f != u'm' && f != u's' && f != u'x')
                throw ValueError(QStringLiteral("flag desconhecida '%1' na posição %2").arg(f).arg(i));
            kept.append(f);
        }
        if (!kept.isEmpty())
            out += QStringLiteral("(?") + kept + QLatin1Char(')');
        // The 3 covers "(?" and ")". For "(?iu)abc" the flags are "iu", i becomes 5, and only
        // "(?i)" is emitted.
        i += flags->size() + 3;
    }
    const QString space_set = white_space_class();
    bool in_class = false;
    while (i < p.size()) {
        const QChar c = p.at(i);
        if (c == u'\\' && i + 1 < p.size()) {
            const QChar e = p.at(i + 1);
            if (e == u's') {
                // Inside a class the bare set joins the other members; outside it needs its own
                // brackets.
                out += in_class ? space_set : QStringLiteral("[") + space_set + QLatin1Char(']');
                i += 2;
            } else if (e == u'S' && !in_class) {
                out += QStringLiteral("[^") + space_set + QLatin1Char(']');
                i += 2;
            } else if (e == u'Z' && !in_class) {
                // In PCRE2 \Z also matches before a final newline, while \z matches only at the
                // very end.
                out += QStringLiteral("\\z");
                i += 2;
            } else if (e == u'u' || e == u'U') {
                const int digits = e == u'u' ? 4 : 8;
                const QString hex = p.mid(i + 2, digits);
                if (hex.size() != digits || !std::all_of(hex.begin(), hex.end(), is_hex))
                    throw ValueError(QStringLiteral("escape incompleto \\%1 na posição %2").arg(e).arg(i));
                out += QStringLiteral("\\x{") + hex + QLatin1Char('}');
                i += 2 + digits;
            } else {
                // Both characters are copied together so that an escaped bracket, as in \[ or \],
                // never reaches the code that opens and closes classes.
                out += c;
                out += e;
                i += 2;
            }
            continue;
        }
        if (in_class) {
            if (c == u']')
                in_class = false;
            out += c;
            ++i;
            continue;
        }
        if (c == u'[') {
            in_class = true;
            out += c;
            ++i;
            // A ']' right after '[' or '[^' is a literal member.
            if (i < p.size() && p.at(i) == u'^')
                out += p.at(i++);
            if (i < p.size() && p.at(i) == u']')
                out += p.at(i++);
            continue;
        }
        // Groups such as "(?:" and "(?P<name>" pass, because their letters, if any, are not
        // followed directly by ")".
        if (flag_group_at(p, i))
            throw ValueError(QStringLiteral("flags globais fora do início da expressão na posição %1").arg(i));
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

Regex::Regex(const QString& pattern)
    : pattern_(pattern)
{
    re_.setPattern(translate(pattern));
    re_.setPatternOptions(QRegularExpression::UseUnicodePropertiesOption);
    // The pattern and options must both be set by now, since asking for validity compiles the
    // expression.
    if (!re_.isValid())
        throw ValueError(re_.errorString());
    re_.optimize();
}

std::optional<QString> Regex::group(const QRegularExpressionMatch& match, const QString& name)
{
    // hasCaptured tells a group that took no part from one that matched empty text; captured()
    // alone would not make that plain.
    if (!match.hasMatch() || !match.hasCaptured(name))
        return std::nullopt;
    return match.captured(name);
}

std::optional<Regex> compile_setting(const QString& pattern, const QString& label)
{
    if (pattern.isEmpty())
        return std::nullopt;
    try {
        return Regex(pattern);
    } catch (const ValueError& e) {
        throw ValueError(QStringLiteral("Regex inválida (") + label + QStringLiteral("): ") + e.message());
    }
}
