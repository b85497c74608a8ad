/*
 * Checks the codepage conversions from bytes to text and back. QTest calls the private slots;
 * decodes_high_bytes runs once per row of its _data slot and takes its values by column name. The
 * lenient decode must put U+FFFD where a byte has no meaning, while decode_strict and
 * encode_strict must throw ValueError. The slots share no state.
 */
#include "app/util/codepage.h"

#include <QTest>

class TestCodepage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodes_high_bytes_data()
    {
        QTest::addColumn<QString>("codepage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cp850 accents") << "cp850" << QByteArray("\x87\xC6o \x90" "xito \xB5") << QString::fromUtf16(u"ção Éxito Á");
        // Upper case and a hyphen in the page name must not matter: this has to reach the same
        // table as cp850 above.
        QTest::newRow("cp850 box") << "CP-850" << QByteArray("\xB0\xDB") << QString::fromUtf16(u"░█");
        // In cp850 these two bytes are ø and Ó, so a lookup that mixed up the two pages fails
        // here.
        QTest::newRow("cp437 differs from cp850") << "cp437" << QByteArray("\x9B\xE0") << QString::fromUtf16(u"¢α");
        QTest::newRow("cp1252 euro and quotes") << "windows-1252" << QByteArray("\x80\x93\x94") << QString::fromUtf16(u"€“”");
        QTest::newRow("latin-1") << "latin-1" << QByteArray("\xE7\xA0") << QString::fromUtf16(u"ç\u00a0");
        QTest::newRow("utf-8") << "utf8" << QByteArray("\xC3\xA7") << QString::fromUtf16(u"ç");
        QTest::newRow("ascii is ascii") << "cp850" << QByteArray("Robo 1") << "Robo 1";
    }

    void decodes_high_bytes()
    {
        QFETCH(QString, codepage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(codepage::decode(bytes, codepage), expected);
        QCOMPARE(codepage::decode_strict(bytes, codepage), expected);
        // Encoding back must give the very bytes of the row, so a row can only hold bytes that
        // decode without loss.
        QCOMPARE(codepage::encode_strict(expected, codepage), bytes);
    }

    void cp1252_leaves_five_bytes_undefined()
    {
        for (const char b : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
            const QByteArray one(1, b);
            QCOMPARE(codepage::decode(one, QStringLiteral("cp1252")), QString(QChar(0xFFFD)));
            QVERIFY_THROWS_EXCEPTION(ValueError, codepage::decode_strict(one, QStringLiteral("cp1252")));
            // Their Latin-1 namesakes cannot be written back either.
            const QString control(QChar(static_cast<unsigned char>(b)));
            QVERIFY_THROWS_EXCEPTION(ValueError, codepage::encode_strict(control, QStringLiteral("cp1252")));
        }
    }

    void every_single_byte_page_round_trips()
    {
        for (const char* name : {"cp850", "cp437", "latin-1"}) {
            QByteArray all;
            // Byte 0 is part of the run; both string classes carry a length, so the NUL does not
            // end the text early.
            for (int b = 0; b < 256; ++b)
                all.append(char(b));
            const QString text = codepage::decode_strict(all, QString::fromLatin1(name));
            QCOMPARE(text.size(), 256);
            QCOMPARE(codepage::encode_strict(text, QString::fromLatin1(name)), all);
        }
    }

    void utf8_strict_and_lenient()
    {
        // 0xFF occurs nowhere in UTF-8, and 0xC3 opens a two-byte sequence that the array ends
        // before completing.
        const QByteArray bad("ok\xFF\xC3");
        QVERIFY(!codepage::try_decode_utf8(bad));
        QVERIFY_THROWS_EXCEPTION(ValueError, codepage::decode_strict(bad, QStringLiteral("utf-8")));
        QVERIFY(codepage::decode(bad, QStringLiteral("utf-8")).startsWith(QStringLiteral("ok\uFFFD")));
        QCOMPARE(*codepage::try_decode_utf8(QByteArray("\xE2\x82\xAC")), QString::fromUtf16(u"€"));
        // An unpaired surrogate has no UTF-8 form.
        QVERIFY_THROWS_EXCEPTION(ValueError, codepage::encode_strict(QString(QChar(0xD800)), QStringLiteral("utf-8")));
    }

    void unencodable_characters_fail()
    {
        QVERIFY_THROWS_EXCEPTION(ValueError, codepage::encode_strict(QStringLiteral("€"), QStringLiteral("latin-1")));
        QVERIFY_THROWS_EXCEPTION(ValueError, codepage::encode_strict(QStringLiteral("€"), QStringLiteral("cp850")));
    }

    void names()
    {
        QVERIFY(codepage::is_known(QStringLiteral("CP850")));
        QVERIFY(codepage::is_known(QStringLiteral("ISO-8859-1")));
        QVERIFY(codepage::is_known(QStringLiteral("Windows_1252")));
        QVERIFY(!codepage::is_known(QStringLiteral("cp999")));
        QVERIFY(!codepage::is_known(QString()));
        // An unknown page name raises LookupError even though the byte itself is plain ASCII.
        QVERIFY_THROWS_EXCEPTION(codepage::LookupError, codepage::decode(QByteArray("x"), QStringLiteral("klingon")));
    }
};

// The class with Q_OBJECT sits in a .cpp file, so its generated .moc must be included after it, or
// linking fails.
QTEST_GUILESS_MAIN(TestCodepage)
#include "test_codepage.moc"
