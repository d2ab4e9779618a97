// Bytes from the system's random source for new ids, drawn a page at a time into a pool of the
// calling thread so that a run of ids costs one system call per page. No byte is handed out
// twice: not to two threads, and not to a parent and the child it forked (the child's pool is
// dropped and drawn afresh). Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace penloft::core::random_pool {

// Fills `bytes` with unused random bytes; a system random source that fails is a fatal error.
void fill(uint8_t* bytes, size_t size);

}  // namespace penloft::core::random_pool
