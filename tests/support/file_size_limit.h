#pragma once

#include <sys/resource.h>

// While it lives, no file of this process may grow past `bytes`, as on a
// full disk: a write past it fails (EFBIG) instead of raising a signal.
// The former limit comes back afterwards.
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
    bool holds_ = false;
};
