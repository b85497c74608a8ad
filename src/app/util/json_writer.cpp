/*
 * Serialises a Value tree to UTF-8 JSON text. The free write() starts a Writer at depth 0, and
 * std::visit sends each node to the overload for its type; arrays and objects call value() again
 * one level deeper, so recursion follows the nesting of the data. All output gathers in one
 * QString, which is encoded once at the end.
 */
#include "app/util/json_writer.h"

#include <charconv>
#include <cmath>

namespace json {

QString number_text(double d)
{
    if (!std::isfinite(d))
        return d != d ? QStringLiteral("NaN") : (d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    // The shortest form of a finite double needs far fewer than 64 characters, so the conversion
    // cannot run out of room. 15.0 comes out as "15" and gains ".0" below, while 1e22 comes out as
    // "1e+22" and stays.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // A double always shows that it is one: 15.0, not 15.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

namespace {

class Writer {
public:
    explicit Writer(const QByteArray& newline) : newline_(QString::fromLatin1(newline)) {}

    void value(const Value& v, int depth)
    {
        std::visit([&](const auto& x) { write(x, depth); }, v.data);
    }

    QString out;

private:
    void write(std::nullptr_t, int) { out += QStringLiteral("null"); }
    void write(bool b, int) { out += b ? QStringLiteral("true") : QStringLiteral("false"); }
    void write(std::int64_t i, int) { out += QString::number(i); }
    void write(double d, int) { out += number_text(d); }
    void write(const QString& s, int) { out += quote(s); }

    void write(const Array& a, int depth)
    {
        // Without this early return an empty array would spread over two lines, since the closing
        // bracket gets a line of its own.
        if (a.empty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += u'[';
        for (std::size_t i = 0; i < a.size(); ++i) {
            line(depth + 1);
            value(a[i], depth + 1);
            if (i + 1 < a.size())
                out += u',';
        }
        line(depth);
        out += u']';
    }

    void write(const Object& o, int depth)
    {
        if (o.empty()) {
            out += QStringLiteral("{}");
            return;
        }
        out += u'{';
        for (std::size_t i = 0; i < o.size(); ++i) {
            line(depth + 1);
            out += quote(o[i].first);
            out += QStringLiteral(": ");
            value(o[i].second, depth + 1);
            if (i + 1 < o.size())
                out += u',';
        }
        line(depth);
        out += u'}';
    }

    // Starts a new line rather than ending one, which is why the output has no trailing line
    // break. Depth 2 gives the newline text and four spaces.
    void line(int depth)
    {
        out += newline_;
        out += QString(depth * 2, u' ');
    }

    QString newline_;
};

}  // namespace

QString quote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\b': out += QStringLiteral("\\b"); break;
        case u'\f': out += QStringLiteral("\\f"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QByteArray write(const Value& value, const QByteArray& newline)
{
    Writer writer(newline);
    writer.value(value, 0);
    return writer.out.toUtf8();
}

}  // namespace json
