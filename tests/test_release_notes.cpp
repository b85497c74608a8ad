#include "ui/dialogs/release_notes.h"

#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <memory>

namespace {

// The feed's cap on a manifest, less room for the rest of it.
constexpr qsizetype AT_THE_CAP = 240000;
const QChar ZERO_WIDTH_SPACE(0x200B);

QString repeated(const QString& piece, qsizetype size = AT_THE_CAP)
{
    QString text;
    while (text.size() < size)
        text += piece;
    return text.left(size);
}

// A table's header of `columns` cells and its delimiter row.
QString table_head(int columns)
{
    return QString("| a ").repeated(columns) + "|\n" + QString("| --- ").repeated(columns) + "|\n";
}

std::unique_ptr<QTextDocument> laid_out(const QString& notes)
{
    return std::unique_ptr<QTextDocument>(release_notes::document(notes, nullptr));
}

// What a reader sees of the document: its text without the breaks that show nothing.
QString shown(const QTextDocument& document)
{
    return document.toPlainText().remove(ZERO_WIDTH_SPACE);
}

// The longest stretch of a block's text with no place to break the line.
qsizetype longest_run(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype longest = 0;
    qsizetype last = 0;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        longest = std::max(longest, at - last);
        last = at;
    }
    return longest;
}

// What the layout is handed: the longest paragraph, the longest run, the
// list items and the table cells.
struct Shape {
    qsizetype block = 0;
    qsizetype run = 0;
    int list_items = 0;
    int table_cells = 0;
};

void count_tables(QTextFrame* frame, int& cells)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child))
            cells += table->rows() * table->columns();
        count_tables(child, cells);
    }
}

Shape shape_of(QTextDocument& document)
{
    Shape shape;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        shape.block = std::max<qsizetype>(shape.block, block.length() - 1);
        shape.run = std::max(shape.run, longest_run(block.text()));
        if (block.textList())
            ++shape.list_items;
    }
    count_tables(document.rootFrame(), shape.table_cells);
    return shape;
}

bool has_italic(const QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().fontItalic())
                return true;
        }
    }
    return false;
}

}  // namespace

class TestReleaseNotes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Notes of any shape within the feed's cap reach the layout in bounded
    // pieces, every character kept.
    void hard_shapes_are_handed_over_in_bounded_pieces_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("whole");  // every character shows as written, else only the end does
        QTest::addColumn<bool>("formatted");  // its beginning is formatted

        QTest::newRow("one run without a break") << repeated("a") << true << false;
        QTest::newRow("nested list markers") << repeated("- ") + "x" << true << false;
        QTest::newRow("list items, one a line") << repeated("- item\n") << false << false;
        QTest::newRow("open brackets") << repeated("[") << true << false;
        QTest::newRow("nested brackets") << repeated("[", AT_THE_CAP / 2) + repeated("]", AT_THE_CAP / 2) << true << false;
        QTest::newRow("emphasis") << repeated("*a**") << true << false;
        QTest::newRow("emphasis in lines") << repeated(repeated("*a* ", 996) + "\n") << false << true;
        QTest::newRow("code spans in lines") << repeated(repeated("`a` ", 996) + "\n") << false << false;
        QTest::newRow("nested quotes") << repeated("> ") + "x" << true << false;
        QTest::newRow("table rows") << "| a | b |\n| --- | --- |\n" + repeated("| c | d |\n") << false << false;
        // Every line from the delimiter row to a blank one is a row, bar or not.
        QTest::newRow("wide table header, plain lines") << table_head(128) + QString("xy\n").repeated(7700) << false << false;
        QTest::newRow("two columns, plain lines") << table_head(2) + QString("xy\n").repeated(8000) << false << false;
        QTest::newRow("table columns") << repeated("| a ", AT_THE_CAP / 2 - 1) + "|\n" + repeated("| - ", AT_THE_CAP / 2 - 2) + "|\n"
                                       << true << false;
        QTest::newRow("words without a line break") << repeated("palavra ") << true << false;
    }

    void hard_shapes_are_handed_over_in_bounded_pieces()
    {
        QFETCH(QString, notes);
        QFETCH(bool, whole);
        QFETCH(bool, formatted);
        const auto document = laid_out(notes);
        const Shape shape = shape_of(*document);
        QVERIFY2(shape.block <= release_notes::MAX_BLOCK, qPrintable(QString::number(shape.block)));
        QVERIFY2(shape.run <= release_notes::MAX_RUN, qPrintable(QString::number(shape.run)));
        QVERIFY2(shape.list_items <= release_notes::MAX_LIST_ITEMS, qPrintable(QString::number(shape.list_items)));
        QVERIFY2(shape.table_cells <= release_notes::MAX_TABLE_CELLS, qPrintable(QString::number(shape.table_cells)));
        // The pieces are cut where a line may break: rejoined, they read as the notes did.
        const QString text = shown(*document).remove(u'\n');
        const QString written = QString(notes).remove(u'\n');
        if (whole) {
            QCOMPARE(text.size(), written.size());
            QVERIFY(text == written);
        } else {
            QVERIFY(text.endsWith(written.right(10000)));
        }
        QCOMPARE(has_italic(*document), formatted);
    }

    // Ordinary notes are formatted as ever, and nothing is added to them.
    void ordinary_notes_keep_their_formatting()
    {
        const auto document = laid_out("# Novidades\n\n- Backup *mais* rápido\n- [No site](https://site.test/novidades)\n\n"
                                       "| Versão | Data |\n| --- | --- |\n| 0.4.0 | 17/05/2025 |\n\n"
                                       "Um parágrafo com uma palavra longa: " + QString(70, u'x') + ".");
        QCOMPARE(document->toPlainText().count(ZERO_WIDTH_SPACE), 0);
        QCOMPARE(shape_of(*document).list_items, 2);
        QCOMPARE(shape_of(*document).table_cells, 4);
        QVERIFY(has_italic(*document));
        QTextCursor link = document->find("No site");
        QVERIFY(!link.isNull());
        QCOMPARE(link.charFormat().anchorHref(), QString("https://site.test/novidades"));
        QCOMPARE(document->begin().text(), QString("Novidades"));
        QVERIFY(document->begin().blockFormat().headingLevel() == 1);
    }

    // Past one of the bounds the formatting stops at a line's start: the
    // lines from there on show as written.
    void past_a_bound_the_rest_shows_as_written_data()
    {
        QTest::addColumn<QString>("head");  // formatted
        QTest::addColumn<QString>("line");  // repeated past the bound
        QTest::addColumn<int>("times");
        QTest::newRow("list items") << "*Novidades*\n\n" << "- item\n" << release_notes::MAX_LIST_ITEMS + 5;
        QTest::newRow("table rows") << "*Novidades*\n\n| a | b |\n| --- | --- |\n" << "| c | d |\n"
                                    << release_notes::MAX_TABLE_CELLS / 2 + 5;
        QTest::newRow("table rows without a bar") << "*Novidades*\n\n" + table_head(2) << "linha sem barra\n"
                                                  << release_notes::MAX_TABLE_CELLS / 2 + 5;
        QTest::newRow("wide table, rows without a bar") << "*Novidades*\n\n" + table_head(128) << "x\n"
                                                        << release_notes::MAX_TABLE_CELLS / 128 + 5;
        QTest::newRow("length") << "*Novidades*\n\n" << "Mais uma linha de texto comum.\n"
                                << int(release_notes::MAX_FORMATTED / 31) + 5;
    }

    void past_a_bound_the_rest_shows_as_written()
    {
        QFETCH(QString, head);
        QFETCH(QString, line);
        QFETCH(int, times);
        const auto document = laid_out(head + line.repeated(times));
        QVERIFY(has_italic(*document));
        QCOMPARE(document->begin().text(), QString("Novidades"));
        // The last line as written, its marks and all, outside any table.
        QCOMPARE(document->lastBlock().previous().text() + u'\n', line);
        QVERIFY(document->lastBlock().previous().charFormat().fontItalic() == false);
        QVERIFY(!QTextCursor(document->lastBlock().previous()).currentTable());
    }

    // A run longer than the bound gets a break that shows nothing, never
    // inside a character.
    void long_runs_get_breaks_between_characters_data()
    {
        QTest::addColumn<QString>("run");
        QTest::newRow("letters") << QString(500, u'a');
        QTest::newRow("characters beyond 16 bits") << QString::fromUtf8("\xF0\x9D\x90\x80").repeated(250);
        QTest::newRow("letters with accents") << QString::fromUtf8("e\xCC\x81").repeated(250);
    }

    void long_runs_get_breaks_between_characters()
    {
        QFETCH(QString, run);
        const auto document = laid_out(run);
        const QString text = document->toPlainText();
        QVERIFY(text.count(ZERO_WIDTH_SPACE) > 0);
        QCOMPARE(shown(*document), run);
        for (qsizetype at = text.indexOf(ZERO_WIDTH_SPACE); at >= 0; at = text.indexOf(ZERO_WIDTH_SPACE, at + 1)) {
            QVERIFY(!text[at - 1].isHighSurrogate());
            QVERIFY(at + 1 >= text.size() || !text[at + 1].isMark());
        }
    }
};

QTEST_MAIN(TestReleaseNotes)
#include "test_release_notes.moc"
