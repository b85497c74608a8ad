/*
 * Feeds text, bit patterns and HTTP replies to the status word code and compares what comes back.
 * Qt Test runs a slot once per row of the slot with the same name plus _data, so the tables hold
 * the cases and the short slots hold the checks. Parsing and the two bit tests are called
 * directly, while the read goes through a real socket to a scripted server on 127.0.0.1. Each
 * network case builds its own server, so no state passes from one row to the next.
 */
#include "app/net/http_client.h"
#include "app/net/socket.h"
#include "app/robot/sys_state.h"
#include "app/util/errors.h"
#include "support/error_kind.h"
#include "support/scripted_http_server.h"

#include <QTest>

#include <limits>

namespace {

// Content-Length is counted from the body, so the client can tell where the reply ends: body "0"
// gives 1, an empty body gives 0.
QByteArray reply_with_body(const QByteArray& body, const QByteArray& status = "200 OK")
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

class TestSysState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows with valid false carry word 0 as a filler, which parse() fetches but does not compare.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("word");

        QTest::newRow("zero") << QByteArray("0") << true << qint64(0);
        QTest::newRow("bit 29 and a line end") << QByteArray("536870912\r\n") << true << (qint64(1) << 29);
        QTest::newRow("blanks around") << QByteArray(" \t 42 \v\f ") << true << qint64(42);
        QTest::newRow("minus one") << QByteArray("-1") << true << qint64(-1);
        QTest::newRow("plus sign") << QByteArray("+7") << true << qint64(7);
        QTest::newRow("largest") << QByteArray("9223372036854775807") << true << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << true << std::numeric_limits<qint64>::min();
        // One more than the largest qint64, 2^63 - 1: the overflow has to be an error, not a
        // wrapped or clamped value.
        QTest::newRow("beyond 64 bits") << QByteArray("9223372036854775808") << false << qint64(0);
        QTest::newRow("empty") << QByteArray() << false << qint64(0);
        QTest::newRow("blank") << QByteArray(" \r\n") << false << qint64(0);
        QTest::newRow("two numbers") << QByteArray("12 34") << false << qint64(0);
        QTest::newRow("fraction") << QByteArray("1.5") << false << qint64(0);
        // Digits are read in base 10 with no prefix detection, which would have made this 16.
        QTest::newRow("hexadecimal") << QByteArray("0x10") << false << qint64(0);
        // A parser that strips the plus and converts the rest would accept this as -1.
        QTest::newRow("two signs") << QByteArray("+-1") << false << qint64(0);
        QTest::newRow("sign alone") << QByteArray("+") << false << qint64(0);
        QTest::newRow("text") << QByteArray("sys_state=5") << false << qint64(0);
    }

    void parse()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QFETCH(qint64, word);
        if (valid)
            QCOMPARE(parse_status_word(body), word);
        else
            QVERIFY_THROWS_EXCEPTION(ValueError, parse_status_word(body));
    }

    void bits_data()
    {
        QTest::addColumn<qint64>("word");
        QTest::addColumn<bool>("drives");
        QTest::addColumn<bool>("estop");

        QTest::newRow("zero") << qint64(0) << false << false;
        QTest::newRow("drives off only") << (qint64(1) << DRIVES_OFF_BIT) << true << false;
        QTest::newRow("e-stop only") << (qint64(1) << ESTOP_BIT) << false << true;
        QTest::newRow("both") << ((qint64(1) << DRIVES_OFF_BIT) | (qint64(1) << ESTOP_BIT)) << true << true;
        // Bits 28 and 30 flank 29, bits 25 and 27 flank 26, so a shift that is off by one turns a
        // flag on here.
        QTest::newRow("neighbours") << ((qint64(1) << 28) | (qint64(1) << 30) | (qint64(1) << 25) | (qint64(1) << 27))
                                    << false << false;
        // In two's complement -1 has every bit set, so both flags read true.
        QTest::newRow("minus one") << qint64(-1) << true << true;
        QTest::newRow("sign bit only") << std::numeric_limits<qint64>::min() << false << false;
        // Clamping this word to a 32-bit int would set bits 0 to 30 and wrongly report the e-stop
        // as well.
        QTest::newRow("above 32 bits") << ((qint64(1) << 40) | (qint64(1) << 29)) << true << false;
    }

    void bits()
    {
        QFETCH(qint64, word);
        QFETCH(bool, drives);
        QFETCH(bool, estop);
        QCOMPARE(drives_off(word), drives);
        QCOMPARE(estop_pressed(word), estop);
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("outcome");  // the word, or the failure's type name

        QTest::newRow("word") << reply_with_body("  536870912 \r\n") << "536870912";
        // The 8 digits and 56 blanks fill exactly 64 bytes, so "<html>" starts just past the part
        // that is parsed.
        QTest::newRow("other text after the first 64 bytes")
            << reply_with_body("67108864" + QByteArray(56, ' ') + "<html>") << "67108864";
        QTest::newRow("other text within them") << reply_with_body("67108864 <html>") << "ValueError";
        QTest::newRow("empty body") << reply_with_body("") << "ValueError";
        // The body "0" would parse, so in the three status rows the failure can come from the
        // status line alone.
        QTest::newRow("not found") << reply_with_body("0", "404 Not Found") << "HttpStatusError";
        QTest::newRow("moved") << reply_with_body("0", "301 Moved Permanently") << "HttpStatusError";
        QTest::newRow("server error") << reply_with_body("0", "500 Internal Server Error") << "HttpStatusError";
    }

    void read()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, outcome);
        ScriptedHttpServer server(ScriptedHttpServer::reply(reply));
        QString word;
        // The word is assigned only if the read returns. An empty failure text therefore means
        // success, and the word itself is compared with the outcome.
        const QString failure =
            error_kind([&] { word = QString::number(read_sys_state(QStringLiteral("127.0.0.1"), server.port())); });
        QCOMPARE(failure.isEmpty() ? word : failure, outcome);
        // Checked in failing rows too. value(0) yields an empty array if no request came, so the
        // check fails without reading past the list.
        QVERIFY(server.requests().value(0).startsWith("GET /get?sys_state HTTP/1.1\r\n"));
    }

    void silent_controller_times_out()
    {
        ScriptedHttpServer server(ScriptedHttpServer::silence());
        QVERIFY_THROWS_EXCEPTION(net::TimeoutError, read_sys_state(QStringLiteral("127.0.0.1"), server.port(), 0.2));
    }
};

QTEST_GUILESS_MAIN(TestSysState)
#include "test_sys_state.moc"
