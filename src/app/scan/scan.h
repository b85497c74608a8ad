#pragma once

#include "app/net/socket.h"
#include "app/robot/sys_state.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

// The network scan for controllers: the range of addresses to probe, the
// probe of one address (the controller's web server, then its FTP server),
// and Scanner, which runs the probes of a range on a pool of its own.
namespace scan {

// Probes a scan runs at the same time.
inline constexpr int WORKERS = 30;

// The addresses from `start` to `end`, both included. Each text, without
// surrounding white space, must be four parts of ASCII decimal digits
// separated by "." with values up to 255, and both must share their first
// three parts. Every address is written with its parts' decimal values, so
// "192.168.010.5" is probed as 192.168.10.5 and never as the octal reading a
// resolver might make of it. ValueError with the text to show otherwise.
QStringList ip_range(const QString& start, const QString& end);

// The parts' values of a dotted address, for numeric ordering (x.y.z.9
// before x.y.z.10); a part that is not a number counts as 0.
QList<uint> ip_key(const QString& ip);

// The first and last address a scan of the PC's network offers: the hosts of
// the network of `address` (IPv4, host order) with `prefix_length` bits,
// within that address's x.y.z.* (so its network and broadcast addresses
// are left out). An unknown length or one above 30 counts as 24.
std::array<QString, 2> network_range(quint32 address, int prefix_length);

// The range of the PC's wired network: the first Ethernet interface that is
// up, running and not a loopback, with an IPv4 address; none without one.
std::optional<std::array<QString, 2>> wired_range();

// The wired range, else the range of the controllers' usual network.
std::array<QString, 2> default_range();

// How far the FTP probe of an address got.
enum class FtpState {
    LoggedIn,      // the login was accepted
    LoginRefused,  // the server refused the user or password (530)
    NoAnswer,      // nothing listening, silent, busy or broken
};

// One controller found: an address whose web server answered a status word.
struct Found {
    QString ip;
    QString name;    // the robot's name; empty when none was read
    QString sys_id;  // from the FTP greeting; empty when it names none
    FtpState ftp = FtpState::NoAnswer;

    bool can_add() const { return ftp == FtpState::LoggedIn; }
};

// What every probe of one scan uses.
struct ProbeSettings {
    QString user;
    QString password;
    int ftp_port = 21;
    int web_port = WEB_PORT;
    // Whether the robot's name is wanted. No controller file is known to
    // hold it, so names stay empty and the opener falls back to the Sys_id.
    bool find_name = true;
    // Short waits: an address without a controller must not hold a probe.
    double web_timeout = 1.0;
    net::Timeout ftp_timeout{3000};
};

// Probes one address; none when it is no controller. Never throws for what
// a peer does.
using Probe = std::function<std::optional<Found>(const QString& ip, const ProbeSettings& settings)>;

// The status word over HTTP (anything but a number: no controller), then
// the FTP greeting for the Sys_id and a login with the scan's user and
// password.
std::optional<Found> probe_address(const QString& ip, const ProbeSettings& settings);

// Runs one probe per address of a range, WORKERS at a time, on a thread
// pool of its own. Its signals come from the pool's threads, one at a time
// and in order (a controller's found before the progress that counts it,
// finished last): connect them queued. A halted scan drops the probes not
// yet started; the running ones give up their network waits within
// net::STOP_CHECK and are dropped too.
class Scanner : public QObject {
    Q_OBJECT

public:
    explicit Scanner(Probe probe = probe_address, QObject* parent = nullptr);
    // Halts and waits for the running probes.
    ~Scanner() override;

    // Halts the scan and waits for its running probes until `deadline`;
    // whether they all ended. For the program's end, which bounds its waits.
    bool end_by(const QDeadlineTimer& deadline);

    // Starts a scan of `ips`; false while one is running.
    bool start(const QStringList& ips, const ProbeSettings& settings);
    // Asks the running scan to stop; it still emits finished.
    void halt();
    bool running() const;

    // For an owner that goes away: halts the scan, hands the scanner to the
    // application and deletes it once its running probes have ended (at
    // once when idle). The scanner must not be used afterwards.
    void dispose();

Q_SIGNALS:
    void found(const scan::Found& found);
    // Probes finished so far (dropped ones not counted) of the addresses of the scan.
    void progress(int done, int total);
    // The scan has ended, stopped or complete; once per scan.
    void finished();

private:
    void run_probe(const QString& ip, const ProbeSettings& settings);

    const Probe probe_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;  // the counts, running_ and disposed_; held while emitting
    bool running_ = false;
    bool disposed_ = false;
    int total_ = 0;
    int done_ = 0;
    int settled_ = 0;  // done or dropped
    QThreadPool pool_;  // last: destroyed first, once no probe runs
};

}  // namespace scan

Q_DECLARE_METATYPE(scan::Found)
