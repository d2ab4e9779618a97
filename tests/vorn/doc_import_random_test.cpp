// Three peers edit maps, lists, texts and counters through their handlers and exchange update
// blobs in random order and batching (whole histories, catch-ups, single spans that arrive
// before their dependencies, and pairs of blobs taken in reverse order); after a full exchange
// all three hold the same values and versions.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using namespace doc_import_test;
using richtext::PosUnit;

// Three documents, for peers 1 to 3, are driven by one seeded random generator: about one step in
// three passes a blob between two of them, the rest edit one. An edit may stay in its document's
// open transaction, and a blob may leave changes waiting at the receiver, so the documents can be
// compared only after sync_all has run. Failed assertions inside the helpers leave just the
// helper, so the caller has to ask for them after each step.
class Peers {
public:
    explicit Peers(uint32_t seed) : rng_(seed) {
        for (PeerID peer = 1; peer <= 3; ++peer)
            docs_.push_back(peer_doc(peer));
    }

    void step() {
        if (pick(3) == 0) {
            exchange();
        } else {
            edit(docs_[pick(3)]);
        }
    }

    void sync_all() {
        // The first document sends before it has taken anything, and an import commits the
        // receiver's open transaction, so the second pass hands on what a document gained after
        // its turn to send.
        for (int pass = 0; pass < 2; ++pass) {
            for (const VornDoc& from : docs_) {
                for (const VornDoc& to : docs_) {
                    if (from.record() != to.record()) take(to, updates_since(from, vv_of(to)));
                }
            }
        }
    }

    const std::vector<VornDoc>& docs() const { return docs_; }

private:
    // Here n must be at least 1, since n - 1 would wrap at 0. Callers test for an empty container
    // first or pass a length plus one.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    void edit(const VornDoc& doc) {
        const int64_t n = static_cast<int64_t>(pick(100));
        switch (pick(7)) {
            case 0:
                // Only the keys k0 to k3 are used, so that the peers often write or delete the
                // same key concurrently.
                ASSERT_TRUE(get_map(doc, "m").insert("k" + std::to_string(pick(4)),
                                                     VornValue::from_i64(n)));
                break;
            case 1:
                // The key may be absent, and deleting it must succeed all the same.
                ASSERT_TRUE(get_map(doc, "m").delete_("k" + std::to_string(pick(4))));
                break;
            case 2: {
                const ListHandler list = get_list(doc, "l");
                // The bound is len + 1 so that appending is possible; in an empty list it leaves
                // position 0.
                ASSERT_TRUE(list.insert(pick(list.len() + 1), VornValue::from_i64(n)));
                break;
            }
            case 3: {
                const ListHandler list = get_list(doc, "l");
                if (list.len() > 0) {
                    ASSERT_TRUE(list.delete_(pick(list.len()), 1));
                }
                break;
            }
            case 4: {
                const TextHandler text = get_text(doc, "t");
                const uint64_t len = text.len_in_unit(PosUnit::Unicode);
                // The second choice is one code point in two UTF-8 bytes, so byte and Unicode
                // positions drift apart in the text.
                ASSERT_TRUE(
                    text.insert(pick(len + 1), pick(2) ? "ab" : "\xC3\xA9", PosUnit::Unicode));
                break;
            }
            case 5: {
                const TextHandler text = get_text(doc, "t");
                const uint64_t len = text.len_in_unit(PosUnit::Unicode);
                if (len > 0) {
                    ASSERT_TRUE(text.delete_(pick(len), 1, PosUnit::Unicode));
                }
                break;
            }
            case 6:
                // The amount runs from -50 to 49 in whole numbers.
                ASSERT_TRUE(get_counter(doc, "c").increment(static_cast<double>(n) - 50));
                break;
        }
        // Half of the edits stay uncommitted, so exchanges also meet documents with an open
        // transaction.
        if (pick(2) == 0) commit_with(doc, CommitOptions{});
    }

    void exchange() {
        const size_t from = pick(3);
        // Adding 1 or 2 modulo 3 never gives the sender back: from 2 the receiver is 0 or 1.
        const size_t to = (from + 1 + pick(2)) % 3;
        const VornDoc& src = docs_[from];
        const VornDoc& dst = docs_[to];
        switch (pick(4)) {
            case 0:
                take(dst, updates_since(src, vv_of(dst)));
                break;
            case 1:
                take(dst, updates_since(src, {}));
                break;
            case 2: {
                // One span of one peer, possibly ahead of what the receiver has.
                const VersionVector vv = vv_of(src);
                const PeerID peer = 1 + pick(3);
                const Counter end = vv.get_or_zero(peer);
                if (end == 0) break;
                const Counter lo = static_cast<Counter>(pick(static_cast<size_t>(end)));
                // The span is half-open and never empty: with end 5 and lo 2, hi falls between 3
                // and 5.
                const Counter hi =
                    lo + 1 + static_cast<Counter>(pick(static_cast<size_t>(end - lo)));
                take(dst, updates_in(src, {IdSpan{peer, {lo, hi}}}));
                break;
            }
            case 3: {
                // Two blobs of the same sender, the later one taken first.
                const Bytes early = updates_since(src, vv_of(dst));
                edit(src);
                commit_with(src, CommitOptions{});
                // The receiver has not changed since the early blob was made, so the late one
                // covers it and the early one then brings nothing new.
                const Bytes late = updates_since(src, vv_of(dst));
                take(dst, late);
                take(dst, early);
                break;
            }
        }
    }

    static void take(const VornDoc& doc, const Bytes& blob) {
        const auto result = import(doc, blob);
        // Changes that wait for a dependency still count as a successful import; only a refused
        // blob fails here.
        ASSERT_TRUE(result.has_value()) << result.error().message();
    }

    std::mt19937 rng_;
    std::vector<VornDoc> docs_;
};

TEST(DocImportRandom, ThreePeersConvergeWhateverTheOrderOfTheirBlobs) {
    for (uint32_t seed = 0; seed < 30; ++seed) {
        SCOPED_TRACE(seed);
        Peers peers(seed);
        for (int i = 0; i < 60; ++i) {
            peers.step();
            if (HasFatalFailure()) return;
        }
        peers.sync_all();
        const std::vector<VornDoc>& docs = peers.docs();
        for (size_t k = 1; k < docs.size(); ++k) {
            EXPECT_EQ(vv_of(docs[k]), vv_of(docs[0]));
            EXPECT_EQ(root_values(docs[k]), root_values(docs[0]));
            // Single spans may have waited along the way; after the full exchange their
            // dependencies are present and none may be left over.
            EXPECT_EQ(docs[k]->op_log->lock()->pending_changes().size(), 0u);
        }
    }
}

}  // namespace
}  // namespace vorn
