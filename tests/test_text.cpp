/*
 * Checks the string helpers in text: trimming, case folding, lower-case search, line splitting,
 * quoting and display of control characters. Qt Test runs the private slots, and a slot whose name
 * ends in _data fills a table for the slot of the same name without that ending, which then runs
 * once per row. The two are tied by column name and type, so a QFETCH has to match its addColumn.
 * The slots share no state, and results are compared with literals or, for the lower-case search,
 * with what Qt itself computes.
 */
#include "app/util/text.h"

#include <QTest>

class TestText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void strip_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stripped");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("collapsed");

        QTest::newRow("plain") << "a b" << "a b" << "a b" << "a b" << "a b";
        // Only collapse touches inner white space: the two blanks between a and b survive strip,
        // lstrip and rstrip, but become one in the last column.
        QTest::newRow("ascii blanks") << " \t a  b \r\n" << "a  b" << "a  b \r\n" << " \t a  b" << "a b";
        // U+001C-U+001F are white space here, unlike QString::trimmed.
        QTest::newRow("file separators") << QString::fromUtf16(u"\x1c" "a\x1f") << "a" << QString::fromUtf16(u"a\x1f")
                                         << QString::fromUtf16(u"\x1c" "a") << "a";
        // The ideographic space between the letters counts as white space, so collapse turns it
        // into a plain space, while strip keeps it as it stands.
        QTest::newRow("no-break and ideographic") << QString::fromUtf16(u"\u00a0a\u3000b\u202f") << QString::fromUtf16(u"a\u3000b")
                                                  << QString::fromUtf16(u"a\u3000b\u202f") << QString::fromUtf16(u"\u00a0a\u3000b")
                                                  << "a b";
        QTest::newRow("zero width is not space") << QString::fromUtf16(u"\u200ba\u200b") << QString::fromUtf16(u"\u200ba\u200b")
                                                 << QString::fromUtf16(u"\u200ba\u200b") << QString::fromUtf16(u"\u200ba\u200b")
                                                 << QString::fromUtf16(u"\u200ba\u200b");
        // U+0085 and U+2028 are white space too, so nothing is left and is_blank must be true.
        QTest::newRow("only blanks") << QString::fromUtf16(u" \x85\u2028 ") << "" << "" << "" << "";
        QTest::newRow("empty") << "" << "" << "" << "" << "";
    }

    void strip()
    {
        QFETCH(QString, input);
        QFETCH(QString, stripped);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QString, collapsed);
        QCOMPARE(text::strip(input), stripped);
        QCOMPARE(text::lstrip(input), left);
        QCOMPARE(text::rstrip(input), right);
        QCOMPARE(text::collapse(input), collapsed);
        // Blank means that nothing remains after strip, so the expected value comes from that
        // column. The empty input therefore counts as blank.
        QCOMPARE(text::is_blank(input), stripped.isEmpty());
    }

    void strip_chars()
    {
        // The second argument is a set of characters, not a sequence. Stripping stops at the first
        // character outside it on either side, so the inner " : " stays although all its
        // characters are in the set.
        QCOMPARE(text::strip_chars(QStringLiteral(" ;: ERRO : falha -|"), QStringLiteral(" \t;:,|-")), QStringLiteral("ERRO : falha"));
        QCOMPARE(text::strip_chars(QStringLiteral("::"), QStringLiteral(":")), QString());
    }

    void casefold()
    {
        // Folding can lengthen the text: ß becomes ss, so six characters turn into seven. Code
        // that maps positions between the two strings cannot assume equal lengths.
        QCOMPARE(text::casefold(QStringLiteral("Straße")), QStringLiteral("strasse"));
        QCOMPARE(text::casefold(QString::fromUtf16(u"ŉ ΐ")), QString::fromUtf16(u"ʼn ΐ"));
        // Case goes but accents stay: Ô folds to ô, not to o.
        QCOMPARE(text::casefold(QStringLiteral("ROBÔ")), QStringLiteral("robô"));
        QCOMPARE(text::casefold(QString::fromUtf16(u"𐐀")), QString::fromUtf16(u"𐐨"));  // outside the BMP
    }

    // Every code point lowered exactly as QString::toLower lowers it: the
    // lowered letter, and nothing more, stands between two markers.
    void lower_case_search_lowers_as_qt_does()
    {
        int checked = 0;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            // Below 0x10000 one QChar is enough, which also lets lone surrogates through as they
            // are. Higher code points need a surrogate pair, which fromUcs4 builds.
            const QString one = c < 0x10000 ? QString(QChar(char16_t(c))) : QString::fromUcs4(&c, 1);
            const QString marked = QChar(1) + one + QChar(2);
            // The needle is lowered beforehand, while found_in gets the text in its original case.
            if (!text::LowerCaseSearch(marked.toLower()).found_in(marked))
                QFAIL(qPrintable(QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0'))));
            ++checked;
        }
        // QFAIL leaves the function at the first mismatch, so this line is reached only when none
        // failed. The count is 0x10FFFF + 1, since zero is included.
        QCOMPARE(checked, 0x110000);
    }

    // Found exactly where the lower-case copy holds the text.
    void lower_case_search_data()
    {
        QTest::addColumn<QString>("haystack");
        QTest::addColumn<QString>("needle");

        QTest::newRow("plain") << "2024-05-02 10:00:01 123.28965/04 SYS : Emergência ACIONADA" << "acionada";
        QTest::newRow("accented capitals") << "PARADA DE EMERGÊNCIA" << "emergência";
        QTest::newRow("not there") << "Ciclo concluído" << "falha";
        // İ lowers to two characters, i and U+0307, so the five characters of the haystack match a
        // needle of seven. A search that pairs characters one to one would miss it.
        QTest::newRow("dotted capital I") << QString::fromUtf16(u"İZMİR") << QString::fromUtf16(u"i\u0307zmi\u0307r");
        QTest::newRow("dotted capital I, plain i sought") << QString::fromUtf16(u"İ") << "i";
        // Σ lowers to σ even at the end of a word, and ς is already lower case and stays. The
        // needle ending in σ thus matches the first word, not the second.
        QTest::newRow("final sigma stays") << QString::fromUtf16(u"ΟΔΟΣ οδος") << QString::fromUtf16(u"οδοσ");
        // Here lowering differs from case folding: ſ is already lower case and stays, so "sistema"
        // is not found, though folding would turn ſ into s.
        QTest::newRow("long s stays") << QString::fromUtf16(u"\u017Fistema") << "sistema";
        QTest::newRow("outside the BMP") << QString::fromUtf16(u"x\U00010400y") << QString::fromUtf16(u"x\U00010428y");
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + "A" + QChar(0xDC00) << QString(QChar(0xD800)) + "a";
        // The match starts at the last of the 2000 X and runs to the end, so the search has to
        // cover all 2003 characters.
        QTest::newRow("longer than the stack buffer") << QString(2000, u'X') + "FIM" << "xfim";
    }

    void lower_case_search()
    {
        QFETCH(QString, haystack);
        QFETCH(QString, needle);
        // No column holds the outcome, because Qt's own lowering and contains supply it. This
        // works only if the needle in each row is already lower case.
        QCOMPARE(text::LowerCaseSearch(needle).found_in(haystack), haystack.toLower().contains(needle));
    }

    void split_lines_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("lf and crlf") << "a\nb\r\nc" << QStringList{"a", "b", "c"};
        QTest::newRow("final terminator adds nothing") << "a\n" << QStringList{"a"};
        QTest::newRow("empty lines kept") << "\n\na" << QStringList{"", "", "a"};
        QTest::newRow("lone cr") << "a\rb" << QStringList{"a", "b"};
        // The literal is broken before c because a hex escape takes every hex digit that follows,
        // and \x1ec would be another character. The closing U+0085 ends line c and adds no empty
        // line.
        QTest::newRow("unicode separators") << QString::fromUtf16(u"a\u2028b\x1e" "c\x85") << QStringList{"a", "b", "c"};
        // Empty input gives an empty list, not a list with one empty string.
        QTest::newRow("empty") << "" << QStringList{};
    }

    void split_lines()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, lines);
        QCOMPARE(text::split_lines(input), lines);
    }

    // Plain string literals only: moc misreads raw strings holding quotes.
    void quoted_literal_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("empty") << "" << "''";
        QTest::newRow("plain, accents kept") << QStringLiteral("Emergência ação") << QStringLiteral("'Emergência ação'");
        QTest::newRow("single quote: double quotes") << "it's" << "\"it's\"";
        // Double quotes are chosen only when the text has a single quote and no double quote. With
        // both present, single quotes are used and the inner single quote is escaped.
        QTest::newRow("both quotes: single, escaped") << "a'b\"c" << "'a\\'b\"c'";
        QTest::newRow("double quote only") << "say \"x\"" << "'say \"x\"'";
        QTest::newRow("backslash doubled") << "C:\\dir" << "'C:\\\\dir'";
        QTest::newRow("backslash inside double quotes") << "\\'" << "\"\\\\'\"";
        QTest::newRow("tab lf cr") << "a\tb\nc\rd" << "'a\\tb\\nc\\rd'";
        // The NUL is added as a QChar because fromUtf16 without a length stops at the first zero.
        QTest::newRow("nul, escape, del") << QString(QChar(0)) + QString::fromUtf16(u"\x1b\x7f") << "'\\x00\\x1b\\x7f'";
        QTest::newRow("vertical tab and form feed") << "\v\f" << "'\\x0b\\x0c'";
        QTest::newRow("no-break space and next line") << QString::fromUtf16(u"a\u00a0b\u0085") << "'a\\xa0b\\x85'";
        QTest::newRow("soft hyphen is a format character") << QString::fromUtf16(u"\u00ad") << "'\\xad'";
        QTest::newRow("separators and zero width") << QString::fromUtf16(u"\u2028\u2029\u3000\u200b")
                                                   << "'\\u2028\\u2029\\u3000\\u200b'";
        QTest::newRow("private use and unassigned") << QString::fromUtf16(u"\ue000\u0378") << "'\\ue000\\u0378'";
        // Built from a QChar because fromUtf16 would take a leading U+FEFF as a byte order mark
        // and drop it.
        QTest::newRow("byte order mark") << QString(QChar(0xFEFF)) << "'\\ufeff'";
        QTest::newRow("lone surrogates") << QString::fromUtf16(u"\xd800x\xdfff") << "'\\ud800x\\udfff'";
        QTest::newRow("printable outside the BMP kept") << QString::fromUtf16(u"\U0001F600") << QString::fromUtf16(u"'\U0001F600'");
        QTest::newRow("format character outside the BMP") << QString::fromUtf16(u"\U000E0001") << "'\\U000e0001'";
        QTest::newRow("private use outside the BMP") << QString::fromUtf16(u"\U00100000") << "'\\U00100000'";
    }

    void quoted_literal()
    {
        QFETCH(QString, input);
        QFETCH(QString, quoted);
        QCOMPARE(text::quoted_literal(input), quoted);
    }

    // A bounded line keeps its marks whole: the first one that would pass
    // the bound goes, with everything after it.
    void listing_line_within_a_bound_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("max_size");
        QTest::addColumn<QString>("shown");
        const QString reply = QStringLiteral("451 ") + QString::fromUtf16(u"\x1b[31m\x07") + QChar(0)
                              + QString::fromUtf16(u" falha \x01");
        QTest::newRow("room for all") << reply << 60 << "451 ^[[31m^G^@ falha ^A";
        // The count is of shown characters: 16 plain ones, with the escape, bell, NUL and U+0001
        // taking two each, make 4 + 2 + 4 + 2 + 2 + 7 + 2 = 23.
        QTest::newRow("exactly its size") << reply << 23 << "451 ^[[31m^G^@ falha ^A";
        // The text before the last mark takes 21, and ^A would bring it to 23, so the result stays
        // one short of the bound instead of ending in half a mark.
        QTest::newRow("a caret mark that would pass it") << reply << 22 << "451 ^[[31m^G^@ falha ";
        QTest::newRow("one character short of a caret mark") << reply << 5 << "451 ";
        // The mark ‹U+2028› is eight characters long, so after ab it needs a bound of 10. With 9
        // it goes, and cd goes too, although those letters would fit.
        QTest::newRow("a code point mark that would pass it") << QString::fromUtf16(u"ab\u2028cd") << 9 << "ab";
        QTest::newRow("a code point mark that fits") << QString::fromUtf16(u"ab\u2028cd") << 10
                                                     << QString::fromUtf16(u"ab‹U+2028›");
        QTest::newRow("plain text cut") << "abcdef" << 4 << "abcd";
        QTest::newRow("nothing") << "" << 5 << "";
    }

    void listing_line_within_a_bound()
    {
        QFETCH(QString, input);
        QFETCH(int, max_size);
        QFETCH(QString, shown);
        QCOMPARE(text::listing_line(input, max_size), shown);
        QVERIFY(shown.size() <= max_size);
        // Whatever the bound, the result must be a prefix of the unbounded line, so a limit may
        // only cut the end and never change what comes before.
        QVERIFY(text::listing_line(input).startsWith(shown));
    }
};

// A core application is enough, as nothing here needs a display. The moc output is included after
// the class because Q_OBJECT stands in a source file and the generated code needs the full class
// definition.
QTEST_GUILESS_MAIN(TestText)
#include "test_text.moc"
