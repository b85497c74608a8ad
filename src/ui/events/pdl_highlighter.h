#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// PDL2 words, upper case only: the language matches them case-sensitively here.
inline const QStringList KEYWORDS = {
    QStringLiteral("PROGRAM"),   QStringLiteral("ROUTINE"),    QStringLiteral("BEGIN"),     QStringLiteral("END"),
    QStringLiteral("IMPORT"),    QStringLiteral("VAR"),        QStringLiteral("CONST"),     QStringLiteral("TYPE"),
    QStringLiteral("NODEF"),     QStringLiteral("RECORD"),     QStringLiteral("ENDRECORD"), QStringLiteral("CYCLE"),
    QStringLiteral("EXIT"),      QStringLiteral("RETURN"),     QStringLiteral("CALL"),      QStringLiteral("MOVE"),
    QStringLiteral("MOVEFLY"),   QStringLiteral("TO"),         QStringLiteral("VIA"),       QStringLiteral("NEAR"),
    QStringLiteral("AWAY"),      QStringLiteral("RELATIVE"),   QStringLiteral("ADVANCE"),   QStringLiteral("ENDMOVE"),
    QStringLiteral("WITH"),      QStringLiteral("CONDITION"),  QStringLiteral("ENDCONDITION"), QStringLiteral("WHEN"),
    QStringLiteral("DO"),        QStringLiteral("IF"),         QStringLiteral("THEN"),      QStringLiteral("ELSE"),
    QStringLiteral("ENDIF"),     QStringLiteral("SELECT"),     QStringLiteral("OF"),        QStringLiteral("CASE"),
    QStringLiteral("ENDSELECT"), QStringLiteral("FOR"),        QStringLiteral("DOWNTO"),    QStringLiteral("ENDFOR"),
    QStringLiteral("WHILE"),     QStringLiteral("ENDWHILE"),   QStringLiteral("REPEAT"),    QStringLiteral("UNTIL"),
    QStringLiteral("WAIT"),      QStringLiteral("DELAY"),      QStringLiteral("PAUSE"),     QStringLiteral("RESUME"),
    QStringLiteral("HOLD"),      QStringLiteral("UNPAUSE"),    QStringLiteral("CANCEL"),    QStringLiteral("LOCK"),
    QStringLiteral("UNLOCK"),    QStringLiteral("ACTIVATE"),   QStringLiteral("DEACTIVATE"), QStringLiteral("ENABLE"),
    QStringLiteral("DISABLE"),   QStringLiteral("SIGNAL"),     QStringLiteral("PULSE"),     QStringLiteral("GOTO"),
    QStringLiteral("AND"),       QStringLiteral("OR"),         QStringLiteral("NOT"),       QStringLiteral("XOR"),
    QStringLiteral("MOD"),       QStringLiteral("DIV"),        QStringLiteral("ARRAY"),     QStringLiteral("INTEGER"),
    QStringLiteral("REAL"),      QStringLiteral("BOOLEAN"),    QStringLiteral("STRING"),    QStringLiteral("POSITION"),
    QStringLiteral("JOINTPOS"),  QStringLiteral("XTNDPOS"),    QStringLiteral("SEMAPHORE"), QStringLiteral("PATH"),
    QStringLiteral("NOSAVE"),    QStringLiteral("EXPORTED"),   QStringLiteral("FROM"),
};

// Coloured like numbers.
inline const QStringList CONSTANTS = {
    QStringLiteral("JOINT"), QStringLiteral("LINEAR"), QStringLiteral("CIRCULAR"), QStringLiteral("TRUE"),
    QStringLiteral("FALSE"), QStringLiteral("ON"),     QStringLiteral("OFF"),
};

// Colours PDL2 source, line by line from each line's own text: keywords bold,
// constants and numbers blue, quoted strings purple, "--" comments green and
// bold. The formats set no background, so a current-line band shows beneath.
class PdlHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    // Attaches to the document, which then owns the highlighter.
    explicit PdlHighlighter(QTextDocument* document);

    // While off, lines keep the plain format. Takes effect on lines coloured
    // after the change: set it before replacing the text.
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled) { enabled_ = enabled; }

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat keyword_;
    QTextCharFormat constant_;
    QTextCharFormat comment_;
    QTextCharFormat string_;
    QRegularExpression words_;
    QRegularExpression consts_;
    bool enabled_ = true;
};
