// One robot's backup: walk the controller's user disk, copy every file into
// a work folder, judge the copy, name the folder and apply retention.
#include "app/backup/backup.h"

#include "app/backup/backup_local.h"
#include "app/core/clock.h"
#include "app/ftp/ftp_errors.h"

#include <QDir>
#include <QFileInfo>

#include <deque>
#include <limits>

namespace backup {

namespace {

const QString STARTUP = QStringLiteral("STARTUP.cod");

struct RemoteFolder {
    QString remote;
    QString local;
    int depth = 0;  // levels below the disk's top folder
};

struct RemoteFile {
    QString remote;
    QString local;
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
    void make_work_folder()
    {
        claim_ = std::make_unique<local::WorkFolderClaim>(work_);
        if (!claim_->held())
            throw already_there();
        local::refuse_link(folder_);
        if (!QDir().mkpath(folder_))
            throw local::failure(QStringLiteral("Não foi possível criar a pasta"), folder_);
        if (!QDir().mkdir(work_)) {
            const LocalDiskError failed = local::failure(QStringLiteral("Não foi possível criar a pasta"), work_);
            if (QFileInfo::exists(work_))
                throw already_there();
            throw failed;
        }
        created_ = true;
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
        std::deque<RemoteFolder> pending{{QStringLiteral("/"), work_, 0}};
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
            const QString local = QDir(folder.local).filePath(local_names.at(i).name);
            const QString shown = entry.is_dir ? remote + u'/' : remote;
            // Kept all the same: the rename is told, not counted as missing.
            if (local_names.at(i).renamed)
                res_.renamed.append(shown + QStringLiteral(" (outro item tem o mesmo nome local: copiado como '%1')")
                                                .arg(local_names.at(i).name));
            if (!entry.is_dir)
                files.append({remote, local, entry.size});
            else if (folder.depth < MAX_DEPTH)
                pending.push_back({remote, local, folder.depth + 1});
            else
                res_.failed.append(shown + QStringLiteral(" (mais de %1 níveis de pastas: não copiada)").arg(MAX_DEPTH));
        }
    }

    // A folder is queued only by its parent's listing, which made the parent.
    static void make_folder(const QString& path)
    {
        if (QDir().mkdir(path))
            return;
        const LocalDiskError failed = local::failure(QStringLiteral("Não foi possível criar a pasta"), path);
        local::refuse_link(path);
        if (!local::is_real_folder(path))
            throw failed;
    }

    void download(const QList<RemoteFile>& files)
    {
        prog_.phase = DOWNLOADING;
        prog_.bytes_total = total_size(files);
        notify_(prog_);
        const auto on_bytes = [this](qint64 n) { prog_.bytes_done += n; };
        for (const RemoteFile& file : files) {
            if (cancel_.is_set())
                throw Cancelled();
            try {
                res_.bytes += session_.fetch(file.remote, file.local, on_bytes);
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
        const bool complete =
            QFileInfo(QDir(work_).filePath(STARTUP)).isFile() && res_.failed.isEmpty() && res_.files > 0;
        const QString final_folder = QDir(folder_).filePath(complete ? stamp_ : stamp_ + INCOMPLETE);
        rename_work(final_folder);
        res_.path = final_folder;
        res_.status = complete ? OK : INCOMPLETE_STATUS;
        if (!complete && res_.failed.isEmpty())
            res_.error = res_.files > 0 ? QStringLiteral("STARTUP.cod não veio") : QStringLiteral("Nenhum arquivo no UD:");
        res_.removed = static_cast<int>(prune(folder_, keep_, final_folder).size());
    }

    // QDir::rename never replaces a folder of that name.
    void rename_work(const QString& to)
    {
        if (!QDir().rename(work_, to))
            throw LocalDiskError(QStringLiteral("Não foi possível renomear '%1' para '%2'").arg(work_, to), false);
    }

    void cancelled()
    {
        res_.status = CANCELLED;
        res_.error = QStringLiteral("Cancelado");
    }

    // On every way out: keep what a failed run fetched, otherwise delete the
    // work folder, if this run made it.
    void finish()
    {
        session_.close();
        if (res_.status == FAILED && res_.files > 0 && created_ && local::is_real_folder(work_)) {
            const QString kept = QDir(folder_).filePath(stamp_ + INCOMPLETE);
            res_.path = QDir().rename(work_, kept) ? kept : work_;
            res_.status = INCOMPLETE_STATUS;
        } else if ((res_.status == FAILED || res_.status == CANCELLED) && created_) {
            local::remove_tree(work_);
        }
        res_.seconds = clock_source::current().monotonic() - t0_;
        prog_.phase = DONE;
        notify_(prog_);
    }

    BackupResult res_;
    const double t0_;
    const QString folder_;
    const QString stamp_;
    const QString work_;
    const int keep_;
    CancelEvent& cancel_;
    const ProgressCallback& notify_;
    Progress prog_;
    Session session_;
    std::unique_ptr<local::WorkFolderClaim> claim_;
    bool created_ = false;  // the work folder is this run's own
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
