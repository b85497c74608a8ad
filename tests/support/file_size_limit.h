#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, no file of this process may grow past `bytes`, as on a
// full disk: a write past it fails (EFBIG) instead of raising a signal.
// The former limit and the former handling of that signal come back
// afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit could be set.
    bool holds() const { return holds_; }

private:
    rlimit former_{};
    struct sigaction former_handling_ {};
    bool ignoring_ = false;
    bool holds_ = false;
};
