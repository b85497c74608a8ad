#pragma once

#include <QList>
#include <QStringList>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

// The configuration: its records and defaults, the data folder and
// config.json. Records are plain values and validate nothing: the users of a
// number clamp it to the range they can work with.

inline const QStringList SEVERITIES = {QStringLiteral("FALHA"), QStringLiteral("AVISO"), QStringLiteral("INFO")};
inline constexpr int CONFIG_VERSION = 4;
inline constexpr std::array<int, 6> UI_SCALES = {70, 80, 90, 100, 115, 130};
inline const QString DEFAULT_FILE_PATTERN = QStringLiteral("history_*.log");
inline const QString DEFAULT_LOG_ENCODING = QStringLiteral("cp850");

inline const QString DEFAULT_LINE_REGEX = QStringLiteral(
    R"(^(?P<ts>\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}:\d{2}(?:\.\d+)?)\s+(?P<seq>\d+)\.(?P<code>\d+/\d+)\s+(?P<cat>\S+)\s*:\s*(?P<text>.*)$)");
inline const QString DEFAULT_TIMESTAMP_REGEX = QStringLiteral(
    R"(\d{2,4}[-/.]\d{1,2}[-/.]\d{1,4}[ T_]+\d{1,2}:\d{2}(?::\d{2})?(?:[.,]\d+)?)");
inline const QString DEFAULT_CODE_REGEX = QStringLiteral(R"(\b\d{4,5}[/-]\d{2}\b|\b\d{5}\b)");
inline const QString DEFAULT_IGNORE_REGEX = QStringLiteral(R"(^\s*--)");
inline const QString DEFAULT_ESTOP_ON_REGEX = QStringLiteral(R"((?i)emerg[eê]ncia|emergency|paragem local|\.28965/)");
inline const QString DEFAULT_ESTOP_OFF_REGEX = QStringLiteral(
    R"((?i)execu[cç][aã]o do programa|MOD/REC|linha de mov|limite de curso)");

// Former defaults, replaced by the current ones when a file of that format
// still holds them.
inline const QString V1_CODE_REGEX = QStringLiteral(R"(\b\d{5}-\d{2}\b|\b\d{5}\b)");
inline const QStringList V1_RULE_PATTERNS = {
    QStringLiteral(R"((?i)\b(error|erro|fault|falha|alarm|alarme|severe|emergen\w*|drive\s*off|e-?stop|collision|colis\w*)\b)"),
    QStringLiteral(R"((?i)\b(warn\w*|aviso|aten[cç][aã]o|caution)\b)"),
};
inline const QString V2_FILE_PATTERN = QStringLiteral("history_CNTRLC5G_*.log");
inline const QString V3_ESTOP_ON_REGEX = QStringLiteral("(?i)emerg[eê]ncia|emergency");

// Eight random lower-case hexadecimal digits.
QString new_robot_id();

struct SeverityRule {
    QString severity;
    QString pattern;

    friend bool operator==(const SeverityRule&, const SeverityRule&) = default;
};

QList<SeverityRule> default_rules();

// The host a new robot starts with: an address on the controllers' usual subnet.
inline const QString DEFAULT_ROBOT_HOST = QStringLiteral("192.168.1.10");

// One monitored robot. Field order is the key order of config.json.
struct RobotConfig {
    QString id = new_robot_id();
    QString name = QStringLiteral("Robô 1");
    QString host = DEFAULT_ROBOT_HOST;
    int port = 21;
    QString user;
    QString password_enc;
    QString remote_dir = QStringLiteral("VD:/file");
    QString file_pattern = DEFAULT_FILE_PATTERN;
    int poll_seconds = 15;
    int timeout_seconds = 10;
    int program_seconds = 3;
    bool enabled = true;
    bool show_tab = true;
    int arm = 1;

    // The log the robot's stored tail position refers to.
    std::tuple<QString, int, QString, QString> connection_key() const
    {
        return {host, port, remote_dir, file_pattern};
    }
    // Never configured: no user and no stored password.
    bool is_placeholder() const { return user.isEmpty() && password_enc.isEmpty(); }

    friend bool operator==(const RobotConfig&, const RobotConfig&) = default;
};

// The whole configuration. Field order is the key order of config.json.
struct AppConfig {
    QList<RobotConfig> robots = {RobotConfig{}};
    QString line_regex = DEFAULT_LINE_REGEX;
    QString timestamp_regex = DEFAULT_TIMESTAMP_REGEX;
    QString code_regex = DEFAULT_CODE_REGEX;
    QString log_encoding = DEFAULT_LOG_ENCODING;
    QString ignore_regex = DEFAULT_IGNORE_REGEX;
    QList<SeverityRule> rules = default_rules();
    QString default_severity = QStringLiteral("INFO");
    int offline_after_failures = 3;
    int initial_history_lines = 200;
    bool raise_window_on_fault = true;
    QString estop_on_regex = DEFAULT_ESTOP_ON_REGEX;
    QString estop_off_regex = DEFAULT_ESTOP_OFF_REGEX;
    int estop_auto_off_minutes = 15;
    int ui_scale = 100;
    bool always_on_top = false;
    std::optional<std::array<int, 2>> window_pos;
    QString ui_mode = QStringLiteral("tp");
    std::optional<std::array<int, 4>> window_geometry;
    bool window_maximized = false;
    QString shown_robot;
    std::optional<std::array<QString, 2>> scan_range;
    QString backup_dir;
    int backup_keep = 10;
    int backup_parallel = 3;
    int backup_every_hours = 0;
    bool update_check = true;
    QString update_checked;
    int config_version = CONFIG_VERSION;

    friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

// Natural order of robot names: digit runs compare by value, text by its
// full case folding, code point by code point.
struct DigitRun {
    std::string digits;  // the value in ASCII decimal digits, no leading zeros
    friend auto operator<=>(const DigitRun& a, const DigitRun& b)
    {
        if (const auto c = a.digits.size() <=> b.digits.size(); c != 0)
            return c;
        return a.digits <=> b.digits;
    }
    friend bool operator==(const DigitRun&, const DigitRun&) = default;
};
using NaturalKey = std::vector<std::variant<std::u32string, DigitRun>>;

NaturalKey natural_key(const QString& name);
NaturalKey robot_sort_key(const RobotConfig& robot);
// Stable sort of cfg.robots by robot_sort_key.
void sort_robots(AppConfig& cfg);

// The data folder: VYR_MONITOR_HOME, else OSTREL_MONITOR_HOME, else
// APPDATA (or the home folder) / "VYRMonitor", moved from "OstrelMonitor"
// when only that exists. Resolved once per run: later calls return the first
// result, so an open events.db is never moved away; but every call creates
// it again when it is missing. Outside Windows it is made for this user
// alone (mode 0700), and the program's own folder is narrowed so when an
// earlier version left it open; a folder named by a variable is left as it is.
QString data_dir();
// Moves `old_dir` to `new_dir` when only `old_dir` exists; gives the folder to use.
QString migrate_folder(const QString& old_dir, const QString& new_dir);
QString config_path();

// What a reading of config.json did not take as the file has it; each entry
// names a member as the file does (`port do robô "Robô 1"`).
struct ConfigReading {
    QStringList defaulted;  // of a type that does not suit the field, which kept its default
    QStringList dropped;    // no field of that name: left out
    QStringList new_ids;    // names of robots given a fresh id, another robot having theirs

    // Whether a save would write everything the file holds.
    bool as_written() const { return defaulted.isEmpty() && dropped.isEmpty() && new_ids.isEmpty(); }
};

// Reads config.json (defaults when the file does not exist), migrates older
// formats, gives a robot whose id an earlier robot has a fresh one and puts
// the robots in natural order. Throws ValueError for a file that is not the
// configuration's JSON, OSError when it cannot be read. `reading`, when
// given, learns what was not taken as written.
AppConfig load_config(const QString& path = {}, ConfigReading* reading = nullptr);
// Writes config.json through config.tmp, flushed, then replaced atomically;
// outside Windows the file is for this user alone (mode 0600).
void save_config(const AppConfig& cfg, const QString& path = {});

// The configuration in the exact text of config.json.
QByteArray config_json(const AppConfig& cfg);
// Brings the values earlier formats wrote as their defaults up to date.
void migrate(AppConfig& cfg);

// Test hook: forget the data folder resolved earlier in this run.
void reset_data_dir_for_tests();
