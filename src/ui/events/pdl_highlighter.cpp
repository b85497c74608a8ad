#include "ui/events/pdl_highlighter.h"

#include <QColor>
#include <QFont>

#include <utility>

namespace {

// Letters and digits of every script count as word characters.
constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

// A string closes on its own line; a "''" inside reads as two strings.
const QRegularExpression STRING(QStringLiteral("'[^']*'"));

QRegularExpression whole_words(const QStringList& words, const QString& tail = QString())
{
    QRegularExpression re(QStringLiteral("\\b(") + words.join(u'|') + QStringLiteral(")\\b") + tail, UNICODE);
    re.optimize();
    return re;
}

}  // namespace

PdlHighlighter::PdlHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
    keyword_.setFontWeight(QFont::Bold);
    constant_.setForeground(QColor(QStringLiteral("#2f5fd0")));
    comment_.setForeground(QColor(QStringLiteral("#2e9b2e")));
    comment_.setFontWeight(QFont::Bold);
    string_.setForeground(QColor(QStringLiteral("#8a3ab9")));
    words_ = whole_words(KEYWORDS);
    // A number: digits with an optional fraction, not glued to a word or to "$".
    consts_ = whole_words(CONSTANTS, QStringLiteral("|(?<![\\w$])\\d+(?:\\.\\d+)?\\b"));
}

void PdlHighlighter::highlightBlock(const QString& text)
{
    if (!enabled_)
        return;
    // The first "--" starts the comment, even inside a string.
    const qsizetype comment_start = text.indexOf(QLatin1String("--"));
    const QString code = comment_start < 0 ? text : text.left(comment_start);
    // Later formats replace earlier ones: string over constant over keyword.
    const std::pair<const QRegularExpression*, const QTextCharFormat*> scans[] = {
        {&words_, &keyword_}, {&consts_, &constant_}, {&STRING, &string_}};
    for (const auto& [pattern, format] : scans) {
        for (auto it = pattern->globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()), *format);
        }
    }
    if (comment_start >= 0)
        setFormat(static_cast<int>(comment_start), static_cast<int>(text.size() - comment_start), comment_);
}
