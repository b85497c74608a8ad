/*
 * Holds one FTP session in a robot's log folder, picks the log file to follow and reads it from an
 * offset. open() must succeed first: before it, and after close(), whatever talks to the server
 * throws OSError through client(). locate() hands the listed names, their sizes and, when several
 * files match, modification times to the LogFolder, which chooses. size() stores what it learns in
 * sizes_, from which read_from() takes its buffer hints. Once a restarted transfer is refused, the
 * object reads whole files for the rest of its life. diagnose() runs these steps once and reports
 * them.
 */
#include "app/ftp/ftp_source.h"

#include "app/ftp/listing.h"
#include "app/util/regex.h"
#include "app/util/text.h"
#include "app/util/wildcard.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

net::Timeout timeout_of(const RobotConfig& robot)
{
    // A time-out below one second would fail every step.
    return std::chrono::seconds(std::max(1, robot.timeout_seconds));
}

}  // namespace

QString bare_name(QString entry)
{
    entry.replace(u'\\', u'/');
    // Without a separator lastIndexOf gives -1, so mid(0) returns the entry whole.
    return entry.mid(entry.lastIndexOf(u'/') + 1);
}

// own_folder_ is declared before folder_, so it exists by the time folder_ takes its address; keep
// that order. A folder passed in is not owned and must outlive this object.
FtpSource::FtpSource(RobotConfig robot, QString password, LogFolder* folder)
    : robot_(std::move(robot)), password_(std::move(password)),
      own_folder_(folder ? nullptr : std::make_unique<LogFolder>()), folder_(folder ? folder : own_folder_.get())
{
}

FtpSource::~FtpSource()
{
    close();
}

void FtpSource::open()
{
    // The client stays local until every step has succeeded, so a failure part way never leaves a
    // half-prepared session in ftp_.
    auto client = std::make_unique<FtpClient>(timeout_of(robot_));
    // The greeting is stored before the login, so banner() still has it when the login is refused.
    // A port of 0 or less means 21, the standard FTP port.
    banner_ = client->connect(robot_.host, robot_.port > 0 ? robot_.port : 21);
    try {
        client->login(robot_.user, password_);
    } catch (const FtpPermanentError& refused) {
        client->close();
        // Only 530 becomes an AuthError, with the FTP error nested inside; other permanent
        // refusals pass on as they are.
        if (refused.message().startsWith(QLatin1String("530")))
            std::throw_with_nested(AuthError(refused.message()));
        throw;
    }
    // Any failure from here on drops the connection with the client, no QUIT.
    const QString folder = text::strip(robot_.remote_dir);
    // With a blank folder setting the session stays in the directory the login gave it.
    if (!folder.isEmpty())
        client->completion_command(QStringLiteral("CWD ") + folder);
    client->completion_command(QStringLiteral("TYPE I"));
    ftp_ = std::move(client);
}

void FtpSource::close() noexcept
{
    // Makes a second close() harmless, such as the destructor's after an explicit one.
    if (!ftp_)
        return;
    ftp_->quit_quietly();
    ftp_.reset();
}

FtpClient& FtpSource::client() const
{
    if (!ftp_)
        throw OSError(ENOTCONN, QStringLiteral("A sessão FTP não está aberta"));
    return *ftp_;
}

QStringList FtpSource::list_names()
{
    QStringList names;
    try {
        names = client().nlst();
    } catch (const FtpPermanentError& refused) {
        // Some servers answer 550 for an empty folder.
        if (refused.message().startsWith(QLatin1String("550")))
            return {};
        throw;
    }
    for (QString& name : names)
        name = bare_name(name);
    return names;
}

QStringList FtpSource::matching_names()
{
    const QString pattern = robot_.file_pattern.toLower();
    QStringList matching;
    for (const QString& name : list_names()) {
        if (wildcard::matches(name.toLower(), pattern))
            matching.append(name);
    }
    return matching;
}

namespace {

// A link of the Unix form, listed as "name -> target": the target's name
// when it stands in the same folder (a bare name, or one after "./").
std::optional<QString> target_in_folder(const QString& target)
{
    const QString name = target.startsWith(QLatin1String("./")) ? target.mid(2) : target;
    // A separator still left, as in "../a.log" or "/var/a.log", means the target lies elsewhere,
    // and the link then counts as a file of its own.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
        return std::nullopt;
    return name;
}

}  // namespace

// Works in two passes, because a link can be listed before its target: the first collects all
// names, the second drops links whose target is among them. An absent result means the listing is
// unusable; a present but empty one means the folder holds no files.
std::optional<std::pair<QStringList, LogSizes>> FtpSource::listed_files()
{
    QStringList lines;
    try {
        client().list_lines(QStringLiteral("LIST"), [&lines](const QString& line) { lines.append(line); });
    } catch (const FtpPermanentError&) {
        return std::nullopt;
    } catch (const FtpReplyError&) {
        return std::nullopt;
    }
    struct Listed {
        QString name;
        std::optional<qint64> size;
        std::optional<QString> target;  // of a link into this folder
    };
    QList<Listed> listed;
    QSet<QString> names;
    for (const QString& line : lines) {
        // These lines name no file; passed to the parser, a "total 12" line would make the whole
        // listing count as unreadable.
        if (text::is_blank(line) || line.startsWith(QLatin1String("total ")))
            continue;
        const std::optional<ListEntry> entry = parse_list_line(line);
        // A form neither of the known ones: a name could be missed.
        if (!entry)
            return std::nullopt;
        if (entry->is_dir || is_dot_entry(*entry))
            continue;
        Listed file{entry->name, entry->size, std::nullopt};
        // A link of the Unix form is listed as "name -> target".
        if (const qsizetype arrow = file.name.indexOf(QLatin1String(" -> ")); line.startsWith(u'l') && arrow >= 0) {
            // For "latest.log -> ./a.log" the arrow is at 10, so the target starts at 14 and
            // becomes "a.log", while the name is cut to "latest.log".
            file.target = target_in_folder(file.name.mid(arrow + 4));
            file.name.truncate(arrow);
        }
        // Must follow the cut: with the target still attached, the last slash found could be the
        // target's.
        file.name = bare_name(file.name);
        names.insert(file.name);
        listed.append(std::move(file));
    }
    std::pair<QStringList, LogSizes> files;
    for (const Listed& file : listed) {
        // A link to a file listed beside it is that file, not a second log.
        if (file.target && names.contains(*file.target))
            continue;
        files.first.append(file.name);
        if (file.size)
            files.second.insert(file.name, *file.size);
    }
    return files;
}

std::pair<QStringList, LogSizes> FtpSource::matching_files()
{
    const std::optional<std::pair<QStringList, LogSizes>> listed = listed_files();
    // Only an unusable LIST falls back to NLST; an empty listing is taken as the answer.
    if (!listed)
        return {matching_names(), {}};
    const QString pattern = robot_.file_pattern.toLower();
    std::pair<QStringList, LogSizes> matching;
    for (const QString& name : listed->first) {
        if (!wildcard::matches(name.toLower(), pattern))
            continue;
        matching.first.append(name);
        if (const auto size = listed->second.constFind(name); size != listed->second.cend())
            matching.second.insert(name, *size);
    }
    return matching;
}

std::optional<qint64> FtpSource::size(const QString& name)
{
    try {
        // A listing leaves the session in TYPE A, and the answer to SIZE depends on the type, so
        // image type is set again each time.
        client().completion_command(QStringLiteral("TYPE I"));
        const std::optional<qint64> size = client().size(name);
        // Without an answer the size stored earlier stays; it serves only as a buffer hint.
        if (size)
            sizes_.insert(name, *size);
        return size;
    } catch (const FtpPermanentError&) {
    } catch (const FtpReplyError&) {
    }
    return std::nullopt;
}

QString FtpSource::mdtm(const QString& name)
{
    // Only refusals and unexpected replies give the empty text; time-outs and lost connections
    // still reach the caller.
    try {
        return client().mdtm(name);
    } catch (const FtpPermanentError&) {
    } catch (const FtpReplyError&) {
    }
    return {};
}

std::pair<QString, std::optional<qint64>> FtpSource::locate(const std::optional<QString>& followed)
{
    const auto [names, sizes] = matching_files();
    if (names.isEmpty())
        throw RemoteFileNotFound(QStringLiteral("Nenhum arquivo '%1' em '%2'").arg(robot_.file_pattern, robot_.remote_dir));
    folder_->list(names, sizes);
    std::pair<QString, std::optional<qint64>> located;
    // A single match leaves nothing to choose, so no modification time is asked.
    if (names.size() == 1) {
        located = {names.first(), size(names.first())};
    } else {
        const QStringList asked = folder_->to_time(followed);
        const net::Timeout bound = TIMING_TIMEOUTS * timeout_of(robot_);
        const auto deadline = net::SteadyClock::now() + bound;
        for (const QString& name : asked) {
            // Checked before each question, not during it: with a 10 second time-out no question
            // starts after 30 seconds, though the last one may end later.
            if (net::SteadyClock::now() >= deadline)
                throw net::TimeoutError::waiting(
                    bound, QStringLiteral("consultar a data de modificação dos %1 arquivos de log").arg(asked.size()));
            // Each answer is handed over at once, so those already received survive if a later
            // question throws.
            folder_->learn(name, mdtm(name));
        }
        const QString chosen = folder_->to_follow(followed);
        located = {chosen, size(chosen)};
    }
    // A first read of a folder the program never saw: whatever its newest
    // files hold now stood there before.
    if (!followed && folder_->unseen())
        folder_->saw_first(first_sight(located));
    return located;
}

FirstSights FtpSource::first_sight(const std::pair<QString, std::optional<qint64>>& located)
{
    FirstSights sights;
    for (const QString& name : folder_->newest()) {
        // The cheapest source comes first: the size locate() already has, then the listed one, and
        // only then a question to the server.
        std::optional<qint64> known = name == located.first ? located.second : folder_->listed_size(name);
        if (!known)
            known = size(name);
        if (!known || *known <= 0)
            continue;
        try {
            // Capped at the known size, so the head never holds bytes beyond the size recorded
            // with it, even if the file is growing.
            const QByteArray head = read_from(name, 0, std::min<qint64>(*known, tailer::HEAD_BYTES));
            if (!head.isEmpty())
                sights.append(FirstSight{head, *known});
        } catch (const FtpPermanentError&) {
            // Gone since the listing.
        }
    }
    return sights;
}

FirstSights FtpSource::first_sights() const
{
    return folder_->first_sights();
}

QStringList FtpSource::files_written_since(const QString& saved, const QString& newest)
{
    return folder_->written_since(saved, newest);
}

bool FtpSource::open_for_next_poll() const
{
    return ftp_ && ftp_->idle();
}

QByteArray FtpSource::restarted_or_whole(qint64 offset, const std::function<QByteArray(bool restart)>& read)
{
    // Offset 0 needs no restart. A refused restart clears the flag and falls through to the whole
    // read, so the caller still gets its bytes; other errors pass on without touching the flag.
    if (offset > 0 && rest_supported_) {
        try {
            return read(true);
        } catch (const FtpPermanentError&) {
            rest_supported_ = false;
        } catch (const FtpReplyError&) {
            rest_supported_ = false;
        }
    }
    return read(false);
}

QByteArray FtpSource::read_from(const QString& name, qint64 offset)
{
    const qint64 known_size = sizes_.value(name, 0);
    return restarted_or_whole(offset, [&](bool restart) {
        if (restart)
            return client().retrieve(name, offset, known_size - offset);
        const QByteArray whole = client().retrieve(name, std::nullopt, known_size);
        // Of a 100 byte file, offset 80 gives the last 20 bytes; offset 100 or more gives none.
        return offset >= whole.size() ? QByteArray() : whole.mid(static_cast<qsizetype>(offset));
    });
}

// The tailer takes a read that fills its limit for one cut short; a client
// that handed over less than a poll's worth would pass for the file's end.
static_assert(tailer::MAX_READ <= FtpClient::MAX_RETRIEVAL);

QByteArray FtpSource::read_from(const QString& name, qint64 offset, qint64 max_bytes)
{
    const qint64 known_size = sizes_.value(name, 0);
    return restarted_or_whole(offset, [&](bool restart) {
        return client().retrieve_part(name, offset, max_bytes, restart, known_size);
    });
}

std::optional<QString> parse_sys_id(const std::optional<QString>& banner)
{
    // One compiled copy per thread: the network scan calls this from many.
    thread_local const Regex marker(QStringLiteral(R"(Sys_id\s*:\s*([\w.-]+))"));
    const auto m = marker.search(banner.value_or(QString()));
    // An overlong id is dropped rather than cut, since a cut one would be a different id.
    if (!m.hasMatch() || m.capturedLength(1) > MAX_SYS_ID)
        return std::nullopt;
    return m.captured(1);
}

ConnectionReport diagnose(const RobotConfig& robot, const QString& password)
{
    ConnectionReport report;
    FtpSource source(robot, password);
    source.open();
    report.banner = source.banner();
    report.sys_id = parse_sys_id(report.banner);
    report.pwd = source.ftp()->pwd();

    QStringList listing;
    source.ftp()->list_lines(QStringLiteral("LIST"), [&listing](const QString& line) { listing.append(line); });
    report.listing = std::move(listing);

    // With no match, chosen and rest_supported stay absent; locate() would throw
    // RemoteFileNotFound.
    for (const QString& name : source.matching_names())
        report.matches.append({name, source.size(name)});
    if (!report.matches.isEmpty()) {
        const auto [name, size] = source.locate();
        // A size of 1000 reads from 984; a size of 10, or an unknown one, from 1. The offset must
        // be above 0, or no restart would be tried.
        report.chosen = name;
        // A restarted read of the last 16 bytes (from 1 at least) shows
        // whether the server accepts REST.
        source.read_from(name, std::max<qint64>(1, size.value_or(0) - 16));
        report.rest_supported = source.rest_supported();
    }
    source.close();
    return report;
}
