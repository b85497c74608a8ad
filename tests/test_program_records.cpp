/*
 * Checks the plain records that hold a reading of controller programs: the text a Snapshot gives
 * for its current line, the attribute lists that make a program holdable, and the signal a program
 * waits for. A slot ending in `_data` fills a table, and Qt Test then runs the slot of the same
 * name once per row, which fetches the columns by name and builds a fresh record, so rows share
 * nothing. The remaining slots take no table and pin the default values, the independence of list
 * members between objects, and the arguments the constructors demand.
 */
#include "app/program/program_records.h"

#include <QTest>

class TestProgramRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void current_text_data()
    {
        QTest::addColumn<bool>("has_lines");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");

        const QStringList three{"PROGRAM p", "BEGIN", "END p"};
        // An absent list and an empty one are different states of the optional member, and both
        // must give an empty text.
        QTest::newRow("no lines") << false << QStringList{} << 1 << "";
        QTest::newRow("empty list") << true << QStringList{} << 1 << "";
        // Lines count from 1, so with three lines only 1 to 3 give text. 0, -1 and 4 must be
        // caught before the list is indexed.
        QTest::newRow("line 0") << true << three << 0 << "";
        QTest::newRow("line -1") << true << three << -1 << "";
        QTest::newRow("first") << true << three << 1 << "PROGRAM p";
        QTest::newRow("last") << true << three << 3 << "END p";
        QTest::newRow("past the end") << true << three << 4 << "";
    }

    void current_text()
    {
        QFETCH(bool, has_lines);
        QFETCH(QStringList, lines);
        QFETCH(int, line);
        QFETCH(QString, text);

        Snapshot snap;
        // Without a row's list the optional stays unset, which assigning an empty list would not
        // reproduce.
        if (has_lines)
            snap.lines = lines;
        snap.line = line;
        QCOMPARE(snap.current_text(), text);
    }

    void holdable_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<bool>("holdable");

        QTest::newRow("first") << "Hold,Detached" << true;
        QTest::newRow("middle") << "Detached,Hold,Priority" << true;
        QTest::newRow("last") << "Detached,Hold" << true;
        QTest::newRow("alone") << "Hold" << true;
        // Names are compared whole between commas, with case. The blank after the comma belongs to
        // the name, so " Hold" does not equal "Hold".
        QTest::newRow("blank beside it") << "Detached, Hold" << false;
        QTest::newRow("lower case") << "hold" << false;
        QTest::newRow("longer word") << "Holdable,NoHold" << false;
        QTest::newRow("empty") << "" << false;
    }

    void holdable()
    {
        QFETCH(QString, attributes);
        QFETCH(bool, holdable);
        QCOMPARE(ActiveProgram(QStringLiteral("p"), attributes).holdable(), holdable);
    }

    void waiting_for_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("waiting_in");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("value");

        QTest::newRow("wait for") << "  WAIT FOR $DIN[7] -- porta" << "" << true << "$DIN[7]" << "";
        // A wait written on the line itself is enough: "Other" does not occur there, yet $DIN[1]
        // and ON are found.
        QTest::newRow("wait call wins over waiting_in")
            << "WaitSig($DIN[1], ON)" << "Other" << true << "$DIN[1]" << "ON";
        // The routine name is matched without regard to case, while signal and value come back as
        // written.
        QTest::newRow("signal of the waited call keeps its case")
            << "Espera(I12_PartOk, on)" << "espera" << true << "I12_PartOk" << "on";
        QTest::newRow("number after the signal") << "Espera($DIN[3], 5)" << "Espera" << true << "$DIN[3]" << "";
        QTest::newRow("nothing after the signal") << "Espera(x, O7_Done)" << "Espera" << true << "O7_Done" << "";
        // Arguments are taken from the left: 5 is no signal, $fmi[2] is the first one, and TRUE
        // directly behind it becomes the value. OFF is not looked at.
        QTest::newRow("signal not first") << "Espera(5, $fmi[2], TRUE, OFF)" << "Espera" << true << "$fmi[2]"
                                          << "TRUE";
        // The value must directly follow the first signal. Here 5 follows I1_A, so the value is
        // empty, and the later pair O2_B, ON is not used instead.
        QTest::newRow("value of the first signal") << "Espera(I1_A, 5, O2_B, ON)" << "Espera" << true << "I1_A" << "";
        QTest::newRow("no signal argument") << "Espera(5, x)" << "Espera" << false << "" << "";
        QTest::newRow("empty index is no signal") << "Espera($DIN[], ON)" << "Espera" << false << "" << "";
        QTest::newRow("five digits is no signal") << "Espera(I12345_X, ON)" << "Espera" << false << "" << "";
        QTest::newRow("unknown system signal") << "Espera($AIN[1], ON)" << "Espera" << false << "" << "";
        QTest::newRow("waited routine not on the line") << "Outro(I1_A, ON)" << "Espera" << false << "" << "";
        QTest::newRow("no waiting_in, no wait") << "Espera(I1_A, ON)" << "" << false << "" << "";
        QTest::newRow("empty current line") << "" << "Espera" << false << "" << "";
    }

    void waiting_for()
    {
        QFETCH(QString, current);
        QFETCH(QString, waiting_in);
        QFETCH(bool, found);
        QFETCH(QString, signal);
        QFETCH(QString, value);

        Snapshot snap;
        snap.lines = QStringList{QStringLiteral("PROGRAM p"), current};
        snap.line = 2;
        snap.waiting_in = waiting_in;
        const auto result = snap.waiting_for();
        QCOMPARE(result.has_value(), found);
        // Dereferencing an empty optional is undefined, so the pair is compared only in rows that
        // expect one.
        if (found)
            QCOMPARE(*result, std::pair(signal, value));
    }

    void failed_reading_has_defaults()
    {
        Snapshot snap;
        // Only the error and the time are set, as after a failed reading; everything checked below
        // must come from the member defaults.
        snap.error = QStringLiteral("TimeoutError: tempo esgotado");
        snap.read_at = QStringLiteral("10:00:00");
        QVERIFY(!snap.ok);
        QCOMPARE(snap.line, 0);
        QVERIFY(!snap.lines);
        QVERIFY(snap.chain.isEmpty() && snap.symbols.isEmpty() && snap.arms.isEmpty());
        QCOMPARE(snap.seconds, 0.0);
        QCOMPARE(snap.current_text(), QString());
        QVERIFY(!snap.waiting_for());
    }

    void lists_are_never_shared()
    {
        ActiveProgram a(QStringLiteral("a"));
        const ActiveProgram b(QStringLiteral("b"));
        // One object is changed and its twin inspected, which would show list members that share
        // their contents between instances.
        a.chain.append(Frame(QStringLiteral("r"), QStringLiteral("a"), 3, QStringLiteral("Call"), QStringLiteral("-")));
        QVERIFY(b.chain.isEmpty());
        Snapshot s1;
        const Snapshot s2;
        s1.arms.append(1);
        s1.symbols.append(QStringLiteral("X"));
        s1.chain.append({QStringLiteral("a"), 3});
        QVERIFY(s2.arms.isEmpty() && s2.symbols.isEmpty() && s2.chain.isEmpty());
    }

    void required_fields()
    {
        // These checks run at compile time: giving a required argument a default breaks the build
        // instead of failing a test.
        static_assert(!std::is_default_constructible_v<Frame>);
        static_assert(!std::is_constructible_v<Frame, QString, QString, int, QString>);
        static_assert(!std::is_default_constructible_v<Position>);
        static_assert(!std::is_constructible_v<Position, QString, int, QString>);
        static_assert(std::is_constructible_v<Position, QString, int, QString, QString>);
        static_assert(!std::is_default_constructible_v<ActiveProgram>);
        static_assert(!std::is_default_constructible_v<LoadedProgram>);
        const Position p(QStringLiteral("p"), 7, QStringLiteral("m"), QStringLiteral("running"));
        QVERIFY(p.waiting_in.isEmpty() && p.chain.isEmpty());
    }
};

// This main creates a QCoreApplication without a GUI, so no display is needed. The moc output is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestProgramRecords)
#include "test_program_records.moc"
