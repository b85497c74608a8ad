/*
 * Checks how LineParser turns one log line into an Event, and how a parser is built, refused or
 * shared for a set of settings. Cases are mostly rows: Qt Test runs a slot once for each row that
 * the slot of the same name plus _data has laid out, and QFETCH reads the columns back by name.
 * Two paths through parse are covered: a full-line expression that fills the fields from its
 * groups, and a loose path that cuts out the time stamp, then the code, and tidies what is left
 * into the text. Some tests call the constructor directly, so that they can leave out one
 * expression or rule at a time.
 */
#include "app/core/config.h"
#include "app/events/parser.h"
#include "app/util/errors.h"

#include <QTest>

namespace {

// An untouched AppConfig supplies the expressions, rules and severities, so a changed default
// there shows up as failures in the tests that use this parser.
LineParser default_parser()
{
    return LineParser::from_config(AppConfig{});
}

// Reads up to the terminating zero, so a literal with U+0000 inside would be cut there. UTF-16
// literals let the rows carry control characters and even half a surrogate pair, as
// raw_hash_follows_raw needs.
QString u16(const char16_t* text)
{
    return QString::fromUtf16(text);
}

}  // namespace

class TestParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The parser's reference lines, with the default settings.
    void default_settings_data()
    {
        // The values streamed into a row must follow the order and the types of these columns, and
        // the QFETCH calls must repeat both name and type.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("log_ts");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("severity");

        // From 1523.28965/04 the code keeps what follows the point, 28965/04. Runs of blanks
        // shrink to one in the text, while raw keeps them and loses just the white space at the
        // end of the line.
        const QString fault = QStringLiteral("2024-05-14 07:31:02 1523.28965/04 SYS : Paragem   local  ativa");
        QTest::newRow("structured fault") << fault + "  \r" << fault << "2024-05-14 07:31:02" << "28965/04" << "SYS"
                                          << "Paragem local ativa" << "FALHA";
        // The T and the milliseconds stay in the time stamp as written, and the text may follow
        // the colon without a blank.
        const QString warning = u16(u"2024-05-14T07:31:02.250 77.12001/01 MOT:Atenção   porta aberta");
        QTest::newRow("structured warning") << warning << warning << "2024-05-14T07:31:02.250" << "12001/01" << "MOT"
                                            << u16(u"Atenção porta aberta") << "AVISO";
        // An empty text group does not give an empty text: the whole line stands in for it.
        const QString no_text = QStringLiteral("2024-05-14 07:31:02 1523.28965/04 SYS :");
        QTest::newRow("structured, empty text group") << no_text << no_text << "2024-05-14 07:31:02" << "28965/04"
                                                      << "SYS" << no_text << "FALHA";
        // Cutting the stamp and 12345-01 leaves "ERRO" and ": falha no eixo 3". The colon survives
        // because it now stands between words; separators are stripped at the ends.
        const QString loose = QStringLiteral("14/05/2024 07:31 ERRO 12345-01: falha no eixo 3");
        QTest::newRow("loose, inner separator kept") << loose << loose << "14/05/2024 07:31" << "12345-01" << ""
                                                     << "ERRO : falha no eixo 3" << "FALHA";
        // The order of the cuts matters here. With the stamp gone first, 12345 is the first code
        // found; a search in the uncut line would stop at 2024-05, as code_without_time_stamp
        // shows.
        const QString date_digits = QStringLiteral("2024-05-14 07:31:02 Falha 12345 no eixo");
        QTest::newRow("loose, time stamp cut before the code") << date_digits << date_digits << "2024-05-14 07:31:02"
                                                               << "12345" << "" << "Falha no eixo" << "FALHA";
        // The stamp is replaced by a space rather than removed, so its neighbours A and B do not
        // fuse into AB. It also shows that the seconds are optional.
        QTest::newRow("loose, cut leaves a space") << "A2024-05-14 07:31B" << "A2024-05-14 07:31B" << "2024-05-14 07:31"
                                                   << "" << "" << "A B" << "INFO";
        QTest::newRow("loose, separators at the ends") << ": Texto livre ;" << ": Texto livre ;" << "" << "" << ""
                                                       << "Texto livre" << "INFO";
        // After the cut just "---" remains, which is stripped as separators. With no text left,
        // the event falls back to the whole line, as the structured path does.
        QTest::newRow("loose, nothing left") << "2024-05-14 07:31:02 ---" << "2024-05-14 07:31:02 ---"
                                             << "2024-05-14 07:31:02" << "" << "" << "2024-05-14 07:31:02 ---" << "INFO";
        QTest::newRow("empty") << "" << "" << "" << "" << "" << "" << "INFO";
        QTest::newRow("white space only") << " \t\r\n" << "" << "" << "" << "" << "" << "INFO";
    }

    void default_settings()
    {
        QFETCH(QString, line);
        QFETCH(QString, raw);
        QFETCH(QString, log_ts);
        QFETCH(QString, code);
        QFETCH(QString, category);
        QFETCH(QString, text);
        QFETCH(QString, severity);

        const LineParser parser = default_parser();
        const Event event = parser.parse(QStringLiteral("r1"), line);
        QCOMPARE(event.robot_id, QStringLiteral("r1"));
        QCOMPARE(event.raw, raw);
        QCOMPARE(event.log_ts, log_ts);
        QCOMPARE(event.code, code);
        QCOMPARE(event.category, category);
        QCOMPARE(event.text, text);
        QCOMPARE(event.severity, severity);
        // A line says nothing about these fields, so parse must leave them at their empty or false
        // state.
        QCOMPARE(event.received_at, QString());
        QVERIFY(!event.is_history);
        QVERIFY(!event.acked);
        QVERIFY(!event.id);
        // No row matches the default ignore expression, not even the empty line.
        QVERIFY(!parser.is_ignored(line));
    }

    // Blanks may come before the two dashes, but nothing else may: "nota -- depois" is an ordinary
    // line.
    void default_ignore_expression()
    {
        const LineParser parser = default_parser();
        QVERIFY(parser.is_ignored(QStringLiteral("  -- nota")));
        QVERIFY(parser.is_ignored(QStringLiteral("--")));
        QVERIFY(!parser.is_ignored(QStringLiteral("nota -- depois")));
        QVERIFY(parser.ignore_re().has_value());

        // Built without an ignore expression, a parser ignores nothing, so the same kind of line
        // that the default one skips gets through.
        const LineParser without(DEFAULT_TIMESTAMP_REGEX, DEFAULT_CODE_REGEX, default_rules());
        QVERIFY(!without.is_ignored(QStringLiteral("-- nota")));
        QVERIFY(!without.ignore_re().has_value());
    }

    // The first bad expression in the order full line, ignored lines, time
    // stamp, code, rules is the one reported, with its label.
    void compile_errors_data()
    {
        QTest::addColumn<QString>("line_regex");
        QTest::addColumn<QString>("ignore_regex");
        QTest::addColumn<QString>("timestamp_regex");
        QTest::addColumn<QString>("code_regex");
        QTest::addColumn<QList<SeverityRule>>("rules");
        QTest::addColumn<QString>("label");

        // An unclosed group, which cannot compile in any of the four settings.
        const QString bad = QStringLiteral("(");
        // The empty pattern comes first and must be passed over, so the first failure among the
        // rules is the AVISO one, ahead of the last FALHA.
        const QList<SeverityRule> bad_rules = {{"FALHA", ""}, {"AVISO", "[a-"}, {"FALHA", "("}};
        // The rows down to the rules take away one bad expression after another, which moves the
        // report on to the next in order. An empty setting counts as absent, not as an error.
        QTest::newRow("all bad") << bad << bad << bad << bad << bad_rules << "linha completa";
        QTest::newRow("ignored lines") << "" << bad << bad << bad << bad_rules << "linhas ignoradas";
        QTest::newRow("time stamp") << "x" << "" << bad << bad << bad_rules << "data/hora";
        QTest::newRow("code") << "" << "" << "" << bad << bad_rules << "código";
        QTest::newRow("first bad rule, empty one skipped") << "" << "" << "" << "" << bad_rules << "regra AVISO";
        // The label carries the severity alone. Here "x" compiles and "+" fails, yet the message
        // cannot tell which of the two FALHA rules it means.
        QTest::newRow("rules of one severity read alike")
            << "" << "" << "" << "" << QList<SeverityRule>{{"FALHA", "x"}, {"FALHA", "+"}} << "regra FALHA";
        // The brackets balance here; what makes the expression bad is a flag group that comes
        // after other text.
        QTest::newRow("flag group inside the expression") << "a(?i)b" << "" << "" << "" << QList<SeverityRule>{}
                                                          << "linha completa";
    }

    void compile_errors()
    {
        QFETCH(QString, line_regex);
        QFETCH(QString, ignore_regex);
        QFETCH(QString, timestamp_regex);
        QFETCH(QString, code_regex);
        QFETCH(QList<SeverityRule>, rules);
        QFETCH(QString, label);

        AppConfig cfg;
        cfg.line_regex = line_regex;
        cfg.ignore_regex = ignore_regex;
        cfg.timestamp_regex = timestamp_regex;
        cfg.code_regex = code_regex;
        cfg.rules = rules;
        const QString prefix = QStringLiteral("Regex inválida (") + label + QStringLiteral("): ");
        try {
            // The error must come while the parser is being built, before any line is parsed.
            LineParser::from_config(cfg);
            QFAIL("a bad expression was accepted");
        } catch (const ValueError& e) {
            // The wording after the label is left open: the test fixes the prefix, such as "Regex
            // inválida (código): ", and asks that some reason follows it.
            QVERIFY2(e.message().startsWith(prefix), qPrintable(e.message()));
            QVERIFY2(e.message().size() > prefix.size(), "the engine's reason is missing");
        }
    }

    // Workers built for one configuration share one compiled parser; any
    // setting the parser is built from gives another, and a bad expression
    // still fails.
    void shared_per_set_of_settings_data()
    {
        QTest::addColumn<QString>("changed");
        // The empty name marks the row in which no parser setting is changed.
        QTest::newRow("the same settings") << "";
        QTest::newRow("time stamp") << "timestamp_regex";
        QTest::newRow("code") << "code_regex";
        QTest::newRow("default severity") << "default_severity";
        QTest::newRow("full line") << "line_regex";
        QTest::newRow("ignored lines") << "ignore_regex";
        QTest::newRow("a rule") << "rules";
    }

    void shared_per_set_of_settings()
    {
        QFETCH(QString, changed);
        const AppConfig cfg;
        const auto first = LineParser::shared_from_config(cfg);
        AppConfig other = cfg;
        // A valid expression, so a changed setting leads to a different parser and not to a
        // compile error.
        const QString x = QStringLiteral("xyz");
        // These names must match the rows: one that fits no branch would leave the settings equal
        // and fail the comparison below. The rules branch needs at least one default rule, since
        // last() may not be called on an empty list.
        if (changed == "timestamp_regex")
            other.timestamp_regex = x;
        else if (changed == "code_regex")
            other.code_regex = x;
        else if (changed == "default_severity")
            other.default_severity = x;
        else if (changed == "line_regex")
            other.line_regex = x;
        else if (changed == "ignore_regex")
            other.ignore_regex = x;
        else if (changed == "rules")
            other.rules.last().pattern = x;
        // Added in each row, the unchanged one too, where the parser must still be shared.
        other.robots.append(RobotConfig{});  // not a parser setting
        const auto second = LineParser::shared_from_config(other);
        // One comparison serves both outcomes: the row without a change expects the two to be
        // equal, the others expect them to differ.
        QCOMPARE(second == first, changed.isEmpty());
        // Asking again with the changed settings must give back the parser already made for them.
        QCOMPARE(LineParser::shared_from_config(other), second);

        // Changed after two successful calls, to show that parsers already at hand do not hide the
        // failure.
        other.code_regex = QStringLiteral("(");
        QVERIFY_THROWS_EXCEPTION(ValueError, LineParser::shared_from_config(other));
    }

    void white_space_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("text");

        // U+001C-U+001F are white space to the parser, unlike QString::trimmed.
        QTest::newRow("trailing file separator") << u16(u"Texto\x1c\x1f") << "Texto" << "Texto";
        // The no-break space at the end goes from raw, while the pair inside stays there and
        // becomes one plain space in the text.
        QTest::newRow("no-break spaces in a structured text")
            << u16(u"2024-05-14 07:31:02 1523.28965/04 SYS : a\u00a0\u00a0b\u00a0")
            << "2024-05-14 07:31:02 1523.28965/04 SYS : a\u00a0\u00a0b" << "a b";
        // A \x escape takes in all hexadecimal digits that follow it, so the letter after \x1c
        // must not be one of a to f; the l of "livre" is fine.
        QTest::newRow("leading white space stays in raw") << u16(u"\u00a0: Texto\x1clivre ;\u00a0")
                                                          << u16(u"\u00a0: Texto\x1clivre ;") << "Texto livre";
    }

    void white_space()
    {
        QFETCH(QString, line);
        QFETCH(QString, raw);
        QFETCH(QString, text);
        const Event event = default_parser().parse(QStringLiteral("r1"), line);
        QCOMPARE(event.raw, raw);
        QCOMPARE(event.text, text);
    }

    void raw_hash_follows_raw()
    {
        const LineParser parser = default_parser();
        const Event plain = parser.parse("r", "abc");
        // The SHA-1 of the three bytes "abc", in lower-case hexadecimal.
        QCOMPARE(plain.raw_hash(), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
        // White space at the end is gone before the hash is taken, so these two lines count as the
        // same; a leading blank stays in raw and gives another hash.
        QCOMPARE(parser.parse("r", u16(u"abc \x1c\r\n")).raw_hash(), plain.raw_hash());
        QVERIFY(parser.parse("r", " abc").raw_hash() != plain.raw_hash());
        // An unpaired surrogate is hashed as a question mark.
        QCOMPARE(parser.parse("r", u16(u"ab\xd800")).raw_hash(), parser.parse("r", "ab?").raw_hash());
    }

    // A full-line match takes nothing from the loose path, and reads only the
    // groups the expression has.
    void structured_path_alone()
    {
        // The expression has no groups for time stamp or category, so those fields must stay empty
        // even though the line holds a date and a second code, 12345-01. It matches after the
        // date, so it need not start where the line does.
        const LineParser parser(DEFAULT_TIMESTAMP_REGEX, DEFAULT_CODE_REGEX, {}, "INFO",
                                QStringLiteral("(?P<code>ERR\\d+) (?P<text>.*)"));
        const Event event = parser.parse("r", "14/05/2024 07:31 ERR42 motor 12345-01 quente");
        QCOMPARE(event.code, QStringLiteral("ERR42"));
        QCOMPARE(event.log_ts, QString());
        QCOMPARE(event.category, QString());
        QCOMPARE(event.text, QStringLiteral("motor 12345-01 quente"));

        // Without ERR and digits the full-line expression fails, and the loose path finds the date
        // and the code that were left alone above.
        const Event loose = parser.parse("r", "14/05/2024 07:31 motor 12345-01 quente");
        QCOMPARE(loose.log_ts, QStringLiteral("14/05/2024 07:31"));
        QCOMPARE(loose.code, QStringLiteral("12345-01"));
    }

    // Without a time-stamp expression the code expression sees the date.
    void code_without_time_stamp()
    {
        const LineParser parser(QString(), DEFAULT_CODE_REGEX, {});
        const Event event = parser.parse("r", "2024-05-14 07:31:02 Falha no eixo");
        // The code takes 2024-05 out of the date. What remains begins with "-14", and its hyphen
        // is stripped as a leading separator.
        QCOMPARE(event.code, QStringLiteral("2024-05"));
        QCOMPARE(event.text, QStringLiteral("14 07:31:02 Falha no eixo"));
    }

    void classification_data()
    {
        QTest::addColumn<QList<SeverityRule>>("rules");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("severity");

        // 07:31 lies in the time stamp, which the loose path cuts from the text. The first row can
        // give AVISO just because the rules search the uncut line.
        const QList<SeverityRule> ordered = {{"AVISO", "07:31"}, {"FALHA", "falha no eixo"}};
        QTest::newRow("first rule wins, searched in the whole line") << ordered << "14/05/2024 07:31 falha no eixo"
                                                                     << "AVISO";
        QTest::newRow("later rule") << ordered << "falha no eixo" << "FALHA";
        QTest::newRow("no rule matches") << ordered << "nada" << "PADRAO";
        QTest::newRow("no rules") << QList<SeverityRule>{} << "falha" << "PADRAO";
        // As an expression, an empty pattern would match any line, so it has to be skipped; a
        // single blank in the next row is a real pattern.
        QTest::newRow("empty pattern never matches") << QList<SeverityRule>{{"FALHA", ""}} << "falha" << "PADRAO";
        QTest::newRow("blank pattern is an expression") << QList<SeverityRule>{{"FALHA", " "}} << "a b" << "FALHA";
        // The pattern needs white space after the a. The line has it, but the search runs on the
        // line with its end already trimmed.
        QTest::newRow("trailing white space is not searched") << QList<SeverityRule>{{"FALHA", "a\\s"}} << "a \r\n"
                                                              << "PADRAO";
    }

    void classification()
    {
        QFETCH(QList<SeverityRule>, rules);
        QFETCH(QString, line);
        QFETCH(QString, severity);
        // No rule uses this default severity, so a result of PADRAO proves that no rule matched.
        const LineParser parser(DEFAULT_TIMESTAMP_REGEX, DEFAULT_CODE_REGEX, rules, "PADRAO");
        QCOMPARE(parser.parse("r", line).severity, severity);
    }

    void is_fault_is_exact()
    {
        Event event;
        event.severity = QStringLiteral("FALHA");
        QVERIFY(event.is_fault());
        event.severity = QStringLiteral("Falha");
        QVERIFY(!event.is_fault());
    }
};

QTEST_GUILESS_MAIN(TestParser)
#include "test_parser.moc"
