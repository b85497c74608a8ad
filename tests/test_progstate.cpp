/*
 * Exercises the functions that turn controller listings and compiled program bytes into records,
 * locate the user program that is running, and judge whether a source copy belongs to a compiled
 * file. Small helpers build inputs from slash-separated specs and flatten results into one string,
 * so a table row can hold a whole expected record and a failure prints it in full. Most slots come
 * in pairs, a `_data` table and the test run once per row. One test without a table follows the
 * complete path in order: decode the bytes, parse both listings, pick the motion program, find its
 * position, then resolve a shortened owner name through the caller's symbols.
 */
#include "app/program/progstate.h"

#include "app/cod/cod_reader.h"
#include "app/util/codepage.h"
#include "support/program_listings.h"

#include <QTest>

#include <algorithm>

using namespace progstate;

namespace {

// One line per program: name;attributes;state;line;arm;frames, each frame as
// routine,owner,line,kind,status and frames apart by " | ".
QString describe(const QList<ActiveProgram>& programs)
{
    QStringList out;
    for (const ActiveProgram& p : programs) {
        QStringList frames;
        for (const Frame& f : p.chain)
            frames.append(QStringList{f.routine, f.owner, QString::number(f.line), f.kind, f.status}.join(u','));
        // Empty fields are still written, so a program without attributes or frames reads
        // "P;;;0;0;" and a missing value cannot shift the others.
        out.append(QStringList{p.name, p.attributes, p.state, QString::number(p.line), QString::number(p.arm),
                               frames.join(QStringLiteral(" | "))}
                       .join(u';'));
    }
    return out.join(u'\n');
}

// One line per loaded program, by name: name;codfile;varfile;ctime.
QString describe(const LoadedMap& loaded)
{
    QStringList out;
    for (const LoadedProgram& p : loaded)
        out.append(QStringList{p.name, p.codfile, p.varfile, p.ctime}.join(u';'));
    return out.join(u'\n');
}

// program;line;main;state;waiting_in;status;inner;chain as owner:line pairs, or "absent".
QString describe(const std::optional<Position>& pos)
{
    // "absent" keeps a missing position apart from one whose fields are empty, which would print
    // as bare semicolons.
    if (!pos)
        return QStringLiteral("absent");
    QStringList chain;
    for (const auto& [owner, line] : pos->chain)
        chain.append(owner + u':' + QString::number(line));
    return QStringList{pos->program, QString::number(pos->line), pos->main, pos->state, pos->waiting_in,
                       pos->status, pos->inner, chain.join(u',')}
        .join(u';');
}

// "name/attributes/arm" to an active program.
QList<ActiveProgram> programs_of(const QStringList& specs)
{
    QList<ActiveProgram> programs;
    for (const QString& spec : specs) {
        const QStringList f = spec.split(u'/');
        // State and line are fixed because the tests that use this helper look at name, attributes
        // and arm alone. A spec must have all three parts, since at() does not accept an index
        // past the end.
        programs.append(ActiveProgram(f.at(0), f.at(1), QStringLiteral("Running"), 1, f.at(2).toInt()));
    }
    return programs;
}

// "routine/owner/line/kind/status" to a motion program M on its line 7.
ActiveProgram program_with_chain(const QStringList& frames)
{
    ActiveProgram program(QStringLiteral("M"), QStringLiteral("Hold"), QStringLiteral("Running"), 7, 1);
    for (const QString& spec : frames) {
        const QStringList f = spec.split(u'/');
        program.chain.append(Frame(f.at(0), f.at(1), f.at(2).toInt(), f.at(3), f.at(4)));
    }
    return program;
}

// "name/codfile" to a loaded-program map.
LoadedMap loaded_of(const QStringList& specs)
{
    LoadedMap loaded;
    for (const QString& spec : specs) {
        // split keeps empty parts, so "PECA_LONGA_C/" yields a second part that is empty: a
        // program loaded without a code file.
        const QStringList f = spec.split(u'/');
        loaded.insert(f.at(0), LoadedProgram(f.at(0), f.at(1)));
    }
    return loaded;
}

QStringList sorted(const QSet<QString>& set)
{
    // A QSet has no fixed order, so the names are sorted before they are compared with an expected
    // list. The order is by character code, upper case before lower case.
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

// Ten box-drawing characters, exactly the rule the parser skips; the rows below show that eleven
// are treated as ordinary text.
const QString RULE = QString(10, QChar(0x2500));

}  // namespace

class TestProgstate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_wait_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("value");

        // Everything from the first "--" on is cut before the search, so a wait inside a comment
        // does not count.
        QTest::newRow("comment only") << "   -- WAIT FOR $DIN[1]" << false << "" << "";
        QTest::newRow("blank") << " \t " << false << "" << "";
        // A name containing "wait" is a wait call only with an argument list behind it.
        QTest::newRow("no wait") << "x := WaitTime + 1" << false << "" << "";
        QTest::newRow("wait for, comment") << "  WAIT FOR $DIN[12] = ON   -- peça presente" << true
                                           << "$DIN[12] = ON" << "";
        QTest::newRow("wait for, lower case") << "wait for  i3_ok" << true << "i3_ok" << "";
        QTest::newRow("wait for, tabs") << "Wait\tFor\t$FMI[2]" << true << "$FMI[2]" << "";
        // WAIT must begin a word, otherwise the tail of AWAIT would match.
        QTest::newRow("await for") << "AWAIT FOR x" << false << "" << "";
        QTest::newRow("wait for, nothing after") << "WAIT FOR" << false << "" << "";
        QTest::newRow("wait call, two args") << "WaitSignal($DIN[5], ON)" << true << "$DIN[5]" << "ON";
        QTest::newRow("wait call, one arg") << "wait_di(I12_PartOk)" << true << "I12_PartOk" << "";
        // The name may carry "wait" anywhere and in any case. The arguments are split at the first
        // comma only: A is the condition and the rest, "B, C", stays together as the value.
        QTest::newRow("wait call, three args") << "ESPERA_WAIT(A, B, C)" << true << "A" << "B, C";
        QTest::newRow("wait call, blanks") << "  WaitSig ( $DOUT[3] ,  off )  " << true << "$DOUT[3]" << "off";
        QTest::newRow("wait call, unicode name") << "aguarda_wait(Sinal_ç, on)" << true << "Sinal_ç" << "on";
        // A parenthesis inside the arguments makes the call unreadable for this pattern, and the
        // result is nothing rather than a part such as "f(x".
        QTest::newRow("wait call, nested parens") << "WaitSig(f(x), ON)" << false << "" << "";
        // Quotes do not protect the dashes: what remains is "WaitMsg('a", which has no closing
        // parenthesis and so is no wait call.
        QTest::newRow("dashes in a quote cut the line") << "WaitMsg('a--b', ON)" << false << "" << "";
        // WAIT FOR is looked for in the whole line before wait calls are tried. It therefore wins
        // on either side of one, and a call behind it becomes the condition text.
        QTest::newRow("wait for before a wait call") << "WAIT FOR WaitSig(b, ON)" << true << "WaitSig(b, ON)" << "";
        QTest::newRow("wait call before wait for") << "WaitSig(b, ON); WAIT FOR c" << true << "c" << "";
        QTest::newRow("leftmost wait call") << "WaitA(x) WaitB(y, ON)" << true << "x" << "";
    }

    void parse_wait()
    {
        QFETCH(QString, line);
        QFETCH(bool, found);
        QFETCH(QString, condition);
        QFETCH(QString, value);

        // The namespace must be spelled out: inside the class the plain name finds the test slot
        // of the same name, which hides the function despite the using directive.
        const auto result = progstate::parse_wait(line);
        QCOMPARE(result.has_value(), found);
        if (found)
            QCOMPARE(*result, std::pair(condition, value));
    }

    void call_args_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QStringList>("args");

        // Commas split only at the outermost level, so those inside f(b, c) and arr[1, 2] stay
        // within their argument. The routine name is matched without regard to case.
        QTest::newRow("nested calls and indexes")
            << "Proc(a, f(b, c), arr[1, 2])" << "proc" << QStringList{"a", "f(b, c)", "arr[1, 2]"};
        // An empty argument between commas keeps its place so that later positions stay right,
        // whereas a trailing comma adds nothing.
        QTest::newRow("empty argument") << "Proc(a,,b)" << "Proc" << QStringList{"a", "", "b"};
        QTest::newRow("trailing comma") << "Proc(a, b,)" << "Proc" << QStringList{"a", "b"};
        QTest::newRow("no arguments") << "Proc()" << "Proc" << QStringList{};
        QTest::newRow("blank arguments") << "Proc(   )" << "Proc" << QStringList{};
        // When the comment cuts off the closing parenthesis, the arguments collected so far are
        // still returned, the last one trimmed.
        QTest::newRow("unclosed before comment") << "Proc(a, b -- c)" << "Proc" << QStringList{"a", "b"};
        QTest::newRow("not called") << "Other(a)" << "Proc" << QStringList{};
        // MyProc and ProcX are passed over because only part of the name agrees. PROC is taken
        // even with a blank before its parenthesis.
        QTest::newRow("whole name only") << "MyProc(x) ProcX(y) PROC (z)" << "proc" << QStringList{"z"};
        QTest::newRow("first call counts") << "Proc(1) + Proc(2)" << "Proc" << QStringList{"1"};
        // The dot in the name must be matched as a dot. As a pattern it would also fit "axb" and
        // give 1 instead of 2.
        QTest::newRow("special characters literal") << "axb(1) a.b(2)" << "a.b" << QStringList{"2"};
        // The walk does not know quotes, so the comma inside the string splits it and each half
        // keeps its quote mark.
        QTest::newRow("quotes are plain text") << "Msg('a,b')" << "Msg" << QStringList{"'a", "b'"};
        QTest::newRow("closing bracket ends the walk") << "Proc(a)) + 1, 2" << "Proc" << QStringList{"a"};
        QTest::newRow("call inside the comment") << "x := 1 -- Proc(a)" << "Proc" << QStringList{};
    }

    void call_args()
    {
        QFETCH(QString, line);
        QFETCH(QString, routine);
        QFETCH(QStringList, args);
        QCOMPARE(progstate::call_args(line, routine), args);
    }

    // The sample cell's listings as the controller writes them, in code page 850.
    void parse_listings_of_a_controller()
    {
        // The bytes are decoded before parsing, because the parser works on characters: the ç in
        // "PeçaOk" is a single cp850 byte.
        const QList<ActiveProgram> programs =
            progstate::parse_prog_data(codepage::decode(program_listings::progdata(), QStringLiteral("cp850")));
        // Programs and frames are expected in listing order, with the innermost frame first.
        // LOGGER has no frames, so its chain stays empty.
        const QList<ActiveProgram> expected{
            ActiveProgram(QStringLiteral("CELL_MAIN"), QStringLiteral("Hold,Detached"), QStringLiteral("Running"), 42, 1,
                          {Frame(QStringLiteral("WAIT_DI"), QStringLiteral("LIB_ESPERA~"), 17, QStringLiteral("Routine"),
                                 QString::fromUtf8("Aguardando I12_PeçaOk")),
                           Frame(QStringLiteral("PICK"), QStringLiteral("PECA_LONGA~"), 33, QStringLiteral("Call"),
                                 QStringLiteral("-")),
                           Frame(QStringLiteral("CELL_MAIN"), QStringLiteral("CELL_MAIN"), 42, QStringLiteral("Main"),
                                 QStringLiteral("-"))}),
            ActiveProgram(QStringLiteral("LOGGER"), QStringLiteral("Detached"), QStringLiteral("Running"), 3, 0),
            ActiveProgram(QStringLiteral("ARM2_MAIN"), QStringLiteral("Hold"), QStringLiteral("Paused"), 12, 2,
                          {Frame(QStringLiteral("ARM2_MAIN"), QStringLiteral("ARM2_MAIN"), 12, QStringLiteral("Main"),
                                 QStringLiteral("Em pausa"))}),
        };
        QCOMPARE(programs, expected);

        const LoadedMap loaded = progstate::parse_mem_data(codepage::decode(program_listings::memdata(), QStringLiteral("cp850")));
        // This check has to precede the lookups below: it proves the keys exist, and QCOMPARE
        // leaves the test on failure, so none of the iterators dereferenced there is the end
        // iterator.
        QCOMPARE(loaded.keys(), (QStringList{"ARM2_MAIN", "CELL_MAIN", "LIB_ESPERA", "PECA_LONGA_A", "PECA_LONGA_B",
                                             "PECA_LONGA_C"}));
        QCOMPARE(*loaded.find(QStringLiteral("CELL_MAIN")),
                 LoadedProgram(QStringLiteral("CELL_MAIN"), QStringLiteral("UD:\\CELL\\CELL_MAIN.COD"),
                               QStringLiteral("UD:\\CELL\\CELL_MAIN.VAR"), QStringLiteral("2024-03-01 08:15:00")));
        QCOMPARE(loaded.find(QStringLiteral("PECA_LONGA_B"))->ctime, QStringLiteral("2024-03-02 09:30:00"));
        // This entry has only a variable file. It is in the map, but its empty code file path
        // keeps it out of the candidates further down.
        QCOMPARE(*loaded.find(QStringLiteral("PECA_LONGA_C")),
                 LoadedProgram(QStringLiteral("PECA_LONGA_C"), {}, QStringLiteral("UD:\\CELL\\PECA_LONGA_C.VAR")));
        QCOMPARE(loaded.find(QStringLiteral("LIB_ESPERA"))->ctime, QString());

        // The motion program of arm 1 stands in a shortened owner, called from CELL_MAIN.
        const auto pos = progstate::position(*motion_program(programs, 1));
        QCOMPARE(describe(pos), QString::fromUtf8("PECA_LONGA~;33;CELL_MAIN;Running;WAIT_DI;Aguardando I12_PeçaOk;;"
                                                  "CELL_MAIN:42,PECA_LONGA~:33"));
        QCOMPARE(progstate::candidates(QStringLiteral("PECA_LONGA~"), loaded), (QStringList{"PECA_LONGA_A", "PECA_LONGA_B"}));
        // CELL_MAIN is the caller, so the names stored in its code decide between the two
        // candidates. They include PECA_LONGA_B, which therefore beats PECA_LONGA_A although that
        // comes first.
        const QSet<QString> caller = progstate::cod_symbols(program_listings::cod("CELL_MAIN", {"PECA_LONGA_B"}));
        QCOMPARE(progstate::resolve(QStringLiteral("PECA_LONGA~"), loaded, caller), QStringLiteral("PECA_LONGA_B"));
    }

    void parse_prog_data_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("programs");

        QTest::newRow("empty") << "" << "";
        // Until a "Program" header is seen there is no record to fill, so the attribute line, the
        // chain opener and its frame are all dropped.
        QTest::newRow("lines before the first header")
            << "Hold 1 0 0 0% Run 1 x\nCall Chain for program P\nr P 1 Main -\nProgram P:" << "P;;;0;0;";
        QTest::newRow("a header alone") << "Program P:\nProgram Q:   " << "P;;;0;0;\nQ;;;0;0;";
        // The attribute line gives attributes, arm, state and line: Hold, 1, Run and 5. A second
        // such line must not overwrite them.
        QTest::newRow("first attribute line counts")
            << "Program P:\nHold 1 0 0 10% Run 5 x\nHold 2 0 0 10% Stop 6 y" << "P;Hold;Run;5;1;";
        // Sysvars closes the chain, after which an attribute line is recognised again. It is
        // accepted because the program has none yet.
        QTest::newRow("attribute line after a closed chain")
            << "Program P:\nCall Chain for program P\nr P 3 Main -\nSysvars\nHold 1 0 0 10% Run 5 x"
            << "P;Hold;Run;5;1;r,P,3,Main,-";
        QTest::newRow("attribute line inside a chain is a frame")
            << "Program P:\nCall Chain for program P\nHold 1 0 0 10% Run 5 x" << "P;;;0;0;Hold,1,0,0,10% Run 5 x";
        // A new header closes the open chain, so the same text that was a frame in the row above
        // is now the attribute line of Q.
        QTest::newRow("header closes the chain")
            << "Program P:\nCall Chain for program P\nProgram Q:\nHold 1 0 0 10% Run 5 x"
            << "P;;;0;0;\nQ;Hold;Run;5;1;";
        // The table header would fit the frame columns with 12 as its line, so it has to be
        // recognised by its words.
        QTest::newRow("table header skipped") << "Program P:\nCall Chain for program P\nCall Owner 12 Main -"
                                              << "P;;;0;0;";
        QTest::newRow("rule skipped") << "Program P:\nCall Chain for program P\n" + RULE + " x 1 y z" << "P;;;0;0;";
        QTest::newRow("longer rule fits the frame columns")
            << "Program P:\nCall Chain for program P\n" + RULE + QChar(0x2500) + " x 1 y z"
            << "P;;;0;0;" + RULE + QChar(0x2500) + ",x,1,y,z";
        QTest::newRow("indented lines ignored")
            << " Program P:\nProgram Q:\n Hold 1 0 0 10% Run 5 x\nCall Chain for program Q\n r Q 3 Main -\nr Q 4 Main -"
            << "Q;;;0;0;r,Q,4,Main,-";
        QTest::newRow("indented opener ignored") << "Program P:\n Call Chain for program P\nr P 3 Main -" << "P;;;0;0;";
        // A line that does not fit is skipped without closing the chain, so the frame after the
        // blank line is still collected.
        QTest::newRow("short, non-digit and blank lines skipped")
            << "Program P:\nCall Chain for program P\nr P 3 Main\nr P x Main -\n\nr P 4 Main -"
            << "P;;;0;0;r,P,4,Main,-";
        // The status is the rest of the line: blanks at its ends go, blanks between its words
        // stay.
        QTest::newRow("status of several words")
            << "Program P:\nCall Chain for program P\nr P 3 Call  aguardando   sinal  \t"
            << "P;;;0;0;r,P,3,Call,aguardando   sinal";
        QTest::newRow("colon in the name") << "Program a:b:" << "a:b;;;0;0;";
        QTest::newRow("two spaces after Program") << "Program  P:" << "";
        QTest::newRow("text after the colon") << "Program P: x" << "";
        // Three closers are tried in turn: an indented "$" name, a line starting with "<", and an
        // indented Sysvars. Each new opener resumes the chain and keeps earlier frames, so frames
        // 2, 3 and 4 are missing only because each follows a closer.
        QTest::newRow("closers")
            << "Program P:\nCall Chain for program P\nr P 1 Main -\n  $X\nr P 2 Main -\n"
               "Call Chain for program P\n<DIR> x\nr P 3 Main -\nCall Chain for program P\n\tSysvars\nr P 4 Main -"
            << "P;;;0;0;r,P,1,Main,-";
        // Both values exceed 2147483647, the largest int. The lines still count as an attribute
        // line and a frame, with 0 in place of the number.
        QTest::newRow("numbers too large count as 0")
            << "Program P:\nHold 99999999999 0 0 1% Run 4294967296 x\nCall Chain for program P\nr P 99999999999 Main -"
            << "P;Hold;Run;0;0;r,P,0,Main,-";
        QTest::newRow("digits of another script")
            << QString::fromUtf8("Program P:\nHold ٢ 0 0 1% Run ٤٢ x") << "P;Hold;Run;42;2;";
        // Vertical tab, U+2028, the file separator 0x1c and a lone carriage return each end a
        // line, not just the line feed.
        QTest::newRow("every line break")
            << QString::fromUtf8("Program P:\x0bHold 1 0 0 1% Run 5 x\u2028Call Chain for program P\x1cr P 3 Main -\r")
            << "P;Hold;Run;5;1;r,P,3,Main,-";
    }

    void parse_prog_data()
    {
        QFETCH(QString, text);
        QFETCH(QString, programs);
        QCOMPARE(describe(progstate::parse_prog_data(text)), programs);
    }

    void parse_mem_data_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("loaded");

        QTest::newRow("empty") << "" << "";
        // Paths end at the first blank and the time after its date and clock parts, so the
        // trailing "x" and "extra" are dropped. Blanks and tabs both serve as indentation.
        QTest::newRow("one block")
            << "A (P,L)  x\n  Codfile: UD:\\A.COD  x\n\tVarfile:\tUD:\\A.VAR\n  CTime: 2024-01-02 03:04:05 extra"
            << "A;UD:\\A.COD;UD:\\A.VAR;2024-01-02 03:04:05";
        // A second block of the same name updates the entry instead of replacing it: the code file
        // becomes X2, while the time of the first block survives because the second has none.
        QTest::newRow("name listed twice")
            << "A (P,L)\n  Codfile: X1\n  CTime: 2024-01-01 00:00:00\nB (P,L)\nA (V,-)\n  Codfile: X2"
            << "A;X2;;2024-01-01 00:00:00\nB;;;";
        QTest::newRow("dash keeps the earlier time") << "A (P,L)\n  CTime: 2024-01-01 00:00:00\n  CTime: -"
                                                     << "A;;;2024-01-01 00:00:00";
        QTest::newRow("lines before the first header") << "  Codfile: X\n  CTime: 2024-01-01 00:00:00\nA (P,L)"
                                                       << "A;;;";
        // Field lines must be indented and spelled in exact case, so none of these three reaches
        // the entry.
        QTest::newRow("column 0 and other case ignored") << "A (P,L)\nCodfile: X\n  codfile: Y\n  CTIME: 2024-01-01 00:00:00"
                                                         << "A;;;";
        // The flags before the comma are two letters, so the line is not taken as a header. A
        // stays the current program and receives the code file that follows.
        QTest::newRow("wide header is no header") << "A (P,L)\nB (PP,L)\n  Codfile: X" << "A;X;;";
        QTest::newRow("malformed time ignored") << "A (P,L)\n  CTime: 2024-1-01 00:00:00" << "A;;;";
    }

    void parse_mem_data()
    {
        QFETCH(QString, text);
        QFETCH(QString, loaded);
        QCOMPARE(describe(progstate::parse_mem_data(text)), loaded);
    }

    void motion_programs_data()
    {
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QString>("by_arm");
        QTest::addColumn<int>("arm");
        QTest::addColumn<QString>("chosen");

        QTest::newRow("empty") << QStringList{} << "" << 1 << "";
        QTest::newRow("none holdable") << QStringList{"A/Detached/1", "B/hold/1"} << "" << 1 << "";
        // Within an arm the listing order decides: B is also holdable but must not replace A.
        QTest::newRow("first holdable of an arm") << QStringList{"A/Detached,Hold/1", "B/Hold/1"} << "1=A" << 1 << "A";
        // Arm 3 has only a Detached program and so gets no entry. The map orders the others by
        // arm, whatever their listing order.
        QTest::newRow("arms ascending") << QStringList{"B/Hold/2", "X/Detached/3", "A/Hold/1"} << "1=A,2=B" << 2 << "B";
        // With no motion program on arm 3, the choice falls back to the lowest arm that has one,
        // here A on arm 1.
        QTest::newRow("missing arm gives the lowest") << QStringList{"B/Hold/2", "A/Hold/1"} << "1=A,2=B" << 3 << "A";
    }

    void motion_programs()
    {
        QFETCH(QStringList, programs);
        QFETCH(QString, by_arm);
        QFETCH(int, arm);
        QFETCH(QString, chosen);

        QStringList arms;
        const QMap<int, ActiveProgram> motions = progstate::motion_programs(programs_of(programs));
        for (auto it = motions.begin(); it != motions.end(); ++it)
            arms.append(QString::number(it.key()) + u'=' + it->name);
        QCOMPARE(arms.join(u','), by_arm);
        // motion_program needs no qualifier, since no slot of this class bears that name.
        const auto motion = motion_program(programs_of(programs), arm);
        QCOMPARE(motion ? motion->name : QString(), chosen);
    }

    void position_data()
    {
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QString>("position");

        QTest::newRow("no frames") << QStringList{} << "M;7;M;Running;;;;";
        QTest::newRow("one main frame") << QStringList{"M/M/40/Main/-"} << "M;40;M;Running;;-;;M:40";
        QTest::newRow("library routine inside a call")
            << QStringList{"W/LIB/17/Routine/S", "PICK/P/33/Call/-", "M/M/42/Main/-"}
            << "P;33;M;Running;W;S;;M:42,P:33";
        // With two library frames, the waiting routine is B, the one the user program called
        // itself. The status S comes from the innermost frame A, which is also named in the inner
        // field as "A: S".
        QTest::newRow("two frames inside the user frame")
            << QStringList{"A/L1/5/Routine/S", "B/L2/6/Routine/-", "PICK/P/33/Call/-", "M/M/42/Main/-"}
            << "P;33;M;Running;B;S;A: S;M:42,P:33";
        // A dash as the innermost status means none: inner stays empty, and the "x" of the outer
        // library frame is not used in its place.
        QTest::newRow("no status of the innermost")
            << QStringList{"A/L1/5/Routine/-", "B/L2/6/Routine/x", "PICK/P/33/Call/-", "M/M/42/Main/-"}
            << "P;33;M;Running;B;-;;M:42,P:33";
        QTest::newRow("other kind owned by a user program")
            << QStringList{"X/P/8/Routine/x", "PICK/P/33/Call/-", "M/M/42/Main/-"} << "P;8;M;Running;;x;;M:42,P:33";
        QTest::newRow("deep frames of other owners")
            << QStringList{"Z/L/1/Routine/z", "Y/L/2/Routine/-", "M/M/42/Main/-"} << "M;42;M;Running;Y;z;Z: z;M:42";
        // The kind Chamada counts as a call frame just like Call.
        QTest::newRow("Chamada") << QStringList{"C/P/3/Chamada/-", "M/M/4/Main/-"} << "P;3;M;Running;;-;;M:4,P:3";
        // Kinds are compared in case, so "call" is no user frame and none is left. A chain without
        // one gives no position, unlike an empty chain.
        QTest::newRow("no program frame") << QStringList{"Z/L/1/Routine/z", "C/P/3/call/-"} << "absent";
    }

    void position()
    {
        QFETCH(QStringList, frames);
        QFETCH(QString, position);
        QCOMPARE(describe(progstate::position(program_with_chain(frames))), position);
    }

    void candidates_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("plain owner") << "PECA_LONGA_B" << QStringList{"PECA_LONGA_B"};
        // An owner without a tilde is a full name and is returned as it stands, without asking
        // whether it is loaded.
        QTest::newRow("plain owner not loaded") << "NAO_EXISTE" << QStringList{"NAO_EXISTE"};
        // The tilde marks a cut-off name; the part before it is compared as a prefix without
        // regard to case. PECA_LONGA_C fits too but has no code file. The order is that of the
        // map, upper case before lower case.
        QTest::newRow("shortened") << "PECA_LONGA~" << QStringList{"PECA_LONGA_B", "peca_longa_a"};
        QTest::newRow("shortened in lower case") << "peca_l~" << QStringList{"PECA_LONGA_B", "peca_longa_a"};
        // The prefix is empty here, so it fits each loaded name, and only the missing code file
        // still excludes one.
        QTest::newRow("tilde alone") << "~" << QStringList{"OUTRO", "PECA_LONGA_B", "peca_longa_a"};
        QTest::newRow("no match") << "XYZ~" << QStringList{};
    }

    void candidates()
    {
        QFETCH(QString, owner);
        QFETCH(QStringList, names);
        const LoadedMap loaded = loaded_of({"PECA_LONGA_B/UD:\\B.COD", "peca_longa_a/UD:\\A.COD", "PECA_LONGA_C/",
                                            "OUTRO/UD:\\O.COD"});
        QCOMPARE(progstate::candidates(owner, loaded), names);
        // With nothing loaded, a shortened owner has no candidates, while a full name still yields
        // itself.
        QCOMPARE(progstate::candidates(owner, {}).isEmpty(), owner.endsWith(u'~'));
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("has_symbols");
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<QString>("resolved");

        // When nothing fits, the owner comes back unchanged, tilde included, so the result is
        // still a name that can be shown.
        QTest::newRow("no candidate") << "Z~" << false << QStringList{} << "Z~";
        // A single candidate is taken even though the symbols do not mention it; they matter only
        // for a choice between several.
        QTest::newRow("one candidate, whatever the symbols") << "Q~" << true << QStringList{"X"} << "Q_ONLY";
        QTest::newRow("symbols name the second") << "P_~" << true << QStringList{"P_B"} << "P_B";
        // The candidates' order decides, not that of the symbols: P_B comes before P_C.
        QTest::newRow("symbols name two") << "P_~" << true << QStringList{"P_C", "P_B"} << "P_B";
        // Missing, empty and unhelpful symbols all lead to the first candidate, P_A.
        QTest::newRow("no symbols") << "P_~" << false << QStringList{} << "P_A";
        QTest::newRow("empty symbols") << "P_~" << true << QStringList{} << "P_A";
        QTest::newRow("symbols name none") << "P_~" << true << QStringList{"X"} << "P_A";
        QTest::newRow("symbols compared in case") << "P_~" << true << QStringList{"p_b"} << "P_A";
        QTest::newRow("plain owner") << "P_B" << true << QStringList{"P_C"} << "P_B";
    }

    void resolve()
    {
        QFETCH(QString, owner);
        QFETCH(bool, has_symbols);
        QFETCH(QStringList, symbols);
        QFETCH(QString, resolved);

        const LoadedMap loaded = loaded_of({"P_A/a", "P_B/b", "P_C/c", "Q_ONLY/q"});
        // No symbols at all and an empty set are distinct inputs, and the optional lets the rows
        // cover both.
        const auto caller = has_symbols ? std::optional(QSet<QString>(symbols.begin(), symbols.end())) : std::nullopt;
        QCOMPARE(progstate::resolve(owner, loaded, caller), resolved);
    }

    void cod_symbols_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("names");

        // A name is stored as a length byte followed by that many characters: 5, then ABCDE.
        QTest::newRow("length agrees") << QByteArray("\x05" "ABCDE") << QStringList{"ABCDE"};
        // The size 9 must be given because the data holds a zero byte, at which the constructor
        // would otherwise stop. The literal is split after \x03 because the letter a would be read
        // as a further hex digit.
        QTest::newRow("stored case kept") << QByteArray("\x03" "aBc\x00\x03" "x_$", 9) << QStringList{"aBc", "x_$"};
        // Six name characters follow a length of 5, so the byte is no length, and ABCDE must not
        // be cut out of the longer word.
        QTest::newRow("name runs on") << QByteArray("\x05" "ABCDEF") << QStringList{};
        QTest::newRow("runs on with a digit") << QByteArray("\x05" "ABCDE1") << QStringList{};
        QTest::newRow("runs on with _ and $") << QByteArray("\x05" "ABCDE_\x00\x05" "ABCDE$", 15) << QStringList{};
        // A0 runs on into the B's and is rejected. The character 0 is byte 48 and exactly 48 B's
        // follow it, so a search resuming inside the rejected name would report them as a name.
        QTest::newRow("search goes on behind a longer name")
            << QByteArray("\x02" "A0") + QByteArray(48, 'B') << QStringList{};
        QTest::newRow("found after a rejected one") << QByteArray("\x05" "ABCDEF\x03XYZ") << QStringList{"XYZ"};
        // 0x40 is 64, so the length byte and the characters agree.
        QTest::newRow("64 characters") << QByteArray("\x40") + QByteArray(64, 'A') << QStringList{QString(64, u'A')};
        QTest::newRow("length byte 1") << QByteArray("\x01" "AB") << QStringList{};
        // The length agrees, yet a single character is too short to count as a name; two are
        // enough, as the next row shows.
        QTest::newRow("one character") << QByteArray("\x01" "A") << QStringList{};
        QTest::newRow("two characters") << QByteArray("\x02" "AB") << QStringList{"AB"};
        QTest::newRow("digit first") << QByteArray("\x03" "12a") << QStringList{};
        QTest::newRow("duplicates once") << QByteArray("\x02" "AB\x00\x02" "AB", 7) << QStringList{"AB"};
    }

    void cod_symbols()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, names);
        QCOMPARE(sorted(progstate::cod_symbols(data)), names);
    }

    void cod_comments_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("comments");

        // A comment is stored behind the bytes 01 0A, begins with two dashes and ends at a zero
        // byte. Size 10 includes that zero, and the blanks at the ends are trimmed.
        QTest::newRow("one") << QByteArray("\x01\x0a-- abc \x00", 10) << QStringList{"-- abc"};
        QTest::newRow("no NUL") << QByteArray("\x01\x0a-- abc") << QStringList{};
        // Byte 0x87 is ç in code page 850, so the text is decoded and not taken as Latin-1 or
        // UTF-8.
        QTest::newRow("code page 850") << QByteArray("\x01\x0a-- pe\x87" "a\x00", 10)
                                       << QStringList{QString::fromUtf8("-- peça")};
        QTest::newRow("dashes and blanks") << QByteArray("\x01\x0a--   \x00", 8) << QStringList{"--"};
        QTest::newRow("line feed inside") << QByteArray("\x01\x0a-- a\nb\x00", 9) << QStringList{"-- a\nb"};
        QTest::newRow("in file order") << QByteArray("xx\x01\x0a--1\x00yy\x01\x0a--2\x00", 16)
                                       << QStringList{"--1", "--2"};
        // Size 11 leaves out the zero byte the compiler puts behind the literal; with it the
        // second comment would be terminated and reported.
        QTest::newRow("last without NUL") << QByteArray("\x01\x0a--1\x00\x01\x0a--2", 11) << QStringList{"--1"};
        QTest::newRow("no dashes") << QByteArray("\x01\x0a- x\x00", 6) << QStringList{};
    }

    void cod_comments()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, comments);
        QCOMPARE(progstate::cod_comments(data), comments);
    }

    void prop_date_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("date");

        QTest::newRow("first line wins") << QStringList{"--$PROP_DATE:a$", "--$PROP_DATE:b$"} << true << "a";
        // The date runs from the tag to the next $ and is trimmed, so the first of the two tags
        // gives "a".
        QTest::newRow("first tag of a line") << QStringList{"x --$PROP_DATE: a $ --$PROP_DATE:b$"} << true << "a";
        // A tag that is never closed does not end the search; the next line still supplies its
        // date.
        QTest::newRow("tag without closing $") << QStringList{"--$PROP_DATE: a", "--$PROP_DATE:c$"} << true << "c";
        // A blank date is found but empty, which differs from no tag at all. text_matches_cod has
        // rows for both cases.
        QTest::newRow("blank date") << QStringList{"--$PROP_DATE:   $"} << true << "";
        // The tag must follow the dashes directly, so a blank between them and the $ makes it an
        // ordinary comment.
        QTest::newRow("none") << QStringList{"PROGRAM p", "-- $PROP_DATE:a$"} << false << "";
        QTest::newRow("no lines") << QStringList{} << false << "";
    }

    void prop_date()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, found);
        QFETCH(QString, date);
        QCOMPARE(progstate::prop_date(lines), found ? std::optional(date) : std::nullopt);
    }

    void count_lines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("count");

        QTest::newRow("none") << QStringList{} << 0;
        QTest::newRow("all blank") << QStringList{"", " \t"} << 0;
        // Only blank lines at the end are left out: the count runs to the last line with text,
        // "b", giving 3.
        QTest::newRow("blank in the middle counts") << QStringList{"a", "", "b", "", "  "} << 3;
        // The separator 0x1c counts as white space, so a line holding nothing else is blank.
        QTest::newRow("separator is blank") << QStringList{"a", QString(QChar(0x1c))} << 1;
    }

    void count_lines()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, count);
        QCOMPARE(progstate::count_lines(lines), count);
    }

    void text_matches_cod_data()
    {
        QTest::addColumn<QStringList>("copy");
        QTest::addColumn<QByteArray>("cod");
        QTest::addColumn<bool>("matches");

        const QByteArray cod = program_listings::cod("PECA", {"PECA_LONGA_B"});
        // The text the program was compiled from reads as the decoder writes it.
        const QStringList source = cod::decode(cod).lines;
        const qsizetype date = 0;
        const qsizetype declaration = source.indexOf(QStringLiteral("  contador, PECA_LONGA_B : INTEGER"));
        const qsizetype begin = source.indexOf(QStringLiteral("BEGIN"));
        const qsizetype comment = source.indexOf(QString::fromUtf8("  -- pega a peça"));
        const qsizetype call = source.indexOf(QStringLiteral("  PECA_LONGA_B(contador)"));
        // indexOf returns -1 for a line that is not there, and these values are used as subscripts
        // below. The check also fixes the layout the rows depend on, with comment and call in the
        // body after BEGIN.
        QVERIFY(declaration > 0 && begin > declaration && comment > begin && call > comment);
        // Each call works on its own copy, so a row differs from the source in one line and the
        // source stays intact for the next.
        const auto edited = [&](qsizetype at, const QString& line) {
            QStringList copy = source;
            copy[at] = line;
            return copy;
        };

        QTest::newRow("its own source") << source << cod << true;
        QTest::newRow("empty copy") << QStringList{} << cod << false;
        QTest::newRow("no BEGIN line") << edited(begin, QStringLiteral("INICIO")) << cod << false;
        QTest::newRow("BEGIN with blanks, lower case") << edited(begin, QStringLiteral("  begin\t")) << cod << true;
        QTest::newRow("BEGIN and a comment") << edited(begin, QStringLiteral("BEGIN -- x")) << cod << false;
        // Blank lines at the end do not affect the comparison, in keeping with count_lines.
        QTest::newRow("blank lines at the end") << source + QStringList{"", "  "} << cod << true;
        QStringList longer_head = source;
        longer_head.insert(declaration, QStringLiteral("  extra : INTEGER"));
        QTest::newRow("extra declaration line") << longer_head << cod << false;
        // Taking out a body line restores the total length. What still differs is that BEGIN
        // stands one line lower, so this row tests its place apart from the line count.
        longer_head.removeOne(QStringLiteral("  contador := 2"));
        QTest::newRow("BEGIN elsewhere, same length") << longer_head << cod << false;
        QTest::newRow("extra statement at the end") << source + QStringList{"  contador := 3"} << cod << false;
        // Comments are compared without the blanks at their ends but otherwise exactly, as the row
        // in other case shows.
        QTest::newRow("comment with other blanks at its ends")
            << edited(comment, QString::fromUtf8("-- pega a peça   ")) << cod << true;
        QTest::newRow("comment in other case") << edited(comment, QString::fromUtf8("  -- PEGA A PEÇA")) << cod << false;
        QTest::newRow("comment missing") << edited(comment, QStringLiteral("  contador := 1")) << cod << false;
        // The comment text is present but shares its line with a statement, so it does not stand
        // for the stored comment.
        QTest::newRow("comment behind a statement")
            << edited(comment, QString::fromUtf8("  contador := 1 -- pega a peça")) << cod << false;
        QStringList other_call = edited(call, QStringLiteral("  OUTRO(contador)"));
        // The declaration has to change along with the call, or the stored name would still occur
        // in the copy.
        other_call[declaration] = QStringLiteral("  contador, OUTRO : INTEGER");
        QTest::newRow("a stored name missing") << other_call << cod << false;
        // A stored name counts as present wherever it occurs in the text, even inside quotes.
        QStringList in_string = edited(call, QStringLiteral("  msg := 'PECA_LONGA_B'"));
        in_string[declaration] = QStringLiteral("  contador, msg : INTEGER");
        QTest::newRow("name in a string literal") << in_string << cod << true;
        QTest::newRow("name with $ and digits before it") << edited(call, QStringLiteral("  12$$peca_longa_b(contador)"))
                                                          << cod << true;
        QTest::newRow("other property date") << edited(date, QStringLiteral("--$PROP_DATE: 2023-01-01 $")) << cod
                                             << false;
        // The dates are compared only when the copy states one: a missing or blank date is no
        // contradiction.
        QTest::newRow("no property date") << edited(date, QStringLiteral("-- sem data")) << cod << true;
        QTest::newRow("blank property date") << edited(date, QStringLiteral("--$PROP_DATE:  $")) << cod << true;

        // Content the decoder refuses is judged by its comments and names.
        const QStringList plain{"PROGRAM x", "BEGIN", "END x"};
        QTest::newRow("undecodable, nothing stored") << plain << QByteArray("xyz") << true;
        // The comparison works both ways: a comment in the copy that the content does not hold is
        // a mismatch too.
        QTest::newRow("undecodable, copy with a body comment")
            << QStringList{"BEGIN", "-- a"} << QByteArray("xyz") << false;
        QTest::newRow("undecodable, no BEGIN") << QStringList{"x"} << QByteArray("xyz") << false;
        // The stored name is found although the copy writes it in lower case.
        QTest::newRow("undecodable, name present") << QStringList{"BEGIN", "abcde"} << QByteArray("\x05" "ABCDE") << true;
        QTest::newRow("undecodable, name absent") << plain << QByteArray("\x05" "ABCDE") << false;
        QTest::newRow("stored name with $") << QStringList{"BEGIN", "$XY"} << QByteArray("\x03$XY") << false;
        // cod_symbols reports names of two letters, but they are not required here: AB is nowhere
        // in the copy and it still matches.
        QTest::newRow("two-letter name not tested") << plain << QByteArray("\x02" "AB") << true;
        QTest::newRow("undecodable, same comments")
            << QStringList{"BEGIN", " -- a"} << QByteArray("\x01\x0a-- a\x00", 7) << true;
    }

    void text_matches_cod()
    {
        QFETCH(QStringList, copy);
        QFETCH(QByteArray, cod);
        QFETCH(bool, matches);
        QCOMPARE(progstate::text_matches_cod(copy, cod), matches);
    }

    void ftp_path_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("colon_style");
        QTest::addColumn<QString>("ftp");

        // Backslashes become slashes in both styles; the flag decides only whether the colon
        // behind the device stays.
        QTest::newRow("colon style") << "UD:\\PROG\\A.COD" << true << "UD:/PROG/A.COD";
        QTest::newRow("without colon") << "UD:\\PROG\\A.COD" << false << "UD/PROG/A.COD";
        // Without colon style just the first colon is removed, so one inside the file name
        // survives.
        QTest::newRow("only the first colon") << "UD:/A:B.cod" << false << "UD/A:B.cod";
        QTest::newRow("no colon") << "\\P\\A.cod" << false << "/P/A.cod";
    }

    void ftp_path()
    {
        QFETCH(QString, path);
        QFETCH(bool, colon_style);
        QFETCH(QString, ftp);
        QCOMPARE(progstate::ftp_path(path, colon_style), ftp);
    }
};

QTEST_GUILESS_MAIN(TestProgstate)
#include "test_progstate.moc"
