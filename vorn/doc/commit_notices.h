// The notices a document sends around its commits, with their payloads: the summary of a
// change offered to before-commit subscribers (who may rewrite its message and timestamp), the
// peer about to commit for the first time, the update blob of each local commit, and the
// document's new peer id. Each goes through its own single-key queued registry; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "vorn/common/bytes.h"
#include "vorn/common/ids.h"
#include "vorn/common/version.h"
#include "vorn/doc/queued_subscriber_registry.h"

namespace vorn {

struct Change;

// What a before-commit subscriber learns of the change about to be recorded.
struct ChangeSummary {
    Frontiers deps;
    PeerID peer = 0;
    // Of the first op.
    Counter counter = 0;
    int64_t timestamp = 0;
    std::shared_ptr<const std::string> message;
    // Counters the change spans.
    uint64_t len = 0;
    Lamport lamport = 0;

    static ChangeSummary from_change(const Change& change);
    bool operator==(const ChangeSummary&) const = default;
};

// What before-commit subscribers may change of the change: the commit reads it after they ran.
// A new timestamp is taken as given, even below the one the commit chose.
class ChangeModifier {
public:
    void set_message(std::string_view message);
    void set_timestamp(int64_t timestamp);
    std::optional<std::shared_ptr<const std::string>> new_message() const;
    std::optional<int64_t> new_timestamp() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::shared_ptr<const std::string>> new_msg_;
    std::optional<int64_t> new_timestamp_;
};

struct PreCommitPayload {
    ChangeSummary change_summary;
    std::string origin;
    std::shared_ptr<ChangeModifier> modifier;
};

// The one key of a registry that has no others.
using SingleKey = std::monostate;

using BeforeCommitRegistry = QueuedSubscriberRegistry<SingleKey, PreCommitPayload>;
using FirstCommitRegistry = QueuedSubscriberRegistry<SingleKey, PeerID>;
// Receives the updates blob (mode 4) of each committed local change.
using LocalUpdateRegistry = QueuedSubscriberRegistry<SingleKey, Bytes>;
// Receives the new peer and the counter it goes on from.
using PeerChangeRegistry = QueuedSubscriberRegistry<SingleKey, ID>;

}  // namespace vorn
