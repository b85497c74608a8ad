#pragma once

#include "app/core/clock.h"

#include <QDateTime>

#include <mutex>

// A clock that moves only when the test moves it, installed as the program's
// clock for the life of the object. Safe to read from worker threads.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime wall = QDateTime(QDate(2024, 5, 2), QTime(14, 0, 0)),
                       double monotonic = 1000.0);
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    QDateTime now() const override;
    double monotonic() const override;

    // Moves both clocks forward by `seconds`.
    void advance(double seconds);
    void set_now(const QDateTime& wall);

private:
    mutable std::mutex mutex_;
    QDateTime wall_;
    double monotonic_;
};
