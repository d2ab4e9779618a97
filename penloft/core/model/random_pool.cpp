/*
 * Serves random bytes from a per-thread buffer: fill copies out of the calling thread's pool and
 * has refill replace its content once it is spent or the fork count shared by the threads has
 * moved since it was filled.
 */
#include "penloft/core/model/random_pool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <pthread.h>
#include <sys/random.h>

#include "penloft/core/fatal.h"

namespace penloft::core::random_pool {

namespace {

constexpr size_t kPoolBytes = 4096;

// Counts forks in the child, so that a pool filled before the fork is not drawn from again
// there: the parent goes on drawing the same bytes.
std::atomic<uint64_t> forks_seen{0};

void count_fork_in_child() {
    forks_seen.fetch_add(1, std::memory_order_relaxed);
}

struct Pool {
    uint8_t bytes[kPoolBytes];
    // Starts out as spent, so a thread's first fill draws before it copies.
    size_t used = kPoolBytes;
    uint64_t filled_after_forks = 0;
};

thread_local Pool pool;

void draw_from_system(uint8_t* bytes, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = getrandom(bytes + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) penloft::fatal("the system's random source answers");
        got += static_cast<size_t>(n);
    }
}

void refill() {
    // Registered once per process, before any pool is filled; a forked child inherits the handler,
    // so its own forks count too.
    static const bool watching_forks = pthread_atfork(nullptr, nullptr, count_fork_in_child) == 0;
    if (!watching_forks) penloft::fatal("the random pool watches for forks");
    pool.filled_after_forks = forks_seen.load(std::memory_order_relaxed);
    draw_from_system(pool.bytes, kPoolBytes);
    pool.used = 0;
}

}  // namespace

void fill(uint8_t* bytes, size_t size) {
    while (size > 0) {
        if (pool.used == kPoolBytes ||
            pool.filled_after_forks != forks_seen.load(std::memory_order_relaxed))
            refill();
        // A request may outlast the pool: 5000 bytes from a full one take 4096, then 904 after a
        // refill, leaving used at 904.
        const size_t take = std::min(size, kPoolBytes - pool.used);
        std::memcpy(bytes, pool.bytes + pool.used, take);
        pool.used += take;
        bytes += take;
        size -= take;
    }
}

}  // namespace penloft::core::random_pool
