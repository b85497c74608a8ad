/*
 * Swaps the platform's no-replace rename for a function that counts the call and fails with a
 * chosen errno, and puts the former function back on destruction.
 */
#include "support/rename_flag_refused.h"

#include "platform/held_folder.h"

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> refused_code{0};
std::atomic<int> refused_count{0};
platform::NoReplaceRename previous = nullptr;

int refuse(int, const char*, const char*)
{
    ++refused_count;
    errno = refused_code;
    return -1;
}

}  // namespace

RenameFlagRefused::RenameFlagRefused(int code)
{
    // The code and the count are set before the swap, so the first refused rename already sees
    // them.
    refused_code = code;
    refused_count = 0;
    previous = platform::use_noreplace_rename(refuse);
}

RenameFlagRefused::~RenameFlagRefused()
{
    platform::use_noreplace_rename(previous);
}

int RenameFlagRefused::refused()
{
    return refused_count;
}
