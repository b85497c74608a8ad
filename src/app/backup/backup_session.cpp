// The FTP session of one backup run and the cancel flag it obeys.
#include "app/backup/backup.h"

#include "app/backup/backup_local.h"
#include "app/ftp/ftp_client.h"
#include "platform/held_folder.h"
#include "platform/system_error.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

namespace backup {

namespace {

// Rounds up, so a short positive wait never shrinks to none: 0.0004 s is 0.4 ms and becomes 1 ms.
// A negative time counts as 0.
qint64 milliseconds(double seconds)
{
    return static_cast<qint64>(std::ceil(std::max(0.0, seconds) * 1000.0));
}

OSError not_open()
{
    return OSError(ENOTCONN, QStringLiteral("A sessão FTP não está aberta"));
}

[[noreturn]] void local_file_failed(const QString& path, int code)
{
    throw local::failure(QStringLiteral("Não foi possível gravar"), path, code);
}

}  // namespace

void CancelEvent::set()
{
    const QMutexLocker lock(&mutex_);
    // Changed under the same mutex that wait() holds while it tests the flag, so a set() cannot
    // fall unseen between that test and the sleep.
    set_ = true;
    changed_.wakeAll();
}

void CancelEvent::clear()
{
    const QMutexLocker lock(&mutex_);
    set_ = false;
}

bool CancelEvent::is_set() const
{
    const QMutexLocker lock(&mutex_);
    return set_;
}

// Returns true as soon as the flag is set, false if the time runs out first. The deadline is fixed
// once, before the loop, so a wake-up without the flag goes back to waiting only for the time
// left.
bool CancelEvent::wait(double seconds) const
{
    QMutexLocker lock(&mutex_);
    const QDeadlineTimer deadline(milliseconds(seconds));
    while (!set_ && changed_.wait(&mutex_, deadline)) {
    }
    return set_;
}

Session::Session(RobotConfig robot, QString password, CancelEvent& cancel, SessionTimes times)
    : robot_(std::move(robot)), password_(std::move(password)), cancel_(cancel), times_(times)
{
}

Session::~Session()
{
    close();
}

// Builds the connection in a local client and hands it to ftp_ only once login and transfer type
// are settled. A throw on the way leaves ftp_ as it was, which is empty when retry() calls after
// close().
void Session::open()
{
    const double timeout = std::max(times_.timeout_floor, static_cast<double>(robot_.timeout_seconds));
    const int port = robot_.port > 0 ? robot_.port : 21;
    std::unique_ptr<FtpClient> client;
    for (int attempt = 0;; ++attempt) {
        client = std::make_unique<FtpClient>(net::Timeout(milliseconds(timeout)));
        try {
            client->connect(robot_.host, port);
            client->login(robot_.user, password_);
            break;
        } catch (const FtpPermanentError& refused) {
            client->close();
            // 530 is FTP's "not logged in" reply. It gets its own type so that the run can report
            // a refused login; other permanent refusals pass on unchanged.
            if (refused.message().startsWith(QLatin1String("530")))
                throw LoginRefused(refused.message());
            throw;
        } catch (const FtpTransientError&) {
            // A busy controller (421: its FTP sessions are used up) may take
            // us a moment later.
            client->close();
            // The last try throws without waiting: with BUSY_TRIES at 3, attempts 0 and 1 wait and
            // attempt 2 gives up.
            if (attempt == BUSY_TRIES - 1)
                throw;
            // Waits on the cancel flag instead of sleeping, so a cancel ends the pause at once.
            if (cancel_.wait(times_.busy_wait))
                throw Cancelled();
        } catch (...) {
            client->close();
            throw;
        }
    }
    try {
        client->completion_command(QStringLiteral("CWD UD:"));
    } catch (const FtpError&) {
        // Stay in the folder the server started in.
    }
    // Binary transfer: in ASCII mode line ends may be converted and the copy would differ from the
    // original. Outside the try above, so a refusal here fails open().
    client->completion_command(QStringLiteral("TYPE I"));
    ftp_ = std::move(client);
}

// May be called repeatedly: the run closes after the downloads and again when finishing, and the
// destructor closes too. Without a connection it does nothing.
void Session::close() noexcept
{
    if (!ftp_)
        return;
    ftp_->quit_quietly();
    ftp_.reset();
}

FtpClient& Session::client() const
{
    if (!ftp_)
        throw not_open();
    return *ftp_;
}

// Runs the action again from its beginning after a dropped connection, so an action must reset its
// own partial results and ask client() anew, because open() replaces the client.
template <typename Action>
auto Session::retry(const Action& action) -> decltype(action())
{
    // Left without a connection by a failed reconnection: no new attempt.
    if (!ftp_)
        throw not_open();
    for (;;) {
        try {
            return action();
        } catch (const std::exception& failure) {
            // A cancelled run does not repair its connection: the caller
            // sees the failure itself.
            if (!is_dropped(failure) || reconnects_ >= RECONNECTS || cancel_.is_set())
                throw;
            // Counted across calls, not per call: with RECONNECTS at 2, one drop during a listing
            // leaves one reconnection for the downloads. It is counted before open(), so a failed
            // reconnection uses one up too.
            ++reconnects_;
            close();
            QThread::msleep(static_cast<unsigned long>(milliseconds(times_.reconnect_pause)));
            open();
        }
    }
}

QList<ListEntry> Session::list(const QString& path)
{
    return retry([&] {
        // Declared inside the action, so lines from a listing that broke off are not mixed with
        // those of the next attempt.
        QStringList lines;
        client().list_lines(QStringLiteral("LIST ") + path, [&lines](const QString& line) { lines.append(line); },
                            FtpClient::ListingLimits{MAX_FOLDER_LISTING_LINES, MAX_FOLDER_LISTING_BYTES});
        return parse_list(lines);
    });
}

qint64 Session::fetch(const QString& path, const platform::HeldFolder& folder, const QString& name,
                      const std::function<void(qint64)>& on_bytes)
{
    const QString local = folder.path_of(name);
    QFile file;
    try {
        // Writable by this user alone, whatever the umask.
        folder.create_file(name, file, 0644);
    } catch (const platform::SystemError& refused) {
        local_file_failed(local, refused.code());
    }
    // Only failures after the file was created reach the removal below; when create_file itself
    // fails, whatever has that name is left alone.
    try {
        return retry([&] {
            // Each attempt writes the file anew from its start.
            if (!file.resize(0) || !file.seek(0))
                local_file_failed(local, platform::SystemError::last_code());
            // Starts at 0 on each attempt: a drop after 300 of 1000 bytes still returns 1000.
            qint64 written = 0;
            client().retrieve_blocks(
                QStringLiteral("RETR ") + path,
                [&](QByteArrayView block) {
                    // Checked at each block, so a cancel stops a large file midway. The exception
                    // leaves through retry(), which does not reconnect once the flag is set.
                    if (cancel_.is_set())
                        throw Cancelled();
                    // Unbuffered: each block goes to the file as it comes,
                    // and a failed write shows at once.
                    if (file.write(block.data(), block.size()) != block.size())
                        local_file_failed(local, platform::SystemError::last_code());
                    written += block.size();
                    on_bytes(block.size());
                },
                TRANSFER_BLOCK);
            return written;
        });
    } catch (...) {
        file.close();
        // A file that did not arrive whole is not left in the copy, where it could pass for a good
        // one.
        folder.remove(name);
        throw;
    }
}

}  // namespace backup
