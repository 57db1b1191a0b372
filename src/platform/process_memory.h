#pragma once

namespace Folivra::Core::ProcessMemory {

// Hands the memory the allocator keeps free back to the system, so a burst of work (the
// start-up over a large library) does not stay in the resident size. Does nothing where the
// allocator offers no such call.
void returnFreed();

} // namespace Folivra::Core::ProcessMemory
