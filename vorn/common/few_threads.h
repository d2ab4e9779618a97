// Running one piece of work on a few threads at once, the caller's among them, for a load's
// checks of many independent entries. The work takes its own items from a shared counter.
#pragma once

#include <cstddef>
#include <functional>

namespace vorn {

// Threads to use for `items` independent items, each worth a thread from `items_per_thread`
// on: at least 1, at most the machine's and at most 4 (the machine is shared with the rest of
// the program; a few threads take most of the gain).
[[nodiscard]] unsigned few_threads_for(size_t items, size_t items_per_thread);

// Runs `work` on the calling thread and on `threads` - 1 more, and returns when all are done.
// A thread that cannot be started only leaves more to the others.
void run_on_threads(unsigned threads, const std::function<void()>& work);

// Runs `check` over the items 0 to count - 1 on `threads` threads, the caller's among them, and
// answers the first item in order whose check fails (false), or `count` when none does. Items
// after a failed one may go unchecked; none before the answer does.
[[nodiscard]] size_t first_failure_on_threads(unsigned threads, size_t count,
                                              const std::function<bool(size_t)>& check);

}  // namespace vorn
