#pragma once

#include "app/backup/backup.h"
#include "platform/held_folder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The local side of a backup shared by the run and retention inside the
// backup module: the folders of a copy, opened each below the one above and
// never through a link, retention in a held robot folder, the work folders
// runs of this program are writing, and the unique local names of one remote
// folder's entries.
namespace backup::local {

// Whether the local file system takes names that differ only in letter case
// for one name.
#ifdef Q_OS_WIN
inline constexpr bool FOLDS_CASE = true;
#else
inline constexpr bool FOLDS_CASE = false;
#endif

// The run's text for a folder it was to write into that is a symbolic link
// or junction (the program never makes one, so someone else did, and what
// the run wrote would go where it points) or belongs to another user, who
// could change or replace what the run wrote. Never only the item's fault.
LocalDiskError refused(const platform::RefusedFolder& refused);

// The failure `code` (errno, or GetLastError on Windows) of a file-system
// call on `path`: "<what> '<path>': <the system's reason>", telling whether
// the cause lies in that one item.
LocalDiskError failure(const QString& what, const QString& path, int code);

// The folders of one copy below its work folder, each opened relative to the
// one above it and never through a link. The chain down to the folder last
// asked for stays open, so that the files of one folder are written without
// opening it again, and at most one chain is held at a time.
class CopyFolders {
public:
    explicit CopyFolders(const platform::HeldFolder& work) : work_(work) {}

    // The folder `parts` below the work folder (none: the work folder).
    // RefusedFolder or SystemError when one on the way cannot be opened.
    const platform::HeldFolder& at(const QStringList& parts);

private:
    const platform::HeldFolder& work_;
    QStringList parts_;                    // of the chain held
    std::vector<platform::HeldFolder> chain_;  // chain_[i] holds parts_[0..i]
};

// The stored backups in a robot folder the caller holds: see list_backups.
// Only this user's own folders count: another user who may write in the
// robot folder could otherwise silence the automatic backup, or have
// retention remove this user's copies.
QList<BackupInfo> backups_in(const platform::HeldFolder& folder);

// The stored backups that tell, at `now`, when backups were made: those of
// backups_in stamped no later than `now`. A later stamp (a clock once set
// ahead, a copy from another PC) tells nothing of it. The due check and
// retention rank backups by these alone.
QList<BackupInfo> backups_made_by(const platform::HeldFolder& folder, const QDateTime& now);

// Retention in a robot folder the caller holds: see prune.
QStringList prune(const platform::HeldFolder& folder, int keep, const std::optional<QString>& current);

// One path, however it was written: absolute, cleaned, and case-folded where
// the file system ignores case.
QString path_key(const QString& path);

// A work folder that a run of this program writes into: held from before the
// folder is made until the run has renamed or deleted it, so that retention
// started by another run leaves it alone.
class WorkFolderClaim {
public:
    explicit WorkFolderClaim(const QString& path);
    ~WorkFolderClaim();
    WorkFolderClaim(const WorkFolderClaim&) = delete;
    WorkFolderClaim& operator=(const WorkFolderClaim&) = delete;

    // False when another run already held the path: this claim holds nothing.
    bool held() const { return held_; }

private:
    QString key_;
    bool held_ = false;
};

// Whether a run of this program holds `path` as its work folder.
bool is_claimed(const QString& path);

// The local name of each remote entry of one folder: its safe name, kept by
// the first entry that has it; each later entry with a name the file system
// takes for the same gets "name (2).ext", or the next number that no entry
// of the folder has.
struct LocalName {
    QString name;
    bool renamed = false;
};
QList<LocalName> unique_names(const QStringList& remote_names, bool fold_case = FOLDS_CASE);

}  // namespace backup::local
