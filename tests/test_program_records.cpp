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
        QTest::newRow("no lines") << false << QStringList{} << 1 << "";
        QTest::newRow("empty list") << true << QStringList{} << 1 << "";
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

    void failed_reading_has_defaults()
    {
        Snapshot snap;
        snap.error = QStringLiteral("TimeoutError: tempo esgotado");
        snap.read_at = QStringLiteral("10:00:00");
        QVERIFY(!snap.ok);
        QCOMPARE(snap.line, 0);
        QVERIFY(!snap.lines);
        QVERIFY(snap.chain.isEmpty() && snap.symbols.isEmpty() && snap.arms.isEmpty());
        QCOMPARE(snap.seconds, 0.0);
        QCOMPARE(snap.current_text(), QString());
    }

    void lists_are_never_shared()
    {
        ActiveProgram a(QStringLiteral("a"));
        const ActiveProgram b(QStringLiteral("b"));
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

QTEST_GUILESS_MAIN(TestProgramRecords)
#include "test_program_records.moc"
