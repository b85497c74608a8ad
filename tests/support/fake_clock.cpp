/*
 * Keeps a wall time and a monotonic count under one mutex, and serves as the installed clock from
 * construction to destruction.
 */
#include "support/fake_clock.h"

#include <cmath>

FakeClock::FakeClock(QDateTime wall, double monotonic)
    : wall_(std::move(wall)), monotonic_(monotonic)
{
    clock_source::install(this);
}

FakeClock::~FakeClock()
{
    clock_source::install(nullptr);
}

QDateTime FakeClock::now() const
{
    const std::lock_guard lock(mutex_);
    return wall_;
}

double FakeClock::monotonic() const
{
    const std::lock_guard lock(mutex_);
    return monotonic_;
}

void FakeClock::advance(double seconds)
{
    const std::lock_guard lock(mutex_);
    monotonic_ += seconds;
    // Rounds to whole milliseconds: 0.0006 s moves the wall time by 1 ms.
    wall_ = wall_.addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

void FakeClock::set_now(const QDateTime& wall)
{
    const std::lock_guard lock(mutex_);
    wall_ = wall;
}
