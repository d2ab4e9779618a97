// A snapshot whose history spans many stored blocks, as a long document's does: the load checks
// the blocks on several threads, and what they find must add up to what one thread finds.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "snapshot_test_support.h"
#include "tools/fuzz/blob_damage.h"
#include "vorn/encoding/change_block.h"
#include "vorn/oplog/changes_block.h"
#include "vorn/oplog/oplog.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace snapshot_test;
using doc_test::commit;

// Builds one document with a long edit history, takes its snapshot once, and loads that snapshot
// both whole and with one stored block damaged. The first test loads the op log section by itself
// and compares the op kinds the load notes with what the edits are known to contain, then imports
// the full blob and compares values. The second damages a block at the start, middle or end and
// expects a corruption error and an empty document. Both tests read the same shared history and
// leave it unchanged.
constexpr int kTexts = 6;

std::string text_name(int i) {
    return "t" + std::to_string(i);
}

// Paragraphs typed one after another. Only the fourth text ever loses characters, in the last
// commit; the list takes an insert past its start only then, and the counter moves once.
struct LongHistory {
    VornDoc source = peer_doc(A);
    Bytes blob;

    // The rounds insert into the list at 0, so the closing insert at 7 is the single one past the
    // start. EXPECT is used throughout because gtest's fatal assertions cannot stand in a
    // constructor.
    LongHistory() {
        for (int round = 0; round < 300; ++round) {
            for (int i = 0; i < kTexts; ++i) {
                const TextHandler text = get_text(source, text_name(i));
                const std::string line = "A line of words typed in round " + std::to_string(round) +
                                         ", long enough that the history fills many blocks. ";
                EXPECT_TRUE(
                    text.insert(text.len_in_unit(PosUnit::Unicode), line, PosUnit::Unicode));
            }
            EXPECT_TRUE(get_list(source, "l").insert(0, VornValue::from_i64(round)));
            commit(source);
        }
        EXPECT_TRUE(get_text(source, text_name(3)).delete_(5, 9, PosUnit::Unicode));
        EXPECT_TRUE(get_list(source, "l").insert(7, VornValue::from_str("late")));
        EXPECT_TRUE(get_counter(source, "c").increment(2));
        commit(source);
        blob = snapshot_of(source);
    }
};

// Built on first use and then kept, so tests run in one process pay for the 300 rounds once.
const LongHistory& long_history() {
    static const LongHistory history;
    return history;
}

std::vector<kv::KvPair> stored_blocks(const FastSnapshot& sections) {
    kv::MemKvStore store;
    EXPECT_TRUE(store.import_all(sections.oplog));
    std::vector<kv::KvPair> blocks;
    auto scan = store.scan(kv::Bound::unbounded(), kv::Bound::unbounded());
    while (auto pair = scan->next()) {
        // Entries whose key is not 12 bytes long are not counted as blocks. The damage test
        // filters by the same length, so a position in this list is also a position there.
        if (pair->first.size() == 12) blocks.push_back(std::move(*pair));
    }
    return blocks;
}

TEST(SnapshotLongHistory, TheBlocksOpKindsAreNotedWhicheverThreadChecksThem) {
    const FastSnapshot sections = sections_of(long_history().blob);
    // Enough blocks that every checking thread takes several.
    ASSERT_GE(stored_blocks(sections).size(), 32u);
    OpLog oplog(testing::new_arena(), DocConfig::new_default());
    const Result<StoredOpKinds, VornError> kinds = oplog.load_oplog_section(sections.oplog);
    ASSERT_TRUE(kinds.has_value()) << kinds.error().message();
    EXPECT_TRUE(kinds->texts);
    EXPECT_EQ(kinds->lists_inserted_past_start,
              HashSet<ContainerID>{ContainerID::new_root("l", ContainerType::List)});
    const auto counter = kinds->counters.find(ContainerID::new_root("c", ContainerType::Counter));
    ASSERT_NE(counter, kinds->counters.end());
    // The increment sits in the last commit alone. A finding lost when the threads' results are
    // joined would leave no entry, and one added twice would give 4 from two terms.
    EXPECT_EQ(counter->second.sum.value(), 2.0);
    EXPECT_EQ(counter->second.terms, 1u);

    const VornDoc doc = peer_doc(B);
    ASSERT_TRUE(import(doc, long_history().blob));
    EXPECT_EQ(doc.get_deep_value(), long_history().source.get_deep_value());
}

// `block` with one byte changed so that its header still reads but its ops do not check.
std::optional<kv::SharedBytes> with_damaged_ops(const kv::SharedBytes& block) {
    // Works from the last byte to the first, on a fresh copy each time so that one byte differs.
    // The countdown ends after index 0 without wrapping, and an empty block gives nullopt.
    for (size_t at = block.size(); at-- > 0;) {
        Bytes damaged(block.span().begin(), block.span().end());
        damaged[at] ^= 0x41;
        Result<ChangesBlock, VornError> parsed = ChangesBlock::from_bytes(kv::SharedBytes(damaged));
        if (!parsed) continue;
        if (!check_block(damaged, *parsed->bytes->header, [](const auto&, auto, const auto&) {}))
            return kv::SharedBytes(std::move(damaged));
    }
    return std::nullopt;
}

TEST(SnapshotLongHistory, ADamagedBlockAnywhereRefusesTheLoadAndLeavesNothing) {
    const Bytes& blob = long_history().blob;
    const size_t count = stored_blocks(sections_of(blob)).size();
    // With 40 blocks these are positions 0, 20 and 39.
    for (const size_t damaged_at : {size_t{0}, count / 2, count - 1}) {
        SCOPED_TRACE(damaged_at);
        const Bytes body(blob.begin() + kBlobHeaderLen, blob.end());
        const std::optional<Bytes> edited = blob_damage::with_entries_edited(
            body, blob_damage::Section::OpLog, [&](std::vector<kv::KvPair>& entries) {
                size_t block = 0;
                for (kv::KvPair& entry : entries) {
                    // The length test short-circuits, so the count moves on for blocks alone; it
                    // is compared before it goes up, which makes it zero-based like damaged_at.
                    if (entry.first.size() != 12 || block++ != damaged_at) continue;
                    const std::optional<kv::SharedBytes> damaged = with_damaged_ops(entry.second);
                    ASSERT_TRUE(damaged.has_value());
                    entry.second = *damaged;
                }
            });
        ASSERT_TRUE(edited.has_value());
        const VornDoc doc = peer_doc(B);
        const auto result = import(doc, wrap_body(EncodeMode::SnapshotBody, *edited));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), VornError{VornError::DecodeDataCorruptionError{}});
        EXPECT_TRUE(holds_nothing(doc));
        // The same document then takes the undamaged blob, so the refused load left nothing that
        // gets in its way.
        ASSERT_TRUE(import(doc, blob));
        EXPECT_EQ(doc.get_deep_value(), long_history().source.get_deep_value());
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
