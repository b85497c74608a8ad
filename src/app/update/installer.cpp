#include "app/update/installer.h"

#include "app/core/clock.h"
#include "app/core/paths.h"
#include "app/net/floor_rate.h"
#include "app/update/feed_client.h"
#include "platform/files.h"
#include "platform/held_folder.h"
#include "platform/process_start.h"
#include "platform/system_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <memory>

namespace updater {

namespace {

constexpr qint64 TRANSFER_BLOCK = 262144;
constexpr qint64 HASH_BLOCK = 1048576;
// Names drawn for a work file before giving up (a clash is all but impossible).
constexpr int CREATE_ATTEMPTS = 8;

const QString NOT_VERIFIED = QStringLiteral("o instalador não veio de um download conferido; nada foi executado");

// The work file could not be created or written.
class WriteFailure : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "WriteFailure"; }
};

QMutex state_mutex;
// The file verified at each path download() has returned, held open: the
// only ones run_installer starts.
QHash<QString, std::shared_ptr<const platform::StartableFile>> verified_files;
Launcher launcher;

// Holds the verified file open at `target`, for run_installer, and returns `target`.
QString remember_verified(const QString& target, const QFile& verified)
{
    auto held = std::make_shared<const platform::StartableFile>(verified, QDir::toNativeSeparators(target));
    const QMutexLocker lock(&state_mutex);
    verified_files.insert(QFileInfo(target).absoluteFilePath(), std::move(held));
    return target;
}

std::shared_ptr<const platform::StartableFile> verified_at(const QString& path)
{
    const QMutexLocker lock(&state_mutex);
    return verified_files.value(QFileInfo(path).absoluteFilePath());
}

template <typename Fn>
auto as_os_error(Fn fn)
{
    try {
        return fn();
    } catch (const platform::SystemError& e) {
        throw OSError(e.code(), e.message());
    }
}

// The work file of a download: `<name>.<16 hex digits>.part`.
const QRegularExpression WORK_FILE(
    QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._-]*\\.[0-9a-f]{16}\\.part")));
// A download that still runs writes its work file at least once per time-out:
// one untouched for this long was cut by a crash or the forced exit.
constexpr int LEFTOVER_DAYS = 1;

QString sha256_of(QFile& file, const QString& path)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray block = file.read(HASH_BLOCK);
        if (file.error() != QFileDevice::NoError)
            throw OSError(EIO, path + QStringLiteral(": ") + file.errorString());
        if (block.isEmpty())
            break;
        digest.addData(block);
    }
    return QString::fromLatin1(digest.result().toHex());
}

// The download folder, held for this user alone before anything in it is
// looked at; a link at its path, or another user's folder, is told as such.
platform::HeldFolder open_download_folder(const QString& dest)
{
    try {
        if (!dest.isEmpty())
            return platform::HeldFolder::open_private(dest);
        try {
            return platform::HeldFolder::open_private(download_dir());
        } catch (const platform::RefusedFolder& refused) {
            if (refused.reason() != platform::RefusedFolder::Reason::OtherUser)
                throw;
            // Theirs would refuse every download for as long as they keep it.
            return platform::HeldFolder::make_private_beside(download_dir());
        }
    } catch (const platform::RefusedFolder& refused) {
        throw OSError(refused.code(), refused.message() + QStringLiteral(": a atualização não grava nela"));
    } catch (const platform::SystemError& e) {
        throw OSError(e.code(), e.message());
    }
}

// This user's own work files that downloads cut short left behind.
void remove_leftovers(const platform::HeldFolder& folder)
{
    const QDateTime cut_short_before = clock_source::current().now().addDays(-LEFTOVER_DAYS);
    for (const QString& name : folder.names()) {
        if (!WORK_FILE.match(name).hasMatch())
            continue;
        const platform::Entry found = folder.entry(name);
        if (found.kind == platform::Entry::Kind::File && found.own && found.modified < cut_short_before)
            folder.remove(name);
    }
}

// The target of the announced length, opened, when nobody but this user
// can have made or changed it: a regular file of this user's, with no other
// name and no write right for anyone else, in a folder that is this user's
// alone. Null for anything else.
std::unique_ptr<QFile> open_private_target(const platform::HeldFolder& folder, const FileInfo& info)
{
    auto file = std::make_unique<QFile>();
    const platform::Entry found = as_os_error([&] { return folder.open_file(info.name, *file); });
    const bool private_file = found.kind == platform::Entry::Kind::File && found.own && found.links == 1
                              && !found.others_may_write && found.size == info.size;
    return private_file ? std::move(file) : nullptr;
}

// A file an earlier download left at the target, taken only when it is
// private and the bytes hashed from the file opened match; anything else is
// left for the download to replace.
std::unique_ptr<QFile> already_there(const platform::HeldFolder& folder, const FileInfo& info)
{
    std::unique_ptr<QFile> file = open_private_target(folder, info);
    if (!file || sha256_of(*file, folder.path_of(info.name)) != info.sha256)
        return nullptr;
    // One an earlier version left may not be startable yet.
    as_os_error([&] { platform::make_startable(*file, folder.path_of(info.name)); });
    return file;
}

// The file a download writes, beside its target. Its name is its own and it
// is created exclusively, for this user alone, so that another copy of the
// program bringing the same file at the same time neither removes it nor
// writes into it, and only the bytes this download verified are moved onto
// the target. Removed when the transfer does not end in a verified file.
class WorkFile {
public:
    WorkFile(const platform::HeldFolder& folder, QString target) : folder_(folder), target_(std::move(target)) {}
    ~WorkFile()
    {
        file_.close();
        if (created_ && !kept_)
            folder_.remove(name_);
    }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    // Nothing that appears at the name meanwhile is ever written through.
    void create()
    {
        for (int attempt = 0; attempt < CREATE_ATTEMPTS && !created_; ++attempt) {
            name_ = target_ + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                             QLatin1Char('0'));
            try {
                folder_.create_file(name_, file_, 0600);
                created_ = true;
            } catch (const platform::SystemError& e) {
                if (e.code() != EEXIST || attempt == CREATE_ATTEMPTS - 1)
                    throw WriteFailure(e.message());
            }
        }
    }

    const QString& name() const { return name_; }

    void append(const QByteArray& block)
    {
        // QFile words a refused write as "Unknown error"; the system says why.
        errno = 0;
        if (file_.write(block) != block.size())
            throw WriteFailure(errno ? platform::SystemError::last(path()).message() : file_.errorString());
    }

    // Written whole, and startable: elsewhere than on Windows a file made
    // for this user alone cannot be started until it is made executable.
    void finish()
    {
        try {
            platform::make_startable(file_, path());
            platform::flush_to_disk(file_, path());
        } catch (const platform::SystemError& e) {
            throw WriteFailure(e.message());
        }
        file_.close();
    }

    void keep() { kept_ = true; }

private:
    QString path() const { return folder_.path_of(name_); }

    const platform::HeldFolder& folder_;
    QString target_;
    QString name_;
    QFile file_;
    bool created_ = false;
    bool kept_ = false;
};

struct Received {
    qint64 bytes = 0;
    QString sha256;
};

// Steps of the transfer whose failures the user reads as one of the
// download's own texts. The whole transfer must be over within the time-out
// plus the verified size at the floor rate.
Received transfer(const FileInfo& info, WorkFile& work, const ProgressCallback& progress, const CancelCheck& cancelled)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    Received received;
    const auto stop_if_cancelled = [&cancelled] {
        if (cancelled && cancelled())
            throw Cancelled(QStringLiteral("download cancelado"));
    };
    // info.url(), on the feed in use. The stop is also asked while the
    // request waits, so a cancel is felt during a block that trickles in.
    const auto response =
        _open(current_feed().base_url + info.name, TRANSFER_BLOCK, net::at_floor_rate(info.size), stop_if_cancelled);
    work.create();
    for (;;) {
        // Asked before the read that finds the end of the body too, so a
        // stop asked for after the last block still counts.
        stop_if_cancelled();
        const QByteArray block = response->read(TRANSFER_BLOCK);
        if (block.isEmpty())
            break;
        received.bytes += block.size();
        if (received.bytes > info.size)
            throw UpdateError(QStringLiteral("o arquivo baixado é maior que o anunciado"));
        digest.addData(block);
        work.append(block);
        if (progress)
            progress(received.bytes, info.size);
    }
    work.finish();
    received.sha256 = QString::fromLatin1(digest.result().toHex());
    return received;
}

}  // namespace

QString download_dir()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("VYRMonitor-atualizacao"));
}

QString sha256_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OSError(EACCES, path + QStringLiteral(": ") + file.errorString());
    return sha256_of(file, path);
}

QString download(const FileInfo& info, const QString& dest, const ProgressCallback& progress, const CancelCheck& cancelled)
{
    const platform::HeldFolder folder = open_download_folder(dest);
    remove_leftovers(folder);
    const QString target = folder.path_of(info.name);
    if (const std::unique_ptr<QFile> earlier = already_there(folder, info))
        return as_os_error([&] { return remember_verified(target, *earlier); });
    WorkFile work(folder, info.name);
    Received received;
    try {
        received = transfer(info, work, progress, cancelled);
    } catch (const HttpStatusFailure& failure) {
        throw UpdateError(QStringLiteral("o site respondeu %1 ao baixar %2").arg(failure.status()).arg(info.name));
    } catch (const TransportFailure& failure) {
        throw UpdateError(QStringLiteral("o download falhou (%1)").arg(failure.message()));
    } catch (const WriteFailure& failure) {
        throw UpdateError(QStringLiteral("o download falhou (%1)").arg(failure.message()));
    }
    if (received.bytes != info.size || received.sha256 != info.sha256)
        throw UpdateError(QStringLiteral("o arquivo baixado não confere com o manifesto (sha256); nada foi instalado"));
    // A rename that fails leaves the verified work file for a look.
    work.keep();
    as_os_error([&] { folder.rename(work.name(), info.name, true); });
    // Only this user can have put another file there since, in a folder of
    // theirs alone.
    const std::unique_ptr<QFile> verified = open_private_target(folder, info);
    if (!verified)
        throw OSError(ENOENT, target + QStringLiteral(": o arquivo conferido não está mais na pasta; nada foi instalado"));
    return as_os_error([&] { return remember_verified(target, *verified); });
}

bool packaged()
{
    return PACKAGED_BUILD;
}

bool installed()
{
    return installed_in(app_dir());
}

bool installed_in(const QString& program_dir)
{
    return QFileInfo(QDir(program_dir).filePath(QStringLiteral("unins000.exe"))).isFile();
}

void run_installer(const QString& path)
{
    const std::shared_ptr<const platform::StartableFile> program = verified_at(path);
    if (!program)
        throw UpdateError(NOT_VERIFIED);
    Launcher start;
    {
        const QMutexLocker lock(&state_mutex);
        start = launcher;
    }
    if (!start)
        start = platform::start_detached;
    as_os_error([&] { start(*program, INSTALLER_ARGS); });
}

Launcher use_launcher(Launcher replacement)
{
    const QMutexLocker lock(&state_mutex);
    std::swap(replacement, launcher);
    return replacement;
}

}  // namespace updater
