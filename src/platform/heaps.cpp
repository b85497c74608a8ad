/*
 * Caps malloc's arenas where the C library defines M_ARENA_MAX.
 */
#include "platform/heaps.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace platform {

void limit_heaps(int count)
{
#if defined(M_ARENA_MAX)
    // Arenas already made stay; this only limits new ones.
    mallopt(M_ARENA_MAX, count);
#else
    (void)count;
#endif
}

}  // namespace platform
