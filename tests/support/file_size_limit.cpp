/*
 * Lowers the process's file size limit in two steps, the signal first, and undoes in reverse order
 * just the steps that succeeded.
 */
#include "support/file_size_limit.h"

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ignoring_ = sigaction(SIGXFSZ, &ignore, &former_handling_) == 0;
    if (!ignoring_ || getrlimit(RLIMIT_FSIZE, &former_) != 0)
        return;
    rlimit small = former_;
    // The hard limit stays as it was, so the destructor may raise the soft one again without
    // privileges.
    small.rlim_cur = bytes;
    holds_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (holds_)
        setrlimit(RLIMIT_FSIZE, &former_);
    if (ignoring_)
        sigaction(SIGXFSZ, &former_handling_, nullptr);
}
