#pragma once

// How the process's memory allocator shares its heaps among threads. The
// C library here gives a thread a heap of its own as threads contend, up to
// eight per core, and each heap keeps free memory of its own; a hundred robot
// workers then hold far more than they use. Elsewhere there is nothing to set
// and this does nothing.
namespace platform {

// Lets the allocator keep at most `count` heaps, the first thread's included.
// Called before other threads start.
void limit_heaps(int count);

}  // namespace platform
