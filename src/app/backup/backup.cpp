#include "app/backup/backup.h"

#include "app/core/clock.h"
#include "app/ftp/ftp_errors.h"
#include "app/net/socket.h"

#include <algorithm>
#include <typeinfo>

namespace backup {

namespace {

// A fixed pattern, compiled at once so that the threads of a batch only ever
// read it.
QRegularExpression compiled(const QString& pattern, QRegularExpression::PatternOptions options = {})
{
    QRegularExpression re(pattern, options);
    re.optimize();
    return re;
}

// The same for a pattern that must match a whole text: "$" alone would also
// match before a final line break.
QRegularExpression whole_text(const QString& pattern, QRegularExpression::PatternOptions options = {})
{
    return compiled(QRegularExpression::anchoredPattern(pattern), options);
}

}  // namespace

const QRegularExpression FOLDER = whole_text(QStringLiteral("([0-9]{8}_[0-9]{6})(_incompleto)?"));
const QRegularExpression BAD_CHARS = compiled(QStringLiteral("[<>:\"/\\\\|?*\\x{0}-\\x{1f}]"));

double Progress::fraction() const
{
    if (phase == DOWNLOADING) {
        const double files = files_total > 0 ? static_cast<double>(files_done) / files_total : 0.0;
        if (bytes_total > 0) {
            const double bytes = std::min(1.0, static_cast<double>(bytes_done) / static_cast<double>(bytes_total));
            const double empty_share =
                files_total > 0 ? std::clamp(static_cast<double>(empty_files) / files_total, 0.0, 1.0) : 0.0;
            return (1.0 - empty_share) * bytes + empty_share * std::min(1.0, files);
        }
        if (files_total > 0)
            return files;
    }
    return phase == DONE ? 1.0 : 0.0;
}

QDateTime start_time()
{
    const QDateTime now = clock_source::current().now();
    return now.addMSecs(-now.time().msec());
}

bool is_dropped(const std::exception& error)
{
    if (dynamic_cast<const ListingTooLarge*>(&error))
        return false;
    if (dynamic_cast<const OSError*>(&error) || dynamic_cast<const net::ConnectionClosedError*>(&error))
        return true;
    if (dynamic_cast<const FtpTransientError*>(&error) || dynamic_cast<const FtpReplyError*>(&error)
        || dynamic_cast<const FtpProtocolError*>(&error))
        return true;
    // The client raises the base itself for a reply line too long to read.
    return typeid(error) == typeid(FtpError);
}

}  // namespace backup
