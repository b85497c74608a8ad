/*
 * Feeds sequences of poll outcomes to a ConnectionState and compares the reports it returns with
 * an expected list. Each poll calls begin, which returns a report only when a new connection
 * attempt is to be announced, and then succeeded or failed, which return one report each. The
 * object keeps the failure count between calls, so the order of outcomes decides the messages, and
 * each row starts with a new object. Further tables check how file names, sizes and control
 * characters appear in the messages.
 */
#include "app/robot/connection_state.h"

#include <QTest>

// A poll outcome written as a word: "ok", "net", "auth", "nofile", "other".
class TestConnectionState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sequences_data()
    {
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("reports");  // "STATUS|message", CONNECTING included

        QTest::newRow("first success") << QStringList{"ok", "ok"} << 3
                                       << QStringList{"CONNECTING|robo.local:2121", "ONLINE|h.log (1.234.567 bytes)",
                                                      "ONLINE|h.log (1.234.567 bytes)"};
        // The first two failures stay below the limit of 3, the third reaches it, and the count
        // goes on to 4 while offline. CONNECTING is not repeated between failures, nor before the
        // success that ends them.
        QTest::newRow("network failures reach the limit")
            << QStringList{"net", "net", "net", "net", "ok"} << 3
            << QStringList{"CONNECTING|robo.local:2121", "RETRYING|Tentativa 1/3: caiu", "RETRYING|Tentativa 2/3: caiu",
                           "OFFLINE|Sem acesso há 3 ciclos: caiu", "OFFLINE|Sem acesso há 4 ciclos: caiu",
                           "ONLINE|h.log (1.234.567 bytes)"};
        QTest::newRow("limit 1") << QStringList{"net"} << 1
                                 << QStringList{"CONNECTING|robo.local:2121", "OFFLINE|Sem acesso há 1 ciclos: caiu"};
        // A failure is counted before it is compared with the limit, so the first one is already 1
        // and a limit of 0 acts like 1.
        QTest::newRow("limit 0") << QStringList{"net"} << 0
                                 << QStringList{"CONNECTING|robo.local:2121", "OFFLINE|Sem acesso há 1 ciclos: caiu"};
        // A refused login keeps its own status but still adds to the count, so the network failure
        // after two of them is the third and goes offline.
        QTest::newRow("auth counts towards offline")
            << QStringList{"auth", "auth", "net"} << 3
            << QStringList{"CONNECTING|robo.local:2121", "AUTH|Login recusado: 530 Login incorrect.",
                           "AUTH|Login recusado: 530 Login incorrect.", "OFFLINE|Sem acesso há 3 ciclos: caiu"};
        // The first failure counts as 1 although its message shows no number, which makes the next
        // one attempt 2.
        QTest::newRow("other failure") << QStringList{"other", "net"} << 3
                                       << QStringList{"CONNECTING|robo.local:2121", "ERROR|StoreError: disco cheio",
                                                      "RETRYING|Tentativa 2/3: caiu"};
        // A missing file means the robot answered, so the count goes back to zero and the
        // following failure is attempt 1 again. The next begin also announces CONNECTING anew,
        // which it does not do after a success.
        QTest::newRow("no file resets the count")
            << QStringList{"net", "net", "nofile", "net"} << 3
            << QStringList{"CONNECTING|robo.local:2121", "RETRYING|Tentativa 1/3: caiu", "RETRYING|Tentativa 2/3: caiu",
                           "NOFILE|Nenhum arquivo 'h*.log' em '/x'", "CONNECTING|robo.local:2121",
                           "RETRYING|Tentativa 1/3: caiu"};
        QTest::newRow("failure after success") << QStringList{"ok", "net"} << 3
                                               << QStringList{"CONNECTING|robo.local:2121",
                                                              "ONLINE|h.log (1.234.567 bytes)",
                                                              "RETRYING|Tentativa 1/3: caiu"};
    }

    void sequences()
    {
        QFETCH(QStringList, outcomes);
        QFETCH(int, limit);
        QFETCH(QStringList, reports);

        ConnectionState state;
        QStringList got;
        const auto add = [&got](const StatusReport& r) { got.append(r.status + u'|' + r.message); };
        for (const QString& outcome : outcomes) {
            // Called before every outcome, as a poll would do; an empty result adds nothing to the
            // list.
            if (const auto start = state.begin(QStringLiteral("robo.local"), 2121))
                add(*start);
            if (outcome == u"ok")
                add(state.succeeded(QStringLiteral("h.log"), 1234567));
            else if (outcome == u"net")
                add(state.failed(FailureKind::Network, QStringLiteral("caiu"), limit));
            else if (outcome == u"auth")
                add(state.failed(FailureKind::Auth, QStringLiteral("530 Login incorrect."), limit));
            else if (outcome == u"nofile")
                add(state.failed(FailureKind::NoFile, QStringLiteral("Nenhum arquivo 'h*.log' em '/x'"), limit));
            else
                add(state.failed(FailureKind::Other, QStringLiteral("StoreError: disco cheio"), limit));
        }
        QCOMPARE(got, reports);
    }

    void online_message_data()
    {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("message");

        // Digits are grouped in threes from the right with dots: 1234567 becomes 1.234.567.
        QTest::newRow("millions") << "history_1.log" << qint64(1234567) << "history_1.log (1.234.567 bytes)";
        QTest::newRow("below a thousand") << "h.log" << qint64(999) << "h.log (999 bytes)";
        QTest::newRow("exactly a thousand") << "h.log" << qint64(1000) << "h.log (1.000 bytes)";
        QTest::newRow("empty file") << "h.log" << qint64(0) << "h.log (0 bytes)";
        // A comma in the file name comes out as a dot too.
        QTest::newRow("comma in the name") << "a,b.log" << qint64(12) << "a.b.log (12 bytes)";
        // The length is given because the first NUL would otherwise end the literal: 8 characters,
        // 2 NULs and 8 characters make 18.
        QTest::newRow("NULs in the name") << QString::fromLatin1("history_\0\0evil.log", 18) << qint64(5)
                                          << "history_^@^@evil.log (5 bytes)";
        // A control character shows as a caret and the character 64 places higher, so CR (13)
        // becomes ^M (77). U+2028 has no such form and shows its code point.
        QTest::newRow("a line break in the name") << "a\rb\u2028.log" << qint64(5) << "a^Mb‹U+2028›.log (5 bytes)";
    }

    void online_message()
    {
        QFETCH(QString, file_name);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        ConnectionState state;
        QCOMPARE(state.succeeded(file_name, size).message, message);
    }

    void a_controllers_bytes_show_as_marks_data()
    {
        // Stored as int, which QTest can hold without registering the enum as a metatype; the test
        // casts it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("message");
        // A reply holding ESC, BEL, NUL, 0x01 and 0xFF (read as Latin-1).
        QTest::newRow("retrying") << int(FailureKind::Network) << 3 << "Tentativa 1/3: 451 ^[[31m^G^@ falha ÿ^A";
        // With a limit of 1 the single failure is already offline, so the same reply gets the
        // other prefix.
        QTest::newRow("offline") << int(FailureKind::Network) << 1 << "Sem acesso há 1 ciclos: 451 ^[[31m^G^@ falha ÿ^A";
        QTest::newRow("login refused") << int(FailureKind::Auth) << 3 << "Login recusado: 451 ^[[31m^G^@ falha ÿ^A";
        // These two kinds add no prefix: the cleaned reply is the whole message.
        QTest::newRow("no file") << int(FailureKind::NoFile) << 3 << "451 ^[[31m^G^@ falha ÿ^A";
        QTest::newRow("other") << int(FailureKind::Other) << 3 << "451 ^[[31m^G^@ falha ÿ^A";
    }

    void a_controllers_bytes_show_as_marks()
    {
        QFETCH(int, kind);
        QFETCH(int, limit);
        QFETCH(QString, message);
        // The length of 20 carries the text past its embedded NUL. ESC becomes ^[ and the bracket
        // after it is ordinary text, hence ^[[31m, while 0xFF is the printable ÿ and stays.
        const QString reply = QString::fromLatin1("451 \x1b[31m\x07\0 falha \xff\x01", 20);
        ConnectionState state;
        QCOMPARE(state.failed(FailureKind(kind), reply, limit).message, message);
    }
};

QTEST_GUILESS_MAIN(TestConnectionState)
#include "test_connection_state.moc"
