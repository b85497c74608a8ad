#pragma once

#include "app/net/socket.h"

#include <atomic>
#include <chrono>

// A thread can tie its network waits to a flag that another thread raises to
// stop it (the robot worker's stop): once the flag is up, a wait under way
// ends within STOP_CHECK and no new wait begins, so a peer that has gone
// silent cannot hold the thread past its stop. Threads that heed no flag
// wait as before.
namespace net {

// How often a wait of a thread that heeds a flag looks at it.
inline constexpr Timeout STOP_CHECK{50};

// A wait given up, or never begun, because the thread was told to stop.
class StoppedError : public TimeoutError {
public:
    StoppedError();
    const char* type_name() const noexcept override { return "StoppedError"; }
};

// While it lives, the network waits of the calling thread heed `stop`; the
// flag must outlive it. Guards nest: the inner one holds until it goes.
class HeedStop {
public:
    explicit HeedStop(const std::atomic<bool>& stop);
    ~HeedStop();
    HeedStop(const HeedStop&) = delete;
    HeedStop& operator=(const HeedStop&) = delete;

private:
    const std::atomic<bool>* outer_;
};

// The longest the calling thread may block now in a wait of `wanted`: all of
// it, or at most STOP_CHECK while the thread heeds a flag. Throws
// StoppedError once that flag is up.
Timeout stop_slice(Timeout wanted);

}  // namespace net
