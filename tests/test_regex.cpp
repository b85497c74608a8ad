#include "app/util/errors.h"
#include "app/util/regex.h"

#include <QTest>

class TestRegex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void searches_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("subject");
        // A null QString stands for no match, so an empty but non-null text would still mean a
        // match of length zero.
        QTest::addColumn<QString>("matched");  // null: no match

        QTest::newRow("unicode digit") << R"(\d+)" << QString::fromUtf16(u"x٣٤y") << QString::fromUtf16(u"٣٤");
        QTest::newRow("unicode word") << R"(\w+)" << QString::fromUtf16(u"-ação_1-") << QString::fromUtf16(u"ação_1");
        // The é counts as a word character, so there is no boundary between it and the f.
        QTest::newRow("word boundary around accents") << R"(\bfalha\b)" << QString::fromUtf16(u"éfalha") << QString();
        // The literal is split because b is a hex digit: "\x1cb" would be read as one longer
        // escape.
        QTest::newRow("file separator is space") << R"(a\sb)" << QString::fromUtf16(u"a\x1c" "b") << QString::fromUtf16(u"a\x1c" "b");
        QTest::newRow("no-break space is space") << R"(a\s+b)" << QString::fromUtf16(u"a\u00a0 b") << QString::fromUtf16(u"a\u00a0 b");
        QTest::newRow("space inside a class") << R"([\s;]+)" << QString::fromUtf16(u"x\x1f;y") << QString::fromUtf16(u"\x1f;");
        QTest::newRow("not space") << R"(\S+)" << QString::fromUtf16(u"\x1d" "ab\x1d") << "ab";
        QTest::newRow("negated class with space") << R"([^\s]+)" << QString::fromUtf16(u"\x1e" "ab") << "ab";
        QTest::newRow("case-insensitive unicode") << "(?i)emerg[eê]ncia" << QString::fromUtf16(u"EMERGÊNCIA") << QString::fromUtf16(u"EMERGÊNCIA");
        QTest::newRow("several leading flags") << "(?i)(?s)a.b" << "A\nB" << "A\nB";
        QTest::newRow("scoped flag") << "(?i:a)b" << "Ab AB" << "Ab";
        QTest::newRow("dot stops at line feed") << "a.b" << "a\nb" << QString();
        QTest::newRow("dot takes carriage return") << "a.b" << "a\rb" << "a\rb";
        QTest::newRow("dollar before final line feed") << "b$" << "ab\n" << "b";
        QTest::newRow("dollar not before inner line feed") << "a$" << "a\nb" << QString();
        QTest::newRow("caret only at the start") << "^b" << "a\nb" << QString();
        // Compare with the `b$` row: `$` matches before a final line feed, \Z does not. In PCRE
        // itself \Z would match here.
        QTest::newRow("Z is the very end") << R"(b\Z)" << "ab\n" << QString();
        QTest::newRow("u escape") << R"(a\u00e7)" << QString::fromUtf16(u"xaç") << QString::fromUtf16(u"aç");
        // At the first a, `b` fails and `ab` matches, so the longer `abc` is not tried. The b
        // further right loses because the match starting leftmost wins.
        QTest::newRow("leftmost then first alternative") << "b|ab|abc" << "xabc" << "ab";
        QTest::newRow("literal bracket first in class") << "[]a]+" << "x]a]" << "]a]";
        // The escaped bracket is a literal made optional by `?`, so this must not be taken for a
        // flag group.
        QTest::newRow("escaped flag-like text") << R"(\(?i\))" << "(i)" << "(i)";
        QTest::newRow("flag-like text inside a class") << "[(?i)]+" << "x?i)" << "?i)";
    }

    void searches()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, subject);
        QFETCH(QString, matched);
        const Regex re(pattern);
        const auto m = re.search(subject);
        QCOMPARE(m.hasMatch(), !matched.isNull());
        if (!matched.isNull())
            QCOMPARE(m.captured(0), matched);
        // Whatever is done to the expression to compile it, pattern() gives back the text as it
        // was written.
        QCOMPARE(re.pattern(), pattern);
    }

    // On "12/04" the optional part takes part and gives `sev` "04", while `tail` finds no x. An
    // empty optional covers three cases alike: a group that took no part, a name that does not
    // exist and a search that failed.
    void named_groups()
    {
        const Regex re(QStringLiteral(R"((?P<code>\d+)(?:/(?P<sev>\d+))?(?P<tail>x)?)"));
        const auto m = re.search(QStringLiteral("12/04"));
        QCOMPARE(Regex::group(m, QStringLiteral("code")), std::optional<QString>(QStringLiteral("12")));
        QCOMPARE(Regex::group(m, QStringLiteral("sev")), std::optional<QString>(QStringLiteral("04")));
        QVERIFY(!Regex::group(m, QStringLiteral("tail")));     // took no part
        QVERIFY(!Regex::group(m, QStringLiteral("missing")));  // no such group
        QVERIFY(!Regex::group(re.search(QStringLiteral("x")), QStringLiteral("code")));
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("flag in the middle") << "a(?i)b";
        QTest::newRow("flag after a group") << "(a)(?i)";
        QTest::newRow("unknown flag") << "(?L)a";
        QTest::newRow("unbalanced") << "(a";
        QTest::newRow("bad repeat") << "*a";
        QTest::newRow("short u escape") << R"(\u12)";
    }

    void refuses()
    {
        QFETCH(QString, pattern);
        // The braces matter: as a statement, Regex(pattern) would declare a variable named
        // `pattern` instead of compiling the expression.
        QVERIFY_THROWS_EXCEPTION(ValueError, Regex{pattern});
    }

    void compile_setting_labels()
    {
        // An empty setting means no expression at all, so the result tests false and nothing is
        // thrown.
        QVERIFY(!compile_setting(QString(), QStringLiteral("código")));
        // White space is an expression like any other.
        QVERIFY(compile_setting(QStringLiteral(" "), QStringLiteral("código"))->found_in(QStringLiteral("a b")));
        // Caught by hand rather than with the macro, because the message is examined too.
        try {
            compile_setting(QStringLiteral("(x"), QStringLiteral("regra AVISO"));
            QFAIL("a bad expression compiled");
        } catch (const ValueError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Regex inválida (regra AVISO): ")), qPrintable(e.message()));
            // The label must be followed by a reason. Its wording is left open, so only its
            // presence is checked.
            QVERIFY(e.message().size() > QStringLiteral("Regex inválida (regra AVISO): ").size());
        }
    }
};

QTEST_GUILESS_MAIN(TestRegex)
#include "test_regex.moc"
