/*
 * Checks which characters of a program line PdlHighlighter colours, and how. A case is a list of
 * spans, each a piece of text with its expected look; joined, the texts make the line put into the
 * document, while the looks become a string of one letter per character. The formats found in the
 * laid-out line are turned into a string of the same kind, so "MOVE TO" must read "KKKK.KK" and a
 * mismatch shows its position.
 */
#include "ui/events/pdl_highlighter.h"

#include <QColor>
#include <QFont>
#include <QPlainTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// A line as spans of text and the look each span must get:
// plain, bold keyword, blue constant, purple string, or comment.
enum Look : char { PLAIN = '.', KEYWORD = 'K', CONSTANT = 'N', STRING = 'S', COMMENT = 'C' };
using Spans = QList<std::pair<QString, Look>>;

QString line_of(const Spans& spans)
{
    QString line;
    for (const auto& [text, look] : spans)
        line += text;
    return line;
}

// Repeats a span's letter for its length in UTF-16 units, the units in which the layout's ranges
// are counted too. {"TO", KEYWORD} adds "KK".
QString looks_of(const Spans& spans)
{
    QString looks;
    for (const auto& [text, look] : spans)
        looks += QString(text.size(), QChar::fromLatin1(look));
    return looks;
}

// Formats are compared as a whole, so the weight is set just where bold is expected: a format that
// states a normal weight would not equal one that leaves it out.
QTextCharFormat with_colour(const char* colour, bool bold = false)
{
    QTextCharFormat format;
    format.setForeground(QColor(QString::fromLatin1(colour)));
    if (bold)
        format.setFontWeight(QFont::Bold);
    return format;
}

// One letter per character of a line, from the formats the highlighter left
// in its layout; '?' for a format that is none of the four.
QString looks_in(const QTextBlock& block)
{
    // A keyword has a weight but no colour, which keeps it apart from a comment, bold as well but
    // green.
    QTextCharFormat keyword;
    keyword.setFontWeight(QFont::Bold);
    const std::pair<QTextCharFormat, Look> known[] = {
        {keyword, KEYWORD},
        {with_colour("#2f5fd0"), CONSTANT},
        {with_colour("#8a3ab9"), STRING},
        {with_colour("#2e9b2e", true), COMMENT},
    };
    // Characters that no range covers keep this letter, so plain text needs no format of its own.
    QString looks(block.text().size(), QChar::fromLatin1(PLAIN));
    // These are the ranges laid over the text for display; the document's own character formats
    // are not read.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        QChar look = u'?';
        for (const auto& [format, letter] : known) {
            if (range.format == format)
                look = QChar::fromLatin1(letter);
        }
        for (int i = range.start; i < range.start + range.length; ++i)
            looks[i] = look;
    }
    return looks;
}

// A document laid out as the listing's is: without a layout, a document
// announces no content changes and nothing would be coloured.
struct HighlightedDocument {
    QTextDocument doc;
    PdlHighlighter* highlighter = nullptr;

    HighlightedDocument()
    {
        doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
        highlighter = new PdlHighlighter(&doc);
    }
};

}  // namespace

class TestPdlHighlighter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void word_lists()
    {
        // The sizes are fixed on purpose: a word added or dropped must be changed here as well.
        QCOMPARE(KEYWORDS.size(), 79);
        QCOMPARE(CONSTANTS.size(), 7);
        // A word in both lists would have two possible looks.
        for (const QString& word : CONSTANTS)
            QVERIFY(!KEYWORDS.contains(word));
    }

    void colours_data()
    {
        QTest::addColumn<Spans>("spans");

        QTest::newRow("empty line") << Spans{};
        QTest::newRow("comment line") << Spans{{"-- move to home", COMMENT}};
        QTest::newRow("indented comment") << Spans{{"   ", PLAIN}, {"-- move to home", COMMENT}};
        QTest::newRow("move") << Spans{{"MOVE", KEYWORD}, {" ", PLAIN}, {"TO", KEYWORD}, {" pnt0001j", PLAIN}};
        QTest::newRow("movefly") << Spans{{"MOVEFLY", KEYWORD}, {" ", PLAIN}, {"LINEAR", CONSTANT}, {" ", PLAIN},
                                           {"TO", KEYWORD}, {" pnt2 ", PLAIN}, {"ADVANCE", KEYWORD}};
        QTest::newRow("lower case") << Spans{{"move to pnt1", PLAIN}};
        QTest::newRow("keyword before a semicolon") << Spans{{"ENDIF", KEYWORD}, {";", PLAIN}};
        // The underscore makes END_X one word, so the END in it is no keyword.
        QTest::newRow("underscore joins a word") << Spans{{"END_X := ", PLAIN}, {"1", CONSTANT}};
        // A dollar sign does not hide a keyword after it, but it does keep a number plain, as $1
        // in the "no numbers" row shows.
        QTest::newRow("dollar before a keyword") << Spans{{"$", PLAIN}, {"CYCLE", KEYWORD}, {" := ", PLAIN}, {"0", CONSTANT}};
        QTest::newRow("wait for") << Spans{{"WAIT", KEYWORD}, {" ", PLAIN}, {"FOR", KEYWORD}, {" $DIN[", PLAIN},
                                            {"3", CONSTANT}, {"] = ", PLAIN}, {"ON", CONSTANT}};
        QTest::newRow("call with comment") << Spans{{"CALL", KEYWORD}, {" r1(", PLAIN}, {"2", CONSTANT}, {", ", PLAIN},
                                                     {"'A'", STRING}, {", ", PLAIN}, {"TRUE", CONSTANT}, {") ", PLAIN},
                                                     {"-- ok", COMMENT}};
        QTest::newRow("fraction") << Spans{{"x := ", PLAIN}, {"12.50", CONSTANT}};
        QTest::newRow("minus stays plain") << Spans{{"x := -", PLAIN}, {"5", CONSTANT}};
        QTest::newRow("leading point stays plain") << Spans{{"x := .", PLAIN}, {"5", CONSTANT}};
        // 1.5 cannot be the number, because a letter follows it. The 1 alone can, since a point
        // may follow a number, and 5e3 stays plain because of its e.
        QTest::newRow("exponent") << Spans{{"x := ", PLAIN}, {"1", CONSTANT}, {".5e3", PLAIN}};
        // 1.5 is taken as long as possible, then the 3 after the second point counts as a number
        // of its own.
        QTest::newRow("two points") << Spans{{"x := ", PLAIN}, {"1.5", CONSTANT}, {".", PLAIN}, {"3", CONSTANT}};
        QTest::newRow("after a name and a point") << Spans{{"R1.", PLAIN}, {"5", CONSTANT}};
        // Each of these digits touches a letter, an underscore or a dollar sign in a way that
        // rules it out.
        QTest::newRow("no numbers") << Spans{{"x := 1e5, 0x1F, 10mm, R2, P_10, $1", PLAIN}};
        QTest::newRow("keyword inside a string") << Spans{{"'END'", STRING}, {" ", PLAIN}, {"END", KEYWORD}};
        // A quote that is never closed opens no string, so the rest of the line is coloured as
        // usual.
        QTest::newRow("quote without partner") << Spans{{"x := '", PLAIN}, {"END", KEYWORD}};
        QTest::newRow("two adjacent strings") << Spans{{"'it''s'", STRING}};
        QTest::newRow("empty string") << Spans{{"a := ", PLAIN}, {"''", STRING}};
        // The dashes start a comment even between quotes. The closing quote then belongs to the
        // comment, which leaves the first one without a partner and plain.
        QTest::newRow("comment inside a string") << Spans{{"'a", PLAIN}, {"--b' END", COMMENT}};
        QTest::newRow("keyword in a comment") << Spans{{"END", KEYWORD}, {" ", PLAIN}, {"-- END", COMMENT}};
        QTest::newRow("comment right after a keyword") << Spans{{"ENDIF", KEYWORD}, {"--x", COMMENT}};
        QTest::newRow("comment right after a number") << Spans{{"x := ", PLAIN}, {"5", CONSTANT}, {"--c", COMMENT}};
        // Words and digits of every script.
        QTest::newRow("accented letter joins a word") << Spans{{QString::fromUtf16(u"ENDÇ := "), PLAIN}, {"1", CONSTANT}};
        QTest::newRow("Arabic-Indic digits") << Spans{{"x := ", PLAIN}, {QString::fromUtf16(u"\u0663\u0664"), CONSTANT}};
        // Words are matched whole: JOINTPOS must not be read as the constant JOINT with letters
        // after it.
        QTest::newRow("JOINTPOS is a keyword") << Spans{{"VAR", KEYWORD}, {" j: ", PLAIN}, {"JOINTPOS", KEYWORD},
                                                        {" ", PLAIN}, {"JOINT", CONSTANT}};
    }

    void colours()
    {
        QFETCH(Spans, spans);
        HighlightedDocument highlighted;
        highlighted.doc.setPlainText(line_of(spans));
        // No event loop runs between setting the text and reading the formats, so the colours must
        // be there when setPlainText returns.
        QCOMPARE(looks_in(highlighted.doc.firstBlock()), looks_of(spans));
    }

    void every_line_on_its_own()
    {
        HighlightedDocument highlighted;
        QTextDocument& doc = highlighted.doc;
        // The quote left open in the first line must not reach the second. Both END words are
        // keywords, and the quote in the second line is plain again.
        doc.setPlainText(QStringLiteral("x := 'END\nEND' -- a\nIF"));
        const QStringList expected = {"......KKK", "KKK..CCCC", "KK"};
        QStringList looks;
        for (QTextBlock block = doc.firstBlock(); block.isValid(); block = block.next()) {
            looks.append(looks_in(block));
        }
        QCOMPARE(looks, expected);
    }

    void disabled()
    {
        HighlightedDocument highlighted;
        QTextDocument& doc = highlighted.doc;
        PdlHighlighter* highlighter = highlighted.highlighter;
        QVERIFY(highlighter->enabled());
        doc.setPlainText(QStringLiteral("MOVE TO p -- x"));
        const QString coloured = looks_in(doc.firstBlock());
        QCOMPARE(coloured, QStringLiteral("KKKK.KK...CCCC"));
        // Lines already coloured keep their colours; a new text gets none.
        highlighter->set_enabled(false);
        // Switching off does not repaint what is already there.
        QCOMPARE(looks_in(doc.firstBlock()), coloured);
        doc.setPlainText(QStringLiteral("MOVE TO p -- x"));
        QVERIFY(doc.firstBlock().layout()->formats().isEmpty());
        // The text is set again before the next check, so nothing here depends on whether
        // switching on recolours by itself.
        highlighter->set_enabled(true);
        doc.setPlainText(QStringLiteral("MOVE TO p -- x"));
        QCOMPARE(looks_in(doc.firstBlock()), coloured);
    }
};

// Text layouts and fonts need a GUI application, so the variant without one will not do here.
QTEST_MAIN(TestPdlHighlighter)
#include "test_pdl_highlighter.moc"
