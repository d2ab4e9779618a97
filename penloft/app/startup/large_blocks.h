// How the program's allocator keeps large blocks: once set, a block of some megabytes comes
// from the system and goes back to it when freed. Call once, first thing in main, before any
// other thread starts.
#pragma once

namespace penloft::app::startup {

// Otherwise the allocator raises its threshold after each large block freed, and the
// temporaries of opening a large document stay in the program's memory as heap it keeps.
void return_large_blocks_to_system();

}  // namespace penloft::app::startup
