#include "ui/dialogs/release_notes.h"

#include <QList>
#include <QStringView>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace release_notes {

namespace {

// A place to break a line that shows nothing.
const QString ZERO_WIDTH_SPACE(QChar(0x200B));

bool blank_or_end(QStringView line, qsizetype at)
{
    return at >= line.size() || line[at] == u' ' || line[at] == u'\t' || line[at] == u'\n' || line[at] == u'\r';
}

// What opens a line: the blanks, quote marks and list item markers before
// its text. A marker is "-", "+" or "*", or up to nine digits and "." or ")",
// each followed by a blank or the line's end; each one opens an item, nested
// when they follow one another.
struct Openers {
    int list_markers = 0;
    qsizetype end = 0;  // where the text after them begins
};

Openers openers_of(QStringView line)
{
    Openers found;
    qsizetype at = 0;
    for (;;) {
        while (at < line.size() && (line[at] == u' ' || line[at] == u'\t'))
            ++at;
        found.end = at;
        if (at < line.size() && line[at] == u'>') {
            ++at;
            continue;
        }
        qsizetype end = at;
        if (at < line.size() && (line[at] == u'-' || line[at] == u'+' || line[at] == u'*')) {
            end = at + 1;
        } else {
            while (end < line.size() && end - at < 9 && line[end] >= u'0' && line[end] <= u'9')
                ++end;
            if (end == at || end >= line.size() || (line[end] != u'.' && line[end] != u')'))
                return found;
            ++end;
        }
        if (!blank_or_end(line, end))
            return found;
        ++found.list_markers;
        at = end;
    }
}

bool is_blank(QStringView line)
{
    return line.trimmed().isEmpty();
}

// The cells a table line may hold, at most: a bar between two of them, the
// bars at either end optional. Counted with and without what opens the
// line, since a "-" there may be a list item's or a delimiter's.
qsizetype cells_of(QStringView line)
{
    const auto cells = [](QStringView rest) {
        qsizetype count = rest.count(u'|') + 1;
        if (rest.startsWith(u'|') && count > 1)
            --count;
        if (rest.endsWith(u'|') && count > 1)
            --count;
        return count;
    };
    return std::max(cells(line.trimmed()), cells(line.sliced(openers_of(line).end).trimmed()));
}

// A row of dashes, colons and bars (after what opens the line) that makes
// the line above a table's header: "| --- | :-: |", "---|---".
bool is_delimiter_row(QStringView line)
{
    bool dash = false;
    for (const QChar c : line.sliced(openers_of(line).end)) {
        if (c == u'-')
            dash = true;
        else if (c != u'|' && c != u':' && c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return dash;
}

// The length of the notes' beginning that is formatted: its whole lines up
// to the first that would take it past one of the bounds. Every line from a
// table's delimiter row to the next blank line becomes a row of the
// header's cells, whether it holds a bar or not.
qsizetype formatted_length(const QString& notes)
{
    qsizetype end = 0;
    int items = 0;
    qsizetype cells = 0;
    qsizetype columns = 0;  // of the table under way, 0 outside one
    QStringView previous;
    while (end < notes.size()) {
        const qsizetype line_feed = notes.indexOf(u'\n', end);
        const qsizetype line_end = line_feed < 0 ? notes.size() : line_feed + 1;
        const QStringView line = QStringView(notes).sliced(end, line_end - end);
        items += openers_of(line).list_markers;
        if (is_blank(line)) {
            columns = 0;
        } else if (columns > 0) {
            cells += columns;
        } else if (!previous.isEmpty() && (previous.contains(u'|') || line.contains(u'|')) && is_delimiter_row(line)) {
            columns = std::max(cells_of(previous), cells_of(line));
            cells += columns;  // the header's
        }
        if (line_end > MAX_FORMATTED || items > MAX_LIST_ITEMS || cells > MAX_TABLE_CELLS)
            break;
        previous = is_blank(line) ? QStringView() : line;
        end = line_end;
    }
    return end;
}

// Qt would open the file a picture names as it lays the notes out (a pipe
// hangs the window; on Windows a network share is asked): each shows as its
// description instead, before any layout.
void pictures_as_descriptions(QTextDocument* document)
{
    const QString object(QChar::ObjectReplacementCharacter);
    for (QTextCursor found = document->find(object); !found.isNull(); found = document->find(object, found)) {
        const QTextCharFormat format = found.charFormat();
        if (format.isImageFormat())
            found.insertText(format.stringProperty(QTextFormat::ImageAltText), QTextCharFormat());
    }
}

// The places `text` may be broken at, after its first character and before
// its end, in order.
QList<qsizetype> line_breaks(const QString& text)
{
    QList<qsizetype> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        breaks.append(at);
    return breaks;
}

// Where a run without a break gets one, every MAX_RUN - 1 characters (the
// space itself counts), never inside a character or before a mark that
// belongs to the one before it.
QList<qsizetype> forced_breaks(const QString& text)
{
    QList<qsizetype> forced;
    qsizetype last = 0;
    QList<qsizetype> breaks = line_breaks(text);
    breaks.append(text.size());
    for (const qsizetype next : breaks) {
        for (qsizetype at = last + MAX_RUN - 1; at < next; at += MAX_RUN - 1) {
            while (at < next && (text[at].isLowSurrogate() || text[at].isMark()))
                ++at;
            if (at < next)
                forced.append(at);
        }
        last = next;
    }
    return forced;
}

// Where a paragraph longer than MAX_BLOCK is cut: at the last place to break
// a line within MAX_BLOCK of the piece's start, else at MAX_BLOCK.
QList<qsizetype> paragraph_cuts(const QString& text)
{
    QList<qsizetype> cuts;
    qsizetype start = 0;
    qsizetype candidate = 0;
    QList<qsizetype> breaks = line_breaks(text);
    breaks.append(text.size());
    for (const qsizetype next : breaks) {
        while (next - start > MAX_BLOCK) {
            start = candidate > start ? candidate : start + MAX_BLOCK;
            cuts.append(start);
        }
        candidate = next;
    }
    return cuts;
}

// Inserts at each of `places` in `block`, the last first so that the places
// before stay where they were.
template <typename Insert>
void insert_at(QTextCursor& cursor, const QTextBlock& block, const QList<qsizetype>& places, Insert insert)
{
    for (qsizetype i = places.size() - 1; i >= 0; --i) {
        cursor.setPosition(block.position() + int(places[i]));
        insert(cursor);
    }
}

// Every run longer than MAX_RUN gets a break, then every paragraph longer
// than MAX_BLOCK is cut into paragraphs, from the document's end so that
// the blocks before keep their places.
void bound_what_is_laid_out(QTextDocument* document, QTextCursor& cursor)
{
    for (QTextBlock block = document->lastBlock(); block.isValid(); block = block.previous()) {
        if (block.length() - 1 <= MAX_RUN)
            continue;
        insert_at(cursor, block, forced_breaks(block.text()), [](QTextCursor& at) { at.insertText(ZERO_WIDTH_SPACE); });
        insert_at(cursor, block, paragraph_cuts(block.text()), [](QTextCursor& at) { at.insertBlock(); });
    }
}

}  // namespace

QTextDocument* document(const QString& markdown, QObject* parent)
{
    auto* document = new QTextDocument(parent);
    const qsizetype formatted = formatted_length(markdown);
    QTextCursor cursor(document);
    // One edit for the whole making: Qt otherwise places the cursor of each
    // piece it inserts anew by laying out its whole paragraph, which makes
    // a paragraph of many spans cost the square of its length.
    cursor.beginEditBlock();
    document->setMarkdown(markdown.left(formatted), QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                                    | QTextDocument::MarkdownNoHTML));
    pictures_as_descriptions(document);
    if (formatted < markdown.size()) {
        cursor.movePosition(QTextCursor::End);
        if (formatted > 0)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.insertText(markdown.mid(formatted), QTextCharFormat());
    }
    bound_what_is_laid_out(document, cursor);
    cursor.endEditBlock();
    return document;
}

}  // namespace release_notes
