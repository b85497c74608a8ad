// Reading a controller's folder listings, building remote paths, and the
// user's text for a failure of the backup session.
#include "app/backup/backup.h"

#include "app/ftp/ftp_errors.h"
#include "app/net/socket.h"
#include "app/util/text.h"

#include <algorithm>

namespace backup {

namespace {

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

std::optional<ListEntry> parse_line(const QString& line)
{
    const QRegularExpressionMatch dos = DOS_LINE.match(text::strip(line));
    if (dos.hasMatch()) {
        const bool is_dir = is_dir_mark(dos.captured(1));
        return ListEntry{text::strip(dos.captured(2)), is_dir, is_dir ? std::nullopt : plain_number(dos.captured(1))};
    }
    const QStringList parts = fields(line, 9);
    if (parts.isEmpty())
        return std::nullopt;
    const QChar type = parts.first().at(0);
    if (parts.size() == 9 && (type == u'd' || type == u'l' || type == u'-')) {
        // A link ("l") is a file whose name is the rest: "a -> b".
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

}  // namespace

QList<ListEntry> parse_list(const QStringList& lines)
{
    QList<ListEntry> entries;
    for (QString line : lines) {
        while (line.endsWith(u'\r') || line.endsWith(u'\n'))
            line.chop(1);
        const std::optional<ListEntry> entry = parse_line(line);
        if (entry && entry->name != u"." && entry->name != u"..")
            entries.append(*entry);
    }
    return entries;
}

QString _join(const QString& folder, const QString& name)
{
    qsizetype end = folder.size();
    while (end > 0 && folder.at(end - 1) == u'/')
        --end;
    return folder.left(end) + u'/' + name;
}

QString _describe(const std::exception& error)
{
    const auto* ours = dynamic_cast<const Error*>(&error);
    QString text = ours ? ours->message() : QString::fromUtf8(error.what());
    if (text.isEmpty())
        text = ours ? QString::fromLatin1(ours->type_name()) : QStringLiteral("Exception");
    if (dynamic_cast<const FtpTransientError*>(&error) && text.startsWith(QLatin1String("421")))
        return QStringLiteral("Controlador ocupado (sessões FTP esgotadas): ") + text;
    if (dynamic_cast<const net::ConnectionClosedError*>(&error))
        return QStringLiteral("A conexão caiu");
    if (dynamic_cast<const OSError*>(&error))
        return QStringLiteral("Sem conexão: ") + text;
    return text;
}

}  // namespace backup
