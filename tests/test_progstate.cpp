#include "app/program/progstate.h"

#include <QTest>

using namespace progstate;

class TestProgstate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_wait_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("value");

        QTest::newRow("comment only") << "   -- WAIT FOR $DIN[1]" << false << "" << "";
        QTest::newRow("blank") << " \t " << false << "" << "";
        QTest::newRow("no wait") << "x := WaitTime + 1" << false << "" << "";
        QTest::newRow("wait for, comment") << "  WAIT FOR $DIN[12] = ON   -- peça presente" << true
                                           << "$DIN[12] = ON" << "";
        QTest::newRow("wait for, lower case") << "wait for  i3_ok" << true << "i3_ok" << "";
        QTest::newRow("wait for, tabs") << "Wait\tFor\t$FMI[2]" << true << "$FMI[2]" << "";
        QTest::newRow("await for") << "AWAIT FOR x" << false << "" << "";
        QTest::newRow("wait for, nothing after") << "WAIT FOR" << false << "" << "";
        QTest::newRow("wait call, two args") << "WaitSignal($DIN[5], ON)" << true << "$DIN[5]" << "ON";
        QTest::newRow("wait call, one arg") << "wait_di(I12_PartOk)" << true << "I12_PartOk" << "";
        QTest::newRow("wait call, three args") << "ESPERA_WAIT(A, B, C)" << true << "A" << "B, C";
        QTest::newRow("wait call, blanks") << "  WaitSig ( $DOUT[3] ,  off )  " << true << "$DOUT[3]" << "off";
        QTest::newRow("wait call, unicode name") << "aguarda_wait(Sinal_ç, on)" << true << "Sinal_ç" << "on";
        QTest::newRow("wait call, nested parens") << "WaitSig(f(x), ON)" << false << "" << "";
        QTest::newRow("dashes in a quote cut the line") << "WaitMsg('a--b', ON)" << false << "" << "";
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

        QTest::newRow("nested calls and indexes")
            << "Proc(a, f(b, c), arr[1, 2])" << "proc" << QStringList{"a", "f(b, c)", "arr[1, 2]"};
        QTest::newRow("empty argument") << "Proc(a,,b)" << "Proc" << QStringList{"a", "", "b"};
        QTest::newRow("trailing comma") << "Proc(a, b,)" << "Proc" << QStringList{"a", "b"};
        QTest::newRow("no arguments") << "Proc()" << "Proc" << QStringList{};
        QTest::newRow("blank arguments") << "Proc(   )" << "Proc" << QStringList{};
        QTest::newRow("unclosed before comment") << "Proc(a, b -- c)" << "Proc" << QStringList{"a", "b"};
        QTest::newRow("not called") << "Other(a)" << "Proc" << QStringList{};
        QTest::newRow("whole name only") << "MyProc(x) ProcX(y) PROC (z)" << "proc" << QStringList{"z"};
        QTest::newRow("first call counts") << "Proc(1) + Proc(2)" << "Proc" << QStringList{"1"};
        QTest::newRow("special characters literal") << "axb(1) a.b(2)" << "a.b" << QStringList{"2"};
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
};

QTEST_GUILESS_MAIN(TestProgstate)
#include "test_progstate.moc"
