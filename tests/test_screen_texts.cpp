/*
 * Pins the exact wording of the texts the screen shows, comparing what the tp functions return
 * with full literals, blanks and line breaks included. Most tests build a Snapshot or an event by
 * hand, pass it to one function and compare the returned string, box or look. Where a slot has a
 * twin ending in _data, Qt Test runs the twin first to fill a table, then runs the slot once for
 * each row. The rows share only the helpers and the robot name table at the top. A recurring theme
 * is that control characters from a controller must come out as visible marks such as ^G.
 */
#include "support/running_program.h"
#include "ui/events/event_texts.h"
#include "ui/screen/screen_texts.h"

#include "support/listed.h"

#include <QTest>

#include <memory>
#include <optional>

using tp::BoxText;
using tp::MessageLook;

// Table columns hold their values through Qt's meta-type system, so the optional types used with
// addColumn and QFETCH are declared here. The macro has to stand at global scope, before the first
// use of the type as a column.
Q_DECLARE_METATYPE(std::optional<QStringList>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<Snapshot>)

namespace {

// A running program at `line` of `lines`, waiting in `waiting_in`.
Snapshot running(const std::optional<QStringList>& lines, int line, const QString& waiting_in = {},
                 const QString& inner = {})
{
    Snapshot snap = running_program(lines, line);
    snap.waiting_in = waiting_in;
    snap.inner = inner;
    return snap;
}

// Both stamps are fixed, so no result depends on the clock. Callers vary only the robot, severity,
// code and text; the rest is the same for all events made here.
EventPtr make_event(const QString& robot_id, const QString& severity, const QString& code, const QString& text)
{
    Event ev;
    ev.robot_id = robot_id;
    ev.severity = severity;
    ev.code = code;
    ev.text = text;
    // The raw line is put together from the same code and text, so the two forms of the event
    // agree. For code 28965/04 and text Emergência it reads "2024-05-02 10:00:01 1.28965/04 SYS :
    // Emergência", and log_ts below repeats its leading stamp.
    ev.raw = QStringLiteral("2024-05-02 10:00:01 1.") + code + QStringLiteral(" SYS : ") + text;
    ev.log_ts = QStringLiteral("2024-05-02 10:00:01");
    ev.received_at = QStringLiteral("2024-05-02 10:00:02");
    return listed(ev);
}

// Knows r1 alone. Tests that need a robot without a name use another id and expect that id to be
// shown in place of a name.
const RobotNames NAMES{{QStringLiteral("r1"), QStringLiteral("Solda 1")}};

}  // namespace

// Each private slot is a test of its own and keeps no state in the object, so slots can be added
// or moved freely. A table slot and its twin are tied by name only: renaming one without the other
// leaves the test without its rows.
class TestScreenTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modes_are_their_header_texts()
    {
        // The expected side is spelled out rather than taken from the constants, so a changed
        // header text fails here. The tables further down use the constants themselves and would
        // not notice such a change.
        QCOMPARE(tp::PROGRAM, QStringLiteral("PROGRAMA"));
        QCOMPARE(tp::ALARMS, QStringLiteral("ALARMES"));
        QCOMPARE(tp::SPLIT, QStringLiteral("PROGRAMA + ALARMES"));
        QCOMPARE(tp::MENU, QStringLiteral("MENU"));
        QCOMPARE(tp::ROBOTS_PAGE, QStringLiteral("ROBÔS"));
        QCOMPARE(tp::BACKUP_PAGE, QStringLiteral("BACKUP"));
        QCOMPARE(tp::MENU_PAGES, (QStringList{QStringLiteral("MENU"), QStringLiteral("ROBÔS"), QStringLiteral("BACKUP")}));
        QCOMPARE(tp::WAITING, QStringLiteral("Aguardando a primeira leitura do programa em execução…"));
        // Asks for the single ellipsis character U+2026, so three separate full stops would not
        // pass.
        QVERIFY(tp::WAITING.endsWith(QChar(0x2026)));
    }

    // The match is exact. The refused rows each differ from a mode in one small way, such as
    // letter case, a missing accent or an added line break, so a looser comparison would let one
    // of them through.
    void only_the_six_mode_texts_are_modes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mode");
        QTest::newRow("program") << tp::PROGRAM << true;
        QTest::newRow("split") << tp::SPLIT << true;
        QTest::newRow("robots page") << tp::ROBOTS_PAGE << true;
        QTest::newRow("backup page") << tp::BACKUP_PAGE << true;
        QTest::newRow("softkey label, not a mode") << QStringLiteral("Programa") << false;
        QTest::newRow("without the circumflex") << QStringLiteral("ROBOS") << false;
        QTest::newRow("the desktop's backup key") << QStringLiteral("backup") << false;
        // Guards against a pattern ending in $, which in Qt's regular expressions also matches
        // just before a final line break and would accept this text.
        QTest::newRow("a trailing line break") << QStringLiteral("MENU\n") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void only_the_six_mode_texts_are_modes()
    {
        QFETCH(QString, text);
        QFETCH(bool, mode);
        QCOMPARE(tp::is_mode(text), mode);
    }

    void plc_signal_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("signal");
        QTest::newRow("two digits") << QStringLiteral("I12_START") << true;
        QTest::newRow("four digits, output") << QStringLiteral("O1234_VALVE_1") << true;
        // The first underscore is the separator and the second counts as the required word
        // character. That is why I12__ passes while I12_ further down fails.
        QTest::newRow("underscores after the first") << QStringLiteral("I12__") << true;
        QTest::newRow("accented letters are word characters") << QStringLiteral("I12_VÁLVULA") << true;
        // U+0661 and U+0662 are Arabic-Indic digits. The row requires digits in the Unicode sense,
        // so narrowing the check to 0-9 would break it.
        QTest::newRow("digits of another script") << QStringLiteral("O\u0661\u0662_PORTA") << true;
        QTest::newRow("one digit") << QStringLiteral("I1_START") << false;
        QTest::newRow("five digits") << QStringLiteral("I12345_START") << false;
        QTest::newRow("lower case") << QStringLiteral("i12_start") << false;
        QTest::newRow("nothing after the underscore") << QStringLiteral("I12_") << false;
        QTest::newRow("another letter") << QStringLiteral("X12_START") << false;
        QTest::newRow("no underscore") << QStringLiteral("I12START") << false;
        QTest::newRow("more text after a blank") << QStringLiteral("I12_START more") << false;
        QTest::newRow("a trailing line break") << QStringLiteral("I12_START\n") << false;
        // The dollar sign is not a word character and is not skipped at either end, so a name that
        // merely contains a valid signal is refused.
        QTest::newRow("a dollar sign") << QStringLiteral("$I12_START") << false;
        QTest::newRow("a dollar sign at the end") << QStringLiteral("I12_START$") << false;
    }

    void plc_signal_names()
    {
        QFETCH(QString, name);
        QFETCH(bool, signal);
        QCOMPARE(tp::is_plc_signal(name), signal);
    }

    // Each row checks two functions on one state. Whenever held is true the shown word is HOLD,
    // whatever the controller's spelling; otherwise the state passes through as it came, apart
    // from Running, which is shortened to Run, and control characters, which are marked.
    void held_and_state_words_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Running") << QStringLiteral("Running") << false << QStringLiteral("Run");
        // Held is recognised in any of the letter cases tried here, but the shortening to Run is
        // case-sensitive: running in lower case stays as it is.
        QTest::newRow("running in lower case") << QStringLiteral("running") << false << QStringLiteral("running");
        QTest::newRow("Held") << QStringLiteral("Held") << true << QStringLiteral("HOLD");
        QTest::newRow("held with more words") << QStringLiteral("HELD by stop") << true << QStringLiteral("HOLD");
        QTest::newRow("hold") << QStringLiteral("hold") << true << QStringLiteral("HOLD");
        QTest::newRow("Hold") << QStringLiteral("Hold") << true << QStringLiteral("HOLD");
        // Shows that held is decided by the whole word and not by its beginning. A plain prefix
        // test for hold would wrongly catch Holding, yet further words after HELD are allowed by
        // the row above.
        QTest::newRow("Holding is not held") << QStringLiteral("Holding") << false << QStringLiteral("Holding");
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("another word") << QStringLiteral("Ready") << false << QStringLiteral("Ready");
        // Marks use caret notation, where the letter is the character's code plus 64. Escape is
        // 27, giving 91 or [, so the sequence ESC [2J shows as ^[[2J; bell is 7, giving 71 or G.
        QTest::newRow("a controller's control characters show as marks")
            << QString::fromLatin1("Ready\x1b[2J\x07") << false << QStringLiteral("Ready^[[2J^G");
    }

    void held_and_state_words()
    {
        QFETCH(QString, state);
        QFETCH(bool, held);
        QFETCH(QString, shown);
        Snapshot snap;
        snap.state = state;
        QCOMPARE(tp::is_held(snap), held);
        QCOMPARE(tp::state_text(snap), shown);
    }

    void chain_and_origin_texts()
    {
        // Frames keep the order of the list and are joined by an arrow, which appears only between
        // two frames. One frame therefore has no arrow, and an empty chain gives an empty text
        // rather than a placeholder.
        QCOMPARE(tp::chain_text({{QStringLiteral("A"), 57}, {QStringLiteral("B"), 12}}), QStringLiteral("A (57) → B (12)"));
        QCOMPARE(tp::chain_text({{QStringLiteral("A"), 1}}), QStringLiteral("A (1)"));
        QCOMPARE(tp::chain_text({}), QString());

        // One snapshot is changed step by step, so the order of the statements matters. It goes
        // through neither part, source only, both, and compile time only; the line break must
        // appear only when both parts are there.
        Snapshot snap;
        QCOMPARE(tp::origin_text(snap), QString());
        snap.text_source = QStringLiteral("cópia .pdl");
        QCOMPARE(tp::origin_text(snap), QStringLiteral("Texto: cópia .pdl"));
        snap.compiled = QStringLiteral("02-05-24 09:00");
        QCOMPARE(tp::origin_text(snap), QStringLiteral("Compilado em 02-05-24 09:00\nTexto: cópia .pdl"));
        snap.text_source.clear();
        QCOMPARE(tp::origin_text(snap), QStringLiteral("Compilado em 02-05-24 09:00"));

        // What the controller named shows its control characters as marks.
        QCOMPARE(tp::chain_text({{QString::fromLatin1("A\x1b[2J"), 5}, {QString::fromLatin1("B\x07\r"), 6}}),
                 QStringLiteral("A^[[2J (5) → B^G^M (6)"));
        // The literal is split in two because a hexadecimal escape takes in every hex digit that
        // follows. Written as one piece, the 09 of the time would be read as part of the \x01
        // escape.
        snap.compiled = QString::fromLatin1("02-05-24\x01" "09:00");
        // The NUL sits in the middle of the text, so the test also fails if the text is cut there
        // as a C string would be. It shows as ^@, with .bkp still after it.
        snap.text_source = QStringLiteral("backup UD:/x") + QChar(0) + QStringLiteral(".bkp");
        QCOMPARE(tp::origin_text(snap), QStringLiteral("Compilado em 02-05-24^A09:00\nTexto: backup UD:/x^@.bkp"));
    }

    void wait_bar_data()
    {
        QTest::addColumn<std::optional<QStringList>>("lines");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("waiting_in");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<std::optional<QString>>("expected");

        const QStringList pick{QStringLiteral("PROGRAM pick"), QStringLiteral("BEGIN"),
                               QStringLiteral("  wait_sig(I12_PART, ON)  -- peça presente"),
                               QStringLiteral("  WAIT FOR $DIN[5] OR $DIN[6]"), QStringLiteral("  check_io(O7_DOOR, OFF)"),
                               QStringLiteral("  wait_sig(I12_PART)"), QStringLiteral("  MOVE TO pnt0001j")};
        // No routine is given, yet the bar appears, because the source line itself is a wait on a
        // signal. The value after the comma becomes "= ON", and the trailing -- comment of the
        // line is left out.
        QTest::newRow("a signal and its value, no routine")
            << std::optional(pick) << 3 << QString() << QString()
            << std::optional(QStringLiteral("Aguardando PLC:  I12_PART = ON      (linha 3)"));
        QTest::newRow("a signal without value, in a routine")
            << std::optional(pick) << 6 << QStringLiteral("wait_sig") << QString()
            << std::optional(QStringLiteral("Aguardando PLC:  I12_PART      (linha 6, wait_sig)"));
        // The condition is quoted whole, without looking for one signal in it, and gets no "=
        // value" part. The routine name goes beside the line number, as it does for the signal
        // calls.
        QTest::newRow("a WAIT FOR condition as a whole, with no value")
            << std::optional(pick) << 4 << QStringLiteral("ROT") << QString()
            << std::optional(QStringLiteral("Aguardando PLC:  $DIN[5] OR $DIN[6]      (linha 4, ROT)"));
        // O7_DOOR has one digit, a form is_plc_signal refuses for I1_START. It is still shown
        // because the line calls check_io, the very routine waited in. The inner frame text is not
        // shown when a signal was found.
        QTest::newRow("a signal argument of the routine waited in")
            << std::optional(pick) << 5 << QStringLiteral("check_io") << QStringLiteral("check_io: Sleeping")
            << std::optional(QStringLiteral("Aguardando PLC:  O7_DOOR = OFF      (linha 5, check_io)"));
        QTest::newRow("stopped in a routine, with its inner frame")
            << std::optional(pick) << 7 << QStringLiteral("MOVE_SAFE") << QStringLiteral("DELAY: Sleeping")
            << std::optional(QStringLiteral("Parado em MOVE_SAFE  —  DELAY: Sleeping   (linha 7)"));
        QTest::newRow("stopped in a routine, no inner frame")
            << std::optional(pick) << 7 << QStringLiteral("MOVE_SAFE") << QString()
            << std::optional(QStringLiteral("Parado em MOVE_SAFE   (linha 7)"));
        // The fallback needs no source text: the line number comes from the snapshot, so 12 is
        // shown although there are no lines to look it up in.
        QTest::newRow("stopped, without source text")
            << std::optional<QStringList>() << 12 << QStringLiteral("MOVE_SAFE") << QString()
            << std::optional(QStringLiteral("Parado em MOVE_SAFE   (linha 12)"));
        // Expects an empty optional, which is different from an optional holding an empty text.
        // With neither a wait on the line nor a routine there is no bar, even though an inner
        // frame is set.
        QTest::newRow("nothing to wait for: an inner frame alone shows nothing")
            << std::optional(pick) << 7 << QString() << QStringLiteral("DELAY: Sleeping") << std::optional<QString>();
        QTest::newRow("nothing at all") << std::optional<QStringList>() << 0 << QString() << QString()
                                        << std::optional<QString>();
        QTest::newRow("a controller's control characters show as marks")
            << std::optional<QStringList>() << 7 << QString::fromLatin1("MOVE\x1b[2J") << QString::fromLatin1("DELAY\x07")
            << std::optional(QStringLiteral("Parado em MOVE^[[2J  —  DELAY^G   (linha 7)"));
    }

    void wait_bar()
    {
        QFETCH(std::optional<QStringList>, lines);
        QFETCH(int, line);
        QFETCH(QString, waiting_in);
        QFETCH(QString, inner);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(tp::wait_bar_text(running(lines, line, waiting_in, inner)), expected);
    }

    void page_for_a_missing_text_data()
    {
        QTest::addColumn<Snapshot>("snap");
        QTest::addColumn<QString>("expected");

        // Fills every section of the page. Of the three symbols only I12_X has the form of a
        // signal, so $SPD_OVR and pnt0001j are dropped. Each line of the page is either blank or
        // starts with --, and the last one carries no line break.
        Snapshot worked;
        worked.program = QStringLiteral("A");
        worked.line = 57;
        worked.waiting_in = QStringLiteral("W");
        worked.text_note = QStringLiteral("R");
        worked.chain = {{QStringLiteral("A"), 57}, {QStringLiteral("B"), 12}};
        worked.symbols = {QStringLiteral("$SPD_OVR"), QStringLiteral("I12_X"), QStringLiteral("pnt0001j")};
        QTest::newRow("the worked layout") << worked
                                           << QStringLiteral("-- A\n"
                                                             "-- Linha em execução: 57   (parado em W)\n"
                                                             "\n"
                                                             "-- Texto do programa indisponível: R.\n"
                                                             "\n"
                                                             "-- Pilha de chamadas:\n"
                                                             "--   A  linha 57\n"
                                                             "--   B  linha 12\n"
                                                             "\n"
                                                             "-- Sinais usados neste programa:\n"
                                                             "--   I12_X");

        // The smallest page. A missing note is replaced by "origem não definida", and the call
        // chain heading stays even with no frames under it, while the signals heading disappears
        // along with its blank line.
        Snapshot bare;
        bare.program = QStringLiteral("P");
        bare.line = 3;
        QTest::newRow("no note, no routine, no chain, no signals")
            << bare
            << QStringLiteral("-- P\n"
                              "-- Linha em execução: 3\n"
                              "\n"
                              "-- Texto do programa indisponível: origem não definida.\n"
                              "\n"
                              "-- Pilha de chamadas:");

        // Eight symbols go in and three come out: O33_B, I12_A and O33_B again. The others fail on
        // lower case, one digit, five digits, nothing after the underscore, and a dollar sign. The
        // list is neither sorted nor freed of repeats.
        Snapshot signals_kept = bare;
        signals_kept.chain = {{QStringLiteral("P"), 3}};
        signals_kept.symbols = {QStringLiteral("O33_B"),   QStringLiteral("i12_lower"), QStringLiteral("I1_ONE"),
                                QStringLiteral("I12345_X"), QStringLiteral("I12_"),     QStringLiteral("I12_$X"),
                                QStringLiteral("I12_A"),  QStringLiteral("O33_B")};
        QTest::newRow("signals in the order of the symbols, repeats kept")
            << signals_kept
            << QStringLiteral("-- P\n"
                              "-- Linha em execução: 3\n"
                              "\n"
                              "-- Texto do programa indisponível: origem não definida.\n"
                              "\n"
                              "-- Pilha de chamadas:\n"
                              "--   P  linha 3\n"
                              "\n"
                              "-- Sinais usados neste programa:\n"
                              "--   O33_B\n"
                              "--   I12_A\n"
                              "--   O33_B");

        Snapshot hostile;
        hostile.program = QString::fromLatin1("P\x1b[2J");
        hostile.line = 4;
        hostile.waiting_in = QString::fromLatin1("W\x07");
        // The note ends in a carriage return, which is marked before the sentence is closed, so
        // the page reads "negado^M." with the stop after the mark.
        hostile.text_note = QStringLiteral("o controlador recusou o programa compilado (.cod): 550 ") + QChar(0)
                            + QString::fromLatin1("\x01 negado\r");
        // The second name ends in a line break. It has to come out as R^J on its own row, since a
        // real break would split the frame and leave "linha 9" on a line without the leading --.
        hostile.chain = {{QString::fromLatin1("P\x1b[2J"), 4}, {QString::fromLatin1("R\n"), 9}};
        QTest::newRow("a controller's control characters show as marks")
            << hostile
            << QStringLiteral("-- P^[[2J\n"
                              "-- Linha em execução: 4   (parado em W^G)\n"
                              "\n"
                              "-- Texto do programa indisponível: o controlador recusou o programa compilado (.cod): "
                              "550 ^@^A negado^M.\n"
                              "\n"
                              "-- Pilha de chamadas:\n"
                              "--   P^[[2J  linha 4\n"
                              "--   R^J  linha 9");
    }

    // The sentence ends in one stop, whether or not the quoted reply brings one.
    void page_for_a_missing_text_ends_its_note_once_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("sentence");

        const QString refused = QStringLiteral("o controlador recusou o programa compilado (.cod): ");
        QTest::newRow("reply without a stop") << refused + "550 Negado" << refused + "550 Negado.";
        QTest::newRow("reply with a stop") << refused + "550 REF_COD.COD: not available (simulated)."
                                           << refused + "550 REF_COD.COD: not available (simulated).";
        // An ellipsis closes the sentence as well, so a reply that was cut short gets no stop
        // after it.
        QTest::newRow("reply cut short") << refused + QString::fromUtf8("550 muito longo…")
                                         << refused + QString::fromUtf8("550 muito longo…");
    }

    void page_for_a_missing_text_ends_its_note_once()
    {
        QFETCH(QString, note);
        QFETCH(QString, sentence);
        Snapshot snap;
        snap.program = QStringLiteral("P");
        snap.text_note = note;
        // The page is split so that only the sentence is compared. Index 3 is the fourth line,
        // after the program name, the running line and a blank one. Using value() gives an empty
        // text if the page is shorter, so the comparison fails instead of the index being out of
        // range.
        const QStringList lines = tp::no_text_message(snap).split(u'\n');
        QCOMPARE(lines.value(3), QStringLiteral("-- Texto do programa indisponível: ") + sentence);
    }

    void page_for_a_missing_text()
    {
        QFETCH(Snapshot, snap);
        QFETCH(QString, expected);
        QCOMPARE(tp::no_text_message(snap), expected);
    }

    void running_program_box_data()
    {
        QTest::addColumn<std::optional<Snapshot>>("snap");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");

        // No reading at all and a good reading without a program give the same title and sentence.
        // Only a failed reading differs, by showing its error in place of the sentence.
        QTest::newRow("no reading") << std::optional<Snapshot>() << QStringLiteral("Programa")
                                    << QStringLiteral("Sem programa de movimento ativo.");
        Snapshot failed;
        failed.error = QStringLiteral("Pasta VD:/mem não encontrada");
        QTest::newRow("a failed reading shows its error") << std::optional(failed) << QStringLiteral("Programa")
                                                          << QStringLiteral("Pasta VD:/mem não encontrada");
        Snapshot idle;
        idle.ok = true;
        QTest::newRow("no motion program") << std::optional(idle) << QStringLiteral("Programa")
                                           << QStringLiteral("Sem programa de movimento ativo.");

        // The reading carries an error as well, which must not appear: with a program to show, the
        // error is ignored.
        Snapshot full;
        full.ok = true;
        full.error = QStringLiteral("não mostrado: a pilha vale mais");
        full.arm = 2;
        // The arm row exists because there is more than one arm. It names the chosen one, ARM2,
        // and lists the rest without it; the snapshots below with a single arm have no such row.
        full.arms = {1, 2, 3};
        full.main = QStringLiteral("MAIN_CELL");
        // The box shows the state as it was reported, whereas state_text would shorten this one to
        // Run.
        full.state = QStringLiteral("Running");
        // The outermost frame comes first. Each further frame gets one more arrow, so the depth
        // can be read from the row: none for MAIN_CELL, one for PICK, two for GRIP.
        full.chain = {{QStringLiteral("MAIN_CELL"), 40}, {QStringLiteral("PICK"), 12}, {QStringLiteral("GRIP"), 3}};
        full.program = QStringLiteral("GRIP");
        full.line = 3;
        full.lines = QStringList{QStringLiteral("ROUTINE grip"), QStringLiteral("BEGIN"),
                                 QStringLiteral("    \tclose_hand(I12_OK)  ")};
        full.waiting_in = QStringLiteral("close_hand");
        full.inner = QStringLiteral("DELAY: Sleeping");
        full.compiled = QStringLiteral("02-05-24 09:00");
        full.text_source = QStringLiteral("VD:/mem/GRIP.pdl");
        QTest::newRow("every row")
            << std::optional(full) << QStringLiteral("Programa em execução")
            << QStringLiteral("Braço: ARM2   (também tem ARM1, ARM3: tecla ARM / F4)\n"
                              "Programa principal (P:): MAIN_CELL\n"
                              "Estado: Running\n"
                              "\n"
                              "Pilha de chamadas:\n"
                              "   MAIN_CELL   linha 40\n"
                              "   → PICK   linha 12\n"
                              "   → → GRIP   linha 3\n"
                              "\n"
                              "Parado em: close_hand  (DELAY: Sleeping)\n"
                              "\n"
                              "Linha 3:  close_hand(I12_OK)\n"
                              "\n"
                              "GRIP compilado em 02-05-24 09:00\n"
                              "Texto: VD:/mem/GRIP.pdl");

        // What the reader makes of a motion program listed without a call chain.
        Snapshot unchained;
        // A program name is enough for the running title even though the chain is empty; the
        // heading of the chain stays with nothing under it. Having no routine and no text source
        // removes those rows and the blank line that goes with the first.
        unchained.ok = true;
        unchained.arm = 1;
        unchained.arms = {1};
        unchained.main = QStringLiteral("CELL_MAIN");
        unchained.program = QStringLiteral("CELL_MAIN");
        unchained.state = QStringLiteral("Running");
        unchained.line = 2;
        unchained.lines = QStringList{QStringLiteral("BEGIN"), QStringLiteral("  MOVE TO pHome")};
        unchained.compiled = QStringLiteral("2024-03-01 08:15:00");
        QTest::newRow("a motion program without a call chain")
            << std::optional(unchained) << QStringLiteral("Programa em execução")
            << QStringLiteral("Programa principal (P:): CELL_MAIN\n"
                              "Estado: Running\n"
                              "\n"
                              "Pilha de chamadas:\n"
                              "\n"
                              "Linha 2:  MOVE TO pHome\n"
                              "\n"
                              "CELL_MAIN compilado em 2024-03-01 08:15:00");

        // A break inside the running line shows as the listing marks it.
        Snapshot broken = unchained;
        broken.compiled.clear();
        // Trimming has to come before marking. The form feed at the end counts as white space and
        // vanishes, while the return in the middle stays and becomes ^M; marking first would leave
        // a ^L at the end.
        broken.lines = QStringList{QStringLiteral("BEGIN"), QStringLiteral("  a := 1\r-- b\f")};
        QTest::newRow("a CR inside the running line")
            << std::optional(broken) << QStringLiteral("Programa em execução")
            << QStringLiteral("Programa principal (P:): CELL_MAIN\n"
                              "Estado: Running\n"
                              "\n"
                              "Pilha de chamadas:\n"
                              "\n"
                              "Linha 2:  a := 1^M-- b");

        // The reverse of the case without a chain: here there are frames but no program name, and
        // the box still counts as running. The rows for main program and state are kept with
        // nothing after the colon, trailing blank included.
        Snapshot single;
        single.ok = true;
        single.arm = 1;
        single.arms = {1};
        single.chain = {{QStringLiteral("MAIN"), 7}};
        single.waiting_in = QStringLiteral("WAIT_PLC");
        // Without a compile time the source follows the routine row directly. The blank line
        // belongs to the compile row and appears only with it.
        single.text_source = QStringLiteral("decodificado do .cod");
        QTest::newRow("one arm, one frame, empty names, a source without compile time")
            << std::optional(single) << QStringLiteral("Programa em execução")
            << QStringLiteral("Programa principal (P:): \n"
                              "Estado: \n"
                              "\n"
                              "Pilha de chamadas:\n"
                              "   MAIN   linha 7\n"
                              "\n"
                              "Parado em: WAIT_PLC\n"
                              "Texto: decodificado do .cod");

        // What the controller named and worded shows its control characters as marks.
        Snapshot hostile;
        hostile.ok = true;
        hostile.arm = 1;
        hostile.arms = {1};
        hostile.main = QString::fromLatin1("MAIN\x1b[2J");
        hostile.state = QString::fromLatin1("Ready\x07");
        hostile.chain = {{QString::fromLatin1("MAIN\x1b[2J"), 7}, {QStringLiteral("SUB") + QChar(0), 2}};
        hostile.program = QStringLiteral("SUB") + QChar(0);
        hostile.waiting_in = QString::fromLatin1("W\x01");
        hostile.inner = QString::fromLatin1("DELAY\r");
        hostile.compiled = QString::fromLatin1("02-05-24\x7f");
        // U+2028 is a line separator outside the range that caret notation covers, so it is
        // written as its code point between angle quotes. Delete, in the compile time above, has a
        // caret form of its own, ^?.
        hostile.text_source = QString::fromUtf16(u"backup UD:/x\u2028.bkp");
        QTest::newRow("a controller's control characters show as marks")
            << std::optional(hostile) << QStringLiteral("Programa em execução")
            << QStringLiteral("Programa principal (P:): MAIN^[[2J\n"
                              "Estado: Ready^G\n"
                              "\n"
                              "Pilha de chamadas:\n"
                              "   MAIN^[[2J   linha 7\n"
                              "   → SUB^@   linha 2\n"
                              "\n"
                              "Parado em: W^A  (DELAY^M)\n"
                              "\n"
                              "SUB^@ compilado em 02-05-24^?\n"
                              "Texto: backup UD:/x‹U+2028›.bkp");
        Snapshot refused;
        // An error may quote the controller's reply, so it is marked like the other texts. This
        // takes the path of a failed reading, where the whole box text is the error.
        refused.error = QString::fromLatin1("FtpTransientError: 450 \x1b[31mocupado\x07");
        QTest::newRow("a reason quoting the controller's reply")
            << std::optional(refused) << QStringLiteral("Programa")
            << QStringLiteral("FtpTransientError: 450 ^[[31mocupado^G");
    }

    void running_program_box()
    {
        QFETCH(std::optional<Snapshot>, snap);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QCOMPARE(tp::chain_box(snap), (BoxText{title, text}));
    }

    void event_box_names_the_robot()
    {
        const EventPtr known = make_event(QStringLiteral("r1"), QStringLiteral("FALHA"), QStringLiteral("28965/04"),
                                     QStringLiteral("Emergência"));
        // The expected text comes from describe, so this checks which name is handed over and not
        // the layout of the description. A change of that layout needs no change here.
        QCOMPARE(tp::event_box(*known, NAMES), (BoxText{QStringLiteral("Evento"), describe(known->event(), QStringLiteral("Solda 1"))}));
        const EventPtr unknown = make_event(QStringLiteral("9f00aa11"), QStringLiteral("INFO"), QString(), QStringLiteral("x"));
        QCOMPARE(tp::event_box(*unknown, NAMES).text, describe(unknown->event(), QStringLiteral("9f00aa11")));
    }

    // The columns are the inputs first, then three parts of the look. The literals given here
    // without a QString wrapper are turned into one by Qt Test, reading them as UTF-8, so they fit
    // the QString columns.
    void message_line_data()
    {
        QTest::addColumn<int>("pending");  // pending faults, newest first: 28965/04 "Falha 1", "Falha 2", ...
        QTest::addColumn<QString>("latest_severity");  // empty: no latest event
        QTest::addColumn<QString>("latest_code");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");

        QTest::newRow("nothing") << 0 << QString() << QString() << "none" << "✓" << "Sem mensagens";
        QTest::newRow("one pending fault, no suffix")
            << 1 << QString() << QString() << "alarm" << "⚠\nALARM" << "28965/4: Falha 1";
        // The suffix counts the faults not shown, one less than the number pending: two give (+1),
        // three give (+2), and a single fault gives none.
        QTest::newRow("two pending faults") << 2 << QString() << QString() << "alarm" << "⚠\nALARM"
                                            << "28965/4: Falha 1    (+1)";
        QTest::newRow("three pending faults") << 3 << QString() << QString() << "alarm" << "⚠\nALARM"
                                              << "28965/4: Falha 1    (+2)";
        QTest::newRow("pending wins over the latest event")
            << 1 << "INFO" << "11111/00" << "alarm" << "⚠\nALARM" << "28965/4: Falha 1";
        // Severity decides the kind: FALHA is an alarm, AVISO a warning, and anything else, known
        // or not, is information.
        QTest::newRow("latest fault") << 0 << "FALHA" << "28970/05" << "alarm" << "⚠\nALARM" << "28970/5: Último";
        QTest::newRow("latest warning") << 0 << "AVISO" << "30000/02" << "warning" << "i\nWARNING"
                                        << "30000/2: Último";
        // The part of the code after the slash is shown as a number, so 00 becomes 0, just as 04
        // becomes 4 in the rows above.
        QTest::newRow("latest information") << 0 << "INFO" << "11111/00" << "info" << "i\nINFO" << "11111/0: Último";
        QTest::newRow("another severity is information")
            << 0 << "ALERTA" << "11111/00" << "info" << "i\nINFO" << "11111/0: Último";
        QTest::newRow("no code: the text alone") << 0 << "INFO" << "" << "info" << "i\nINFO" << "Último";
        // The slash is written even when the code has none, with nothing after it. Only an empty
        // code drops the whole prefix.
        QTest::newRow("a code without a slash") << 0 << "INFO" << "11111" << "info" << "i\nINFO" << "11111/: Último";
    }

    void message_line()
    {
        QFETCH(int, pending);
        QFETCH(QString, latest_severity);
        QFETCH(QString, latest_code);
        QFETCH(QString, kind);
        QFETCH(QString, icon);
        QFETCH(QString, text);

        QList<EventPtr> faults;
        // Fault 1 is appended first and so stands for the newest. The rows expect "Falha 1" on the
        // line, which shows that the head of the list is taken and not its end.
        for (int i = 1; i <= pending; ++i)
            faults.append(make_event(QStringLiteral("r1"), QStringLiteral("FALHA"), QStringLiteral("28965/04"),
                                QStringLiteral("Falha %1").arg(i)));
        // An empty severity in the row stands for no latest event and becomes a null pointer, not
        // an event with empty fields.
        const EventPtr latest = latest_severity.isEmpty()
                                    ? EventPtr()
                                    : make_event(QStringLiteral("r1"), latest_severity, latest_code, QStringLiteral("Último"));
        const MessageLook look = tp::message_look(faults, latest, NAMES);
        QCOMPARE(look.kind, kind);
        QCOMPARE(look.icon, icon);
        QCOMPARE(look.text, text);
        // Repeats the rule of the line: the first pending fault wins over the latest event. The
        // tooltip must describe the same event as the text, and is empty when there is neither.
        const EventPtr shown = pending > 0 ? faults.first() : latest;
        QCOMPARE(look.tooltip, shown ? describe(shown->event(), QStringLiteral("Solda 1")) : QString());
    }

    // The controller's words: control characters show as marks on the line.
    void message_line_marks_a_controllers_control_characters()
    {
        // The length is given because the text holds a NUL, at which a plain C string would end.
        // It counts 18 characters: 6 for "Falha ", 5 for the escape sequence, 3 single controls
        // and 4 for " fim". Changing the text means counting again.
        const EventPtr ev = make_event(QStringLiteral("r1"), QStringLiteral("FALHA"), QStringLiteral("28965/04"),
                                       QString::fromLatin1("Falha \x1b[31m\x07\0\x01 fim", 18));
        QCOMPARE(tp::message_look({ev}, {}, NAMES).text, QStringLiteral("28965/4: Falha ^[[31m^G^@^A fim"));
    }

    void message_tooltip_names_an_unknown_robot_by_its_id()
    {
        const EventPtr ev = make_event(QStringLiteral("deadbeef"), QStringLiteral("FALHA"), QStringLiteral("1/1"),
                                  QStringLiteral("x"));
        QCOMPARE(tp::message_look({ev}, {}, NAMES).tooltip, describe(ev->event(), QStringLiteral("deadbeef")));
    }

    void copied_lines()
    {
        // The wording has its plural in brackets, so one line and several lines use the same
        // sentence and only the number changes.
        QCOMPARE(tp::copied_text(3), QStringLiteral("3 linha(s) copiada(s)"));
        QCOMPARE(tp::copied_text(1), QStringLiteral("1 linha(s) copiada(s)"));
    }
};

// Supplies main, which creates the application object and runs the slots. The moc output is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header; without it the class's meta-object code would be missing at link time.
QTEST_MAIN(TestScreenTexts)
#include "test_screen_texts.moc"
