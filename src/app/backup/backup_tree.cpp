// The local backup folder tree: where backups go, how folders are named,
// which backups a robot folder holds, and which of them retention removes.
#include "app/backup/backup.h"

#include "app/backup/backup_local.h"
#include "app/core/app_constants.h"
#include "app/util/text.h"
#include "platform/files.h"
#include "platform/system_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cmath>

namespace backup {

namespace {

// default_backup_dir looks for this name beside APP_NAME, under the same base folder.
const QString FORMER_PRODUCT_FOLDER = QStringLiteral("Ostrel Monitor");

// A port number Windows takes for a device: 1 to 9, or a superscript 1 to 3.
bool is_port_digit(QChar c)
{
    return (c >= u'1' && c <= u'9') || c == u'\u00b9' || c == u'\u00b2' || c == u'\u00b3';
}

// Names Windows keeps for devices, whatever the extension or letter case.
bool is_device_name(const QString& stem)
{
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    // The comparison ignores trailing blanks and letter case, so "con " and "Con" both match
    // "CON".
    const QString upper = text::rstrip(stem).toUpper();
    if (fixed.contains(upper))
        return true;
    // The name must have exactly four characters: "COM1" matches, while "COM10" is too long and
    // "COM0" fails the digit test.
    return upper.size() == 4 && (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT")))
           && is_port_digit(upper.at(3));
}

// n / 2^shift written with `decimals` decimals and a comma, halves to even.
// The quotient times a power of ten is exact for any size a disk holds, so
// the tie is a true tie.
QString scaled_size(qint64 n, int shift, int decimals)
{
    const double ten = std::pow(10.0, decimals);
    // nearbyint follows the current rounding mode, by default ties to even: with shift 10 and no
    // decimals, 1536 bytes are 1.5 and give 2, while 2560 bytes are 2.5 and also give 2.
    const auto units = static_cast<qint64>(std::nearbyint(static_cast<double>(n) * ten / std::ldexp(1.0, shift)));
    if (decimals == 0)
        return QString::number(units);
    const auto whole = static_cast<qint64>(ten);
    // The remainder is padded with zeros to `decimals` digits; otherwise 105 units at two decimals
    // would read "1,5" instead of "1,05".
    return QStringLiteral("%1,%2").arg(units / whole).arg(units % whole, decimals, 10, QLatin1Char('0'));
}

}  // namespace

QString default_backup_dir()
{
    const QString home = QDir::homePath();
    const QString documents = QDir(home).filePath(QStringLiteral("Documents"));
    const QString base = QFileInfo(documents).isDir() ? documents : home;
    // Both names are tried under the same base, and "Backups" is appended to whatever path
    // migrate_folder returns, so the result follows its choice.
    const QString product = migrate_folder(QDir(base).filePath(FORMER_PRODUCT_FOLDER), QDir(base).filePath(APP_NAME));
    return QDir(product).filePath(QStringLiteral("Backups"));
}

QString backup_root(const AppConfig& cfg)
{
    const QString& dir = cfg.backup_dir;
    if (text::is_blank(dir))
        return default_backup_dir();
    // Only a bare "~" or one followed by a separator stands for the home folder; "~x/b" is
    // returned as written. mid(1) keeps the separator, so "~/b" becomes the home path plus "/b".
    if (dir == u"~" || dir.startsWith(QLatin1String("~/")) || dir.startsWith(QLatin1String("~\\")))
        return QDir::homePath() + dir.mid(1);
    return dir;
}

bool make_root(const QString& root)
{
    try {
        platform::make_folders(root);
        return true;
    } catch (const platform::SystemError&) {
        return false;
    }
}

QString safe_name(const QString& name)
{
    QString safe = text::strip(QString(name).replace(BAD_CHARS, QStringLiteral("_")));
    qsizetype end = safe.size();
    // Dots and blanks are removed in any mix, so "R1. ." becomes "R1". A name made only of them
    // ends up empty and falls back to "robo" below.
    while (end > 0 && (safe.at(end - 1) == u'.' || safe.at(end - 1) == u' '))
        --end;
    safe.truncate(end);
    if (safe.isEmpty())
        return QStringLiteral("robo");
    // "NUL.x" would write to the device and lose the data.
    const qsizetype dot = safe.indexOf(u'.');
    // Only the part before the first dot decides, so "NUL.tar.gz" is tested as "NUL".
    const qsizetype stem_end = dot < 0 ? safe.size() : dot;
    // The underscore goes right after the stem's last non-blank character: "NUL.x" becomes
    // "NUL_.x" and "CON .x" becomes "CON_ .x". Appending it to the whole name would leave the
    // device stem intact.
    if (is_device_name(safe.left(stem_end)))
        safe.insert(text::rstrip(safe.left(stem_end)).size(), u'_');
    return safe;
}

QString robot_folder(const QString& root, const RobotConfig& robot)
{
    return QDir(root).filePath(safe_name(robot.name));
}

QList<BackupInfo> list_backups(const QString& folder)
{
    // A folder that cannot be opened or read counts as one without backups, so callers need no
    // error handling of their own.
    try {
        return local::backups_in(platform::HeldFolder::open(folder));
    } catch (const platform::SystemError&) {
        return {};
    }
}

std::optional<BackupInfo> last_complete(const QString& folder)
{
    // The first complete entry wins, so this relies on the order in which local::backups_in lists
    // them.
    for (const BackupInfo& info : list_backups(folder)) {
        if (info.complete)
            return info;
    }
    return std::nullopt;
}

std::optional<BackupInfo> last_backup(const QString& folder)
{
    const QList<BackupInfo> found = list_backups(folder);
    if (found.isEmpty())
        return std::nullopt;
    // Unlike last_complete, this also returns an incomplete backup.
    return found.first();
}

bool due_for_backup(const QString& root, const RobotConfig& robot, const QDateTime& now, qint64 period)
{
    std::optional<QDateTime> newest;
    try {
        const platform::HeldFolder held = platform::HeldFolder::open(root).folder(safe_name(robot.name));
        for (const BackupInfo& info : local::backups_made_by(held, now)) {
            if (info.complete) {
                newest = info.when;
                break;
            }
        }
    } catch (const platform::SystemError&) {
        // No robot folder a run would write in: nothing stored there counts.
    }
    // Without a complete backup the robot is due at once. With a period of 3600, a backup 3600
    // seconds old is due and one 3599 seconds old is not.
    return !newest || newest->secsTo(now) >= period;
}

std::pair<int, qint64> folder_stats(const QString& path)
{
    int files = 0;
    qint64 bytes = 0;
    if (!QFileInfo(path).isDir())
        return {files, bytes};
    // Hidden and system entries are included so the totals cover them too. Links to folders are
    // not entered, as FollowSymlinks is not set, and isDir looks through a link, so they are not
    // counted as files either.
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A broken link or a file gone meanwhile does not exist.
        if (info.isDir() || !info.exists())
            continue;
        ++files;
        bytes += info.size();
    }
    return {files, bytes};
}

StoredBackups measure_stored(const QString& folder)
{
    StoredBackups measured;
    for (const BackupInfo& info : list_backups(folder)) {
        const auto [files, bytes] = folder_stats(info.path);
        // The count, files and bytes take in incomplete backups as well; the fields set further
        // down describe complete ones only.
        ++measured.count;
        measured.files += files;
        measured.bytes += bytes;
        if (!info.complete)
            continue;
        ++measured.complete;
        // Only the first complete backup in list order fills the newest fields; later ones leave
        // them alone.
        if (!measured.newest_complete) {
            measured.newest_complete = info;
            measured.newest_files = files;
            measured.newest_bytes = bytes;
        }
    }
    return measured;
}

QStringList prune(const QString& folder, int keep, const std::optional<QString>& current)
{
    // A SystemError from opening the folder or from the pruning itself ends as an empty list.
    try {
        return local::prune(platform::HeldFolder::open(folder), keep, current);
    } catch (const platform::SystemError&) {
        return {};
    }
}

QString human_size(qint64 n)
{
    // The unit is chosen from the unrounded byte count, so 1048575 is still written in KB and
    // rounds to "1024 KB", while 1048576 gives "1,0 MB".
    if (n < 1024)
        return QString::number(n) + QStringLiteral(" B");
    if (n < 1048576)
        return scaled_size(n, 10, 0) + QStringLiteral(" KB");
    if (n < 1073741824)
        return scaled_size(n, 20, 1) + QStringLiteral(" MB");
    return scaled_size(n, 30, 2) + QStringLiteral(" GB");
}

}  // namespace backup
