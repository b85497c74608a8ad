/*
 * Implements the text helpers as scans over QString, with the white-space test at the base of
 * stripping, splitting, collapsing and the blank test. Those scans go by UTF-16 unit, while
 * quoting, case folding and the lower-case search join surrogate pairs into code points first,
 * because categories and case mappings belong to whole characters. Line splitting and the listing
 * marks each use a character set of their own, separate from white space. The functions keep no
 * shared state; only LowerCaseSearch holds something between calls, its prepared matcher.
 */
#include "app/util/text.h"

#include "app/util/case_fold_tables.h"

#include <QVarLengthArray>

#include <algorithm>

namespace text {

bool is_space(char32_t c)
{
    // Handles the whole range up to the plain space here, so U+0000 to U+0008 and U+000E to U+001B
    // are not white space.
    if (c <= 0x20)
        return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_space(QChar c)
{
    // One UTF-16 unit is enough: the whole set lies below U+10000, and no surrogate half is in it.
    return is_space(static_cast<char32_t>(c.unicode()));
}

namespace {

qsizetype first_non_space(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && is_space(s.at(i)))
        ++i;
    return i;
}

// The lower bound `from` keeps the backward scan from crossing the forward one. For a text of
// blanks only, strip() passes i == size, gets the same value back and takes zero characters.
qsizetype end_of_non_space(const QString& s, qsizetype from)
{
    qsizetype j = s.size();
    while (j > from && is_space(s.at(j - 1)))
        --j;
    return j;
}

}  // namespace

QString strip(const QString& s)
{
    const qsizetype i = first_non_space(s);
    return s.mid(i, end_of_non_space(s, i) - i);
}

QString lstrip(const QString& s)
{
    return s.mid(first_non_space(s));
}

QString rstrip(const QString& s)
{
    return s.left(end_of_non_space(s, 0));
}

// `chars` is a set, not a prefix: the order of its characters does not matter, and each end loses
// characters until one outside the set appears.
QString strip_chars(const QString& s, const QString& chars)
{
    qsizetype i = 0;
    qsizetype j = s.size();
    while (i < j && chars.contains(s.at(i)))
        ++i;
    while (j > i && chars.contains(s.at(j - 1)))
        --j;
    return s.mid(i, j - i);
}

bool is_blank(const QString& s)
{
    return first_non_space(s) == s.size();
}

QStringList split_whitespace(const QString& s)
{
    QStringList pieces;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        while (i < n && is_space(s.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < n && !is_space(s.at(i)))
            ++i;
        // Trailing white space leaves start at the end with nothing after it, and this test keeps
        // that from adding an empty piece.
        if (i > start)
            pieces.append(s.mid(start, i - start));
    }
    return pieces;
}

QString collapse(const QString& s)
{
    return split_whitespace(s).join(QLatin1Char(' '));
}

QStringList split_lines(const QString& s)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        const bool breaks = c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C
            || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (!breaks)
            continue;
        lines.append(s.mid(start, i - start));
        // Steps over the LF of a CR LF pair so that it does not end a second, empty line:
        // "a\r\nb\n" gives "a" and "b".
        if (c == u'\r' && i + 1 < n && s.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Only text after the last terminator is added here, so a final terminator adds nothing and an
    // empty text gives an empty list. "\n\n" still gives two empty lines, both from the loop.
    if (start < n)
        lines.append(s.mid(start));
    return lines;
}

namespace {

bool is_printable(char32_t c)
{
    // The plain space has to be let through first, since its category, Separator_Space, is refused
    // below.
    if (c == U' ')
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

QString hex_escape(char32_t c)
{
    if (c < 0x100)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    if (c < 0x10000)
        return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
}

QString escaped(char32_t c, char16_t quote)
{
    if (c == quote || c == U'\\')
        return QStringLiteral("\\") + QChar(char16_t(c));
    switch (c) {
    case U'\t':
        return QStringLiteral("\\t");
    case U'\n':
        return QStringLiteral("\\n");
    case U'\r':
        return QStringLiteral("\\r");
    default:
        return is_printable(c) ? QString::fromUcs4(&c, 1) : hex_escape(c);
    }
}

}  // namespace

QString quoted_literal(const QString& s)
{
    // A text holding both kinds of quote falls to single quotes, and escaped() then puts a
    // backslash before each single quote inside.
    const char16_t quote = s.contains(u'\'') && !s.contains(u'"') ? u'"' : u'\'';
    QString out{QChar(quote)};
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A code point: a surrogate pair as one, a lone surrogate as itself.
        char32_t c = s.at(i).unicode();
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            ++i;
        }
        out += escaped(c, quote);
    }
    out += QChar(quote);
    return out;
}

namespace {

bool is_c0_control(char16_t c)
{
    return (c < 0x20 && c != u'\t') || c == 0x7f;
}

// Characters Qt's text layout turns into a line or block break, or draws as
// nothing or a box.
bool needs_mark(char16_t c)
{
    return is_c0_control(c) || (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0xfdd0
        || c == 0xfdd1;
}

}  // namespace

QString listing_line(const QString& line)
{
    // Most callers' lines need no mark if they are plain text, and such a line is returned without
    // building a new string.
    if (std::none_of(line.cbegin(), line.cend(), [](QChar c) { return needs_mark(c.unicode()); }))
        return line;
    QString shown;
    shown.reserve(line.size() + 8);
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (is_c0_control(u))
            shown += u'^' + QChar(u ^ 0x40);  // CR gives ^M, DEL ^?
        else if (needs_mark(u))
            shown += QStringLiteral("‹U+") + QString::number(u, 16).toUpper().rightJustified(4, u'0') + u'›';
        else
            shown += c;
    }
    return shown;
}

QString listing_line(const QString& line, qsizetype max_size)
{
    QString shown;
    for (const QChar c : line) {
        // Each character is rendered separately so that a mark is kept whole or dropped: "ab"
        // followed by CR with a bound of 3 gives "ab", because "^M" would make 4.
        const QString piece = listing_line(QString(c));
        if (shown.size() + piece.size() > max_size)
            break;
        shown += piece;
    }
    return shown;
}

QString continuing(const QString& s)
{
    // A lower-case second letter is what identifies a word: "PDF" and "C:" fail the test and keep
    // their case, as does a single letter.
    if (s.size() >= 2 && s.at(0).isUpper() && s.at(1).isLower())
        return s.at(0).toLower() + s.mid(1);
    return s;
}

QString casefold(const QString& s)
{
    std::u32string folded;
    folded.reserve(s.size());
    for (const char32_t c : s.toUcs4()) {
        const auto& table = tables::FULL_CASE_FOLDS;
        // The binary search relies on the table being sorted by `from`. Code points it lacks take
        // the one-to-one folding below.
        const auto it = std::lower_bound(table.begin(), table.end(), c,
                                         [](const tables::FullFold& f, char32_t v) { return f.from < v; });
        if (it != table.end() && it->from == c) {
            // Zero entries in `to` are unused slots and must not reach the result.
            for (const char32_t t : it->to)
                if (t)
                    folded.push_back(t);
        } else {
            folded.push_back(QChar::toCaseFolded(c));
        }
    }
    return QString::fromStdU32String(folded);
}

// The matcher compares case-sensitively and the text is not lowered here, so a capital in it would
// never match the lowered haystack.
LowerCaseSearch::LowerCaseSearch(const QString& lower_text)
    : text_(lower_text), matcher_(lower_text, Qt::CaseSensitive)
{
}

bool LowerCaseSearch::found_in(QStringView haystack) const
{
    // The haystack lowered as QString::toLower lowers it: each code point
    // mapped alone, U+0130 to two, the others to one.
    QVarLengthArray<char16_t, 512> lowered;
    // Up to 512 units stay in the array's inline storage, so lines of usual length need no heap
    // allocation.
    lowered.reserve(haystack.size());
    for (qsizetype i = 0; i < haystack.size(); ++i) {
        const char16_t unit = haystack[i].unicode();
        if (unit < 0x80) {
            lowered.append(unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit);
            continue;
        }
        char32_t c = unit;
        // The increment consumes the low half as well, so the pair is lowered once, as one code
        // point.
        if (QChar::isHighSurrogate(unit) && i + 1 < haystack.size() && haystack[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(unit, haystack[++i].unicode());
        // QChar::toLower returns a single code point, so the one two-character mapping is written
        // out by hand.
        if (c == 0x130) {
            lowered.append(u'i');
            lowered.append(char16_t(0x307));
            continue;
        }
        const char32_t lower = QChar::toLower(c);
        if (QChar::requiresSurrogates(lower)) {
            lowered.append(QChar::highSurrogate(lower));
            lowered.append(QChar::lowSurrogate(lower));
        } else {
            lowered.append(char16_t(lower));
        }
    }
    return matcher_.indexIn(QStringView(lowered.constData(), lowered.size())) >= 0;
}

}  // namespace text
