#include "app/backup/backup_local.h"

#include "app/core/clock.h"
#include "app/util/text.h"
#include "platform/files.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace backup::local {

namespace {

// The work folders held by runs of this program, by path_key.
std::mutex claims_mutex;
QSet<QString> claims;

// "name (n).ext": the number before the last dot, unless the dot leads the name.
QString numbered(const QString& name, int n)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    return dot > 0 ? name.left(dot) + suffix + name.mid(dot) : name + suffix;
}

}  // namespace

LocalDiskError refused(const platform::RefusedFolder& refused)
{
    return LocalDiskError(refused.message() + QStringLiteral(": o backup não grava nela"), false);
}

LocalDiskError failure(const QString& what, const QString& path, int code)
{
    return LocalDiskError(QStringLiteral("%1 '%2': %3").arg(what, path, platform::SystemError::wording(code)),
                          platform::fails_only_this_item(code));
}

const platform::HeldFolder& CopyFolders::at(const QStringList& parts)
{
    qsizetype same = 0;
    while (same < parts_.size() && same < parts.size() && parts_[same] == parts[same])
        ++same;
    chain_.erase(chain_.begin() + same, chain_.end());
    parts_ = parts.first(same);
    for (qsizetype i = same; i < parts.size(); ++i) {
        const platform::HeldFolder& above = chain_.empty() ? work_ : chain_.back();
        chain_.push_back(above.folder(parts[i]));
        parts_.append(parts[i]);
    }
    return chain_.empty() ? work_ : chain_.back();
}

QList<BackupInfo> backups_in(const platform::HeldFolder& folder)
{
    QList<BackupInfo> found;
    for (const QString& name : folder.names()) {
        const QRegularExpressionMatch match = FOLDER.match(name);
        if (!match.hasMatch())
            continue;
        const platform::Entry there = folder.entry(name);
        if (there.kind != platform::Entry::Kind::Folder || !there.own)
            continue;
        // A stamp that is no real date and time is not one of ours.
        const QDateTime when = QDateTime::fromString(match.captured(1), STAMP);
        if (!when.isValid())
            continue;
        found.append({folder.path_of(name), when, match.captured(2).isEmpty()});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const BackupInfo& a, const BackupInfo& b) { return a.when > b.when; });
    return found;
}

QList<BackupInfo> backups_made_by(const platform::HeldFolder& folder, const QDateTime& now)
{
    QList<BackupInfo> made = backups_in(folder);
    made.removeIf([&now](const BackupInfo& info) { return info.when > now; });
    return made;
}

QStringList prune(const platform::HeldFolder& folder, int keep, const std::optional<QString>& current)
{
    const std::optional<QString> current_key = current ? std::optional(path_key(*current)) : std::nullopt;
    // The calling run's own folder, and work folders that runs of this
    // program are still writing, stay whatever their names say.
    const auto spared = [&](const QString& path) {
        return (current_key && path_key(path) == *current_key) || is_claimed(path);
    };

    QStringList doomed;
    for (const QString& name : folder.names()) {
        if (!name.endsWith(PARTIAL))
            continue;
        const platform::Entry there = folder.entry(name);
        if (there.kind == platform::Entry::Kind::Folder && there.own && !spared(folder.path_of(name)))
            doomed.append(name);
    }
    // Ranked as the due check ranks them: a copy stamped ahead is no reason
    // for another to go, and stays itself.
    const QList<BackupInfo> found = backups_made_by(folder, clock_source::current().now());
    QList<BackupInfo> complete;
    std::copy_if(found.begin(), found.end(), std::back_inserter(complete),
                 [](const BackupInfo& info) { return info.complete; });
    if (keep > 0) {
        // Incomplete copies older than the newest complete one go, and of the
        // rest only the `keep` newest stay: a controller that never gives a
        // complete copy would otherwise fill the disk one copy per run.
        const std::optional<QDateTime> newest =
            complete.isEmpty() ? std::nullopt : std::optional(complete.first().when);
        const std::optional<QDateTime> cutoff =
            complete.isEmpty() ? std::nullopt
                               : std::optional(complete.at(std::min<qsizetype>(keep, complete.size()) - 1).when);
        int incomplete = 0;  // incomplete copies met so far, newest first
        for (const BackupInfo& info : found) {
            bool old = false;
            if (info.complete) {
                old = info.when < *cutoff;
            } else {
                ++incomplete;
                old = incomplete > keep || (newest && info.when < *newest);
            }
            if (old && !spared(info.path))
                doomed.append(QFileInfo(info.path).fileName());
        }
    }

    QStringList removed;
    for (const QString& name : doomed) {
        folder.remove_tree(name);
        if (folder.entry(name).kind == platform::Entry::Kind::Missing)
            removed.append(folder.path_of(name));
    }
    return removed;
}

QString path_key(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return FOLDS_CASE ? text::casefold(clean) : clean;
}

WorkFolderClaim::WorkFolderClaim(const QString& path)
    : key_(path_key(path))
{
    const std::lock_guard lock(claims_mutex);
    held_ = !claims.contains(key_);
    if (held_)
        claims.insert(key_);
}

WorkFolderClaim::~WorkFolderClaim()
{
    if (!held_)
        return;
    const std::lock_guard lock(claims_mutex);
    claims.remove(key_);
}

bool is_claimed(const QString& path)
{
    const QString key = path_key(path);
    const std::lock_guard lock(claims_mutex);
    return claims.contains(key);
}

QList<LocalName> unique_names(const QStringList& remote_names, bool fold_case)
{
    const auto key = [fold_case](const QString& name) { return fold_case ? text::casefold(name) : name; };
    QList<LocalName> names;
    QSet<QString> taken;
    QList<qsizetype> repeated;
    for (const QString& remote : remote_names) {
        const QString name = safe_name(remote);
        if (taken.contains(key(name)))
            repeated.append(names.size());
        else
            taken.insert(key(name));
        names.append({name, false});
    }
    // The next number to try per name, so that many repeats of one name cost
    // no more than one pass each.
    QHash<QString, int> next_number;
    for (const qsizetype i : repeated) {
        auto next = next_number.find(key(names[i].name));
        if (next == next_number.end())
            next = next_number.insert(key(names[i].name), 2);
        int& n = next.value();
        QString other = numbered(names[i].name, n);
        while (taken.contains(key(other)))
            other = numbered(names[i].name, ++n);
        ++n;
        taken.insert(key(other));
        names[i] = {other, true};
    }
    return names;
}

}  // namespace backup::local
