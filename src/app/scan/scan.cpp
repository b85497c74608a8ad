/*
 * Searches a span of IPv4 addresses for robot controllers and hands each find on through signals.
 * The range helpers supply the two ends, ip_range expands them into a list, and Scanner::start
 * queues one pool task per address. Each task runs the probe, then settles its count under mutex_;
 * the last to settle emits finished. stop_ is the shared halt flag: tasks not yet begun drop out,
 * and network waits under way give up.
 */
#include "app/scan/scan.h"

#include "app/core/config.h"
#include "app/ftp/ftp_client.h"
#include "app/ftp/ftp_errors.h"
#include "app/ftp/ftp_source.h"
#include "app/net/stop.h"
#include "app/robot/metatypes.h"
#include "app/util/errors.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>
#include <climits>
#include <iostream>

namespace scan {
namespace {

using Parts = std::array<uint, 4>;

// Four parts of ASCII digits, each worth at most 255.
std::optional<Parts> parse_address(const QString& text)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    Parts values{};
    for (int i = 0; i < 4; ++i) {
        if (parts.at(i).isEmpty())
            return std::nullopt;
        uint value = 0;
        for (const QChar c : parts.at(i)) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            // Checked after each digit, so the value never passes 2559 (255 * 10 + 9) and a long
            // run of digits cannot overflow. Leading zeros are accepted as decimal: "010" is 10.
            value = value * 10 + (c.unicode() - u'0');
            if (value > 255)
                return std::nullopt;
        }
        values[i] = value;
    }
    return values;
}

QString dotted(quint32 address)
{
    return QHostAddress(address).toString();
}

}  // namespace

QStringList ip_range(const QString& start, const QString& end)
{
    const auto first = parse_address(start);
    const auto last = parse_address(end);
    if (!first || !last)
        throw ValueError(QStringLiteral("IP inválido"));
    // Only the last part is counted up below, so the first three must agree.
    if (!std::equal(first->begin(), first->begin() + 3, last->begin()))
        throw ValueError(QStringLiteral("O IP inicial e o final precisam estar na mesma rede (x.y.z.*)"));
    if ((*first)[3] > (*last)[3])
        throw ValueError(QStringLiteral("O IP inicial é maior que o final"));
    const QString network = QStringLiteral("%1.%2.%3.").arg((*first)[0]).arg((*first)[1]).arg((*first)[2]);
    QStringList ips;
    for (uint host = (*first)[3]; host <= (*last)[3]; ++host)
        ips.append(network + QString::number(host));
    return ips;
}

QList<uint> ip_key(const QString& ip)
{
    QList<uint> key;
    for (const QString& part : ip.split(u'.'))
        key.append(part.toUInt());
    return key;
}

std::array<QString, 2> network_range(quint32 address, int prefix_length)
{
    // A /31 or /32 leaves no address between network and broadcast, and Qt gives -1 for an unknown
    // prefix; these are treated as /24.
    if (prefix_length < 0 || prefix_length > 30)
        prefix_length = 24;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case for prefix 0.
    const quint32 mask = prefix_length == 0 ? 0 : ~quint32(0) << (32 - prefix_length);
    const quint32 network = address & mask;
    const quint32 broadcast = network | ~mask;
    const quint32 low = std::max(network, address & ~quint32(0xFF));
    const quint32 high = std::min(broadcast, address | quint32(0xFF));
    return {dotted(low + 1), dotted(high - 1)};
}

std::optional<std::array<QString, 2>> wired_range()
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (interface.type() != QNetworkInterface::Ethernet || !flags.testFlag(QNetworkInterface::IsUp)
            || !flags.testFlag(QNetworkInterface::IsRunning) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return network_range(entry.ip().toIPv4Address(), entry.prefixLength());
        }
    }
    return std::nullopt;
}

std::array<QString, 2> default_range()
{
    if (auto wired = wired_range())
        return *wired;
    return network_range(QHostAddress(DEFAULT_ROBOT_HOST).toIPv4Address(), 24);
}

std::optional<Found> probe_address(const QString& ip, const ProbeSettings& settings)
{
    try {
        // The word itself is dropped; that a valid one came back is what marks a controller. From
        // here on the address is reported whatever FTP answers.
        read_sys_state(ip, settings.web_port, settings.web_timeout);
    } catch (const net::StoppedError&) {
        throw;  // the scan was halted: no answer to judge
    } catch (const std::exception&) {
        return std::nullopt;  // no controller's web server
    }
    Found found;
    found.ip = ip;
    FtpClient ftp(settings.ftp_timeout);
    try {
        ftp.connect(ip, settings.ftp_port);
        // Taken from the greeting before the login, so a refused login still leaves the id known.
        found.sys_id = parse_sys_id(ftp.welcome()).value_or(QString());
        ftp.login(settings.user, settings.password);
        found.ftp = FtpState::LoggedIn;
    } catch (const FtpPermanentError& refused) {
        if (refused.message().startsWith(QLatin1String("530")))
            found.ftp = FtpState::LoginRefused;
    } catch (const net::StoppedError&) {
        throw;
    } catch (const std::exception&) {
        // Refused, silent, busy or broken: no answer to count on.
    }
    if (found.can_add())
        ftp.quit_quietly();
    return found;
}

Scanner::Scanner(Probe probe, QObject* parent)
    : QObject(parent), probe_(std::move(probe))
{
    register_metatypes();
    pool_.setMaxThreadCount(WORKERS);
}

Scanner::~Scanner()
{
    // Queued tasks hold this pointer, so the pool must be empty before the members go; halting
    // first keeps that wait short.
    halt();
    pool_.waitForDone();
}

bool Scanner::end_by(const QDeadlineTimer& deadline)
{
    halt();
    // True when every task has left the pool in time. -1 waits without limit; a deadline already
    // past gives 0, a check without waiting.
    return pool_.waitForDone(deadline.isForever()
                                 ? -1
                                 : static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX)));
}

bool Scanner::start(const QStringList& ips, const ProbeSettings& settings)
{
    // Held until all tasks are queued, so no probe can settle, or emit finished, before start is
    // through.
    const std::lock_guard lock(mutex_);
    if (running_ || disposed_)
        return false;
    stop_ = false;
    total_ = int(ips.size());
    done_ = 0;
    settled_ = 0;
    // With no task to settle, finished would never come from run_probe, so it is emitted here.
    if (ips.isEmpty()) {
        Q_EMIT finished();
        return true;
    }
    running_ = true;
    for (const QString& ip : ips)
        pool_.start([this, ip, settings] { run_probe(ip, settings); });
    return true;
}

void Scanner::halt()
{
    stop_ = true;
}

bool Scanner::running() const
{
    const std::lock_guard lock(mutex_);
    return running_;
}

void Scanner::dispose()
{
    halt();
    setParent(QCoreApplication::instance());  // so that quitting still waits for the probes
    // disposed_ and running_ are read and written under one lock, so a scan under way leaves the
    // deletion to its last probe and an idle scanner is deleted from here.
    const std::lock_guard lock(mutex_);
    disposed_ = true;
    if (!running_)
        deleteLater();
}

void Scanner::run_probe(const QString& ip, const ProbeSettings& settings)
{
    bool dropped = stop_;
    std::optional<Found> result;
    if (!dropped) {
        // A halt ends the probe's network waits within net::STOP_CHECK.
        const net::HeedStop heed_halt(stop_);
        try {
            result = probe_(ip, settings);
        } catch (const net::StoppedError&) {
            dropped = true;  // cut short: what it saw so far tells nothing
        } catch (const std::exception& e) {
            std::cerr << "VYR Monitor: busca em " << ip.toStdString() << ": " << describe_error(e).toStdString()
                      << std::endl;
        } catch (...) {
            std::cerr << "VYR Monitor: busca em " << ip.toStdString() << ": erro desconhecido" << std::endl;
        }
    }
    const std::lock_guard lock(mutex_);
    if (!dropped) {
        if (result)
            Q_EMIT found(*result);
        // done_ counts judged addresses only, settled_ the dropped ones too. Halted after 100 of
        // 254, progress stops at 100 while settled_ still reaches 254 and finished is emitted
        // once.
        Q_EMIT progress(++done_, total_);
    }
    if (++settled_ < total_)
        return;
    running_ = false;
    Q_EMIT finished();
    // Posted to the scanner's own thread, where the destructor waits for this task to return;
    // deleting directly would make the task wait for itself.
    if (disposed_)
        deleteLater();
}

}  // namespace scan
