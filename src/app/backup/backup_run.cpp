// One robot's backup: walk the controller's user disk, copy every file into
// a work folder, judge the copy, name the folder and apply retention.
#include "app/backup/backup.h"

#include "app/backup/backup_local.h"
#include "app/core/clock.h"
#include "app/ftp/ftp_errors.h"
#include "platform/files.h"
#include "platform/held_folder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <limits>
#include <optional>

namespace backup {

namespace {

const QString STARTUP = QStringLiteral("STARTUP.cod");
const QString CANNOT_MAKE = QStringLiteral("Não foi possível criar a pasta");
const QString CANNOT_OPEN = QStringLiteral("Não foi possível abrir a pasta");

struct RemoteFolder {
    QString remote;
    QStringList local;  // the folders below the work folder that lead to it
    int depth = 0;      // levels below the disk's top folder
};

struct RemoteFile {
    QString remote;
    QStringList folder;  // its local folder, below the work folder
    QString name;        // its local name
    std::optional<qint64> size;
};

// A name that would leave its folder, or mean another one, once local.
bool leaves_its_folder(const QString& name)
{
    return name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..";
}

// The sum of the listed sizes, 0 when any is missing; a total too large to
// count stops at the largest count.
qint64 total_size(const QList<RemoteFile>& files)
{
    qint64 total = 0;
    for (const RemoteFile& file : files) {
        if (!file.size)
            return 0;
        const qint64 room = std::numeric_limits<qint64>::max() - total;
        total += std::min(std::max<qint64>(*file.size, 0), room);
    }
    return total;
}

// Failures of the connection, which the user reads as the session words them.
bool is_connection_failure(const std::exception& failure)
{
    return is_dropped(failure) || dynamic_cast<const FtpPermanentError*>(&failure);
}

class Run {
public:
    Run(const RobotConfig& robot, const QString& password, const QString& root, int keep, CancelEvent& cancel,
        const ProgressCallback& notify, const SessionTimes& times)
        : res_(robot.id, robot.name),
          t0_(clock_source::current().monotonic()),
          root_(root),
          folder_(robot_folder(root, robot)),
          stamp_(res_.started.toString(STAMP)),
          work_(QDir(folder_).filePath(stamp_ + PARTIAL)),
          keep_(keep),
          cancel_(cancel),
          notify_(notify),
          session_(robot, password, cancel, times)
    {
    }

    BackupResult execute()
    {
        try {
            copy();
        } catch (const Cancelled&) {
            cancelled();
        } catch (const LoginRefused& refused) {
            res_.error = QStringLiteral("Login recusado: ") + refused.message();
        } catch (const LocalDiskError& local) {
            res_.error = local.message();
        } catch (const std::exception& failure) {
            // A connection that fails once the user has cancelled ends the
            // run as cancelled: the user asked for no backup.
            if (is_connection_failure(failure) && cancel_.is_set())
                cancelled();
            else
                res_.error = is_connection_failure(failure) ? _describe(failure) : describe_error(failure);
        }
        finish();
        return res_;
    }

private:
    void copy()
    {
        notify_(prog_);
        session_.open();
        make_work_folder();
        prog_.phase = LISTING;
        const QList<RemoteFile> files = walk();
        download(files);
        session_.close();
        keep_copy();
    }

    // Only after the login, so that a refused one leaves no folder behind.
    // The robot folder and the work folder are held from here on: what the
    // run writes goes into them, wherever their paths lead later.
    void make_work_folder()
    {
        claim_ = std::make_unique<local::WorkFolderClaim>(work_);
        if (!claim_->held())
            throw already_there();
        try {
            platform::make_folders(root_);
        } catch (const platform::SystemError& failed) {
            throw local::failure(CANNOT_MAKE, root_, failed.code());
        }
        // The root may be a link: it is the user's choice.
        const platform::HeldFolder root = held(root_, [&] { return platform::HeldFolder::open(root_); });
        const QString robot_name = QFileInfo(folder_).fileName();
        try {
            root.make_folder(robot_name);
        } catch (const platform::SystemError& failed) {
            if (failed.code() != EEXIST)
                throw local::failure(CANNOT_MAKE, folder_, failed.code());
        }
        robot_.emplace(held(folder_, [&] { return root.folder(robot_name); }));
        try {
            robot_->make_folder(work_name());
        } catch (const platform::SystemError& failed) {
            if (failed.code() == EEXIST)
                throw already_there();
            throw local::failure(CANNOT_MAKE, work_, failed.code());
        }
        created_ = true;
        work_folder_.emplace(held(work_, [&] { return robot_->folder(work_name()); }));
        folders_.emplace(*work_folder_);
    }

    QString work_name() const { return stamp_ + PARTIAL; }

    // What `open` opens of the folders the run writes in, its failures
    // worded as the run's.
    template <typename Open>
    static auto held(const QString& path, const Open& open) -> decltype(open())
    {
        try {
            return open();
        } catch (const platform::RefusedFolder& refused) {
            throw local::refused(refused);
        } catch (const platform::SystemError& failed) {
            throw local::failure(CANNOT_OPEN, path, failed.code());
        }
    }

    LocalDiskError already_there() const
    {
        return LocalDiskError(QStringLiteral("A pasta '%1' já existe").arg(work_), false);
    }

    // Breadth first from the top folder, every folder listed before any file
    // is fetched, so that the byte total is known when copying starts.
    QList<RemoteFile> walk()
    {
        QList<RemoteFile> files;
        std::deque<RemoteFolder> pending{{QStringLiteral("/"), {}, 0}};
        while (!pending.empty() && !cut_) {
            if (cancel_.is_set())
                throw Cancelled();
            const RemoteFolder folder = pending.front();
            pending.pop_front();
            QList<ListEntry> entries;
            try {
                entries = session_.list(folder.remote);
            } catch (const FtpPermanentError& refused) {
                res_.failed.append(folder.remote + QStringLiteral("/ (") + refused.message() + u')');
                continue;
            } catch (const ListingTooLarge& too_large) {
                res_.failed.append(folder.remote + QStringLiteral("/ (") + too_large.message() + u')');
                continue;
            }
            try {
                if (!folder.local.isEmpty())
                    make_folder(folder.local);
            } catch (const LocalDiskError& local) {
                if (!local.only_this_item())
                    throw;
                res_.failed.append(folder.remote + QStringLiteral("/ (") + local.message() + u')');
                continue;
            }
            add_entries(folder, entries, pending, files);
            prog_.files_total = static_cast<int>(files.size());
            notify_(prog_);
        }
        return files;
    }

    void add_entries(const RemoteFolder& folder, const QList<ListEntry>& entries, std::deque<RemoteFolder>& pending,
                     QList<RemoteFile>& files)
    {
        QList<ListEntry> usable;
        for (const ListEntry& entry : entries) {
            if (items_ == MAX_ITEMS) {
                res_.failed.append(_join(folder.remote, entry.name)
                                   + QStringLiteral(" (mais de %1 itens no disco: este e os seguintes não foram copiados)")
                                         .arg(MAX_ITEMS));
                cut_ = true;
                break;
            }
            ++items_;
            if (leaves_its_folder(entry.name))
                res_.failed.append(_join(folder.remote, entry.name)
                                   + QStringLiteral(" (nome impróprio para uma pasta local: não copiado)"));
            else
                usable.append(entry);
        }
        QStringList names;
        for (const ListEntry& entry : usable)
            names.append(entry.name);
        const QList<local::LocalName> local_names = local::unique_names(names);
        for (qsizetype i = 0; i < usable.size(); ++i) {
            const ListEntry& entry = usable.at(i);
            const QString remote = _join(folder.remote, entry.name);
            const QString& local = local_names.at(i).name;
            const QString shown = entry.is_dir ? remote + u'/' : remote;
            // Kept all the same: the rename is told, not counted as missing.
            if (local_names.at(i).renamed)
                res_.renamed.append(shown + QStringLiteral(" (outro item tem o mesmo nome local: copiado como '%1')")
                                                .arg(local_names.at(i).name));
            if (!entry.is_dir)
                files.append({remote, folder.local, local, entry.size});
            else if (folder.depth < MAX_DEPTH)
                pending.push_back({remote, folder.local + QStringList{local}, folder.depth + 1});
            else
                res_.failed.append(shown + QStringLiteral(" (mais de %1 níveis de pastas: não copiada)").arg(MAX_DEPTH));
        }
    }

    // A folder of the copy, made in its parent, which its own listing made.
    // One already there (it cannot be the run's own) is taken only when it
    // is a real folder.
    void make_folder(const QStringList& parts)
    {
        try {
            copy_folder(parts.first(parts.size() - 1)).make_folder(parts.last());
        } catch (const platform::SystemError& failed) {
            if (failed.code() != EEXIST)
                throw local::failure(CANNOT_MAKE, local_path(parts), failed.code());
            copy_folder(parts);
        }
    }

    // The folder `parts` of the copy, through the chain of folders the run holds.
    const platform::HeldFolder& copy_folder(const QStringList& parts)
    {
        return held(local_path(parts), [&]() -> const platform::HeldFolder& { return folders_->at(parts); });
    }

    // The path of a folder of the copy, as the run tells it.
    QString local_path(const QStringList& parts) const
    {
        return parts.isEmpty() ? work_ : work_ + u'/' + parts.join(u'/');
    }

    void download(const QList<RemoteFile>& files)
    {
        prog_.phase = DOWNLOADING;
        prog_.bytes_total = total_size(files);
        prog_.empty_files = static_cast<int>(
            std::count_if(files.cbegin(), files.cend(), [](const RemoteFile& file) { return file.size == 0; }));
        notify_(prog_);
        const auto on_bytes = [this](qint64 n) { prog_.bytes_done += n; };
        for (const RemoteFile& file : files) {
            if (cancel_.is_set())
                throw Cancelled();
            try {
                res_.bytes += session_.fetch(file.remote, copy_folder(file.folder), file.name, on_bytes);
                ++res_.files;
            } catch (const FtpPermanentError& refused) {
                res_.failed.append(file.remote + QStringLiteral(" (") + refused.message() + u')');
            } catch (const LocalDiskError& local) {
                if (!local.only_this_item())
                    throw;
                res_.failed.append(file.remote + QStringLiteral(" (") + local.message() + u')');
            }
            ++prog_.files_done;
            notify_(prog_);
        }
    }

    void keep_copy()
    {
        // The robot folder may have been moved away and something else put
        // at its path meanwhile: the copy, written where the run held it,
        // would not be where the result says.
        if (!robot_->is_at(folder_)) {
            moved_away_ = true;
            throw moved_away();
        }
        // Someone who may write in the robot folder may have put a folder of
        // theirs at the work folder's name: only the copy the run holds is
        // renamed, and named in the result.
        if (!holds_work_folder())
            throw swapped(work_);
        const bool complete = work_folder_->entry(STARTUP).kind == platform::Entry::Kind::File
                              && res_.failed.isEmpty() && res_.files > 0;
        const QString final_name = complete ? stamp_ : stamp_ + INCOMPLETE;
        rename_work(final_name);
        const QString final_folder = QDir(folder_).filePath(final_name);
        if (!robot_->has_at(final_name, *work_folder_))
            throw swapped(final_folder);
        res_.path = final_folder;
        res_.status = complete ? OK : INCOMPLETE_STATUS;
        if (!complete && res_.failed.isEmpty())
            res_.error = res_.files > 0 ? QStringLiteral("STARTUP.cod não veio") : QStringLiteral("Nenhum arquivo no UD:");
        res_.removed = static_cast<int>(local::prune(*robot_, keep_, final_folder).size());
    }

    LocalDiskError moved_away() const
    {
        QFileInfo there(folder_);
        if (there.isSymLink() || there.isJunction())
            return local::refused(platform::RefusedFolder(platform::RefusedFolder::Reason::Link, folder_));
        return swapped(folder_);
    }

    static LocalDiskError swapped(const QString& path)
    {
        return LocalDiskError(
            QStringLiteral("A pasta '%1' foi trocada por outra durante o backup: o backup não grava nela").arg(path),
            false);
    }

    // Whether the work folder's name still leads to the folder the run made
    // and wrote in.
    bool holds_work_folder() const { return work_folder_ && robot_->has_at(work_name(), *work_folder_); }

    // Never over a folder of that name.
    void rename_work(const QString& to)
    {
        try {
            robot_->rename(work_name(), to, false);
        } catch (const platform::SystemError&) {
            throw LocalDiskError(
                QStringLiteral("Não foi possível renomear '%1' para '%2'").arg(work_, QDir(folder_).filePath(to)), false);
        }
    }

    void cancelled()
    {
        res_.status = CANCELLED;
        res_.error = QStringLiteral("Cancelado");
    }

    // On every way out: keep what a failed run fetched, otherwise delete the
    // work folder, if this run made it. A copy whose robot folder was moved
    // away is deleted: its path would lead elsewhere.
    void finish()
    {
        session_.close();
        folders_.reset();
        // What another user put at the work folder's name is theirs: it is
        // neither kept as this run's copy nor deleted.
        const bool own_work = created_ && (!work_folder_ || holds_work_folder());
        work_folder_.reset();
        const bool kept = res_.status == FAILED && res_.files > 0 && own_work && !moved_away_
                          && robot_->entry(work_name()).kind == platform::Entry::Kind::Folder;
        if (kept) {
            const QString incomplete = stamp_ + INCOMPLETE;
            try {
                robot_->rename(work_name(), incomplete, false);
                res_.path = QDir(folder_).filePath(incomplete);
            } catch (const platform::SystemError&) {
                res_.path = work_;
            }
            res_.status = INCOMPLETE_STATUS;
        } else if ((res_.status == FAILED || res_.status == CANCELLED) && own_work) {
            robot_->remove_tree(work_name());
        }
        res_.seconds = clock_source::current().monotonic() - t0_;
        prog_.phase = DONE;
        notify_(prog_);
    }

    BackupResult res_;
    const double t0_;
    const QString root_;
    const QString folder_;
    const QString stamp_;
    const QString work_;
    const int keep_;
    CancelEvent& cancel_;
    const ProgressCallback& notify_;
    Progress prog_;
    Session session_;
    std::unique_ptr<local::WorkFolderClaim> claim_;
    std::optional<platform::HeldFolder> robot_;
    std::optional<platform::HeldFolder> work_folder_;
    std::optional<local::CopyFolders> folders_;
    bool created_ = false;     // the work folder is this run's own
    bool moved_away_ = false;  // the robot folder is no longer at its path
    qsizetype items_ = 0;   // items taken from the listings so far
    bool cut_ = false;      // MAX_ITEMS reached: the walk ends
};

}  // namespace

BackupResult run_backup(const RobotConfig& robot, const QString& password, const QString& root, int keep,
                        CancelEvent* cancel, const ProgressCallback& on_progress, const SessionTimes& times)
{
    CancelEvent never_set;
    const ProgressCallback notify = on_progress ? on_progress : [](const Progress&) {};
    return Run(robot, password, root, keep, cancel ? *cancel : never_set, notify, times).execute();
}

}  // namespace backup
