/*
 * Derives a version-to-version diff by moving the document's one state instead of comparing two
 * copies. Recording starts between the two checkouts, so the events describe the second move, and
 * they are then flattened into one batch. The state lock is held just for the recorder calls, not
 * across a checkout.
 */
#include "vorn/doc/diff_between.h"

#include <string>
#include <utility>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"
#include "vorn/doc/checkout.h"

namespace vorn {

namespace {

void checkout_or_stop(const VornDoc& doc, const Frontiers& version) {
    Result<void, VornError> moved = checkout_without_emitting(doc, version, false);
    if (!moved) fatal("called `Result::unwrap()` on an `Err` value: " + debug(moved.error()));
}

}  // namespace

ApplyDiffBatch merge_container_diffs(std::vector<StateEvent> events) {
    ApplyDiffBatch batch;
    for (StateEvent& event : events) {
        for (ContainerChange& change : event.changes) {
            // The id is copied as the key here because the push below moves it out; the order of
            // the two matters.
            if (!batch.diffs.emplace(change.container, std::move(change.diff)).second)
                fatal("Duplicate container ID in diff events");
            batch.order.push_back(std::move(change.container));
        }
    }
    return batch;
}

ApplyDiffBatch diff_between(const VornDoc& doc, const Frontiers& a, const Frontiers& b) {
    checkout_or_stop(doc, a);
    {
        auto state = doc->state->lock();
        if (!state->recorder().recording()) state->start_recording();
    }
    checkout_or_stop(doc, b);
    std::vector<StateEvent> events;
    {
        auto state = doc->state->lock();
        // Taking and stopping share one lock, so nothing is recorded in between.
        events = state->take_events();
        state->stop_recording();
    }
    return merge_container_diffs(std::move(events));
}

}  // namespace vorn
