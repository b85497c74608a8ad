/*
 * Reads the time from QDateTime and steady_clock, and hands out the Clock installed last through
 * one atomic pointer, where null stands for the system clock.
 */
#include "app/core/clock.h"

#include <atomic>
#include <chrono>

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

double Clock::monotonic() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace clock_source {
namespace {

const Clock system_clock;
std::atomic<const Clock*> installed{nullptr};

}  // namespace

const Clock& current()
{
    // Acquire pairs with the release in install(): a thread that sees the pointer also sees the
    // clock behind it fully built.
    const Clock* clock = installed.load(std::memory_order_acquire);
    return clock ? *clock : system_clock;
}

void install(const Clock* clock)
{
    installed.store(clock, std::memory_order_release);
}

}  // namespace clock_source

QString clock_text(const QDateTime& when)
{
    return when.toString(QStringLiteral("HH:mm:ss"));
}

QString timestamp_text(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
