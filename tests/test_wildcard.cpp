/*
 * Table-driven checks of wildcard::matches, which is given a text and a pattern and says whether
 * the pattern covers the whole text. Each row holds a text, a pattern and the expected answer, and
 * QtTest runs the check once per row. Only strings are compared, so no GUI application is started.
 */
#include "app/util/wildcard.h"

#include <QTest>

class TestWildcard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        QTest::newRow("star matches a run") << "history_20240101.log" << "history_*.log" << true;
        QTest::newRow("star matches nothing") << "history_.log" << "history_*.log" << true;
        QTest::newRow("whole name must match") << "history_1.log.bak" << "history_*.log" << false;
        QTest::newRow("case counts") << "HISTORY_1.LOG" << "history_*.log" << false;
        QTest::newRow("question mark is one character") << "a1.log" << "a?.log" << true;
        QTest::newRow("question mark is not zero characters") << "a.log" << "a?.log" << false;
        QTest::newRow("question mark takes a non-ASCII character") << QStringLiteral("rô.log") << "r?.log" << true;
        // U+1F600 takes two UTF-16 units in a QString, so a matcher that steps one QChar per
        // question mark would refuse this row.
        QTest::newRow("question mark takes a character outside the BMP") << QStringLiteral("r\U0001F600.log") << "r?.log" << true;
        QTest::newRow("set") << "log_b" << "log_[abc]" << true;
        QTest::newRow("range") << "log_7" << "log_[0-9]" << true;
        QTest::newRow("outside the range") << "log_x" << "log_[0-9]" << false;
        QTest::newRow("negated set") << "log_x" << "log_[!0-9]" << true;
        QTest::newRow("negated set refuses") << "log_5" << "log_[!0-9]" << false;
        // The first ']' is a member and the second one closes the set, which leaves ']' and 'x' as
        // members.
        QTest::newRow("closing bracket first is a member") << "a]" << "a[]x]" << true;
        QTest::newRow("trailing hyphen is a member") << "a-" << "a[b-]" << true;
        QTest::newRow("unclosed bracket is itself") << "a[b" << "a[b" << true;
        QTest::newRow("unclosed bracket matches only itself") << "ab" << "a[b" << false;
        QTest::newRow("reversed range matches nothing") << "m" << "[z-a]" << false;
        QTest::newRow("backtracking across stars") << "aXbXc" << "a*b*c" << true;
        // The text holds no 'c', so the match has to fail however the stars share out the
        // characters.
        QTest::newRow("backtracking fails") << "aXbXd" << "a*b*c" << false;
        QTest::newRow("regex characters are plain") << "a.b(c)" << "a.b(c)" << true;
        QTest::newRow("dot is not a wildcard") << "aXb" << "a.b" << false;
        QTest::newRow("empty pattern") << "" << "" << true;
        QTest::newRow("star alone") << "" << "*" << true;
    }

    void matches()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        // The qualifier is needed: the fetched bool hides the slot of the same name.
        QCOMPARE(wildcard::matches(text, pattern), matches);
    }
};

QTEST_GUILESS_MAIN(TestWildcard)
#include "test_wildcard.moc"
