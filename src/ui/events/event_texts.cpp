#include "ui/events/event_texts.h"

#include "app/util/text.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>
#include <string>

namespace {

const QString NO_VALUE = QStringLiteral("—");

// White space, the sequence number, ".", the message code, "/", the severity
// digits, white space: the token the controller writes after the time stamp.
const QRegularExpression SEQ(QStringLiteral("\\s(\\d+)\\.\\d+/\\d+\\s"),
                             QRegularExpression::UseUnicodePropertiesOption);

QString or_no_value(const QString& s)
{
    return s.isEmpty() ? NO_VALUE : s;
}

// The decimal value of a run of decimal digits (of any script) in ASCII
// digits, digit by digit so that no length overflows; absent when the text
// is empty or holds anything else.
std::optional<QString> decimal_value(const QString& s)
{
    if (s.isEmpty())
        return std::nullopt;
    QString digits;
    for (const char32_t c : s.toUcs4()) {
        if (!QChar::isDigit(c))
            return std::nullopt;
        const int value = QChar::digitValue(c);
        if (value != 0 || !digits.isEmpty())
            digits.append(QChar(u'0' + value));
    }
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

}  // namespace

QString describe(const Event& ev, const QString& robot_name)
{
    // The controller's words: its control characters show as marks.
    const auto shown = [](const QString& s) { return text::listing_line(s); };
    return QStringList{
        QStringLiteral("Data/hora (log): ") + shown(or_no_value(ev.log_ts)),
        QStringLiteral("Recebido: ") + ev.received_at,
        QStringLiteral("Robô: ") + robot_name,
        QStringLiteral("Código: ") + shown(or_no_value(ev.code)) + QStringLiteral("    Tipo: ")
            + shown(or_no_value(ev.category))
            + QStringLiteral("    Severidade: ") + ev.severity,
        QStringLiteral("Mensagem: ") + shown(ev.text),
        QString(),
        shown(ev.raw),
    }.join(u'\n');
}

QString seq_of(const QString& raw)
{
    const QRegularExpressionMatch match = SEQ.match(raw);
    return match.hasMatch() ? match.captured(1) : QString();
}

std::pair<QString, QString> code_parts(const QString& code)
{
    const qsizetype slash = code.indexOf(u'/');
    if (slash < 0)
        return {code, QString()};
    const QString severity = code.mid(slash + 1);
    return {code.left(slash), decimal_value(severity).value_or(severity)};
}

QString short_ts(const QString& ts)
{
    // Positions count characters (code points), not UTF-16 units.
    const QList<uint> ucs4 = ts.toUcs4();
    const std::u32string c(ucs4.cbegin(), ucs4.cend());
    if (c.size() < 19 || c[4] != U'-' || c[7] != U'-')
        return ts;
    const auto part = [&c](std::size_t from, std::size_t count) { return QString::fromStdU32String(c.substr(from, count)); };
    return part(8, 2) + u'/' + part(5, 2) + u' ' + part(11, 8);
}
