#pragma once

#include "app/scan/scan.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// A fake network probe that holds every probe until the test opens the gate,
// so a test knows exactly which probes started before it stops a scan.
// Addresses in `instant` pass at once. Every probe, held or not, finds a
// controller whose login succeeds. Held probes give up after a minute, so
// a failing test never hangs.
class ProbeGate {
public:
    explicit ProbeGate(QSet<QString> instant = {}) : instant_(std::move(instant)) {}

    void open()
    {
        {
            const std::lock_guard lock(mutex_);
            opened_ = true;
        }
        opened_changed_.notify_all();
    }

    // Probes that started, and probes that returned.
    int entered() const { return entered_; }
    int left() const { return left_; }

    // A probe bound to a shared gate, which the probes keep alive.
    static scan::Probe probe(const std::shared_ptr<ProbeGate>& gate)
    {
        return [gate](const QString& ip, const scan::ProbeSettings&) -> std::optional<scan::Found> {
            gate->pass(ip);
            return scan::Found{ip, {}, {}, scan::FtpState::LoggedIn};
        };
    }

private:
    void pass(const QString& ip)
    {
        ++entered_;
        if (!instant_.contains(ip)) {
            std::unique_lock lock(mutex_);
            opened_changed_.wait_for(lock, std::chrono::minutes(1), [this] { return opened_; });
        }
        ++left_;
    }

    const QSet<QString> instant_;
    std::mutex mutex_;
    std::condition_variable opened_changed_;
    bool opened_ = false;
    std::atomic<int> entered_{0};
    std::atomic<int> left_{0};
};
