#pragma once

#include "app/backup/backup.h"

#include <QList>
#include <QString>
#include <QStringList>

// The local side of a backup shared by the run and retention inside the
// backup module: which entries are real folders, deleting a tree without
// following links, the work folders runs of this program are writing, and
// the unique local names of one remote folder's entries.
namespace backup::local {

// Whether the local file system takes names that differ only in letter case
// for one name.
#ifdef Q_OS_WIN
inline constexpr bool FOLDS_CASE = true;
#else
inline constexpr bool FOLDS_CASE = false;
#endif

// A folder, not a symbolic link or junction to one.
bool is_real_folder(const QString& path);

// Throws LocalDiskError when the folder the run is about to write into is a
// symbolic link or junction: the program never makes one, so someone else
// did, and what the run wrote would go where it points.
void refuse_link(const QString& folder);

// The failure of a file-system call on `path` that has just failed on this
// thread: "<what> '<path>': <the system's reason>", telling whether the cause
// lies in that one item. Read it before any other call.
LocalDiskError failure(const QString& what, const QString& path);

// Deletes `path` and everything below it as far as it can, removing links
// themselves and never what they point to; never throws.
void remove_tree(const QString& path);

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
