// An exported change store whose blocks are damaged but whose table checksums are made whole
// again (as a forger could): loading it gets an error, or a history that can be walked.
#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/kv_store/mem_store.h"
#include "vorn/oplog/oplog.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::OpLogHarness;

// Two peers typing in turns, each change after its own last op.
kv::SharedBytes two_peer_history() {
    OpLogHarness h;
    Counter at[3] = {0, 0, 0};
    for (int round = 0; round < 8; ++round) {
        for (PeerID peer : {PeerID{1}, PeerID{2}}) {
            std::vector<ID> deps;
            if (at[peer] > 0) deps.push_back({peer, at[peer] - 1});
            const Frontiers f = testing::deps_of(deps);
            const Lamport lamport = h.oplog.dag().next_lamport_after(f).value();
            h.oplog.insert_new_change(
                testing::text_change(*h.arena, h.c.text, {peer, at[peer]}, lamport, f, "words"),
                false);
            at[peer] += 5;
        }
    }
    return h.oplog.change_store().encode_all(h.oplog.vv(), h.oplog.frontiers());
}

TEST(OpLogDamagedStore, ForgedChecksumsNeverStopTheProgram) {
    const kv::SharedBytes blob = two_peer_history();
    kv::MemKvStore original;
    ASSERT_TRUE(original.import_all(blob));
    std::vector<kv::KvPair> blocks;
    auto it = original.scan(kv::Bound::unbounded(), kv::Bound::unbounded());
    while (auto pair = it->next()) {
        if (pair->first.size() == 12) blocks.push_back(*pair);
    }
    ASSERT_FALSE(blocks.empty());

    size_t refused = 0;
    for (const auto& [key, value] : blocks) {
        for (size_t i = 0; i < value.size(); ++i) {
            Bytes damaged(value.span().begin(), value.span().end());
            damaged[i] ^= 0x5A;
            kv::MemKvStore forged;
            ASSERT_TRUE(forged.import_all(blob));
            forged.set(key.span(), kv::SharedBytes(std::move(damaged)));

            OpLog oplog(testing::new_arena(), DocConfig::new_default());
            if (!oplog.load_oplog_section(forged.export_all())) {
                ++refused;
                continue;
            }
            auto walk = oplog.iter_causal_changes({}, {}, oplog.vv(), oplog.frontiers());
            while (walk.next()) {
            }
        }
    }
    EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace vorn
