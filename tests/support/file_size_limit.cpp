#include "support/file_size_limit.h"

#include <csignal>

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &former_) != 0)
        return;
    rlimit small = former_;
    small.rlim_cur = bytes;
    holds_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (holds_)
        setrlimit(RLIMIT_FSIZE, &former_);
}
