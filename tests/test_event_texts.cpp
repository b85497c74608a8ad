/*
 * Checks free functions that turn an event and its raw log text into strings for display: a
 * multi-line description, a sequence number, the two halves of a code and a shortened time stamp.
 * Each function is tested alone through a table of inputs and expected results, with no state
 * shared between them. Much of the tables is about odd input, since text that does not fit the
 * expected form has to come back unchanged or empty, depending on the function.
 */
#include "ui/events/event_texts.h"

#include <QTest>

class TestEventTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void describe_data()
    {
        QTest::addColumn<Event>("event");
        QTest::addColumn<QString>("robot_name");
        QTest::addColumn<QString>("expected");

        // Only the message and the raw line are set, so the first row shows the defaults. An empty
        // log time, code or category becomes a dash, an empty reception time stays empty, and an
        // untouched severity reads INFO.
        Event bare;
        bare.text = QStringLiteral("X");
        bare.raw = QStringLiteral("Y");
        QTest::newRow("missing fields") << bare << "R1"
                                        << QStringLiteral("Data/hora (log): —\n"
                                                          "Recebido: \n"
                                                          "Robô: R1\n"
                                                          "Código: —    Tipo: —    Severidade: INFO\n"
                                                          "Mensagem: X\n"
                                                          "\n"
                                                          "Y");

        Event full;
        // This id appears nowhere in the expected text: the description shows the name passed as
        // the second argument.
        full.robot_id = QStringLiteral("a1b2c3d4");
        full.log_ts = QStringLiteral("2024-03-05 10:11:12.345");
        full.received_at = QStringLiteral("2024-03-05 10:11:15");
        full.code = QStringLiteral("28965/04");
        full.category = QStringLiteral("SYS");
        full.severity = QStringLiteral("FALHA");
        // The double space is deliberate and must survive, both in the message and in the raw
        // line.
        full.text = QStringLiteral("Emergência  local");
        full.raw = QStringLiteral("2024-03-05 10:11:12.345 77.28965/04 SYS : Emergência  local");
        QTest::newRow("every field, kept as written")
            << full << "Célula 3"
            << QStringLiteral("Data/hora (log): 2024-03-05 10:11:12.345\n"
                              "Recebido: 2024-03-05 10:11:15\n"
                              "Robô: Célula 3\n"
                              "Código: 28965/04    Tipo: SYS    Severidade: FALHA\n"
                              "Mensagem: Emergência  local\n"
                              "\n"
                              "2024-03-05 10:11:12.345 77.28965/04 SYS : Emergência  local");

        Event multi_line = bare;
        // A line feed inside a field turns into ^J, so the value cannot break the layout of one
        // line per label. Clearing the severity replaces the default INFO and, unlike an empty
        // code, yields no dash.
        multi_line.text = QStringLiteral("a\nb");
        multi_line.severity = QString();
        QTest::newRow("a line feed in a field shows as a mark; empty severity stays empty")
            << multi_line << ""
            << QStringLiteral("Data/hora (log): —\nRecebido: \nRobô: \nCódigo: —    Tipo: —    Severidade: \n"
                              "Mensagem: a^Jb\n\nY");

        // Control characters appear in caret notation, the character 64 places higher: 0x01
        // becomes ^A, 0x07 ^G, 0x1B ^[ and NUL ^@. Byte 0xFF is a printable letter in Latin-1 and
        // passes unchanged.
        Event raw_bytes = bare;
        raw_bytes.log_ts = QString::fromLatin1("10:00\x01");
        raw_bytes.code = QString::fromLatin1("1/4\x1b");
        raw_bytes.category = QString::fromLatin1("S\x07");
        // The length is given because the text contains a NUL, at which the string would otherwise
        // end. It must match the literal: 7 characters, the escape, 4, the NUL and 3 make 16.
        raw_bytes.text = QString::fromLatin1("Parada \x1b[31m\0fim", 16);
        raw_bytes.raw = QString::fromLatin1("10:00 1/4 S : Parada \x1b[31m\0fim\xff", 31);
        QTest::newRow("a controller's control characters show as marks")
            << raw_bytes << "R1"
            << QStringLiteral("Data/hora (log): 10:00^A\nRecebido: \nRobô: R1\n"
                              "Código: 1/4^[    Tipo: S^G    Severidade: INFO\n"
                              "Mensagem: Parada ^[[31m^@fim\n\n10:00 1/4 S : Parada ^[[31m^@fimÿ");
    }

    void describe()
    {
        QFETCH(Event, event);
        QFETCH(QString, robot_name);
        QFETCH(QString, expected);
        // The leading :: is needed, as the plain name would find this test slot instead of the
        // function under test. The other tests do the same.
        QCOMPARE(::describe(event, robot_name), expected);
    }

    // The sequence number is the run of digits before the dot in a token such as 77.1234/04. The
    // token counts only with white space on both sides, so one at either end of the line gives an
    // empty result.
    void seq_of_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("seq");

        QTest::newRow("default layout") << "2024-03-05 10:11:12.345 77.1234/04 SYS : texto" << "77";
        QTest::newRow("token ends the line") << "2024-03-05 10:11:12 77.1234/04" << "";
        QTest::newRow("token starts the line") << "77.1234/04 SYS : texto" << "";
        QTest::newRow("first of two tokens") << "x 12.1/1 y 34.5/6 z" << "12";
        // A tab and a no-break space are both accepted as the white space around the token.
        QTest::newRow("tab and no-break space") << QString::fromUtf16(u"ts\t5.28965/04\u00a0SYS") << "5";
        // Digits of other scripts are recognised and returned as written, whereas code_parts()
        // below turns them into ASCII.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf16(u"ts \u0667\u0667.1/2 x") << QString::fromUtf16(u"\u0667\u0667");
        QTest::newRow("no slash") << "ts 77.1234 SYS" << "";
        QTest::newRow("empty") << "" << "";
    }

    void seq_of()
    {
        QFETCH(QString, raw);
        QFETCH(QString, seq);
        QCOMPARE(::seq_of(raw), seq);
    }

    // The code is split at its first slash. The second part loses its leading zeros if it consists
    // of decimal digits only; otherwise it is returned untouched.
    void code_parts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("severity");

        QTest::newRow("leading zero") << "1234/04" << "1234" << "4";
        // One zero has to remain, or a severity of 00 would look the same as a missing one.
        QTest::newRow("all zeros") << "1234/00" << "1234" << "0";
        QTest::newRow("no slash") << "1234" << "1234" << "";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("trailing slash") << "1234/" << "1234" << "";
        QTest::newRow("letter") << "1234/0a" << "1234" << "0a";
        QTest::newRow("further slashes") << "1/2/3" << "1" << "2/3";
        // A general integer parser would accept the sign, and often the blank of the next row, and
        // so change the text. Here neither is a digit, so both stay.
        QTest::newRow("sign") << "1234/+4" << "1234" << "+4";
        QTest::newRow("blank") << "1234/ 4" << "1234" << " 4";
        // Thirty digits overflow every built-in integer type, so the zeros have to be removed from
        // the text and not by way of a number.
        QTest::newRow("longer than any integer") << "9/000123456789012345678901234567890" << "9"
                                                 << "123456789012345678901234567890";
        QTest::newRow("Devanagari digits") << QString::fromUtf16(u"1234/\u0966\u096a") << "1234" << "4";
        QTest::newRow("fullwidth digits") << QString::fromUtf16(u"7/\uff11\uff12") << "7" << "12";
        // Each of these digits takes two UTF-16 units, so a check of single QChar values would not
        // recognise them. They stand for 0 and 9, and the leading zero goes.
        QTest::newRow("digits outside the BMP") << QString::fromUtf16(u"7/\U0001D7CE\U0001D7D7") << "7" << "9";
        // A single character that is no decimal digit keeps the whole part as it is, the leading
        // zero included.
        QTest::newRow("superscript is no decimal digit") << QString::fromUtf16(u"7/0\u00b2") << "7"
                                                          << QString::fromUtf16(u"0\u00b2");
        QTest::newRow("circled number is no decimal digit") << QString::fromUtf16(u"7/\u2460") << "7"
                                                             << QString::fromUtf16(u"\u2460");
    }

    void code_parts()
    {
        QFETCH(QString, code);
        QFETCH(QString, number);
        QFETCH(QString, severity);
        const auto [got_number, got_severity] = ::code_parts(code);
        QCOMPARE(got_number, number);
        QCOMPARE(got_severity, severity);
    }

    void short_ts_data()
    {
        QTest::addColumn<QString>("ts");
        QTest::addColumn<QString>("expected");

        // Month and day are taken by position and swapped, the year is dropped and the time ends
        // at the seconds: 2024-03-05 gives 05/03.
        QTest::newRow("full stamp") << "2024-03-05 10:11:12" << "05/03 10:11:12";
        QTest::newRow("T and fraction") << "2024-03-05T10:11:12.345" << "05/03 10:11:12";
        // A stamp that is too short or has other separators in the date comes back whole, so an
        // unfamiliar format is never cut into a misleading date.
        QTest::newRow("no seconds") << "2024-03-05 10:11" << "2024-03-05 10:11";
        QTest::newRow("day first") << "05-03-2024 10:11:12" << "05-03-2024 10:11:12";
        QTest::newRow("slashes") << "2024/03/05 10:11:12" << "2024/03/05 10:11:12";
        QTest::newRow("empty") << "" << "";
        // Positions count characters: a character outside the BMP is one.
        QTest::newRow("wide character") << QString::fromUtf16(u"\U0001F600024-03-05 10:11:12") << "05/03 10:11:12";
    }

    void short_ts()
    {
        QFETCH(QString, ts);
        QFETCH(QString, expected);
        QCOMPARE(::short_ts(ts), expected);
    }
};

// The functions work on plain strings and values, so no application object is created.
QTEST_APPLESS_MAIN(TestEventTexts)
#include "test_event_texts.moc"
