// A document with automatic commit on, short reads of what its op log holds, and value
// comparisons the document tests share.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/event_observer.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/oplog/changes_block.h"

namespace vorn::doc_test {

// Commits the open transaction with no options.
inline void commit(const VornDoc& doc) {
    commit_with(doc, CommitOptions{});
}

// A document value with the tree node ids left out: recreated nodes take the replaying peer's
// ids, so trees are compared without them.
inline VornValue without_ids(const VornValue& value) {
    if (value.kind() == VornValue::Kind::List) {
        std::vector<VornValue> items;
        for (const VornValue& item : value.as_list())
            items.push_back(without_ids(item));
        return VornValue::from_list(std::move(items));
    }
    if (value.kind() == VornValue::Kind::Map) {
        ValueMap map;
        for (const auto& [key, item] : value.as_map())
            if (key != "id" && key != "parent") map.insert_or_assign(key, without_ids(item));
        return VornValue::from_map(std::move(map));
    }
    return value;
}

inline VornDoc auto_doc() {
    VornDoc doc = VornDoc::new_doc();
    start_auto_commit_txn(doc);
    return doc;
}

// The committed change holding `id`, copied out of the op log.
inline std::optional<Change> change_at(const VornDoc& doc, ID id) {
    auto oplog = doc->op_log->lock();
    std::optional<BlockChangeRef> found = oplog->change_store().get_change(id);
    if (!found) return std::nullopt;
    return found->change();
}

inline Frontiers single(PeerID peer, Counter counter) {
    return Frontiers(ID{peer, counter});
}

// Four commits of one increment each to the root counter "c", then the history trimmed as a
// loaded shallow snapshot would leave it: kept from the peer's counter 2 on.
inline void four_commits_then_shallow_start(const VornDoc& doc) {
    const PeerID peer = doc.peer_id();
    const CounterHandler counter = get_counter(doc, "c");
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(counter.increment(1).has_value());
        commit_with(doc, CommitOptions{});
    }
    ImVersionVector start;
    start.set(peer, 2);
    doc->op_log->lock()->dag().set_shallow_root(single(peer, 2), single(peer, 1), start);
}

// Turns on event recording and keeps every event delivered to whole-document subscribers.
class EventLog {
public:
    explicit EventLog(const VornDoc& doc) {
        doc->state->lock()->start_recording();
        subscription_ = doc->observer->subscribe(
            SubscriptionTarget::root(),
            [this](const SubscriberEvent& event) { events.push_back(event.event); });
    }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    std::vector<StateEvent> events;

private:
    Subscription subscription_;
};

}  // namespace vorn::doc_test
