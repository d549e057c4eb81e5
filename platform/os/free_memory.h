#pragma once
// Gives the pages the allocator holds free back to the system. After a burst of work (start-up, a tunnel opened or
// closed) glibc keeps what was freed resident in holes below the heap's top, which it never returns on its own;
// nothing needs those pages until the next burst, and a client that sits in the tray for hours should not hold them.

namespace larkvale::os {

// Now, on the calling thread.
void releaseFreeMemory();

// Once `quietMs` have passed without another call: each call restarts the wait, so a burst ends in one release. The
// release runs on the application's thread. The first call must come from that thread (the host's start-up makes
// it); after it, any thread may call, also while the application ends.
void releaseFreeMemorySoon(int quietMs = 3000);

} // namespace larkvale::os
