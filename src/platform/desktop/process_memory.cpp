#include "desktop.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kalv::platform {

void return_freed_memory()
{
#ifdef __GLIBC__
    // glibc keeps what a thread frees in that thread's heap for its next blocks, and raises its
    // mmap threshold to the size of each large block freed, so after the first picture every
    // later one is carved from a decoding thread's heap and stays there: some 10 MiB a thread
    // after two 1080p shots.
    malloc_trim(0);
#endif
}

} // namespace kalv::platform
