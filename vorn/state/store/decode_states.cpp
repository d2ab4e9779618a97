/*
 * Decodes the full state of each given container, on the calling thread for a small batch and
 * through a shared work counter for a larger one. Each worker claims a range of positions and
 * decodes the wrappers found there in place, so workers share only the counter and the failure
 * record.
 */
#include "vorn/state/store/decode_states.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "vorn/common/few_threads.h"
#include "vorn/state/store/container_wrapper.h"

namespace vorn {

namespace {

// Below this many containers a thread costs more than it saves.
constexpr size_t kSpreadFrom = 64;
// Containers taken at a time from the shared queue.
constexpr size_t kBatch = 16;

struct Failure {
    size_t at = std::numeric_limits<size_t>::max();
    std::optional<VornError> error;
};

}  // namespace

Result<void, VornError> decode_container_states(std::span<const HeldContainer> held,
                                                const std::shared_ptr<StyleConfigCell>& text_styles,
                                                PeerID peer) {
    const unsigned threads = held.size() < kSpreadFrom ? 1 : few_threads_for(held.size(), kBatch);
    if (threads == 1) {
        for (const HeldContainer& one : held)
            TRY(decode_container_state(*one.wrapper, one.idx, text_styles, peer));
        return {};
    }
    // A tree is one large state: begun first, it does not end the batch late.
    std::vector<size_t> order(held.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::ranges::stable_partition(
        order, [&](size_t i) { return held[i].idx.get_type() == ContainerType::Tree; });

    std::atomic<size_t> next{0};
    std::mutex failure_lock;
    Failure first;
    const auto work = [&] {
        // Each fetch_add hands one worker 16 positions: for 100 containers the starts are 0, 16,
        // up to 96, and the last range is cut to 96 through 99. Relaxed order is enough, as the
        // counter only keeps the ranges apart.
        for (size_t start = next.fetch_add(kBatch, std::memory_order_relaxed); start < order.size();
             start = next.fetch_add(kBatch, std::memory_order_relaxed)) {
            for (size_t k = start; k < std::min(start + kBatch, order.size()); ++k) {
                const size_t i = order[k];
                Result<void, VornError> done =
                    decode_container_state(*held[i].wrapper, held[i].idx, text_styles, peer);
                if (done) continue;
                const std::lock_guard lock(failure_lock);
                // Workers fail in any order and trees come first, so the position in `held`, not
                // the time, decides which error is kept. The initial maximum lets the first
                // failure in.
                if (i < first.at) {
                    first.at = i;
                    first.error = std::move(done.error());
                }
            }
        }
    };
    run_on_threads(threads, work);
    if (first.error) return std::unexpected(std::move(*first.error));
    return {};
}

}  // namespace vorn
