/*
 * Releases free heap memory through glibc's malloc_trim; with other C libraries the call compiles
 * to nothing.
 */
#include "platform/process_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Folivra::Core::ProcessMemory {

void returnFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace Folivra::Core::ProcessMemory
