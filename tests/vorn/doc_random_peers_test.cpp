// Three documents edit containers of every kind through their handlers (a root map, list,
// styled text, counter, movable list and tree, child containers of every kind under maps, lists
// and tree nodes' meta maps) and exchange update blobs in random order and
// batching: whole catch-ups, one pair at a time, single spans that may arrive before their
// dependencies, several rounds of edits between syncs. After a full exchange the three hold the
// same deep values and versions, and each one's events, applied to the value it started from,
// give the value it shows.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "random_edit_support.h"
#include "viewed_doc_support.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using namespace doc_import_test;
using namespace random_edit;

class RandomPeers {
public:
    explicit RandomPeers(uint32_t seed) : editor_(seed) {
        for (PeerID peer = 1; peer <= 3; ++peer)
            peers_.push_back(std::make_unique<ViewedDoc>(peer));
    }

    void step() {
        const size_t what = pick(8);
        if (what == 0) {
            sync_pair();
        } else if (what == 1) {
            partial_sync();
        } else {
            edit(doc(pick(3)));
        }
    }

    void sync_all() {
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t from = 0; from < 3; ++from) {
                for (size_t to = 0; to < 3; ++to)
                    if (from != to) take(doc(to), updates_since(doc(from), vv_of(doc(to))));
            }
        }
        for (size_t k = 0; k < 3; ++k)
            commit_with(doc(k), CommitOptions{});
    }

    const VornDoc& doc(size_t k) const { return peers_[k]->doc; }
    const VornValue& view(size_t k) const { return peers_[k]->view; }

private:
    size_t pick(size_t n) { return editor_.pick(n); }
    void edit(const VornDoc& d) { editor_.edit(d); }

    void sync_pair() {
        const size_t from = pick(3);
        const size_t to = (from + 1 + pick(2)) % 3;
        take(doc(to), updates_since(doc(from), vv_of(doc(to))));
    }

    // One span of one peer's changes, perhaps ahead of what the receiver holds.
    void partial_sync() {
        const size_t from = pick(3);
        const size_t to = (from + 1 + pick(2)) % 3;
        commit_with(doc(from), CommitOptions{});
        const VersionVector vv = vv_of(doc(from));
        const PeerID peer = 1 + pick(3);
        const Counter end = vv.get_or_zero(peer);
        if (end == 0) return;
        const Counter lo = static_cast<Counter>(pick(static_cast<size_t>(end)));
        const Counter hi = lo + 1 + static_cast<Counter>(pick(static_cast<size_t>(end - lo)));
        take(doc(to), updates_in(doc(from), {IdSpan{peer, {lo, hi}}}));
    }

    static void take(const VornDoc& d, const Bytes& blob) {
        const auto result = import(d, blob);
        ASSERT_TRUE(result.has_value()) << result.error().message();
    }

    RandomEditor editor_;
    std::vector<std::unique_ptr<ViewedDoc>> peers_;
};

void run_seed(uint32_t seed, int steps) {
    SCOPED_TRACE(seed);
    RandomPeers peers(seed);
    for (int i = 0; i < steps; ++i) {
        peers.step();
        if (::testing::Test::HasFatalFailure()) return;
    }
    peers.sync_all();
    const VornValue want = doc_value(peers.doc(0));
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(vv_of(peers.doc(k)), vv_of(peers.doc(0)));
        EXPECT_EQ(peers.doc(k)->op_log->lock()->pending_changes().size(), 0u);
        EXPECT_EQ(doc_value(peers.doc(k)), want);
        // Deep values show texts plain: the styles are compared on their own.
        EXPECT_EQ(get_text(peers.doc(k), "t").get_delta(), get_text(peers.doc(0), "t").get_delta());
        EXPECT_EQ(peers.view(k), doc_value(peers.doc(k)));
    }
}

TEST(DocRandomPeers, EveryKindConvergesAndEventsTrackTheValues) {
    for (uint32_t seed = 0; seed < 40; ++seed) {
        run_seed(seed, 80);
        if (HasFailure()) return;
    }
}

// Typing at a Unicode position into a text whose style anchors outlived their styles once
// took the position for the anchors' index too: the text landed one place early and the event
// named another place.
TEST(DocRandomPeers, Seed61TypingAfterLeftoverAnchors) {
    run_seed(61, 150);
}

}  // namespace
}  // namespace vorn
