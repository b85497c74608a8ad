/*
 * Shows a real CodeView window, feeds it programs and messages, and reads back what a user would
 * see: text, scroll position, selection, band and gutter pixels. The helpers turn widget state
 * into line numbers and pixel positions, and the tests compare these with the line passed to
 * show_program. Each test builds its own ShownView, so no view state passes from one to the next.
 * Several tests call show_program twice and change one argument between the calls, with the scroll
 * bar moved in between, to tell what makes the view replace its text, what makes it centre, and
 * what leaves the user's place alone.
 */
#include "app/util/text.h"
#include "support/listing_lines.h"
#include "ui/events/code_view.h"
#include "ui/look/theme.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// The two keys differ in their second string alone, so switching between them shows that this
// difference is enough to count as another listing.
const ListingKey KEY{QStringLiteral("MAIN"), QStringLiteral("2024-03-05 10:11:12"), 1000};
const ListingKey OTHER_KEY{QStringLiteral("MAIN"), QStringLiteral("2024-03-06 08:00:00"), 1000};

QStringList program(int lines, const QString& word = QStringLiteral("MOVE"))
{
    QStringList out;
    for (int i = 1; i <= lines; ++i)
        out.append(QStringLiteral("%1 TO pnt%2 -- linha %2").arg(word).arg(i));
    return out;
}

// Width of one digit in the view's present font. The gutter sizes expected below are multiples of
// it, so it has to be read again after each font change.
int advance(const CodeView& view)
{
    return view.fontMetrics().horizontalAdvance(QStringLiteral("9"));
}

// Room left of the text, where the gutter sits.
int left_margin(const CodeView& view)
{
    // Measuring from the contents rectangle leaves the frame's width out, so the result is the
    // viewport margin alone and can be compared with gutter_width().
    return view.viewport()->x() - view.contentsRect().left();
}

// Line numbers counted from 1.
int cursor_line(const CodeView& view)
{
    return view.textCursor().blockNumber() + 1;
}

// Returns 0 unless there is exactly one extra selection, so comparing the result with a line
// number also proves that no second band was left behind.
int band_line(const CodeView& view)
{
    const QList<QTextEdit::ExtraSelection> selections = view.extraSelections();
    return selections.size() == 1 ? selections.front().cursor.blockNumber() + 1 : 0;
}

// The vertical centre of a line in the viewport (and in the gutter, which
// shares its top edge).
int line_centre(const CodeView& view, int line)
{
    return view.cursorRect(QTextCursor(view.document()->findBlockByNumber(line - 1))).center().y();
}

// One line height of tolerance is allowed because the vertical scroll bar moves in whole lines and
// can rarely put a line exactly on the middle pixel.
bool centred(const CodeView& view, int line)
{
    const int distance = std::abs(line_centre(view, line) - view.viewport()->height() / 2);
    return distance <= view.fontMetrics().height();
}

// Looks in the block layouts, where a syntax highlighter puts its formats; the document's own
// character formats are not touched by it. One coloured block is enough for true.
bool has_formats(const CodeView& view)
{
    for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
        if (!block.layout()->formats().isEmpty())
            return true;
    }
    return false;
}

// A shown view of a few dozen visible lines.
struct ShownView {
    CodeView view;

    ShownView()
    {
        // The fixed size bounds how many lines fit, which the scrolling tests rely on: their
        // programs must be longer than the view. Waiting for exposure lets geometry and grabs be
        // read from a window that is really on screen.
        view.resize(520, 320);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
};

}  // namespace

class TestCodeView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Covers the state before either show function has been called: one empty block, which counts
    // as a program line and not as a message, so the gutter is there.
    void a_new_view_shows_one_numbered_empty_line()
    {
        ShownView shown;
        CodeView& view = shown.view;
        QCOMPARE(view.objectName(), QStringLiteral("code"));
        QVERIFY(view.isReadOnly());
        QCOMPARE(view.lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(view.textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QCOMPARE(view.blockCount(), 1);
        QVERIFY(!view.placeholder());
        // Seven digit widths plus 8 pixels is the smallest gutter of a program; it already has
        // room for three digits, though only the number 1 is shown.
        QCOMPARE(view.gutter_width(), 7 * advance(view) + 8);
        QCOMPARE(left_margin(view), view.gutter_width());
        QVERIFY(view.gutter()->isVisible());
        QCOMPARE(view.gutter()->width(), view.gutter_width());
        QCOMPARE(view.gutter()->sizeHint(), QSize(view.gutter_width(), 0));
        // The number 1 is drawn on the gutter's background.
        const QImage gutter = view.gutter()->grab().toImage();
        // Column 0 lies left of the digits and shows the bare background. Ink is then sought
        // within the first digit's width, starting at column 2, and over seven rows, since a glyph
        // need not cross the exact centre row.
        const int y = line_centre(view, 1);
        QCOMPARE(gutter.pixelColor(0, y), GUTTER_BG);
        bool drawn = false;
        for (int x = 2; x < 2 + advance(view) && !drawn; ++x)
            for (int dy = -3; dy <= 3 && !drawn; ++dy)
                drawn = gutter.pixelColor(x, y + dy) != GUTTER_BG;
        QVERIFY(drawn);
    }

    // The message begins with words that the program lines use too, so the missing colours show
    // that colouring is off for messages, not that nothing matched.
    void a_message_hides_gutter_colouring_and_band()
    {
        ShownView shown;
        CodeView& view = shown.view;
        view.show_program(KEY, program(50), 20, true);
        QVERIFY(has_formats(view));
        view.show_message(QStringLiteral("MOVE TO casa\nAguardando leitura do programa…"));
        QVERIFY(view.placeholder());
        QCOMPARE(view.toPlainText(), QStringLiteral("MOVE TO casa\nAguardando leitura do programa…"));
        QCOMPARE(view.gutter_width(), 0);
        QCOMPARE(left_margin(view), 0);
        QVERIFY(view.gutter()->isHidden());
        QVERIFY(!has_formats(view));
        QVERIFY(view.extraSelections().isEmpty());
        // A message resets the current line to 0 but leaves held as the last show_program set it,
        // here true.
        QCOMPARE(view.current(), 0);
        QVERIFY(view.held());
        view.moveCursor(QTextCursor::End);
        view.go_to_current();
        QCOMPARE(cursor_line(view), 2);
    }

    // A message wraps within the view; a program's lines never do.
    void a_message_wraps_and_a_program_does_not()
    {
        ShownView shown;
        CodeView& view = shown.view;
        // The text is 35 + 4 x 50 = 235 characters long, which leaves about two pixels for each in
        // a view 520 wide, so it cannot fit on one row.
        const QString reason = QStringLiteral("-- Texto do programa indisponível: ")
            + QStringLiteral("o controlador não entrega o texto (.pdl) por FTP; ").repeated(4);
        view.show_message(QStringLiteral("-- PICK\n") + reason);
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
        // Wrapping adds rows to a block's layout, not blocks to the document, so the layout has
        // several lines while the block count stays at 2.
        QVERIFY(view.document()->findBlockByNumber(1).layout()->lineCount() > 1);
        QCOMPARE(view.blockCount(), 2);

        // The same long text as a program line must switch wrapping off again: it keeps to one row
        // and the horizontal scroll bar gets a range.
        view.show_program(KEY, {QStringLiteral("BEGIN"), reason}, 2, false);
        QCOMPARE(view.lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(view.document()->findBlockByNumber(1).layout()->lineCount(), 1);
        QVERIFY(view.horizontalScrollBar()->maximum() > 0);
    }

    // Showing an equal message again must not set the text anew, because that would drop the
    // selection and the scroll position.
    void the_same_message_keeps_scroll_and_selection()
    {
        ShownView shown;
        CodeView& view = shown.view;
        QStringList lines;
        for (int i = 1; i <= 200; ++i)
            lines.append(QStringLiteral("sinal %1").arg(i));
        const QString message = lines.join(u'\n');
        view.show_message(message);
        QTextCursor selection(view.document()->findBlockByNumber(120));
        selection.select(QTextCursor::LineUnderCursor);
        view.setTextCursor(selection);
        view.verticalScrollBar()->setValue(100);
        view.show_message(message);
        QCOMPARE(view.verticalScrollBar()->value(), 100);
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("sinal 121"));
        // Another message starts over.
        view.show_message(QStringLiteral("Lendo…"));
        QCOMPARE(view.toPlainText(), QStringLiteral("Lendo…"));
    }

    // The key matches the last program shown, but the message has replaced its text since. The
    // view must therefore not take the matching key as a reason to skip setting the text, and
    // gutter, colours and band have to come back with it.
    void after_a_message_the_same_key_sets_the_text_again()
    {
        ShownView shown;
        CodeView& view = shown.view;
        view.show_program(KEY, program(5), 2, false);
        view.show_message(QStringLiteral("Lendo…"));
        view.show_program(KEY, program(5, QStringLiteral("MOVEFLY")), 2, false);
        QCOMPARE(view.toPlainText(), program(5, QStringLiteral("MOVEFLY")).join(u'\n'));
        QVERIFY(has_formats(view));
        QVERIFY(!view.gutter()->isHidden());
        QCOMPARE(left_margin(view), 7 * advance(view) + 8);
        QCOMPARE(band_line(view), 2);
    }

    void the_same_key_keeps_text_scroll_and_selection()
    {
        ShownView shown;
        CodeView& view = shown.view;
        view.show_program(KEY, program(1000), 500, false);
        QCOMPARE(band_line(view), 500);
        QCOMPARE(cursor_line(view), 500);
        QVERIFY(centred(view, 500));
        // The user selects a line near the top and scrolls there.
        QTextCursor selection(view.document()->findBlockByNumber(14));
        selection.select(QTextCursor::LineUnderCursor);
        view.setTextCursor(selection);
        view.verticalScrollBar()->setValue(10);
        // The lines passed here differ from those on show, yet the old text is expected to stay:
        // the key alone decides whether the text is replaced. Line and held are unchanged too, so
        // nothing is centred and the scroll stays at 10.
        view.show_program(KEY, program(1000, QStringLiteral("MOVEFLY")), 500, false);
        QCOMPARE(view.toPlainText(), program(1000).join(u'\n'));
        QCOMPARE(view.verticalScrollBar()->value(), 10);
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("MOVE TO pnt15 -- linha 15"));
        QCOMPARE(band_line(view), 500);
    }

    // With the key unchanged, a new current line is reason enough to centre, even over a scroll
    // position chosen by the user, and the text cursor moves along.
    void a_moved_line_is_centred()
    {
        ShownView shown;
        CodeView& view = shown.view;
        view.show_program(KEY, program(1000), 12, false);
        view.verticalScrollBar()->setValue(700);
        view.show_program(KEY, program(1000), 613, false);
        QCOMPARE(band_line(view), 613);
        QCOMPARE(cursor_line(view), 613);
        QVERIFY(centred(view, 613));
        // The screen's "Linha" key goes back to it through the slot.
        view.verticalScrollBar()->setValue(0);
        // Calling by name works only while go_to_current is known to the meta-object, and
        // invokeMethod returns false otherwise. It centres on request although neither the line
        // nor held has changed.
        QVERIFY(QMetaObject::invokeMethod(&view, "go_to_current"));
        QVERIFY(centred(view, 613));
    }

    void held_changes_colours_and_centres_again()
    {
        ShownView shown;
        CodeView& view = shown.view;
        view.show_program(KEY, program(1000), 300, false);
        struct Look {
            QColor band;
            QColor arrow;
        };
        const auto look = [&view] {
            const QImage gutter = view.gutter()->grab().toImage();
            const int y = line_centre(view, view.current());
            // The arrow is 0.88 of the line height wide and its head starts at 0.55 of that width,
            // as the points in arrow_of_the_worked_example show. Sampling at 0.6 on the middle row
            // therefore hits the inside of the head, clear of its edges.
            const double arrow_x = advance(view) * 4 + 10 + 0.6 * 0.88 * view.fontMetrics().height();
            return Look{gutter.pixelColor(0, y), gutter.pixelColor(static_cast<int>(arrow_x), y)};
        };
        const Look running = look();
        QCOMPARE(running.band, CURRENT_LINE);
        QCOMPARE(running.arrow, QColor(QStringLiteral("#58c43a")));
        QCOMPARE(view.extraSelections().front().format.background().color(), CURRENT_LINE);
        // Without this property the colour would lie behind selected characters only, not across
        // the whole width of the view.
        QVERIFY(view.extraSelections().front().format.property(QTextFormat::FullWidthSelection).toBool());

        view.verticalScrollBar()->setValue(0);
        view.show_program(KEY, program(1000), 300, true);
        QVERIFY(centred(view, 300));
        QCOMPARE(view.extraSelections().size(), 1);
        QCOMPARE(view.extraSelections().front().format.background().color(), CURRENT_HELD);
        const Look held = look();
        QCOMPARE(held.band, CURRENT_HELD);
        QCOMPARE(held.arrow, QColor(QStringLiteral("#f2c200")));
    }

    // Another program at the same line, or the same one recompiled: the new
    // text is shown at the line the header names, not from its start.
    void a_new_key_is_centred_on_its_line()
    {
        ShownView shown;
        CodeView& view = shown.view;
        view.show_program(KEY, program(1000), 400, false);
        QVERIFY(view.verticalScrollBar()->value() > 0);
        // Line and held repeat the previous call, so the centring can come from the new key alone.
        // Setting new text puts the cursor at the start, so the view must go to the line after
        // that, not before.
        view.show_program(OTHER_KEY, program(1000, QStringLiteral("MOVEFLY")), 400, false);
        QCOMPARE(view.toPlainText(), program(1000, QStringLiteral("MOVEFLY")).join(u'\n'));
        QCOMPARE(band_line(view), 400);
        QCOMPARE(cursor_line(view), 400);
        QVERIFY(centred(view, 400));
    }

    // A view made shorter (a wait bar shown under it) brings a current line
    // that was in sight back into it; one the user scrolled away from stays away.
    void a_shorter_view_keeps_the_current_line_in_sight_data()
    {
        // Both rows lie too near the end to be centred, so the current line stands low in the
        // view, where shortening the window cuts into it.
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("current");
        QTest::newRow("the last line") << 200 << 200;
        QTest::newRow("a line near the end") << 200 << 197;
    }

    void a_shorter_view_keeps_the_current_line_in_sight()
    {
        QFETCH(int, lines);
        QFETCH(int, current);
        ShownView shown;
        CodeView& view = shown.view;
        view.show_program(KEY, program(lines), current, false);
        QVERIFY(line_in_sight(view, current));
        const int scrolled = view.verticalScrollBar()->value();
        // Shorter by enough to cut the line in half, were it left where it stood.
        const QRectF before = line_in_viewport(view, current);
        // The new viewport height becomes the old centre of the line. For example, with a viewport
        // 316 tall and a line from 300 to 314, the centre is 307, the cut is 9 and the new height
        // is 307, so the lower half of the line would be hidden.
        const int cut = view.viewport()->height() - static_cast<int>(before.center().y());
        view.resize(view.width(), view.height() - cut);
        QVERIFY2(line_in_sight(view, current), qPrintable(QStringLiteral("line %1-%2 in a view %3 tall")
                                                              .arg(line_in_viewport(view, current).top())
                                                              .arg(line_in_viewport(view, current).bottom())
                                                              .arg(view.viewport()->height())));
        // The line can only have stayed in sight because the view scrolled further down; the text
        // cursor must not have moved for it.
        QVERIFY(view.verticalScrollBar()->value() > scrolled);
        QCOMPARE(cursor_line(view), current);

        // Now the current line is far out of sight when the height changes, so the resize must
        // leave the scroll at the top.
        view.verticalScrollBar()->setValue(0);
        view.resize(view.width(), view.height() - view.fontMetrics().height());
        QCOMPARE(view.verticalScrollBar()->value(), 0);
    }

    // Nothing is typed into the listing: a click selects a place but shows no caret.
    void a_click_shows_no_caret()
    {
        const int flash = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);  // a caret, if any, stays on
        ShownView shown;
        CodeView& view = shown.view;
        // A caret is painted only in a focused widget of an active window, so without this wait
        // the images could be equal for the wrong reason.
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.show_program(KEY, program(40), 2, false);
        const QRect line = view.cursorRect(QTextCursor(view.document()->findBlockByNumber(9)));
        const QPoint inside(view.fontMetrics().horizontalAdvance(QStringLiteral("MOVE TO")), line.center().y());
        const QImage before = view.viewport()->grab().toImage();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, inside);
        QVERIFY(view.hasFocus());
        QCOMPARE(cursor_line(view), 10);
        const QImage after = view.viewport()->grab().toImage();
        // Put back before the last comparison, since a failing QCOMPARE leaves the function at
        // once and the flash time belongs to the whole application.
        QApplication::setCursorFlashTime(flash);
        QCOMPARE(after, before);
    }

    void lines_that_mark_nothing_data()
    {
        QTest::addColumn<int>("current");
        QTest::newRow("no current line") << 0;
        QTest::newRow("negative") << -3;
        // A source shorter than the running program: no band on line 1, no jump to the top.
        QTest::newRow("beyond the last line") << 81;
    }

    void lines_that_mark_nothing()
    {
        QFETCH(int, current);
        ShownView shown;
        CodeView& view = shown.view;
        // Starts from a valid line so that there is a band to remove, then scrolls away from it. A
        // current line that names no line of the text must clear the band without moving the view.
        view.show_program(KEY, program(80), 40, false);
        view.verticalScrollBar()->setValue(25);
        view.show_program(KEY, program(80), current, false);
        QVERIFY(view.extraSelections().isEmpty());
        QCOMPARE(view.verticalScrollBar()->value(), 25);
        // The number is kept as it was given, even when negative or past the end; go_to_current
        // has to tolerate it and do nothing.
        QCOMPARE(view.current(), current);
        view.go_to_current();
        QCOMPARE(view.verticalScrollBar()->value(), 25);
        // Every row of the gutter keeps its background: no band anywhere.
        const QImage gutter = view.gutter()->grab().toImage();
        for (int y = 0; y < gutter.height(); ++y)
            QCOMPARE(gutter.pixelColor(0, y), GUTTER_BG);
    }

    // A line of the text is one line of the listing whatever it holds: a
    // character that would start another line on screen, or show nothing,
    // shows as a mark, and the lines after it keep their numbers.
    void a_break_inside_a_line_stays_in_its_line_data()
    {
        // Control characters show as a caret and the character 0x40 above them: CR is 0x0D, and
        // 0x0D + 0x40 = 0x4D, the letter M. The others here show as their code point in four
        // hexadecimal digits. CR LF gives two marks, not one, and a tab passes unchanged.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");

        QTest::newRow("lone CR") << "contador := 1\r-- conta" << "contador := 1^M-- conta";
        QTest::newRow("CR LF") << "a := 1\r\nb := 2" << "a := 1^M^Jb := 2";
        QTest::newRow("form feed") << "\fBEGIN" << "^LBEGIN";
        QTest::newRow("line separator") << QString::fromUtf8("x := 1\u2028y := 2")
                                        << QString::fromUtf8("x := 1‹U+2028›y := 2");
        QTest::newRow("paragraph separator") << QString::fromUtf8("x\u2029y") << QString::fromUtf8("x‹U+2029›y");
        QTest::newRow("next line and escape") << QString::fromUtf8("a\u0085b\x1b") << QString::fromUtf8("a‹U+0085›b^[");
        QTest::newRow("frame mark") << QString::fromUtf8("a\ufdd0b") << QString::fromUtf8("a‹U+FDD0›b");
        QTest::newRow("tab and accents kept") << QString::fromUtf8("\tpeça := 1") << QString::fromUtf8("\tpeça := 1");
    }

    void a_break_inside_a_line_stays_in_its_line()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        ShownView shown_view;
        CodeView& view = shown_view.view;
        QStringList lines = program(12);
        lines[3] = line;
        view.show_program(KEY, lines, 11, false);
        QCOMPARE(view.blockCount(), 12);
        QCOMPARE(view.document()->findBlockByNumber(3).text(), shown);
        QCOMPARE(band_line(view), 11);
        QCOMPARE(view.document()->findBlockByNumber(10).text(), lines.at(10));
        for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next())
            QCOMPARE(block.layout()->lineCount(), 1);
        // The text in the view and the result of the shared helper must agree, so that a line
        // reads the same wherever the helper is used.
        QCOMPARE(text::listing_line(line), shown);
    }

    // No lines follow the last one, so it cannot be brought to the middle; centring stops at the
    // end of the scroll range.
    void the_last_line_is_marked_as_far_as_the_range_allows()
    {
        ShownView shown;
        CodeView& view = shown.view;
        view.show_program(KEY, program(200), 200, false);
        QCOMPARE(band_line(view), 200);
        QCOMPARE(cursor_line(view), 200);
        QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    }

    // Each number sits on its line's text, the last one too (the last
    // block's box is taller than its line by the document's margin).
    void every_number_sits_on_its_line()
    {
        ShownView shown;
        CodeView& view = shown.view;
        view.show_program(KEY, program(5), 0, false);
        const QImage gutter = view.gutter()->grab().toImage();
        // The runs of rows holding the numbers' ink, top to bottom.
        QList<std::pair<int, int>> runs;
        for (int y = 0; y < gutter.height(); ++y) {
            bool ink = false;
            for (int x = 2; x < 2 + 3 * advance(view) && !ink; ++x)
                ink = gutter.pixelColor(x, y) != GUTTER_BG;
            if (!ink)
                continue;
            // A row directly below the last run extends it, and a gap starts a new one: ink in
            // rows 4 to 13 and 19 to 28 gives {4, 13} and {19, 28}. Five lines must give five
            // runs.
            if (!runs.isEmpty() && runs.last().second == y - 1)
                runs.last().second = y;
            else
                runs.append({y, y});
        }
        QCOMPARE(runs.size(), 5);
        // Distance of the ink from the top and bottom of its line's text. Requiring the same pair
        // for all five lines relies on the digits 1 to 5 being equally tall in the font.
        const auto offset = [&](int line) {
            const QRect text = view.cursorRect(QTextCursor(view.document()->findBlockByNumber(line - 1)));
            return std::pair(runs.at(line - 1).first - text.top(), runs.at(line - 1).second - text.bottom());
        };
        for (int line = 2; line <= 5; ++line)
            QCOMPARE(offset(line), offset(1));

        // The band on the last line is as tall as on any other.
        const auto band_rows = [&view](int current) {
            // Counts band rows in column 0, where no digit is drawn. The key repeats, so only the
            // band moves between calls.
            view.show_program(KEY, program(5), current, false);
            const QImage marked = view.gutter()->grab().toImage();
            int rows = 0;
            for (int y = 0; y < marked.height(); ++y)
                rows += marked.pixelColor(0, y) == CURRENT_LINE ? 1 : 0;
            return rows;
        };
        QCOMPARE(band_rows(5), band_rows(1));
    }

    // The width is four digit widths more than the digits of the line count, which count as at
    // least three, plus 8 pixels: 999 lines give 7 widths, 1000 give 8 and 10000 give 9.
    void the_gutter_grows_with_a_fourth_digit()
    {
        ShownView shown;
        CodeView& view = shown.view;
        const int a = advance(view);
        view.show_program(KEY, program(999), 1, false);
        QCOMPARE(view.gutter_width(), 7 * a + 8);
        QCOMPARE(left_margin(view), 7 * a + 8);
        const int text_x = view.viewport()->x();
        // The other key is needed for the longer text to be taken at all. Going back to KEY below
        // works as well, because a key is compared with the listing on show, not with earlier
        // ones.
        view.show_program(OTHER_KEY, program(1000), 1, false);
        QCOMPARE(view.gutter_width(), 8 * a + 8);
        QCOMPARE(left_margin(view), 8 * a + 8);
        QCOMPARE(view.gutter()->width(), 8 * a + 8);
        QCOMPARE(view.viewport()->x(), text_x + a);
        view.show_program(KEY, program(10000), 1, false);
        QCOMPARE(view.gutter_width(), 9 * a + 8);
    }

    // Twenty lines keep the gutter at its three-digit minimum, so only the font can change its
    // width. The advance is asked for again each time, so the last check holds whether the style
    // sheet or setFont decides the font.
    void a_new_style_sheet_refits_the_gutter()
    {
        ShownView shown;
        CodeView& view = shown.view;
        view.show_program(KEY, program(20), 1, false);
        view.setStyleSheet(tp_style(1.0));
        const int a_small = advance(view);
        QCOMPARE(left_margin(view), 7 * a_small + 8);
        view.setStyleSheet(tp_style(2.0));
        const int a_large = advance(view);
        QVERIFY(a_large > a_small);
        QCOMPARE(left_margin(view), 7 * a_large + 8);
        QCOMPARE(view.gutter()->width(), 7 * a_large + 8);
        QFont font = view.font();
        font.setPixelSize(40);
        view.setFont(font);
        QCOMPARE(left_margin(view), 7 * advance(view) + 8);
    }

    // For left edge 31, top 100 and height 16 the arrow is 0.88 x 16 = 14.08 wide, so its tip is
    // at x = 45.08, halfway down at y = 108. The head begins at 31 + 0.55 x 14.08 = 38.744.
    void arrow_of_the_worked_example()
    {
        const QPolygonF expected({{31, 106.064}, {38.744, 106.064}, {38.744, 103.6}, {45.08, 108},
                                  {38.744, 112.4}, {38.744, 109.936}, {31, 109.936}});
        const QPolygonF points = arrow_points(31, 100, 16);
        // Checked before the loop, which indexes the expected points with the actual count.
        QCOMPARE(points.size(), expected.size());
        for (qsizetype i = 0; i < points.size(); ++i)
            QCOMPARE(points.at(i), expected.at(i));
    }
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestCodeView)
#include "test_code_view.moc"
