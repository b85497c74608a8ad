#include "app/ftp/listing.h"

#include "app/util/regex.h"
#include "app/util/text.h"

#include <algorithm>

namespace {

// The DOS listing line, its blanks being the program's white-space set.
QString dos_line_pattern()
{
    const QString blank = QStringLiteral("[") + white_space_class() + QStringLiteral("]");
    return QStringLiteral("[0-9]{2}-[0-9]{2}-[0-9]{2,4}") + blank + QStringLiteral("+[0-9]{1,2}:[0-9]{2}") + blank
           + QStringLiteral("*(?:[AP]M)?") + blank + QStringLiteral("+(<DIR>|[0-9]+)") + blank
           + QStringLiteral("+(.+)");
}

// Compiled at once, so that the threads reading listings only ever read it;
// anchored, since "$" alone would also match before a final line break.
QRegularExpression whole_dos_line()
{
    QRegularExpression re(QRegularExpression::anchoredPattern(dos_line_pattern()),
                          QRegularExpression::CaseInsensitiveOption);
    re.optimize();
    return re;
}

// The fields of a line between runs of white space, at most `limit`: the
// last one is the rest of the line from its first non-blank character on,
// blanks inside and at its end kept.
QStringList fields(const QString& line, qsizetype limit)
{
    QStringList out;
    const qsizetype n = line.size();
    qsizetype i = 0;
    for (;;) {
        while (i < n && text::is_space(line.at(i)))
            ++i;
        if (i >= n)
            break;
        if (out.size() == limit - 1) {
            out.append(line.mid(i));
            break;
        }
        qsizetype j = i;
        while (j < n && !text::is_space(line.at(j)))
            ++j;
        out.append(line.mid(i, j - i));
        i = j;
    }
    return out;
}

bool is_ascii_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A size written in plain decimal digits; absent for anything else,
// including a number too large to be one.
std::optional<qint64> plain_number(const QString& field)
{
    if (field.isEmpty() || !std::all_of(field.begin(), field.end(), is_ascii_digit))
        return std::nullopt;
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

bool is_dir_mark(const QString& field)
{
    return field.toUpper() == u"<DIR>";
}

}  // namespace

const QRegularExpression DOS_LIST_LINE = whole_dos_line();

std::optional<ListEntry> parse_list_line(const QString& line)
{
    const QRegularExpressionMatch dos = DOS_LIST_LINE.match(text::strip(line));
    if (dos.hasMatch()) {
        const bool is_dir = is_dir_mark(dos.captured(1));
        return ListEntry{text::strip(dos.captured(2)), is_dir, is_dir ? std::nullopt : plain_number(dos.captured(1))};
    }
    const QStringList parts = fields(line, 9);
    if (parts.isEmpty())
        return std::nullopt;
    const QChar type = parts.first().at(0);
    if (parts.size() == 9 && (type == u'd' || type == u'l' || type == u'-')) {
        const bool is_dir = type == u'd';
        return ListEntry{parts.at(8), is_dir, is_dir ? std::nullopt : plain_number(parts.at(4))};
    }
    // DOS lines in other date and time layouts.
    if (parts.size() >= 4 && is_ascii_digit(type)) {
        const QStringList all = text::split_whitespace(line);
        return ListEntry{all.mid(3).join(u' '), is_dir_mark(all.at(2)), plain_number(all.at(2))};
    }
    return std::nullopt;
}

bool is_dot_entry(const ListEntry& entry)
{
    return entry.name == u"." || entry.name == u"..";
}

QList<ListEntry> parse_list(const QStringList& lines)
{
    QList<ListEntry> entries;
    for (QString line : lines) {
        while (line.endsWith(u'\r') || line.endsWith(u'\n'))
            line.chop(1);
        const std::optional<ListEntry> entry = parse_list_line(line);
        if (entry && !is_dot_entry(*entry))
            entries.append(*entry);
    }
    return entries;
}
