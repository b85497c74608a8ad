#pragma once

#include <QString>
#include <QStringList>
#include <QStringMatcher>
#include <QStringView>

// Text helpers over the program's white-space set: U+0009-U+000D,
// U+001C-U+001F, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000. QString::trimmed and QChar::isSpace
// differ from it (they miss U+001C-U+001F), so every strip, split, collapse or
// blank test of the program goes through these.
namespace text {

bool is_space(char32_t c);
bool is_space(QChar c);

QString strip(const QString& s);
QString lstrip(const QString& s);
QString rstrip(const QString& s);

// Strips the given characters (not white space) from both ends.
QString strip_chars(const QString& s, const QString& chars);

// True for the empty text and for a text of white space only.
bool is_blank(const QString& s);

// The non-empty pieces between runs of white space.
QStringList split_whitespace(const QString& s);

// The pieces joined by one space: runs of white space become one space and
// leading and trailing white space disappears.
QString collapse(const QString& s);

// Lines cut at LF, CR, CR LF, VT, FF, U+001C-U+001E, U+0085, U+2028 and
// U+2029, without their terminators; a final terminator adds no empty line.
QStringList split_lines(const QString& s);

// The text as a quoted literal, for showing values whose blanks and control
// characters must stay visible: between single quotes, or double quotes when
// it holds a single quote and no double quote; inside, a backslash and the
// enclosing quote are escaped with a backslash, tab, LF and CR read \t, \n
// and \r, and every other character that is not printable (control, format,
// surrogate, private-use and unassigned code points, separators but the
// plain space) reads \xhh, \uhhhh or \Uhhhhhhhh.
QString quoted_literal(const QString& s);

// A line of a program text as the listing shows it. Line n of the text is
// line n of the listing: a character that would start another line on
// screen (CR, the Unicode line and paragraph separators) or would show as
// nothing or a blank box (every other control but TAB) shows as a mark: a
// C0 control in caret form ("^M" for CR, "^L" for a form feed), any other
// as its code point ("‹U+2028›").
QString listing_line(const QString& line);
// The same within a bound: at most max_size characters, the first mark that
// would pass it left out with all that follows.
QString listing_line(const QString& line, qsizetype max_size);

// The text as it continues a sentence: a leading word loses its capital
// ("Nenhum arquivo" gives "nenhum arquivo"); a path, a code or an acronym
// keeps its case.
QString continuing(const QString& s);

// Full Unicode case folding (ß folds to "ss"), for caseless comparison;
// QString::toCaseFolded folds only one character to one.
QString casefold(const QString& s);

// Finds a text given in lower case in what QString::toLower makes of other
// texts, without making that lower-case copy of each (a search over many
// lines would otherwise allocate one per line).
class LowerCaseSearch {
public:
    explicit LowerCaseSearch(const QString& lower_text);

    const QString& text() const { return text_; }
    // Whether the text occurs in `haystack.toLower()`.
    bool found_in(QStringView haystack) const;

private:
    QString text_;
    QStringMatcher matcher_;
};

}  // namespace text
