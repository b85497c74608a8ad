/*
 * Checks the pendant screen against sampled pixels, geometry and font coverage, and saves images
 * of what was checked. The helpers produce fixed sample data; Preview loads it into a model and a
 * screen inside a host widget, then shows the host. The test slots wait for exposure, change the
 * mode or content, let pending events run, and then read the widgets or grab the host, an order
 * that keeps stale layouts out of the results. Expected colours and visible parts follow from the
 * sample data, so a changed event, state or current line can change what the checks must expect.
 */
#include "app/util/rounding.h"
#include "support/listing_lines.h"
#include "support/running_program.h"
#include "support/widget_probe.h"
#include "ui/events/code_view.h"
#include "ui/look/theme.h"
#include "ui/look/tp_icons.h"
#include "ui/pages/backup_page.h"
#include "ui/window/main_window.h"
#include "ui/screen/tp_screen.h"

#include "support/listed.h"

#include <QDir>
#include <QImage>
#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace tp;

// Renders the pendant screen in each of its modes at three scales, with a
// few robots, events and a running program, into PNG files for a person to
// look at (build/screen_preview).
namespace {

// Lies under the build directory that the build passes in as a macro. Saving an image does not
// create directories, so the tests that write here call mkpath first.
const QString PREVIEW_DIR = QStringLiteral(VYR_BUILD_DIR "/screen_preview");
// The pendant's display area at scale 1.
const QSize SCREEN_AREA(776, 422);
// Expected colours for the sample data: a held program, pending faults on the selected robot and a
// current line that waits. They are compared with a tolerance, not exactly.
const QColor HOLD_CELL(QStringLiteral("#f0b30f"));
const QColor ALARM_ICON(QStringLiteral("#d63a32"));
const QColor WAIT_BAR(QStringLiteral("#fff4c2"));
// Drives both the rendering loop and the glyph check, so a mode added here gets a picture and has
// its texts checked. Each entry also becomes part of a file name through file_name().
const QStringList MODES{PROGRAM, ALARMS, SPLIT, MENU, ROBOTS_PAGE, BACKUP_PAGE};
const QString LONG_NAME = QStringLiteral("Solda a ponto da célula 14, manipulador das portas traseiras");

// Uses one timestamp for both the log time and the time of receipt, and joins the raw line from
// the same fields. The first sample gives "2024-05-02 10:04:11 77.28965/04 SYS : Emergência
// acionada na célula".
EventPtr make_event(const QString& robot, const QString& severity, const QString& code, const QString& text,
                    const QString& ts, bool acked = false)
{
    Event ev;
    ev.robot_id = robot;
    ev.severity = severity;
    ev.code = code;
    ev.category = QStringLiteral("SYS");
    ev.text = text;
    ev.log_ts = ts;
    ev.received_at = ts;
    ev.raw = ts + QStringLiteral(" 77.") + code + QStringLiteral(" SYS : ") + text;
    ev.acked = acked;
    return listed(ev);
}

// Newest first, and the order matters: renders_the_message_icons() picks index 0 as a fault, 2 as
// a warning and 3 as an information message. Robot r1 has two unacknowledged faults and r2 has
// one, which match the badge counts set in Preview; the last r1 fault is already acknowledged.
QList<EventPtr> events()
{
    return {
        make_event("r1", "FALHA", "28965/04", "Emergência acionada na célula", "2024-05-02 10:04:11"),
        make_event("r1", "FALHA", "28970/05", "Colisão detectada no eixo 3", "2024-05-02 10:02:40"),
        make_event("r1", "AVISO", "30000/02", "Bateria do encoder fraca", "2024-05-02 09:58:02", true),
        make_event("r1", "INFO", "11111/00", "Programa iniciado", "2024-05-02 09:30:00", true),
        make_event("r2", "FALHA", "28965/04", "Emergência acionada", "2024-05-02 09:20:00"),
        make_event("r1", "FALHA", "28973/04", "Porta da célula aberta", "2024-05-02 09:10:00", true),
    };
}

// What a finished backup of each outcome shows on its row.
QList<std::pair<QString, QString>> backup_outcomes()
{
    // The results keep the order complete, incomplete, failed, because Preview reads them by
    // index. Each pair holds the text and then its colour, both made by the main window's own
    // function, so the preview cannot drift from the wording used there.
    backup::BackupResult done(QStringLiteral("r1"), QStringLiteral("Solda 1"), backup::OK);
    done.files = 412;
    done.bytes = 36900000;
    done.seconds = 48;
    backup::BackupResult partial(QStringLiteral("r2"), QStringLiteral("Solda 2"), backup::INCOMPLETE_STATUS);
    // Together with the two failed files this makes 412, the same total as the complete backup
    // above.
    partial.files = 410;
    partial.failed = {QStringLiteral("UD:/A.cod"), QStringLiteral("UD:/B.cod")};
    backup::BackupResult failed(QStringLiteral("r3"), QStringLiteral("Paletizador"), backup::FAILED);
    failed.error = QStringLiteral("Login recusado: 530 Login incorrect.");
    return {main_window::_result_text(done), main_window::_result_text(partial), main_window::_result_text(failed)};
}

// Lines count from one, so the 6 passed after the listing points at the wait_sig call. That is
// what makes the wait bar appear in the modes that show the program; inserting a line above it
// means raising the number too.
Snapshot held_program()
{
    Snapshot snap = running_program(
        QStringList{
            QStringLiteral("PROGRAM pick PROG_ARM = 1"),
            QStringLiteral("VAR pnt0001j : JOINTPOS FOR ARM[1]"),
            QStringLiteral("BEGIN"),
            QStringLiteral("  MOVE TO pnt0001j"),
            QStringLiteral("  -- espera a peça"),
            QStringLiteral("  wait_sig(I12_PART_OK, ON)"),
            QStringLiteral("  MOVE LINEAR TO pnt0002p"),
            QStringLiteral("END pick"),
        },
        6);
    // The header check for HOLD_CELL depends on this state.
    snap.state = QStringLiteral("Held");
    snap.compiled = QStringLiteral("02-05-24 08:55");
    snap.text_source = QStringLiteral("VD:/mem/PICK.pdl");
    snap.arms = {1, 2};
    return snap;
}

// The screen filling a host that carries the pendant style sheet.
class Preview {
public:
    // `name`: the name of the robot on screen.
    explicit Preview(double s, const QString& name = QStringLiteral("Solda 1"))
        : model(RobotNames{}), screen(new TPScreen(&model, [name] { return names(name); }))
    {
        // The style sheet is set on the host, from which the screen inherits it once the layout
        // has made it a child. The same factor goes to apply_scale() below, so that styling and
        // the screen's own sizes agree.
        host.setStyleSheet(tp_style(s));
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        // The screen is created without a parent; adding it to the host's layout gives it to the
        // host, which then deletes it.
        column->addWidget(screen);
        host.resize(rounding::scaled(SCREEN_AREA.width(), s), rounding::scaled(SCREEN_AREA.height(), s));

        // The events go in before the messages are set below, since unacked_faults() and latest()
        // are asked of this same model.
        model.set_events(events());
        screen->apply_scale(s);
        screen->set_robots({{"r1", name, "10.0.0.11", true},
                            {"r2", "Solda 2", "10.0.0.12", true},
                            {"r3", "Paletizador", "10.0.0.13", false}},
                           QStringLiteral("r1"));
        screen->set_robot_badge("r1", "alarm", 2, "2 falhas pendentes", "Online", "#16a34a");
        screen->set_robot_badge("r2", "alarm", 1, "1 falha pendente", "Online", "#16a34a");
        screen->set_robot_badge("r3", "offline", 0, "Offline", "Offline", "#dc2626");
        screen->set_robot(name, "Online", "#16a34a", "Última leitura sem erros");
        screen->set_read("10:04:12");
        screen->set_snapshot(held_program());
        screen->set_messages(model.unacked_faults(QStringLiteral("r1")), model.latest(QStringLiteral("r1")));
        // One hour in milliseconds, far longer than a test takes, so the notice does not expire
        // between two grabs.
        screen->flash(QStringLiteral("2 falha(s) reconhecida(s) automaticamente"), 3600 * 1000);
        screen->backup_page()->set_robots({{"r1", name, "10.0.0.11"},
                                           {"r2", "Solda 2", "10.0.0.12"},
                                           {"r3", "Paletizador", "10.0.0.13"}});
        // The three rows show different cases: r1 is in progress, with the fraction 0.37 matching
        // the 37% in its text, r2 ended incomplete and r3 failed. The finished rows pass no
        // fraction, and r3 also carries the complete result as its last backup.
        screen->backup_page()->set_status("r1", "Baixando 4/12 · 37%", backup_colors::BLUE, 0.37);
        screen->backup_page()->set_last("r2", "Último: 2024-05-01 18:00 (completo)", backup_colors::GREEN);
        const auto outcomes = backup_outcomes();
        screen->backup_page()->set_status("r2", outcomes.at(1).first, outcomes.at(1).second, std::nullopt);
        screen->backup_page()->set_status("r3", outcomes.at(2).first, outcomes.at(2).second, std::nullopt);
        screen->backup_page()->set_last("r3", outcomes.at(0).first, outcomes.at(0).second);
        host.show();
    }

    // Static, so it needs no Preview object when the screen calls it. The callback holds its own
    // copy of the name, because the constructor's default argument is a temporary that is gone
    // after construction.
    static RobotNames names(const QString& name)
    {
        return {{"r1", name}, {"r2", "Solda 2"}, {"r3", "Paletizador"}};
    }

    // The colour of a point of a part, in an image of the whole host.
    QColor at(const QImage& image, const QWidget* part, const QPoint& inside) const
    {
        // The part must be a descendant of the host for mapTo() to work. The mapped position is
        // used directly as a pixel position, which assumes one image pixel per widget unit.
        return image.pixelColor(part->mapTo(&host, inside));
    }

    // Declared before the host on purpose: members are destroyed in reverse order, so the host and
    // the screen it owns go first, while the model the screen points to still exists.
    EventsModel model;
    QWidget host;
    TPScreen* screen;
};

// Every text a person can read on the widget and its descendants, shown
// now or later: labels, buttons, tabs and tooltips.
QStringList texts_shown(const QWidget& top)
{
    // findChildren() returns descendants but not the widget itself, so the top widget's tooltip is
    // added here. Hidden widgets are included too, which brings in texts of pages not on view.
    QStringList texts{top.toolTip()};
    for (const QWidget* widget : top.findChildren<QWidget*>()) {
        texts.append(widget->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts.append(label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.append(button->text());
        // Tabs are not child widgets, so their texts have to be read from the bar one by one.
        if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                texts.append(tabs->tabText(i));
        }
    }
    return texts;
}

// The characters of `texts` beyond ASCII that `font` has no glyph for.
QString missing_glyphs(const QStringList& texts, const QRawFont& font)
{
    // Works on whole code points, so a symbol outside the basic plane is looked up as one
    // character and not as two surrogates. Each missing character is kept once, and the result is
    // a string so that a failed comparison prints the characters themselves.
    QString missing;
    for (const QString& text : texts) {
        for (const char32_t c : text.toUcs4()) {
            const QString character = QString::fromUcs4(&c, 1);
            if (c > 0x7e && !font.supportsCharacter(c) && !missing.contains(character))
                missing += character;
        }
    }
    return missing;
}

// The font of the family the program relies on, as the machine has it; an
// invalid one when the machine has another family in its place.
QRawFont relied_on(const QString& family, QFont::Weight weight = QFont::Normal)
{
    // Font matching silently substitutes another family when the requested one is absent.
    // Comparing the resolved family name catches that; otherwise the glyph check would report on
    // the wrong font.
    QFont font(family);
    font.setPixelSize(13);
    font.setWeight(weight);
    const QRawFont raw = QRawFont::fromFont(font);
    return raw.familyName() == family ? raw : QRawFont();
}

// Whether a pixel of the image's area has (nearly) that colour.
bool has_colour(const QImage& image, const QRect& area, const QColor& colour)
{
    // QRect's bottom() and right() are the last row and column inside the area, hence the
    // inclusive comparisons. The area has to lie within the image, and an empty one gives false.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixelColor(x, y), colour, 24))
                return true;
    return false;
}

// Lower-casing comes first, so a capital "Ô" is also caught by the replacement of "ô". A mode
// written "A + B" becomes "a_b".
QString file_name(const QString& mode)
{
    QString name = mode.toLower();
    name.replace(QStringLiteral(" + "), QStringLiteral("_"));
    name.replace(QStringLiteral("ô"), QStringLiteral("o"));
    return name;
}

}  // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first, to get its rows. A new test that reads the scale needs such a slot, which can forward to
// renders_every_mode_data().
class TestTpScreenPreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void renders_every_mode_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("0.7") << 0.7;
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.3") << 1.3;
    }

    // Walks one screen through the modes, so each picture also shows that nothing of the previous
    // mode lingers in the checked parts. The colour checks run on the same image that is saved.
    void renders_every_mode()
    {
        QFETCH(double, scale);
        Preview preview(scale);
        QVERIFY(QTest::qWaitForWindowExposed(&preview.host));
        QVERIFY(QDir().mkpath(PREVIEW_DIR));
        TPScreen* screen = preview.screen;

        for (const QString& mode : MODES) {
            screen->set_mode(mode);
            if (mode == ALARMS)
                screen->tabs()->setCurrentIndex(1);  // the history, every event
            // Changing the mode can leave layout and style work queued; running it here makes the
            // grab and the geometry checks see the settled screen.
            QCoreApplication::processEvents();
            const QImage image = preview.host.grab().toImage();

            // The style sheet colours the header by what the screen was handed.
            QVERIFY(near(preview.at(image, screen->cell_state(), QPoint(3, 3)), HOLD_CELL));
            // One pixel near the corner stands for the icon's background. It has the alarm colour
            // because Preview handed over r1's pending faults.
            QVERIFY(near(preview.at(image, screen->msg_icon(), QPoint(3, 3)), ALARM_ICON));
            // The bar is checked just where the program is on view; there it must show, since the
            // current sample line is a wait.
            if (mode == PROGRAM || mode == SPLIT) {
                WaitBar* bar = screen->wait_bar();
                QVERIFY(bar->isVisible());
                // Sampled at the lower right corner, away from the hourglass and the start of the
                // text.
                QVERIFY(near(preview.at(image, bar, QPoint(bar->width() - 3, bar->height() - 3)), WAIT_BAR));
                // The hourglass is painted in the room the text leaves before it.
                const QRect glass = bar->hourglass_rect().toAlignedRect();
                // The glass rectangle was widened to whole pixels, so this also proves that the
                // search for its colours below stays inside the bar's image.
                QVERIFY(bar->contentsRect().contains(glass));
                // The indent must exceed the glass width, or the text would start on top of the
                // picture.
                QVERIFY(bar->indent() > glass.width());
                // The bar is grabbed by itself, so the glass rectangle, given in the bar's own
                // coordinates, needs no mapping. The whole rectangle is searched because the place
                // of each tone shifts with the scale.
                QVERIFY(has_colour(bar->grab().toImage(), glass, tp_icons::WOOD));
                QVERIFY(has_colour(bar->grab().toImage(), glass, tp_icons::SAND));
            }
            // Every part fits the display area: the softkeys are inside it.
            QVERIFY(screen->softkeys()->geometry().bottom() < preview.host.height());

            // The scale is written with one decimal, as in "1.0", and keeps the pictures of the
            // three data rows from overwriting each other.
            const QString file = PREVIEW_DIR + QStringLiteral("/screen_%1_%2.png")
                                                   .arg(file_name(mode))
                                                   .arg(scale, 0, 'f', 1);
            QVERIFY2(image.save(file), qPrintable(file));
        }
    }

    // What the screen shows draws with the fonts it relies on (on Debian,
    // DejaVu from fonts-dejavu-core): a symbol no such font has is painted.
    void every_symbol_shown_has_a_glyph()
    {
        // Normal and bold are looked up separately, since a weight can come from its own font file
        // with its own set of glyphs. A missing family fails the test below instead of skipping
        // it.
        const QRawFont sans = relied_on(QStringLiteral("DejaVu Sans"));
        const QRawFont bold = relied_on(QStringLiteral("DejaVu Sans"), QFont::Bold);
        const QRawFont mono = relied_on(QStringLiteral("DejaVu Sans Mono"));
        QVERIFY2(sans.isValid() && bold.isValid() && mono.isValid(), "fonts-dejavu-core is not installed");
        Preview preview(1.0);
        QVERIFY(QTest::qWaitForWindowExposed(&preview.host));
        TPScreen* screen = preview.screen;
        for (const QString& mode : MODES) {
            screen->set_mode(mode);
            QCoreApplication::processEvents();
            // Collected anew in each mode, as switching can change texts. The backup results are
            // added in full, including any wording the rows do not currently hold.
            QStringList texts = texts_shown(preview.host);
            for (const auto& [text, colour] : backup_outcomes())
                texts.append(text);
            QCOMPARE(missing_glyphs(texts, sans), QString());
            QCOMPARE(missing_glyphs(texts, bold), QString());
        }
        // The loop ends on the backup page, so the program page is brought back before its listing
        // is read. Listing text is checked against the monospaced font alone.
        screen->set_mode(PROGRAM);
        const QStringList listings{screen->code()->toPlainText(), WAITING, READING_OFF};
        QCOMPARE(missing_glyphs(listings, mono), QString());
    }

    // The program page's own messages: the page for a missing text, whose
    // reason is long, and a robot whose program reading is off.
    void renders_the_program_page_messages_data() { renders_every_mode_data(); }

    void renders_the_program_page_messages()
    {
        QFETCH(double, scale);
        Preview preview(scale);
        QVERIFY(QTest::qWaitForWindowExposed(&preview.host));
        QVERIFY(QDir().mkpath(PREVIEW_DIR));
        TPScreen* screen = preview.screen;
        screen->set_mode(PROGRAM);

        Snapshot missing = held_program();
        // Removes the optional listing altogether, which is different from a program with zero
        // lines; the note set below supplies the reason to display.
        missing.lines.reset();
        missing.symbols = {QStringLiteral("I12_PART_OK"), QStringLiteral("O3_GRIP")};
        missing.text_note = QStringLiteral(
            "o controlador não entrega o texto (.pdl) por FTP; o backup UD:/CELL/PROG/PICK.bkp está "
            "desatualizado (diferente do .cod em execução); não foi possível ler o .cod (não é um .cod do C5G)");
        // The actions run in order on the same screen, so the second page replaces the first. They
        // capture by reference and are used up before this function returns.
        const std::pair<QString, std::function<void()>> pages[] = {
            {QStringLiteral("no_text"), [&] { screen->set_snapshot(missing); }},
            {QStringLiteral("reading_off"), [&] { screen->show_reading_off(); }},
        };
        for (const auto& [name, show] : pages) {
            show();
            QCoreApplication::processEvents();
            // A maximum of zero means nothing is wider than the view, so the long reason has to
            // wrap at each scale.
            QCOMPARE(screen->code()->horizontalScrollBar()->maximum(), 0);
            const QString file = PREVIEW_DIR + QStringLiteral("/screen_%1_%2.png").arg(name).arg(scale, 0, 'f', 1);
            QVERIFY2(preview.host.grab().toImage().save(file), qPrintable(file));
        }
    }

    // A program waiting at its last line: the wait bar under the listing and
    // the current line, band, number and arrow whole above it.
    void renders_a_wait_at_the_last_line_data() { renders_every_mode_data(); }

    void renders_a_wait_at_the_last_line()
    {
        QFETCH(double, scale);
        Preview preview(scale);
        QVERIFY(QTest::qWaitForWindowExposed(&preview.host));
        QVERIFY(QDir().mkpath(PREVIEW_DIR));
        TPScreen* screen = preview.screen;
        screen->set_mode(PROGRAM);
        QStringList lines;
        for (int i = 1; i < 60; ++i)
            lines.append(QStringLiteral("  MOVE TO pnt%1").arg(i, 4, 10, QLatin1Char('0')));
        lines.append(QStringLiteral("  wait_sig(I12_PART_OK, ON)"));
        // The line before, without a wait; then the last line, waiting.
        Snapshot reading = held_program();
        reading.lines = lines;
        // Going from 59 to 60 makes the wait bar appear while the listing is already laid out. The
        // bar takes height from the view just as the last line becomes current, which is the case
        // that could leave that line cut off.
        for (const int line : {59, 60}) {
            reading.line = line;
            // The current line is held both in the snapshot and in the last entry of its call
            // chain, so both are moved together. The chain must not be empty here.
            reading.chain.last().second = line;
            screen->set_snapshot(reading);
            QCoreApplication::processEvents();
            QCOMPARE(screen->wait_bar()->isVisibleTo(screen), line == 60);
        }
        QVERIFY(line_in_sight(*screen->code(), 60));
        const QString file = PREVIEW_DIR + QStringLiteral("/screen_wait_last_line_%1.png").arg(scale, 0, 'f', 1);
        QVERIFY2(preview.host.grab().toImage().save(file), qPrintable(file));
    }

    void renders_a_long_robot_name_data() { renders_every_mode_data(); }

    // The header, the tabs, the robots page and the backup page with a
    // robot name of 60 characters and a long alarm text.
    void renders_a_long_robot_name()
    {
        QFETCH(double, scale);
        Preview preview(scale, LONG_NAME);
        // Replaces the messages Preview had set, and passes no latest event, so the long fault
        // text is what the header has to fit.
        preview.screen->set_messages(
            {make_event("r1", "FALHA", "28965/04",
                        "Emergência acionada na célula porque a porta de acesso do lado esquerdo foi aberta durante "
                        "o ciclo automático",
                        "2024-05-02 10:04:11"),
             make_event("r1", "FALHA", "28970/05", "Colisão detectada no eixo 3", "2024-05-02 10:02:40")},
            nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(&preview.host));
        QVERIFY(QDir().mkpath(PREVIEW_DIR));
        TPScreen* screen = preview.screen;

        for (const QString& mode : {PROGRAM, ROBOTS_PAGE, BACKUP_PAGE}) {
            screen->set_mode(mode);
            // A top-level layout raises the window's minimum size to fit its contents, so a name
            // that cannot shrink would enlarge the host. The size comparison below catches that.
            QCoreApplication::processEvents();
            const QImage image = preview.host.grab().toImage();
            // The screen keeps to the display area.
            QCOMPARE(preview.host.size(), QSize(rounding::scaled(SCREEN_AREA.width(), scale),
                                                rounding::scaled(SCREEN_AREA.height(), scale)));

            const QString file = PREVIEW_DIR + QStringLiteral("/screen_long_name_%1_%2.png")
                                                   .arg(file_name(mode))
                                                   .arg(scale, 0, 'f', 1);
            QVERIFY2(image.save(file), qPrintable(file));
        }
    }

    void renders_the_message_icons_data() { renders_every_mode_data(); }

    // The header's message icon and line for each kind of message, one
    // under the other.
    void renders_the_message_icons()
    {
        QFETCH(double, scale);
        Preview preview(scale);
        QVERIFY(QTest::qWaitForWindowExposed(&preview.host));
        QVERIFY(QDir().mkpath(PREVIEW_DIR));
        TPScreen* screen = preview.screen;
        // Each pair is the pending faults and the latest event: a fault, a warning, an information
        // message, and nothing at all. In the middle two the fault list is empty, so the latest
        // event is what is left to show.
        const QList<std::pair<QList<EventPtr>, EventPtr>> messages{
            {{events().at(0)}, nullptr},
            {{}, events().at(2)},
            {{}, events().at(3)},
            {{}, nullptr},
        };
        // Covers the host from its top edge to the end of the message line. The one is added
        // because bottom() is the last row inside: a bottom of 59 means a height of 60.
        const QRect head(QPoint(0, 0), QSize(preview.host.width(), screen->msg_line()->geometry().bottom() + 1));
        // The image starts with undefined pixels and is not filled, which works because the strips
        // have its full width and together its full height.
        QImage sheet(head.width(), head.height() * int(messages.size()), QImage::Format_ARGB32);
        QPainter painter(&sheet);
        for (int i = 0; i < messages.size(); ++i) {
            screen->set_messages(messages.at(i).first, messages.at(i).second);
            QCoreApplication::processEvents();
            // Strip i starts at i times the strip height, so with strips 60 high the third one
            // begins at 120.
            painter.drawImage(0, i * head.height(), preview.host.grab(head).toImage());
        }
        // Painting has to be finished before the image is saved.
        painter.end();
        const QString file = PREVIEW_DIR + QStringLiteral("/screen_messages_%1.png").arg(scale, 0, 'f', 1);
        QVERIFY2(sheet.save(file), qPrintable(file));
    }
};

// Supplies a main() with the application object that widgets need. The .moc include follows
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestTpScreenPreview)
#include "test_tp_screen_preview.moc"
