#pragma once

#include <QString>

class QObject;
class QTextDocument;

// The release notes as the update dialog lays them out. The notes are the
// maker's, but their shape is whatever the feed served within its cap, and
// Qt's text layout costs far more than their size for some shapes (a run
// without a break, a list of thousands of items, a wide table, thousands of
// spans in one paragraph): laid out on the GUI thread, they would hold the
// window and its alarms. So the document is bounded in the shape it hands
// the layout, whatever the notes hold, and keeps every character of them.
namespace release_notes {

// Markdown is formatted up to the first line that would take the notes past
// one of these bounds; the lines from there on show as written.
inline constexpr qsizetype MAX_FORMATTED = 16384;  // characters
inline constexpr int MAX_LIST_ITEMS = 1000;        // list item markers opening lines
inline constexpr int MAX_TABLE_CELLS = 1000;       // columns times rows, over all tables

// What the layout is given: no run without a place to break the line longer
// than MAX_RUN characters, and no paragraph longer than MAX_BLOCK, so that
// the layout goes a paragraph at a time and the window keeps working between.
inline constexpr int MAX_RUN = 80;
inline constexpr int MAX_BLOCK = 2000;

// The notes as a document that loads nothing: HTML in them stays text and
// each picture shows as its description.
QTextDocument* document(const QString& markdown, QObject* parent);

}  // namespace release_notes
