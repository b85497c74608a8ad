/*
 * Pins the exact text produced from JSON values: escapes in quoted strings, the indent and line
 * ends of nested containers, and the spelling of numbers. Rows of input and expected text drive
 * the quoting test, while the other two compare whole byte strings, so one changed space fails
 * them.
 */
#include "app/util/json_writer.h"

#include <QTest>

class TestJsonWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "abc" << "\"abc\"";
        QTest::newRow("quote and backslash") << "a\"\\b" << "\"a\\\"\\\\b\"";
        QTest::newRow("named controls") << "\n\r\t\b\f" << "\"\\n\\r\\t\\b\\f\"";
        QTest::newRow("other controls lower-case hex") << QString::fromUtf16(u"\x01\x1f") << "\"\\u0001\\u001f\"";
        QTest::newRow("delete and non-ascii as they are") << QString::fromUtf16(u"\x7fô€\u2028") << QString::fromUtf16(u"\"\x7fô€\u2028\"");
        QTest::newRow("regex backslashes doubled") << "^\\s*--" << "\"^\\\\s*--\"";
    }

    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(json::quote(text), quoted);
    }

    void layout()
    {
        // The keys stand as b, a, n so that output sorted by name would fail: members must keep
        // the order given.
        const json::Value v = json::Object{
            {QStringLiteral("b"), json::Array{1, json::Array{}, json::Object{}}},
            {QStringLiteral("a"), nullptr},
            {QStringLiteral("n"), json::Object{{QStringLiteral("x"), true}, {QStringLiteral("y"), 2.5}}},
        };
        QCOMPARE(json::write(v), QByteArray("{\n  \"b\": [\n    1,\n    [],\n    {}\n  ],\n  \"a\": null,\n"
                                            "  \"n\": {\n    \"x\": true,\n    \"y\": 2.5\n  }\n}"));
        QCOMPARE(json::write(json::Array{false}, "\r\n"), QByteArray("[\r\n  false\r\n]"));
        QCOMPARE(json::write(json::Object{}), QByteArray("{}"));
    }

    void numbers()
    {
        // This is one below -2^53, which a double cannot hold; a detour through double would print
        // -9007199254740992.
        QCOMPARE(json::write(std::int64_t(-9007199254740993)), QByteArray("-9007199254740993"));
        // A whole double keeps its .0, so it stays apart from an integer in the text.
        QCOMPARE(json::write(15.0), QByteArray("15.0"));
        QCOMPARE(json::write(-0.0), QByteArray("-0.0"));
        QCOMPARE(json::write(0.1), QByteArray("0.1"));
        QCOMPARE(json::write(1e20), QByteArray("1e+20"));
    }
};

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "test_json_writer.moc"
