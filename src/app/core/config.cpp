/*
 * Loads, upgrades and saves the settings as one JSON file in the user's data folder. load_config()
 * is strict about the file's form but lenient about most members: what it defaults or drops goes
 * into a ConfigReading. It then makes robot ids unique, upgrades old values and sorts the robots.
 * save_config() writes the same members to a temporary file and puts that in the place of the old
 * one. A setting therefore needs an entry on both the reading and the writing side, or it is lost
 * at the next save.
 */
#include "app/core/config.h"

#include "app/core/app_constants.h"
#include "app/util/codepage.h"
#include "app/util/errors.h"
#include "app/util/json_writer.h"
#include "app/util/text.h"
#include "platform/files.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>

// The first 8 of a random UUID's 32 hexadecimal digits. That is short enough to repeat by chance,
// so give_duplicates_fresh_ids() checks each result against the ids in use.
QString new_robot_id()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(8);
}

// The two numeric rules split on the two digits behind the slash: ".37/10 " and ".37/03 " match
// the FALHA rule, ".37/02 " the AVISO rule, and ".37/00 " neither. migrate() also puts this list
// in the place of an untouched version 1 list.
QList<SeverityRule> default_rules()
{
    return {
        {QStringLiteral("FALHA"), QStringLiteral(R"(\.\d+/(0[3-9]|[1-9]\d)\s)")},
        {QStringLiteral("FALHA"), QStringLiteral(R"((?i)\bERR_\w+)")},
        {QStringLiteral("FALHA"), QStringLiteral(R"((?i)emerg[eê]ncia|emergency)")},
        {QStringLiteral("AVISO"), QStringLiteral(R"(\.\d+/0[12]\s)")},
        {QStringLiteral("AVISO"), QStringLiteral(R"((?i)seguran[cç]a|port[oõ]es)")},
        {QStringLiteral("FALHA"),
         QStringLiteral(R"((?i)\b(error|erro|fault|falha|alarm|alarme|severe|drive\s*off|e-?stop|collision|colis\w*)\b)")},
        {QStringLiteral("AVISO"), QStringLiteral(R"((?i)\b(warn\w*|aviso|aten[cç][aã]o|caution)\b)")},
    };
}

// ---- natural order ---------------------------------------------------------

NaturalKey natural_key(const QString& name)
{
    // The key alternates between text and digit runs and both begins and ends with text, empty if
    // need be, so equal positions in two keys hold the same kind of piece. "Robô 10" gives "robô
    // ", 10, "" and "10" gives "", 10, "". Without this a name that starts with a digit would set
    // a number against a text.
    NaturalKey key;
    std::u32string piece;
    std::string digits;
    bool in_digits = false;
    const auto flush_text = [&] {
        key.emplace_back(text::casefold(QString::fromStdU32String(piece)).toStdU32String());
        piece.clear();
    };
    const auto flush_digits = [&] {
        // Leading zeros are dropped, so "007" and "7" give the same piece, and a run of zeros
        // gives an empty one. The digits stay text and are never turned into an integer, so a run
        // of any length fits.
        const auto first = digits.find_first_not_of('0');
        key.emplace_back(DigitRun{first == std::string::npos ? std::string() : digits.substr(first)});
        digits.clear();
    };
    // Goes by whole code points, so a character that takes two QChars is not split. Decimal digits
    // of any script count and are stored as '0' to '9'.
    for (const char32_t c : name.toUcs4()) {
        const bool digit = QChar::category(c) == QChar::Number_DecimalDigit;
        if (digit && !in_digits) {
            flush_text();
            in_digits = true;
        } else if (!digit && in_digits) {
            flush_digits();
            in_digits = false;
        }
        if (digit)
            digits.push_back(static_cast<char>('0' + QChar::digitValue(c)));
        else
            piece.push_back(c);
    }
    if (in_digits)
        flush_digits();
    flush_text();
    return key;
}

NaturalKey robot_sort_key(const RobotConfig& robot)
{
    return natural_key(robot.name);
}

// Builds each key once instead of at every comparison. The sort is stable, so names with equal
// keys, such as "R7" and "r07", keep the order they had.
void sort_robots(AppConfig& cfg)
{
    std::vector<std::pair<NaturalKey, RobotConfig>> keyed;
    keyed.reserve(cfg.robots.size());
    for (const auto& robot : cfg.robots)
        keyed.emplace_back(robot_sort_key(robot), robot);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    cfg.robots.clear();
    for (auto& [key, robot] : keyed)
        cfg.robots.append(std::move(robot));
}

// ---- data folder -----------------------------------------------------------

namespace {

// An empty base gives the bare name, a relative path, rather than one that starts at the root.
// Either kind of slash at the end of the base is kept and not doubled.
QString join(const QString& base, const QString& name)
{
    if (base.isEmpty())
        return name;
    return base.endsWith(u'/') || base.endsWith(u'\\') ? base + name : base + u'/' + name;
}

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// Where the data folder is; `own` when it is the program's own place in the
// user's folders rather than one an environment variable names.
struct DataFolder {
    QString path;
    bool own = false;
};

// Guards resolved_data_dir, which data_dir() fills once; a later change of the environment has no
// effect on the running program.
std::mutex data_dir_mutex;
std::optional<DataFolder> resolved_data_dir;

// A variable counts only when it is not empty, and the newer name wins over the older. A folder
// named this way is taken as it stands: nothing is migrated into it, and it is not marked as the
// program's own.
DataFolder resolve_data_dir()
{
    QString folder = env("VYR_MONITOR_HOME");
    if (folder.isEmpty())
        folder = env("OSTREL_MONITOR_HOME");
    if (!folder.isEmpty())
        return {folder, false};
    // Without APPDATA, as is usual outside Windows, the folder goes straight into the home folder.
    const QString base = qEnvironmentVariableIsSet("APPDATA") ? env("APPDATA") : QDir::homePath();
    return {migrate_folder(join(base, OLD_FOLDER), join(base, APP_FOLDER)), true};
}

// Creates the folder when it is missing, for this user alone; the program's
// own folder, made more open by an earlier version, is narrowed too.
void make_data_folder(const DataFolder& folder)
{
    const QFileInfo info(folder.path);
    // Checked beforehand so that a file in the folder's place gets a message that says so.
    if (info.exists() && !info.isDir())
        throw OSError(EEXIST, QStringLiteral("Não foi possível criar a pasta de dados '%1': existe um arquivo com esse nome").arg(folder.path));
    try {
        platform::make_own_folder(folder.path.isEmpty() ? QStringLiteral(".") : folder.path, folder.own);
    } catch (const platform::SystemError& e) {
        // Turned into an OSError, so callers of data_dir() meet the same type for both failures.
        throw OSError(e.code(), QStringLiteral("Não foi possível criar a pasta de dados: ") + e.message());
    }
}

}  // namespace

// Returns the folder to use from now on and moves the old one there if it can. An existing new
// folder wins, and the old one is then left untouched; with neither present the new path is
// returned and data_dir() creates it.
QString migrate_folder(const QString& old_dir, const QString& new_dir)
{
    // exists() follows links and is false for one whose target is gone; isSymLink() catches that
    // case, so such a link is not replaced.
    if (QFileInfo::exists(new_dir) || QFileInfo(new_dir).isSymLink())
        return new_dir;
    if (!QFileInfo(old_dir).isDir())
        return new_dir;
    try {
        // Moves the whole folder, despite the function's name, with everything in it.
        platform::replace_file(old_dir, new_dir);
    } catch (const platform::SystemError&) {
        return old_dir;  // held open or denied: use it as it is, try again next run
    }
    return new_dir;
}

// Throws OSError when the folder cannot be made. The lock is held while it is made too, so two
// threads do not create it at the same time.
QString data_dir()
{
    const std::lock_guard lock(data_dir_mutex);
    if (!resolved_data_dir)
        resolved_data_dir = resolve_data_dir();
    // Made again at every call: it may have been deleted while the program runs.
    make_data_folder(*resolved_data_dir);
    return resolved_data_dir->path;
}

void reset_data_dir_for_tests()
{
    const std::lock_guard lock(data_dir_mutex);
    resolved_data_dir.reset();
}

// Asking for the path also creates the folder, and so can throw as data_dir() does.
QString config_path()
{
    return join(data_dir(), QStringLiteral("config.json"));
}

// ---- reading ---------------------------------------------------------------

namespace {

// Gives 1 or 0 for a boolean and cuts a number towards zero: -2.9 becomes -2. Anything else, and a
// number that is not finite, gives the fallback.
int to_int(const QJsonValue& v, int fallback)
{
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return fallback;
    const double d = std::trunc(v.toDouble());
    // Clamped before the cast, since casting a double beyond the range of int is undefined: 1e12
    // becomes 2147483647.
    return static_cast<int>(std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// Members of a JSON object read into the fields of a record: a member that is
// missing, or whose type does not suit the field, leaves the field's default.
// The reader keeps the names of the members of an unsuitable type, and of
// those no field asked for.
class Reader {
public:
    explicit Reader(const QJsonObject& object) : object_(object) {}

    void text(const char* key, QString& field)
    {
        const QJsonValue v = member(key);
        if (v.isString())
            field = v.toString();
        else
            unsuitable(key, v);
    }
    void integer(const char* key, int& field)
    {
        const QJsonValue v = member(key);
        // The field is its own fallback, so a value that to_int() cannot use leaves it as it was.
        if (v.isBool() || v.isDouble())
            field = to_int(v, field);
        else
            unsuitable(key, v);
    }
    void flag(const char* key, bool& field)
    {
        const QJsonValue v = member(key);
        // Takes numbers as well: 0 is false and any other number true.
        if (v.isBool())
            field = v.toBool();
        else if (v.isDouble())
            field = v.toDouble() != 0;
        else
            unsuitable(key, v);
    }
    // An optional field: null is its value "none".
    template <std::size_t N>
    void integers(const char* key, std::optional<std::array<int, N>>& field)
    {
        const QJsonValue v = member(key);
        if (v.isUndefined())
            return;
        // From here on the member is present, so the default no longer applies: null and an
        // unsuitable value both leave the field at "none", but only the latter is noted. Only a
        // missing member keeps the default.
        field.reset();
        // toArray() gives an empty array for a value that is not one, so the size test rejects
        // that case as well.
        const QJsonArray a = v.toArray();
        if (a.size() != qsizetype(N) || !std::all_of(a.begin(), a.end(), [](const QJsonValue& x) { return x.isDouble(); })) {
            if (!v.isNull())
                unsuitable(key, v);
            return;
        }
        std::array<int, N> values{};
        for (std::size_t i = 0; i < N; ++i)
            values[i] = to_int(a.at(qsizetype(i)), 0);
        field = values;
    }
    void texts(const char* key, std::optional<std::array<QString, 2>>& field)
    {
        const QJsonValue v = member(key);
        if (v.isUndefined())
            return;
        field.reset();
        const QJsonArray a = v.toArray();
        if (a.size() == 2 && a.at(0).isString() && a.at(1).isString())
            field = std::array<QString, 2>{a.at(0).toString(), a.at(1).toString()};
        else if (!v.isNull())
            unsuitable(key, v);
    }
    // A member read elsewhere.
    void known(const char* key) { asked_.insert(QLatin1String(key)); }

    // The members whose type did not suit their field, in the order read.
    const QStringList& defaulted() const { return defaulted_; }
    // The members no field asked for, in the object's (sorted) order.
    QStringList unknown() const
    {
        QStringList names;
        for (const QString& name : object_.keys())
            if (!asked_.contains(name))
                names.append(name);
        return names;
    }

private:
    QJsonValue member(const char* key)
    {
        // Noted even when the object lacks the member; what is left over for unknown() is then
        // exactly what no field asked for.
        asked_.insert(QLatin1String(key));
        return object_.value(QLatin1String(key));
    }
    void unsuitable(const char* key, const QJsonValue& v)
    {
        // A missing member is no error: its field keeps the default and nothing is noted.
        if (!v.isUndefined())
            defaulted_.append(QLatin1String(key));
    }

    QJsonObject object_;
    QSet<QString> asked_;
    QStringList defaulted_;
};

// A robot's member as the user finds it in the file: `port do robô "Robô 1"`.
QString robot_member(const QString& key, const RobotConfig& robot)
{
    return QStringLiteral("%1 do robô \"%2\"").arg(key, robot.name);
}

// Reads one robot over the defaults of RobotConfig. No member is required, so a bare object still
// gives a robot.
RobotConfig robot_from(const QJsonObject& o, ConfigReading& reading)
{
    RobotConfig r;
    Reader in(o);
    in.text("id", r.id);
    in.text("name", r.name);
    in.text("host", r.host);
    in.integer("port", r.port);
    in.text("user", r.user);
    in.text("password_enc", r.password_enc);
    in.text("remote_dir", r.remote_dir);
    in.text("file_pattern", r.file_pattern);
    in.integer("poll_seconds", r.poll_seconds);
    in.integer("timeout_seconds", r.timeout_seconds);
    in.integer("program_seconds", r.program_seconds);
    in.flag("enabled", r.enabled);
    in.flag("show_tab", r.show_tab);
    in.integer("arm", r.arm);
    // Done after all fields are read, so that the messages carry the robot's name from the file.
    for (const QString& key : in.defaulted())
        reading.defaulted.append(robot_member(key, r));
    for (const QString& key : in.unknown())
        reading.dropped.append(robot_member(key, r));
    return r;
}

// Stricter than robot_from(): both members must be there and be text, or the exception ends the
// whole load. Extra members are only noted as dropped.
SeverityRule rule_from(const QJsonObject& o, ConfigReading& reading)
{
    for (const QString& key : o.keys())
        if (key != QLatin1String("severity") && key != QLatin1String("pattern"))
            reading.dropped.append(QStringLiteral("%1 de uma regra").arg(key));
    const QJsonValue severity = o.value(QLatin1String("severity"));
    const QJsonValue pattern = o.value(QLatin1String("pattern"));
    if (severity.isUndefined() || pattern.isUndefined())
        throw ValueError(QStringLiteral("Regra sem 'severity' ou 'pattern' no config.json"));
    if (!severity.isString() || !pattern.isString())
        throw ValueError(QStringLiteral("Regra com 'severity' ou 'pattern' que não é texto no config.json"));
    return {severity.toString(), pattern.toString()};
}

// The objects of a list member; absent when the member is missing.
std::optional<QList<QJsonObject>> objects_of(const QJsonObject& raw, const char* key)
{
    // Absent and empty differ for load_config(): a missing list leaves the default one in place,
    // while an empty list replaces it with nothing.
    if (!raw.contains(QLatin1String(key)))
        return std::nullopt;
    const QJsonValue v = raw.value(QLatin1String(key));
    if (!v.isArray())
        throw ValueError(QStringLiteral("'%1' no config.json não é uma lista").arg(QLatin1String(key)));
    QList<QJsonObject> objects;
    for (const QJsonValue& element : v.toArray()) {
        if (!element.isObject())
            throw ValueError(QStringLiteral("Elemento de '%1' no config.json não é um objeto").arg(QLatin1String(key)));
        objects.append(element.toObject());
    }
    return objects;
}

// Returns the file's top-level object or throws: OSError when the file cannot be read, ValueError
// when its content does not fit. A damaged file thus stops the load and is not taken for a fresh
// start with defaults.
QJsonObject parse_file(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw OSError(f.error() == QFileDevice::OpenError ? EACCES : EIO,
                      QStringLiteral("Não foi possível ler '%1': %2").arg(file, f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll() returns what it got and does not throw, so a read that broke off shows only here.
    if (f.error() != QFileDevice::NoError)
        throw OSError(EIO, QStringLiteral("Não foi possível ler '%1': %2").arg(file, f.errorString()));
    // Tested ahead of the parser, as is the encoding below, so that each gets a message of its own
    // instead of a general syntax error.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        throw ValueError(QStringLiteral("config.json começa com uma marca de ordem de bytes (BOM)"));
    if (!codepage::try_decode_utf8(bytes))
        throw ValueError(QStringLiteral("config.json não é UTF-8 válido"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw ValueError(QStringLiteral("config.json não é JSON válido: %1 (posição %2)").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        throw ValueError(QStringLiteral("config.json não contém um objeto JSON"));
    return doc.object();
}

}  // namespace

// Takes the settings through each version step they have not had: version 1 passes all three,
// version 3 only the last. A value is replaced only while it still equals the old default, so what
// the user changed stays. A new step goes below the others with its own threshold, and
// CONFIG_VERSION rises with it.
void migrate(AppConfig& cfg)
{
    if (cfg.config_version < 2) {
        QStringList patterns;
        for (const auto& rule : cfg.rules)
            patterns.append(rule.pattern);
        // The list counts as untouched when its patterns are the old ones in the same order; the
        // severities are not compared.
        if (patterns == V1_RULE_PATTERNS)
            cfg.rules = default_rules();
        if (cfg.code_regex == V1_CODE_REGEX)
            cfg.code_regex = DEFAULT_CODE_REGEX;
    }
    if (cfg.config_version < 3) {
        for (auto& robot : cfg.robots)
            if (robot.file_pattern == V2_FILE_PATTERN)
                robot.file_pattern = DEFAULT_FILE_PATTERN;
    }
    if (cfg.config_version < 4 && cfg.estop_on_regex == V3_ESTOP_ON_REGEX)
        cfg.estop_on_regex = DEFAULT_ESTOP_ON_REGEX;
    // Set on every path, so that after the next save the steps are not run again.
    cfg.config_version = CONFIG_VERSION;
}

namespace {

// Every robot keeps its own id: a later robot with an id taken before gets
// a fresh one, for the first keeps the stored position and history.
void give_duplicates_fresh_ids(QList<RobotConfig>& robots, ConfigReading& reading)
{
    // Holds the ids of all robots from the start, the later ones included, so a fresh id cannot
    // collide with one still to come.
    QSet<QString> taken;
    for (const RobotConfig& robot : robots)
        taken.insert(robot.id);
    QSet<QString> seen;
    for (RobotConfig& robot : robots) {
        // Goes by list order: with ids a, b, a the third robot gets the new id and its name is
        // reported in new_ids.
        if (!seen.contains(robot.id)) {
            seen.insert(robot.id);
            continue;
        }
        do
            robot.id = new_robot_id();
        while (taken.contains(robot.id));
        taken.insert(robot.id);
        seen.insert(robot.id);
        reading.new_ids.append(robot.name);
    }
}

}  // namespace

AppConfig load_config(const QString& path, ConfigReading* reading)
{
    // Takes the notes when the caller passes no reading, so the code below need not ask. A reading
    // passed in is emptied first and holds nothing from an earlier load.
    ConfigReading own_reading;
    ConfigReading& told = reading ? *reading : own_reading;
    told = {};
    const QString file = path.isEmpty() ? config_path() : path;
    // No file means a first run: plain defaults, with nothing noted and nothing written.
    if (!QFileInfo::exists(file))
        return AppConfig{};
    const QJsonObject raw = parse_file(file);

    // Both lists are checked for form before any setting is read, and an unsuitable one throws.
    const auto robots = objects_of(raw, "robots");
    const auto rules = objects_of(raw, "rules");

    AppConfig cfg;
    Reader in(raw);
    // These three are read outside the Reader; without this they would be reported as dropped.
    in.known("robots");
    in.known("rules");
    in.known("config_version");
    in.text("line_regex", cfg.line_regex);
    in.text("timestamp_regex", cfg.timestamp_regex);
    in.text("code_regex", cfg.code_regex);
    in.text("log_encoding", cfg.log_encoding);
    in.text("ignore_regex", cfg.ignore_regex);
    in.text("default_severity", cfg.default_severity);
    in.integer("offline_after_failures", cfg.offline_after_failures);
    in.integer("initial_history_lines", cfg.initial_history_lines);
    in.flag("raise_window_on_fault", cfg.raise_window_on_fault);
    in.text("estop_on_regex", cfg.estop_on_regex);
    in.text("estop_off_regex", cfg.estop_off_regex);
    in.integer("estop_auto_off_minutes", cfg.estop_auto_off_minutes);
    in.integer("ui_scale", cfg.ui_scale);
    in.flag("always_on_top", cfg.always_on_top);
    in.integers("window_pos", cfg.window_pos);
    in.text("ui_mode", cfg.ui_mode);
    in.integers("window_geometry", cfg.window_geometry);
    in.flag("window_maximized", cfg.window_maximized);
    in.text("shown_robot", cfg.shown_robot);
    in.texts("scan_range", cfg.scan_range);
    in.text("backup_dir", cfg.backup_dir);
    in.integer("backup_keep", cfg.backup_keep);
    in.integer("backup_parallel", cfg.backup_parallel);
    in.integer("backup_every_hours", cfg.backup_every_hours);
    in.flag("update_check", cfg.update_check);
    in.text("update_checked", cfg.update_checked);

    // A file without a version counts as the oldest, whatever default AppConfig has, so every step
    // of migrate() applies.
    cfg.config_version = 1;
    if (raw.contains(QLatin1String("config_version"))) {
        const QJsonValue v = raw.value(QLatin1String("config_version"));
        if (!v.isDouble() && !v.isBool())
            throw ValueError(QStringLiteral("'config_version' no config.json não é um número"));
        // Compared with the migration thresholds as the number it is: 3.5 is below 4.
        const double version = v.isBool() ? double(v.toBool()) : v.toDouble();
        // A higher version than this program knows is lowered to CONFIG_VERSION, and the lower
        // bound keeps the cast within int. 3.5 is floored to 3 and so still gets the step for
        // versions below 4.
        cfg.config_version = int(std::floor(std::clamp(version, -1e9, double(CONFIG_VERSION))));
    }

    // These assignments replace the lists, so they must come before robot_from() and rule_from(),
    // which append to them.
    told.defaulted = in.defaulted();
    told.dropped = in.unknown();
    if (robots) {
        cfg.robots.clear();
        for (const auto& o : *robots)
            cfg.robots.append(robot_from(o, told));
    }
    if (rules) {
        cfg.rules.clear();
        for (const auto& o : *rules)
            cfg.rules.append(rule_from(o, told));
    }
    // The order matters: ids are settled while the robots are still in file order, because the
    // first holder of an id keeps it. After sorting, the first by name would keep it instead.
    give_duplicates_fresh_ids(cfg.robots, told);
    migrate(cfg);
    sort_robots(cfg);
    return cfg;
}

// ---- writing ---------------------------------------------------------------

namespace {

// No value is written as null, which Reader::integers() reads back as "none"; leaving the member
// out would bring the default back instead.
json::Value optional_ints(const auto& field)
{
    if (!field)
        return nullptr;
    json::Array a;
    for (int v : *field)
        a.emplace_back(v);
    return a;
}

// The counterpart of robot_from(): the names must be the same in both. password_enc is passed on
// just as it is held.
json::Object robot_json(const RobotConfig& r)
{
    return {
        {QStringLiteral("id"), r.id},
        {QStringLiteral("name"), r.name},
        {QStringLiteral("host"), r.host},
        {QStringLiteral("port"), r.port},
        {QStringLiteral("user"), r.user},
        {QStringLiteral("password_enc"), r.password_enc},
        {QStringLiteral("remote_dir"), r.remote_dir},
        {QStringLiteral("file_pattern"), r.file_pattern},
        {QStringLiteral("poll_seconds"), r.poll_seconds},
        {QStringLiteral("timeout_seconds"), r.timeout_seconds},
        {QStringLiteral("program_seconds"), r.program_seconds},
        {QStringLiteral("enabled"), r.enabled},
        {QStringLiteral("show_tab"), r.show_tab},
        {QStringLiteral("arm"), r.arm},
    };
}

#ifdef _WIN32
// Handed to json::write() as the line end, so the file has the platform's own.
const QByteArray NEWLINE = "\r\n";
#else
const QByteArray NEWLINE = "\n";
#endif

}  // namespace

QByteArray config_json(const AppConfig& cfg)
{
    json::Array robots;
    for (const auto& r : cfg.robots)
        robots.emplace_back(robot_json(r));
    json::Array rules;
    for (const auto& rule : cfg.rules)
        rules.emplace_back(json::Object{{QStringLiteral("severity"), rule.severity}, {QStringLiteral("pattern"), rule.pattern}});
    // Stays null without a range, which Reader::texts() reads back as "none".
    json::Value scan_range = nullptr;
    if (cfg.scan_range)
        scan_range = json::Array{(*cfg.scan_range)[0], (*cfg.scan_range)[1]};

    // The names must match those load_config() asks for: one it does not know would be reported as
    // dropped at the next start. config_version goes along, so that settings already upgraded are
    // not taken for version 1.
    const json::Object root = {
        {QStringLiteral("robots"), std::move(robots)},
        {QStringLiteral("line_regex"), cfg.line_regex},
        {QStringLiteral("timestamp_regex"), cfg.timestamp_regex},
        {QStringLiteral("code_regex"), cfg.code_regex},
        {QStringLiteral("log_encoding"), cfg.log_encoding},
        {QStringLiteral("ignore_regex"), cfg.ignore_regex},
        {QStringLiteral("rules"), std::move(rules)},
        {QStringLiteral("default_severity"), cfg.default_severity},
        {QStringLiteral("offline_after_failures"), cfg.offline_after_failures},
        {QStringLiteral("initial_history_lines"), cfg.initial_history_lines},
        {QStringLiteral("raise_window_on_fault"), cfg.raise_window_on_fault},
        {QStringLiteral("estop_on_regex"), cfg.estop_on_regex},
        {QStringLiteral("estop_off_regex"), cfg.estop_off_regex},
        {QStringLiteral("estop_auto_off_minutes"), cfg.estop_auto_off_minutes},
        {QStringLiteral("ui_scale"), cfg.ui_scale},
        {QStringLiteral("always_on_top"), cfg.always_on_top},
        {QStringLiteral("window_pos"), optional_ints(cfg.window_pos)},
        {QStringLiteral("ui_mode"), cfg.ui_mode},
        {QStringLiteral("window_geometry"), optional_ints(cfg.window_geometry)},
        {QStringLiteral("window_maximized"), cfg.window_maximized},
        {QStringLiteral("shown_robot"), cfg.shown_robot},
        {QStringLiteral("scan_range"), std::move(scan_range)},
        {QStringLiteral("backup_dir"), cfg.backup_dir},
        {QStringLiteral("backup_keep"), cfg.backup_keep},
        {QStringLiteral("backup_parallel"), cfg.backup_parallel},
        {QStringLiteral("backup_every_hours"), cfg.backup_every_hours},
        {QStringLiteral("update_check"), cfg.update_check},
        {QStringLiteral("update_checked"), cfg.update_checked},
        {QStringLiteral("config_version"), cfg.config_version},
    };
    return json::write(root, NEWLINE);
}

namespace {

// config.json -> config.tmp; a name without an extension gets ".tmp" appended.
QString temporary_path(const QString& file)
{
    // A dot counts as the start of an extension only when it lies in the file's name and is not
    // its first character. "a.b/config" becomes "a.b/config.tmp" and ".config" becomes
    // ".config.tmp". The result stays in the same folder, so the final move does not cross
    // volumes.
    const qsizetype slash = std::max(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\'));
    const qsizetype dot = file.lastIndexOf(u'.');
    if (dot > slash + 1)
        return file.left(dot) + QStringLiteral(".tmp");
    return file + QStringLiteral(".tmp");
}

}  // namespace

// Replaces the file in one step at the end, so a failure while writing leaves the old settings
// whole. Failures are thrown as OSError. An empty path means the default file, and finding it may
// create the data folder.
void save_config(const AppConfig& cfg, const QString& path)
{
    const QString file = path.isEmpty() ? config_path() : path;
    const QString temporary = temporary_path(file);
    // Built in full before a file is touched.
    const QByteArray text = config_json(cfg);
    // The file may hold passwords: for this user alone, as the data folder
    // is, and never written through a link someone put at its name.
    QFile out;
    try {
        platform::create_private_file(temporary, out);
    } catch (const platform::SystemError& e) {
        throw OSError(e.code(), QStringLiteral("Não foi possível gravar '%1': %2")
                                    .arg(temporary, platform::SystemError::wording(e.code())));
    }
    try {
        try {
            // A write can fall short without an exception, so the count is compared with the size.
            if (out.write(text) != text.size())
                throw OSError(EIO, QStringLiteral("Não foi possível gravar '%1': %2").arg(temporary, out.errorString()));
            // Forced to disk before the move; otherwise a power cut could leave the final name on
            // a file whose content never arrived.
            platform::flush_to_disk(out, temporary);
            // Closed before the move, because Windows may refuse to rename a file that is still
            // open.
            out.close();
            if (out.error() != QFileDevice::NoError)
                throw OSError(EIO, QStringLiteral("Não foi possível gravar '%1': %2").arg(temporary, out.errorString()));
        } catch (...) {
            // Written only in part (a full disk): of no use to anyone.
            out.close();
            QFile::remove(temporary);
            throw;
        }
        // The first moment at which the old file is affected.
        platform::replace_file(temporary, file);
    } catch (const platform::SystemError& e) {
        throw OSError(e.code(), e.message());
    }
}
