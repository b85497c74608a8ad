/*
 * Checks how the JSON configuration is loaded, migrated, sorted and saved. Most tests write bytes
 * to config.json in one temporary folder shared by the whole run, load them and compare fields;
 * the save tests compare the resulting file byte for byte. Because the slots reuse that file name,
 * a test writes the file before it loads it and does not build on what another left behind. The
 * tests on links and on file permissions use folders of their own.
 */
#include "app/core/config.h"
#include "app/util/errors.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

QByteArray support_file(const char* name)
{
    // The macro must expand to a string literal, since it is joined with the slash by literal
    // concatenation at compile time.
    return read_file(QStringLiteral(VYR_TEST_SUPPORT_DIR "/") + QLatin1String(name));
}

// Keeps the order of cfg.robots, so comparing the result checks the sorting as well as the names.
QStringList names_of(const AppConfig& cfg)
{
    QStringList names;
    for (const auto& r : cfg.robots)
        names << r.name;
    return names;
}

}  // namespace

class TestConfig : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Resolves a name inside dir_, which is removed with its contents when the test object is
    // destroyed.
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Goes through a real file because load_config takes a path. Each call overwrites the text of
    // the one before, so a test may call it several times in a row.
    AppConfig load_text(const QByteArray& json)
    {
        write_file(path(QStringLiteral("config.json")), json);
        return load_config(path(QStringLiteral("config.json")));
    }

private Q_SLOTS:
    void fresh_configuration()
    {
        AppConfig cfg;
        QCOMPARE(cfg.robots.size(), 1);
        const RobotConfig& robot = cfg.robots.first();
        QCOMPARE(robot.name, QStringLiteral("Robô 1"));
        QCOMPARE(robot.port, 21);
        QCOMPARE(robot.remote_dir, QStringLiteral("VD:/file"));
        QCOMPARE(robot.file_pattern, QStringLiteral("history_*.log"));
        QVERIFY(robot.is_placeholder());
        QCOMPARE(cfg.rules, default_rules());
        QCOMPARE(cfg.rules.size(), 7);
        QCOMPARE(cfg.config_version, CONFIG_VERSION);

        // Each configuration owns its lists.
        AppConfig other;
        // Changes one object after both were built; if the lists were shared, the change would
        // show in the other one.
        cfg.rules.removeFirst();
        cfg.robots.first().name = QStringLiteral("x");
        QCOMPARE(other.rules, default_rules());
        QCOMPARE(other.robots.first().name, QStringLiteral("Robô 1"));
    }

    void robots_draw_their_own_ids()
    {
        const QRegularExpression hex(QStringLiteral("^[0-9a-f]{8}$"));
        QSet<QString> ids;
        for (int i = 0; i < 200; ++i) {
            const RobotConfig r;
            QVERIFY2(hex.match(r.id).hasMatch(), qPrintable(r.id));
            ids.insert(r.id);
        }
        // With 200 draws there are 19,900 pairs, so the expected number of collisions is about
        // 19,900 / 2^32, or roughly 0.000005. The margin of a few ids keeps the test from failing
        // by chance, while a constant or short-cycled id still fails.
        QVERIFY(ids.size() > 195);  // 32 random bits: collisions are practically absent
    }

    void natural_order_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("numbers by value") << QStringList{"Robô 10", "Robô 2", "Robô 9"} << QStringList{"Robô 2", "Robô 9", "Robô 10"};
        // Both spellings fold to the same text, so they tie and must keep the order given. The
        // next row gives them the other way round, which a sort that broke ties by the raw text
        // could not satisfy as well.
        QTest::newRow("case folded, stable") << QStringList{"robô 3", "Robô 3"} << QStringList{"robô 3", "Robô 3"};
        QTest::newRow("case folded, stable reversed") << QStringList{"Robô 3", "robô 3"} << QStringList{"Robô 3", "robô 3"};
        // The digits 03, 3 and 003 are all the value 3, so the three names tie and stay as given.
        QTest::newRow("leading zeros do not count") << QStringList{"Robô 03", "Robô 3", "Robô 003"} << QStringList{"Robô 03", "Robô 3", "Robô 003"};
        QTest::newRow("prefix first") << QStringList{"Robô1", "Robô"} << QStringList{"Robô", "Robô1"};
        QTest::newRow("empty first, digits before letters") << QStringList{"B", "1a", ""} << QStringList{"", "1a", "B"};
        // The text before the number is compared first: o is U+006F and ô is U+00F4, so Robo 5
        // comes before Robô 1 although 5 is greater than 1.
        QTest::newRow("accent decides before numbers") << QStringList{"Robô 1", "Robo 5"} << QStringList{"Robo 5", "Robô 1"};
        // Thirty digits do not fit a 64-bit integer, so digit runs cannot be compared by
        // converting them to one.
        QTest::newRow("long digit run") << QStringList{"Robô 123456789012345678901234567890", "Robô 99"}
                                        << QStringList{"Robô 99", "Robô 123456789012345678901234567890"};
        // Full case folding turns ß into ss, which makes both names equal. Lower-casing alone
        // would keep the ß and break the tie.
        QTest::newRow("sharp s folds to ss, stable") << QStringList{"Straße 1", "STRASSE 1"} << QStringList{"Straße 1", "STRASSE 1"};
        // The Arabic-Indic digits read 10, so this name belongs after R 9; comparing character
        // codes would not show that they are a number.
        QTest::newRow("other decimal digits") << QStringList{QString::fromUtf16(u"R ١٠"), "R 9"} << QStringList{"R 9", QString::fromUtf16(u"R ١٠")};
    }

    void natural_order()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, sorted);
        AppConfig cfg;
        // A new configuration already holds one robot, which would otherwise appear among the
        // sorted names.
        cfg.robots.clear();
        for (const auto& name : given) {
            RobotConfig r;
            r.name = name;
            cfg.robots.append(r);
        }
        sort_robots(cfg);
        QCOMPARE(names_of(cfg), sorted);
    }

    void connection_key_and_placeholder()
    {
        RobotConfig r;
        // The key covers where a robot's files come from: host, port, folder and file pattern.
        // Name, login, polling interval, enabled flag and arm must leave it unchanged, and the
        // loop below changes one of the four key fields per pass to show that each counts by
        // itself.
        const auto key = r.connection_key();
        RobotConfig same = r;
        same.name = QStringLiteral("x");
        same.user = QStringLiteral("u");
        same.password_enc = QStringLiteral("dpapi:AAAA");
        same.poll_seconds = 99;
        same.enabled = false;
        same.arm = 2;
        QCOMPARE(same.connection_key(), key);
        for (int field = 0; field < 4; ++field) {
            RobotConfig moved = r;
            if (field == 0) moved.host = QStringLiteral("10.0.0.2");
            if (field == 1) moved.port = 2121;
            if (field == 2) moved.remote_dir = QStringLiteral("UD:/");
            if (field == 3) moved.file_pattern = QStringLiteral("*.log");
            QVERIFY(moved.connection_key() != key);
        }
        RobotConfig user_only = r;
        // A single blank is enough: the user text is not trimmed before it is judged. In the same
        // way a stored password with nothing after its prefix already makes the robot a real one.
        user_only.user = QStringLiteral(" ");
        QVERIFY(!user_only.is_placeholder());
        RobotConfig password_only = r;
        password_only.password_enc = QStringLiteral("b64:");
        QVERIFY(!password_only.is_placeholder());
    }

    void writes_the_exact_form()
    {
        AppConfig cfg;
        // The id is drawn at random for each robot, so it has to be fixed before the text can
        // equal a stored file.
        cfg.robots.first().id = QStringLiteral("0a1b2c3d");
        QCOMPARE(config_json(cfg), support_file("default_config.json"));

        // Covers what the default form does not: empty lists, and the optional window and scan
        // members holding values.
        cfg.robots.clear();
        cfg.rules.clear();
        cfg.window_pos = std::array<int, 2>{10, -20};
        cfg.window_geometry = std::array<int, 4>{1, 2, 3, 4};
        cfg.scan_range = std::array<QString, 2>{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.254")};
        // Puts the string writer at its edges: quote, backslash, the control characters with short
        // escapes, others without one, DEL, and an emoji that takes two UTF-16 units.
        cfg.shown_robot = QString::fromUtf16(u"q\"\\\n\r\t\b\f\x01\x1f\x7f" u"é€😀");
        QCOMPARE(config_json(cfg), support_file("edited_config.json"));
    }

    void load_and_save_round_trip()
    {
        const QString file = path(QStringLiteral("config.json"));
        write_file(file, support_file("edited_config.json"));
        const AppConfig cfg = load_config(file);
        // An empty list in the file is a value of its own and must not be refilled with the
        // default robot or rules.
        QVERIFY(cfg.robots.isEmpty());
        QVERIFY(cfg.rules.isEmpty());
        QCOMPARE(cfg.window_pos, (std::array<int, 2>{10, -20}));
        save_config(cfg, file);
        QCOMPARE(read_file(file), support_file("edited_config.json"));
        // The save writes config.tmp beside the target and renames it, so a successful save leaves
        // no temporary file.
        QVERIFY(!QFile::exists(path(QStringLiteral("config.tmp"))));
    }

    void missing_file_gives_defaults()
    {
        const QString file = path(QStringLiteral("absent.json"));
        const AppConfig cfg = load_config(file);
        QCOMPARE(cfg.robots.size(), 1);
        QCOMPARE(cfg.config_version, CONFIG_VERSION);
        // Loading only reads: the defaults are returned without a file being created for them.
        QVERIFY(!QFile::exists(file));
    }

    void members_are_matched_by_name()
    {
        const AppConfig cfg = load_text(R"({"config_version": 4, "ui_scale": 130, "bogus": 1,
            "robots": [{"name": "Robô 10", "id": "aaaaaaaa", "color": "red"}, {"name": "Robô 2"}]})");
        // Loading also sorts, so the robot written second comes first here, and last() is the one
        // that carries its id in the file.
        QCOMPARE(names_of(cfg), (QStringList{"Robô 2", "Robô 10"}));
        QCOMPARE(cfg.robots.last().id, QStringLiteral("aaaaaaaa"));
        QCOMPARE(cfg.robots.first().id.size(), 8);  // drawn afresh
        QCOMPARE(cfg.robots.first().port, 21);      // missing members take defaults
        QCOMPARE(cfg.ui_scale, 130);
        QCOMPARE(cfg.rules, default_rules());       // no rules member: default rules
        // Unknown members are gone after the next save.
        save_config(cfg, path(QStringLiteral("config.json")));
        const QByteArray saved = read_file(path(QStringLiteral("config.json")));
        QVERIFY(!saved.contains("bogus"));
        QVERIFY(!saved.contains("color"));

        const AppConfig without_robots = load_text(R"({"config_version": 4})");
        QCOMPARE(without_robots.robots.size(), 1);
        QVERIFY(without_robots.robots.first().is_placeholder());
        // A missing robots member gives the default robot, as just shown, but an empty array means
        // no robots.
        QVERIFY(load_text(R"({"config_version": 4, "robots": [], "rules": []})").robots.isEmpty());
    }

    void numbers_are_taken_unchecked()
    {
        // No range check is applied: 0 and -5 come through as written. Only what an int cannot
        // hold is changed, so 1e12 is cut to 2,147,483,647.
        const AppConfig cfg = load_text(R"({"robots": [{"poll_seconds": 0, "port": -5, "timeout_seconds": 1e12}]})");
        QCOMPARE(cfg.robots.first().poll_seconds, 0);
        QCOMPARE(cfg.robots.first().port, -5);
        QCOMPARE(cfg.robots.first().timeout_seconds, std::numeric_limits<int>::max());
    }

    // What a reading did not take as the file has it is named, so that the
    // user learns it and the file is kept before a save loses it.
    void members_not_taken_as_written_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("defaulted");
        QTest::addColumn<QStringList>("dropped");

        // Flags and numbers stand in for each other, so port true and enabled 0 count as suitable.
        // Null is how an unset window position or scan range is written, and members that are
        // absent are not reported.
        QTest::newRow("as written, missing members filled in")
            << QByteArray(R"({"config_version": 4, "ui_scale": 130, "window_pos": null, "scan_range": null,
                             "robots": [{"id": "aaaaaaaa", "name": "Robô 1", "port": true, "enabled": 0}]})")
            << QStringList() << QStringList();
        // A text is not parsed as a number, one bad element rejects a whole array, and an array of
        // the wrong length is rejected too. Null suits only the optional members, so shown_robot
        // and user are reported. The names come in a fixed order rather than the file's:
        // update_check is written first but listed after scan_range.
        QTest::newRow("wrongly typed")
            << QByteArray(R"({"config_version": 4, "update_check": "no", "ui_scale": "130", "window_pos": [1, "2"],
                             "scan_range": ["10.0.0.1"], "shown_robot": null,
                             "robots": [{"id": "aaaaaaaa", "name": "Solda 1", "host": 10, "port": "21", "user": null,
                                         "password_enc": [], "enabled": "yes"}]})")
            << QStringList{"ui_scale", "window_pos", "shown_robot", "scan_range", "update_check",
                           "host do robô \"Solda 1\"", "port do robô \"Solda 1\"", "user do robô \"Solda 1\"",
                           "password_enc do robô \"Solda 1\"", "enabled do robô \"Solda 1\""}
            << QStringList();
        // Members without a field are listed as dropped, not defaulted. A rule has no name to
        // cite, so its entry only says that it belongs to some rule. The robot has no id here; a
        // missing id is drawn without being reported.
        QTest::newRow("unknown members")
            << QByteArray(R"({"config_version": 4, "bogus": 1, "robots": [{"name": "Solda 1", "color": "red"}],
                             "rules": [{"severity": "FALHA", "pattern": "x", "note": "y"}]})")
            << QStringList() << QStringList{"bogus", "color do robô \"Solda 1\"", "note de uma regra"};
    }

    void members_not_taken_as_written()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, defaulted);
        QFETCH(QStringList, dropped);
        write_file(path(QStringLiteral("config.json")), json);
        ConfigReading reading;
        // Left in on purpose to show that load_config empties the reading it is given instead of
        // adding to it.
        reading.new_ids = {QStringLiteral("of an earlier reading")};
        const AppConfig cfg = load_config(path(QStringLiteral("config.json")), &reading);
        QCOMPARE(reading.defaulted, defaulted);
        QCOMPARE(reading.dropped, dropped);
        QVERIFY(reading.new_ids.isEmpty());
        QCOMPARE(reading.as_written(), defaulted.isEmpty() && dropped.isEmpty());
        // Every member of an unsuitable type took its field's default.
        if (!defaulted.isEmpty()) {
            const RobotConfig defaults;
            QCOMPARE(cfg.robots.first().host, DEFAULT_ROBOT_HOST);
            QCOMPARE(cfg.robots.first().port, defaults.port);
            QVERIFY(cfg.update_check);
            QVERIFY(!cfg.window_pos && !cfg.scan_range);
        }
    }

    // Each robot has a position and a history of its own, found by its id.
    void robots_sharing_an_id_are_told_apart()
    {
        ConfigReading reading;
        write_file(path(QStringLiteral("config.json")),
                   R"({"config_version": 4, "robots": [{"id": "aaaaaaaa", "name": "Solda 2"},
                                                       {"id": "bbbbbbbb", "name": "Solda 3"},
                                                       {"id": "aaaaaaaa", "name": "Solda 1"},
                                                       {"id": "aaaaaaaa", "name": "Solda 4"}]})");
        // The file order is 2, 3, 1, 4 and the loaded order is 1, 2, 3, 4. Solda 2 therefore sits
        // at index 1 and keeps the shared id, although Solda 1 sorts before it: file order decides
        // who keeps an id, not the sorted order.
        const AppConfig cfg = load_config(path(QStringLiteral("config.json")), &reading);
        QCOMPARE(names_of(cfg), (QStringList{"Solda 1", "Solda 2", "Solda 3", "Solda 4"}));
        // The first in the file keeps it.
        QCOMPARE(cfg.robots.at(1).id, QStringLiteral("aaaaaaaa"));
        QCOMPARE(cfg.robots.at(2).id, QStringLiteral("bbbbbbbb"));
        QStringList ids;
        for (const RobotConfig& robot : cfg.robots)
            ids.append(robot.id);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 4);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(cfg.robots.at(0).id).hasMatch());
        QCOMPARE(reading.new_ids, (QStringList{"Solda 1", "Solda 4"}));
        // A replaced id alone makes the reading differ from the file, even with nothing defaulted
        // or dropped.
        QVERIFY(!reading.as_written());
    }

    void migrations_data()
    {
        // A value is replaced only when it still equals an old default and the file is older than
        // the step that changed it. Rules and code_regex change on the way from version 1 to 2,
        // file_pattern from 2 to 3, and estop_on_regex from 3 to 4. A version 2 file thus keeps
        // its old code_regex but gets the new file_pattern.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("rules_current");
        QTest::addColumn<QString>("code_regex");
        QTest::addColumn<QString>("file_pattern");
        QTest::addColumn<QString>("estop_on");

        // These texts must match the old default rules exactly; a changed character would make
        // them count as the user's own and leave them unmigrated. The rows for version 1 have no
        // config_version member, which is read as version 1.
        const QByteArray v1_rules = R"("rules": [{"severity": "FALHA", "pattern": "(?i)\\b(error|erro|fault|falha|alarm|alarme|severe|emergen\\w*|drive\\s*off|e-?stop|collision|colis\\w*)\\b"},
                                               {"severity": "AVISO", "pattern": "(?i)\\b(warn\\w*|aviso|aten[cç][aã]o|caution)\\b"}])";
        const QByteArray old_values = R"("code_regex": "\\b\\d{5}-\\d{2}\\b|\\b\\d{5}\\b", "estop_on_regex": "(?i)emerg[eê]ncia|emergency",
                                        "robots": [{"name": "R", "file_pattern": "history_CNTRLC5G_*.log"}])";
        QTest::newRow("version 1, all old defaults") << "{" + v1_rules + "," + old_values + "}" << true << DEFAULT_CODE_REGEX
                                                     << DEFAULT_FILE_PATTERN << DEFAULT_ESTOP_ON_REGEX;
        // chopped(1) takes off the closing bracket so that a third rule can be appended. The list
        // then no longer equals the old default and stays as it is, while the other values still
        // migrate.
        QTest::newRow("version 1, rules extended by the user")
            << "{" + v1_rules.chopped(1) + R"(, {"severity": "INFO", "pattern": "x"}])" + "," + old_values + "}" << false
            << DEFAULT_CODE_REGEX << DEFAULT_FILE_PATTERN << DEFAULT_ESTOP_ON_REGEX;
        QTest::newRow("version 2") << R"({"config_version": 2, )" + v1_rules + "," + old_values + "}" << false << V1_CODE_REGEX
                                   << DEFAULT_FILE_PATTERN << DEFAULT_ESTOP_ON_REGEX;
        // This text has no rules member, so the rules are current because they were filled in, not
        // because they were migrated.
        QTest::newRow("version 3") << R"({"config_version": 3, )" + old_values + "}" << true << V1_CODE_REGEX << V2_FILE_PATTERN
                                   << DEFAULT_ESTOP_ON_REGEX;
        QTest::newRow("version 4 keeps old looking values") << R"({"config_version": 4, )" + old_values + "}" << true
                                                            << V1_CODE_REGEX << V2_FILE_PATTERN << V3_ESTOP_ON_REGEX;
        // No step applies to a newer file, so its values stay. The loaded version still becomes
        // the current one, and the next save writes 4 instead of 7.
        QTest::newRow("a newer version loads") << R"({"config_version": 7, )" + old_values + "}" << true << V1_CODE_REGEX
                                               << V2_FILE_PATTERN << V3_ESTOP_ON_REGEX;
    }

    void migrations()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, rules_current);
        QFETCH(QString, code_regex);
        QFETCH(QString, file_pattern);
        QFETCH(QString, estop_on);
        const AppConfig cfg = load_text(json);
        QCOMPARE(cfg.rules == default_rules(), rules_current);
        QCOMPARE(cfg.code_regex, code_regex);
        QCOMPARE(cfg.robots.first().file_pattern, file_pattern);
        QCOMPARE(cfg.estop_on_regex, estop_on);
        QCOMPARE(cfg.config_version, CONFIG_VERSION);
        save_config(cfg, path(QStringLiteral("config.json")));
        // Also fixes the layout: the version is the last member and no line break follows the
        // closing brace.
        QVERIFY(read_file(path(QStringLiteral("config.json"))).endsWith("\"config_version\": 4\n}"));
    }

    void load_errors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}");
        // 0xE9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, which the quote after
        // it breaks.
        QTest::newRow("not utf-8") << QByteArray("{\"ui_mode\": \"\xE9\"}");
        QTest::newRow("not json") << QByteArray("{\"robots\": [");
        QTest::newRow("not an object") << QByteArray("[]");
        // The two lists are stricter than single values: a wrong type stops the load instead of
        // falling back to a default with a report. A missing member is still allowed.
        QTest::newRow("robots null") << QByteArray(R"({"robots": null})");
        QTest::newRow("robots a number") << QByteArray(R"({"robots": 3})");
        QTest::newRow("robots a flag") << QByteArray(R"({"robots": true})");
        QTest::newRow("robots a text") << QByteArray(R"({"robots": "R1"})");
        QTest::newRow("rules null") << QByteArray(R"({"rules": null})");
        QTest::newRow("robot not an object") << QByteArray(R"({"robots": [1]})");
        QTest::newRow("rule not an object") << QByteArray(R"({"rules": ["x"]})");
        // A rule has no default for its pattern or its severity, so leaving either out is an
        // error, unlike a robot's missing members.
        QTest::newRow("rule without pattern") << QByteArray(R"({"rules": [{"severity": "FALHA"}]})");
        QTest::newRow("rule without severity") << QByteArray(R"({"rules": [{"pattern": "x"}]})");
        // The version decides which migrations run, so one of the wrong type stops the load rather
        // than being replaced by a default.
        QTest::newRow("version a text") << QByteArray(R"({"config_version": "4"})");
        QTest::newRow("version null") << QByteArray(R"({"config_version": null})");
        QTest::newRow("version an array") << QByteArray(R"({"config_version": [4]})");
        QTest::newRow("version an object") << QByteArray(R"({"config_version": {}})");
    }

    void load_errors()
    {
        QFETCH(QByteArray, bytes);
        const QString file = path(QStringLiteral("config.json"));
        write_file(file, bytes);
        QVERIFY_THROWS_EXCEPTION(ValueError, load_config(file));
        QCOMPARE(read_file(file), bytes);  // left untouched
    }

    void unreadable_file()
    {
        // A folder exists but cannot be read as a file. That must be an OSError, kept apart from a
        // missing file, which gives defaults, and from bad content, which is a ValueError.
        const QString folder = path(QStringLiteral("folder.json"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY_THROWS_EXCEPTION(OSError, load_config(folder));
    }

    void failed_replace_keeps_the_old_file()
    {
        // A non-empty folder where the file should be: the final rename fails.
        const QString target = path(QStringLiteral("blocked/config.json"));
        QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
        AppConfig cfg;
        QVERIFY_THROWS_EXCEPTION(OSError, save_config(cfg, target));
        // When only the rename fails, the complete new text remains in the temporary file. A
        // failed write, tested next, removes it instead.
        QCOMPARE(read_file(path(QStringLiteral("blocked/config.tmp"))), config_json(cfg));
        QVERIFY(QFileInfo(target).isDir());
    }

    void full_disk_keeps_the_old_file()
    {
        const QString target = path(QStringLiteral("full/config.json"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("full"))));
        save_config(AppConfig{}, target);
        const QByteArray before = read_file(target);
        AppConfig changed;
        // Makes the new text differ from the stored one, so that the comparison below can tell
        // them apart.
        changed.initial_history_lines = 7;
        {
            // Files of this process may not grow past a few bytes, as on a full disk.
            const FileSizeLimit full(16);
            // If the limit were not in force, the save would succeed and the next check would fail
            // for a misleading reason. The inner block ends the limit before the files are read
            // again.
            QVERIFY(full.holds());
            QVERIFY_THROWS_EXCEPTION(OSError, save_config(changed, target));
        }
        QCOMPARE(read_file(target), before);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("full/config.tmp"))));
    }

    // In a data folder others may write, someone may put a link at the
    // temporary file's name: the stored passwords never go where it points.
    void a_link_at_the_temporary_name_is_never_written_through_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("a link to another file") << "symbolic";
        QTest::newRow("a link to a file not there yet") << "dangling";
        QTest::newRow("another user's file under the name") << "hard";
    }

    void a_link_at_the_temporary_name_is_never_written_through()
    {
#ifdef Q_OS_WIN
        QSKIP("the per-user application-data folder keeps its own rights");
#endif
        QFETCH(QString, link);
        const QTemporaryDir data;
        const QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("theirs.txt"));
        const QString temporary = data.filePath(QStringLiteral("config.tmp"));
        if (link == "dangling") {
            // The link points at a name that does not exist. Writing through it would create that
            // file, which the check after the save would find.
            QVERIFY(QFile::link(victim, temporary));
        } else {
            write_file(victim, "VICTIM-ORIGINAL");
            QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                      | QFileDevice::ReadOther));
            if (link == "symbolic") {
                QVERIFY(QFile::link(victim, temporary));
            } else {
                if (geteuid() != 0)
                    QSKIP("only root can give a file to another user");
                // Ownership belongs to the file, not to its name, so the hard link made next gives
                // the temporary name the other user's file as well.
                QCOMPARE(chown(QFile::encodeName(victim).constData(), 65534, 65534), 0);
                QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(temporary).constData()), 0);
            }
        }
        const QFileInfo before(victim);

        AppConfig cfg;
        cfg.robots[0].password_enc = QStringLiteral("b64:c2VncmVkbw==");
        save_config(cfg, data.filePath(QStringLiteral("config.json")));

        if (link == "dangling") {
            QVERIFY(!QFileInfo::exists(victim));
        } else {
            QCOMPARE(read_file(victim), QByteArray("VICTIM-ORIGINAL"));
            QCOMPARE(QFileInfo(victim).permissions(), before.permissions());
        }
        const QFileInfo saved(data.filePath(QStringLiteral("config.json")));
        // Renaming a link left at the temporary name would put the link itself at config.json, and
        // later writes and reads would go to its target.
        QVERIFY(!saved.isSymLink());
        QCOMPARE(read_file(saved.filePath()), config_json(cfg));
        QCOMPARE(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                        | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QVERIFY(!QFileInfo::exists(temporary));
    }

    // The file may hold passwords: for this user alone, even when an older
    // temporary file was left open to others.
    void file_for_this_user_alone_data()
    {
        QTest::addColumn<bool>("stale_temporary");
        QTest::newRow("first save") << false;
        QTest::newRow("over an open temporary file") << true;
    }

    void file_for_this_user_alone()
    {
#ifdef Q_OS_WIN
        QSKIP("the per-user application-data folder keeps its own rights");
#endif
        QFETCH(bool, stale_temporary);
        const QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("config.json"));
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                          | QFileDevice::WriteOther;
        if (stale_temporary) {
            const QString temporary = folder.filePath(QStringLiteral("config.tmp"));
            // Opening an existing file for writing keeps its permissions. A save that merely
            // reused this one would carry the read rights of group and others over to config.json
            // with the rename.
            write_file(temporary, "{}");
            QVERIFY(QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        save_config(AppConfig{}, target);
        QCOMPARE(QFileInfo(target).permissions() & others, QFileDevice::Permissions());
        QVERIFY(QFileInfo(target).permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void temporary_file_name()
    {
        // This name has no suffix to swap, unlike config.json, whose temporary file is config.tmp.
        // The save must still end at the plain name and leave no settings.tmp.
        const QString file = path(QStringLiteral("settings"));
        save_config(AppConfig{}, file);
        QVERIFY(QFile::exists(file));
        QVERIFY(!QFile::exists(file + QStringLiteral(".tmp")));
        QCOMPARE(load_config(file).robots.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
