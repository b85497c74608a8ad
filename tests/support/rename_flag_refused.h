#pragma once

// While it lives, renames that must not replace meet a file system that
// refuses the flag for it, as NFS and SMB shares do: the call fails with
// `code` (EINVAL there, ENOSYS on a kernel without the call).
class RenameFlagRefused {
public:
    explicit RenameFlagRefused(int code);
    ~RenameFlagRefused();
    RenameFlagRefused(const RenameFlagRefused&) = delete;
    RenameFlagRefused& operator=(const RenameFlagRefused&) = delete;

    // The renames refused so far.
    static int refused();
};
