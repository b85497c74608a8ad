#pragma once

#include <QDateTime>

// The one place every time-dependent rule reads "now" from: the local wall
// clock and a monotonic clock in fractional seconds. The program runs on the
// system clock; tests install a clock they move by hand, so no test waits for
// a period to pass.
class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time.
    virtual QDateTime now() const;
    // Seconds on a clock that never goes back; only differences mean anything.
    virtual double monotonic() const;
};

namespace clock_source {

// The clock in use: the system clock unless another one is installed.
const Clock& current();

// Installs `clock` (nullptr: the system clock again). Done before the
// threads that read the clock start; the clock must outlive its use.
void install(const Clock* clock);

}  // namespace clock_source

// The local time of day as "HH:MM:SS".
QString clock_text(const QDateTime& when);
// A local date-time as "YYYY-MM-DD HH:MM:SS", whole seconds.
QString timestamp_text(const QDateTime& when);
