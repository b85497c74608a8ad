/*
 * Tests the help page at two levels: as the HTML that help_html() returns, searched with regular
 * expressions, and as the document laid out in a HelpDialog on the screen. The text tests compare
 * what captures() finds with the anchors and titles in SECTIONS, so that list is the reference for
 * the page. The click tests look up a link in the laid-out document with find_fragment(), turn it
 * into a point with on_screen() and click there. Web addresses opened by those clicks are read
 * from browser_, which the tests share and init() empties before each one.
 */
#include "app/core/app_constants.h"
#include "support/browser_recorder.h"
#include "support/message_box_recorder.h"
#include "support/widget_probe.h"
#include "ui/window/help_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <memory>
#include <optional>

using help_dialog::SECTIONS;

namespace {

// Keeps the order of SECTIONS, so comparing against this list checks order as well as content.
QStringList anchors()
{
    QStringList names;
    for (const help_dialog::Section& section : SECTIONS)
        names << section.anchor;
    return names;
}

QStringList titles()
{
    QStringList texts;
    for (const help_dialog::Section& section : SECTIONS)
        texts << section.title;
    return texts;
}

// Matches come in page order, one entry per match even when the text repeats. The dot also matches
// line breaks, so a pattern such as (.*?) can span several lines of the page.
QStringList captures(const QString& pattern, const QString& text, int group = 1)
{
    QStringList found;
    const QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured(group);
    return found;
}

// A fragment of the laid-out page, as the browser shows it.
struct Fragment {
    // The block is kept beside its fragment because the layout measures whole blocks, while a
    // click needs the position of the fragment.
    QTextBlock block;
    QTextFragment fragment;
};

// The first fragment whose text or link target satisfies `wanted`.
template <typename Wanted>
std::optional<Fragment> find_fragment(QTextDocument* doc, Wanted wanted)
{
    // Walks the blocks in document order and the fragments within each, so when several match, the
    // one nearest the top of the page is returned.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (wanted(it.fragment()))
                return Fragment{block, it.fragment()};
        }
    }
    return std::nullopt;
}

// The middle of a fragment in the browser's viewport coordinates.
QPoint on_screen(QTextBrowser* text, const QTextFragment& fragment)
{
    // A fragment at position 100 with length 10 puts the cursor at 105, inside the text and clear
    // of its edges. cursorRect() depends on the current scroll position, so ask for the point
    // after scrolling, not before.
    QTextCursor cursor(text->document());
    cursor.setPosition(fragment.position() + fragment.length() / 2);
    return text->cursorRect(cursor).center();
}

// A help window on screen, as the program shows it: top level, not modal.
struct Shown {
    // The member initialisers have run by now, so the dialog exists. The outcome is stored rather
    // than verified here: a QVERIFY would leave just this constructor and the test would carry on.
    // Tests that click check `exposed` themselves.
    Shown()
    {
        dialog->show();
        exposed = QTest::qWaitForWindowExposed(dialog.get());
    }
    std::unique_ptr<HelpDialog> dialog = std::make_unique<HelpDialog>();
    bool exposed = false;
};

}  // namespace

class TestHelpDialog : public QObject {
    Q_OBJECT

    BrowserRecorder browser_;

private Q_SLOTS:
    // Runs before each test function and each data row, so addresses opened by an earlier click
    // are not counted in a later one.
    void init() { browser_.opened.clear(); }

    void sections_are_fourteen_with_distinct_anchors()
    {
        QCOMPARE(SECTIONS.size(), 14);
        // removeDuplicates() returns how many entries it took out, so 0 means that all the anchors
        // differ.
        QCOMPARE(anchors().removeDuplicates(), 0);
        QCOMPARE(SECTIONS.front().anchor, QStringLiteral("inicio"));
        QCOMPARE(SECTIONS.back().anchor, QStringLiteral("atualizacao"));
    }

    void index_links_every_section_in_order()
    {
        // The lazy group stops at the first closing tag, and the size check makes sure that the
        // page has a single index paragraph before front() is used.
        const QStringList index = captures(QStringLiteral("<p class='index'>(.*?)</p>"), help_dialog::help_html());
        QCOMPARE(index.size(), 1);
        QStringList expected;
        for (const help_dialog::Section& section : SECTIONS)
            expected << QStringLiteral("<a href='#") + section.anchor + QStringLiteral("'>") + section.title +
                            QStringLiteral("</a>");
        QCOMPARE(index.front(), expected.join(QStringLiteral(" · ")));
    }

    void every_heading_carries_its_section_anchor()
    {
        // Group 1 is the anchor name and group 2 the title. The anchor must be empty and come
        // first in the heading, and the title may hold no tags, or the heading drops out of the
        // matches and the lists differ.
        const QString page = help_dialog::help_html();
        const QString heading = QStringLiteral("<h2><a name='([^']*)'></a>([^<]*)</h2>");
        QCOMPARE(captures(heading, page, 1), anchors());
        QCOMPARE(captures(heading, page, 2), titles());
        // No other element takes an anchor's name.
        QCOMPARE(captures(QStringLiteral("name='([^']*)'"), page), anchors());
    }

    void links_inside_the_page_reach_a_section()
    {
        const QString page = help_dialog::help_html();
        // Takes either kind of quote, since a link written with the other kind would otherwise
        // escape the check. Links to web addresses have no # right after the quote and are left
        // out.
        const QStringList targets = captures(QStringLiteral("href=['\"]#([^'\"]*)['\"]"), page);
        for (const QString& target : targets)
            QVERIFY2(anchors().contains(target), qPrintable(target));
        // The index, then the cross references of the sections.
        const QStringList references = targets.mid(SECTIONS.size());
        // Dropping the first SECTIONS.size() targets skips the index, which works because the
        // index stands ahead of the sections and links each of them once. Without that step these
        // names would be found in the index and the check would prove nothing.
        for (const char* section : {"varios", "backup", "formato", "emergencia"})
            QVERIFY2(references.contains(QLatin1String(section)), section);
    }

    void page_is_one_document_of_sections_apart()
    {
        const QString page = help_dialog::help_html();
        QVERIFY(page.startsWith(QStringLiteral("<html><head><style>") + help_dialog::CSS +
                                QStringLiteral("</style></head><body><h1>") + APP_NAME +
                                QStringLiteral(" — instruções de uso</h1><p class='index'>")));
        QVERIFY(page.endsWith(help_dialog::updates_body() + QStringLiteral("</body></html>")));
        // The line breaks at both ends of BODY take part in the counts below, where a heading is
        // recognised by the breaks in front of it. BODY holds 13 headings that start a line, one
        // fewer than the page's 14; the page ends with the text of updates_body().
        QVERIFY(help_dialog::BODY.startsWith(u'\n') && help_dialog::BODY.endsWith(u'\n'));
        // A blank line before every section but the first.
        QCOMPARE(page.count(QStringLiteral("<h2>")), 14);
        QCOMPARE(page.count(QStringLiteral("\n\n<h2>")), 13);
        QCOMPARE(help_dialog::BODY.count(QStringLiteral("\n<h2>")), 13);
        // Every table has the same frame.
        const QStringList tables = captures(QStringLiteral("<table([^>]*)>"), page);
        QCOMPARE(tables.size(), 6);
        // The captured attributes include the space after the tag name, hence the space that opens
        // the expected text.
        for (const QString& attributes : tables)
            QCOMPARE(attributes, QStringLiteral(" border='1' cellspacing='0' cellpadding='3'"));
    }

    // A sentence that ends on an entry such as "Verificar agora…" takes no
    // stop after its ellipsis.
    void rendered_page_ends_no_sentence_in_two_stops()
    {
        // The check runs on the plain text because a tag between the two characters would hide the
        // pair in the HTML: an ellipsis, a closing tag and a full stop become neighbours once the
        // page is rendered.
        QTextDocument doc;
        doc.setHtml(help_dialog::help_html());
        const QString text = doc.toPlainText();
        // Matches a full stop after an ellipsis character or after another full stop, so three
        // dots typed one by one fail too.
        const QRegularExpression doubled(QStringLiteral("[.…]\\."));
        // The message shows 60 characters starting 40 before the match. Near the start of the
        // text, or with no match, where capturedStart() is -1, the offset is held at 0.
        QVERIFY2(!doubled.match(text).hasMatch(),
                 qPrintable(text.mid(std::max<qsizetype>(0, doubled.match(text).capturedStart() - 40), 60)));
    }

    void rendered_page_holds_every_anchor_at_its_heading()
    {
        Shown shown;
        QTextDocument* doc = shown.dialog->text()->document();
        QStringList names, headings;
        // Each fragment that carries an anchor name adds the text of its whole block. An anchor
        // that slipped into a neighbouring paragraph would give the wrong title, and one spread
        // over two fragments would give an extra entry.
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QStringList here = it.fragment().charFormat().anchorNames();
                if (!here.isEmpty()) {
                    names << here;
                    headings << block.text();
                }
            }
        }
        QCOMPARE(names, anchors());
        QCOMPARE(headings, titles());
    }

    void index_link_scrolls_to_its_section_data()
    {
        // A row needs a section with at least a screenful of page from its heading on. Further
        // down, the scroll bar reaches its maximum before the heading gets to the top, and the
        // position check would fail.
        QTest::addColumn<QString>("anchor");
        QTest::newRow("second") << "robos";
        QTest::newRow("middle") << "backup";
        QTest::newRow("tenth") << "emergencia";
    }

    void index_link_scrolls_to_its_section()
    {
        QFETCH(QString, anchor);
        Shown shown;
        QVERIFY(shown.exposed);
        QTextBrowser* text = shown.dialog->text();
        // Cross references can carry the same target, but the index comes first in the document,
        // so this finds the index link. That link is also in view without scrolling, as the click
        // requires.
        const auto link = find_fragment(text->document(), [&](const QTextFragment& f) {
            return f.charFormat().anchorHref() == u'#' + anchor;
        });
        QVERIFY(link);
        const auto heading = find_fragment(text->document(), [&](const QTextFragment& f) {
            return f.charFormat().anchorNames().contains(anchor);
        });
        QVERIFY(heading);

        // The click goes to the viewport, not to the browser widget, because the point is in
        // viewport coordinates.
        QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, on_screen(text, link->fragment));
        // The rectangle is in document coordinates and does not move with scrolling, so it can be
        // compared with the scroll bar's value after the click.
        const QRectF top = text->document()->documentLayout()->blockBoundingRect(heading->block);
        // A heading at 0 would satisfy the next check without any scrolling.
        QVERIFY(top.top() > 0);
        // The heading now stands at the top of the page shown.
        QVERIFY2(qAbs(text->verticalScrollBar()->value() - top.top()) <= top.height(),
                 qPrintable(QStringLiteral("%1 vs %2").arg(text->verticalScrollBar()->value()).arg(top.top())));
        // A link within the page must be handled by the text browser itself and not be passed on
        // to the desktop.
        QVERIFY(browser_.opened.isEmpty());
        QVERIFY(shown.dialog->isVisible());
    }

    void site_link_shows_the_address_without_https_and_opens_the_browser()
    {
        // The code below cuts the prefix off by its length, which gives the right text only if
        // SITE really starts with it.
        QVERIFY(SITE.startsWith(QStringLiteral("https://")));
        Shown shown;
        QVERIFY(shown.exposed);
        QTextBrowser* text = shown.dialog->text();
        const auto link = find_fragment(text->document(),
                                        [](const QTextFragment& f) { return f.charFormat().anchorHref() == SITE; });
        QVERIFY(link);
        QCOMPARE(link->fragment.text(), SITE.mid(QStringLiteral("https://").size()));
        QVERIFY(link->block.text().contains(QStringLiteral("site da Veltrano (") + link->fragment.text() +
                                            QStringLiteral(")")));

        // Brings the link into view, which relies on it being within the last screenful of the
        // page. It must come before on_screen(), whose result changes with scrolling.
        text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
        QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, on_screen(text, link->fragment));
        QCOMPARE(browser_.opened, QList<QUrl>{QUrl(SITE)});
        QVERIFY(shown.dialog->isVisible());
    }

    // Where the desktop has no browser, a box gives the site's address.
    void the_site_link_without_a_browser_is_told()
    {
        Shown shown;
        QVERIFY(shown.exposed);
        QTextBrowser* text = shown.dialog->text();
        const auto link = find_fragment(text->document(),
                                        [](const QTextFragment& f) { return f.charFormat().anchorHref() == SITE; });
        QVERIFY(link);
        text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
        const MessageBoxRecorder boxes;
        // Takes the recorder away as the handler of https, so the request goes on to the desktop
        // as it would in the program.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, on_screen(text, link->fragment));
        // Restored before the checks: a failed check returns from the method at once, and the
        // tests after it would then run without the recorder.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser_, "open");
        QCOMPARE(boxes.requests().size(), 1);
        const message_box::Request told = boxes.requests().front();
        QCOMPARE(told.icon, QMessageBox::Warning);
        QCOMPARE(told.parent, shown.dialog.get());
        QCOMPARE(told.title, shown.dialog->windowTitle());
        QCOMPARE(told.text, QStringLiteral("Não foi possível abrir o endereço:\n") + SITE);
        QVERIFY(shown.dialog->isVisible());
    }

    void window_is_a_plain_resizable_dialog()
    {
        HelpDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Instruções de uso — ") + APP_NAME);
        QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.size(), QSize(760, 640));
        QCOMPARE(dialog.minimumSize(), QSize(0, 0));
        QVERIFY(!dialog.isModal());
        // With no parent the dialog is a window of its own.
        QVERIFY(dialog.parent() == nullptr);
        QVERIFY(dialog.text()->isReadOnly());
        const auto* box = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(box);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->buttons().front()->text(), QStringLiteral("Fechar"));
        QCOMPARE(box->buttonRole(box->buttons().front()), QDialogButtonBox::RejectRole);
    }

    void closing_only_hides_the_window_as_it_was_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Fechar") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("title bar") << "close";
    }

    void closing_only_hides_the_window_as_it_was()
    {
        QFETCH(QString, how);
        // Made on the heap so that a dialog that deleted itself on closing would be noticed
        // through the QPointer, which turns null. With an object on the stack the same mistake
        // would crash the test.
        auto* dialog = new HelpDialog;
        QPointer<HelpDialog> alive(dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QScrollBar* scroll = dialog->text()->verticalScrollBar();
        // Without room to scroll, the place would be 0 before and after, and the comparison at the
        // end would show nothing.
        QVERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum() / 2);
        const int place = scroll->value();
        const QTextDocument* page = dialog->text()->document();

        if (how == QStringLiteral("button"))
            dialog->findChild<QDialogButtonBox*>()->buttons().front()->click();
        else if (how == QStringLiteral("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
        // A window set to delete itself on closing does so through deleteLater(), so pending
        // deletions must be carried out before `alive` is looked at.
        flush_deletions();
        QVERIFY(alive);
        QVERIFY(!dialog->isVisible());

        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The same document pointer shows that the page was kept, not built again, when the window
        // came back.
        QCOMPARE(dialog->text()->document(), page);
        QCOMPARE(scroll->value(), place);
        delete dialog;
    }
};

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestHelpDialog)
#include "test_help_dialog.moc"
