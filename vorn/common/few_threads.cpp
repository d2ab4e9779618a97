/*
 * Spreads independent checks over a few threads that draw item numbers from one shared counter.
 */
#include "vorn/common/few_threads.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace vorn {

namespace {

constexpr unsigned kMaxThreads = 4;

}  // namespace

unsigned few_threads_for(size_t items, size_t items_per_thread) {
    const unsigned hardware = std::max(std::thread::hardware_concurrency(), 1u);
    // `items_per_thread` must not be zero. With 8 hardware threads, 2500 items at 1000 each give 2
    // threads, and 100 items give 1.
    return static_cast<unsigned>(
        std::clamp<size_t>(items / items_per_thread, 1, std::min(hardware, kMaxThreads)));
}

void run_on_threads(unsigned threads, const std::function<void()>& work) {
    // Helpers join when this vector is destroyed, even if `work` throws on the calling thread.
    std::vector<std::jthread> helpers;
    try {
        helpers.reserve(threads > 0 ? threads - 1 : 0);
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
    }
    work();
}

size_t first_failure_on_threads(unsigned threads, size_t count,
                                const std::function<bool(size_t)>& check) {
    std::atomic<size_t> next{0};
    std::atomic<size_t> first_failed{count};
    run_on_threads(threads, [&] {
        // Numbers are handed out in rising order and the bound only falls, so a number skipped
        // here is never below the final answer.
        for (size_t i = next++; i < first_failed.load(std::memory_order_relaxed); i = next++) {
            if (check(i)) continue;
            size_t failed = first_failed.load(std::memory_order_relaxed);
            // Keeps the minimum: if 3 is stored while 7 is being tried, the failed exchange
            // reloads 3 and the loop ends.
            while (i < failed && !first_failed.compare_exchange_weak(failed, i)) {
            }
        }
    });
    return first_failed.load();
}

}  // namespace vorn
