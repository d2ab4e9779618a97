/*
 * Builds the summary of a change that before-commit subscribers see, and keeps their replacement
 * message and timestamp behind one mutex, where the last value set wins.
 */
#include "vorn/doc/commit_notices.h"

#include "vorn/oplog/change.h"

namespace vorn {

ChangeSummary ChangeSummary::from_change(const Change& change) {
    ChangeSummary summary;
    summary.deps = change.deps;
    summary.peer = change.id.peer;
    summary.counter = change.id.counter;
    summary.timestamp = change.timestamp;
    summary.message = change.message;
    summary.lamport = change.lamport;
    if (!change.ops.empty()) {
        // The length runs from the change's first counter to the end of its last op: a change
        // starting at 10 whose last op is at 14 with atom length 3 ends at 17, so len is 7.
        // Without ops it stays 0.
        const Op& last = change.ops.back();
        const int64_t end = int64_t{last.counter} + static_cast<int64_t>(op_atom_len(last));
        summary.len = static_cast<uint64_t>(end - int64_t{change.id.counter});
    }
    return summary;
}

void ChangeModifier::set_message(std::string_view message) {
    std::lock_guard lock(mutex_);
    new_msg_ = std::make_shared<const std::string>(message);
}

void ChangeModifier::set_timestamp(int64_t timestamp) {
    std::lock_guard lock(mutex_);
    new_timestamp_ = timestamp;
}

std::optional<std::shared_ptr<const std::string>> ChangeModifier::new_message() const {
    std::lock_guard lock(mutex_);
    return new_msg_;
}

std::optional<int64_t> ChangeModifier::new_timestamp() const {
    std::lock_guard lock(mutex_);
    return new_timestamp_;
}

}  // namespace vorn
