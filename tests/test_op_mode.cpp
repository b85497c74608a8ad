#include "app/robot/op_mode.h"

#include <QTest>

namespace {

Event event_with_text(const QString& text, const QString& robot_id = QStringLiteral("r1"))
{
    Event ev;
    ev.robot_id = robot_id;
    ev.text = text;
    ev.raw = QStringLiteral("2024-05-02 14:03:07 1.2/3 CAT: ") + text;
    return ev;
}

}  // namespace

class TestOpMode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mode_of_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("position");

        QTest::newRow("portuguese, local") << "Sistema em AUTO-L estado" << true << "AUTO-L" << LOCAL;
        QTest::newRow("english in, manual") << "System in T1 state" << true << "T1" << MANUAL;
        QTest::newRow("english to, lower case") << "system to remote state" << true << "REMOTE" << REMOTE;
        QTest::newRow("upper case words") << "SISTEMA EM prog ESTADO" << true << "PROG" << MANUAL;
        QTest::newRow("two blanks after sistema") << "Sistema  em AUTO estado" << false << "" << "";
        QTest::newRow("unknown word") << "Sistema em XYZ estado" << true << "XYZ" << "";
        QTest::newRow("quoted word") << "Sistema em 'AUTO' estado" << true << "'AUTO'" << "";
        QTest::newRow("inside a longer word") << "Drive subsystem in ERROR state" << true << "ERROR" << "";
        QTest::newRow("tabs and several blanks") << "System\tin   AUTO-R \t state" << true << "AUTO-R" << REMOTE;
        QTest::newRow("unicode white space") << QString::fromUtf16(u"Sistema em\u00a0REMOTO\u2003estado") << true
                                             << "REMOTO" << REMOTE;
        QTest::newRow("every manual word") << "System in t1p state" << true << "T1P" << MANUAL;
        QTest::newRow("leftmost of two") << "System in T2 state; Sistema em AUTO estado" << true << "T2" << MANUAL;
        QTest::newRow("no mode line") << "Parada de emergência" << false << "" << "";
        QTest::newRow("empty") << "" << false << "" << "";
    }

    void mode_of_text()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(QString, mode);
        QFETCH(QString, position);

        const auto result = mode_of(event_with_text(text));
        QCOMPARE(result.has_value(), found);
        if (found) {
            QCOMPARE(result->mode, mode);
            QCOMPARE(result->position, position);
        }
    }

    void mode_is_read_from_text_not_raw()
    {
        Event ev = event_with_text(QStringLiteral("Troca de modo"));
        ev.raw = QStringLiteral("2024-05-02 14:03:07 Sistema em AUTO estado");
        QVERIFY(!mode_of(ev));
    }

    void since_data()
    {
        QTest::addColumn<QString>("log_ts");
        QTest::addColumn<QString>("received_at");
        QTest::addColumn<QString>("since");

        QTest::newRow("log time wins") << "2024-05-02T14:03:07.250" << "2024-05-02 14:05:00"
                                       << "2024-05-02T14:03:07.250";
        QTest::newRow("received when no log time") << "" << "2024-05-02 14:05:00" << "2024-05-02 14:05:00";
        QTest::newRow("both empty") << "" << "" << "";
    }

    void since()
    {
        QFETCH(QString, log_ts);
        QFETCH(QString, received_at);
        QFETCH(QString, since);

        Event ev = event_with_text(QStringLiteral("Sistema em T1 estado"));
        ev.log_ts = log_ts;
        ev.received_at = received_at;
        QCOMPARE(mode_of(ev)->since, since);
    }

    void latest_mode_takes_newest_of_the_robot()
    {
        const EventList newest_first = {
            event_with_text(QStringLiteral("System in AUTO-R state"), QStringLiteral("other")),
            event_with_text(QStringLiteral("Falha de servo")),
            event_with_text(QStringLiteral("Sistema em XYZ estado")),
            event_with_text(QStringLiteral("Sistema em T1 estado")),
        };
        const auto mode = latest_mode(newest_first, QStringLiteral("r1"));
        QVERIFY(mode);
        QCOMPARE(mode->mode, QStringLiteral("XYZ"));  // an unknown word stops the search
        QCOMPARE(mode->position, QString());
        QCOMPARE(latest_mode(newest_first, QStringLiteral("other"))->position, REMOTE);
        QVERIFY(!latest_mode(newest_first, QStringLiteral("nobody")));
        QVERIFY(!latest_mode({}, QStringLiteral("r1")));
    }
};

QTEST_GUILESS_MAIN(TestOpMode)
#include "test_op_mode.moc"
