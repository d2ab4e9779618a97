// The history cache: map and movable-list ops indexed so that their state at a version is a
// short backward scan.
#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/oplog/oplog.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::deps_of;
using testing::OpLogHarness;
using testing::Entries;
using testing::vv;

// The order of the numbers settles ties between equal lamports: D is larger than B, which one of
// the cases below relies on.
constexpr PeerID A = 1;
constexpr PeerID B = 2;
constexpr PeerID C = 3;
constexpr PeerID D = 4;


// The op's counter is overwritten with the change's, so callers can pass 0. The lamport is taken
// as given and not derived from the deps, which lets a test put two writes at the same lamport.
Change one_op(ID id, Lamport lamport, std::vector<ID> deps, Op op) {
    op.counter = id.counter;
    return Change{.id = id,
                  .lamport = lamport,
                  .deps = deps_of(std::move(deps)),
                  .timestamp = 0,
                  .message = nullptr,
                  .ops = {std::move(op)}};
}

// An op without a value deletes the key. It is still a write with a lamport of its own and
// competes with the sets.
Op set_key(ContainerIdx map, const char* key, std::optional<int64_t> value) {
    return Op{MapSet{InternalString(key),
                     value ? std::optional<VornValue>(VornValue::from_i64(*value)) : std::nullopt},
              0, map};
}

// "k" set at lamports 5 (A0), 7 (B0) and 9 (C0), one after another, and at 7 by D0 too;
// "gone" set by A1 and deleted by B1.
struct Maps : OpLogHarness {
    // Insertion follows the deps. B0 and D0 both build on A0 without seeing each other, which
    // makes their shared lamport 7 a real tie; A1 then joins the two branches through C0 and D0.
    Maps() {
        oplog.insert_new_change(one_op({A, 0}, 5, {}, set_key(c.map, "k", 1)), false);
        oplog.insert_new_change(one_op({B, 0}, 7, {{A, 0}}, set_key(c.map, "k", 2)), false);
        oplog.insert_new_change(one_op({C, 0}, 9, {{B, 0}}, set_key(c.map, "k", 3)), false);
        oplog.insert_new_change(one_op({D, 0}, 7, {{A, 0}}, set_key(c.map, "k", 4)), false);
        oplog.insert_new_change(one_op({A, 1}, 10, {{C, 0}, {D, 0}}, set_key(c.map, "gone", 5)),
                                false);
        oplog.insert_new_change(one_op({B, 1}, 11, {{A, 1}}, set_key(c.map, "gone", std::nullopt)),
                                false);
    }
    // Takes the history lock itself, so tests call it before they lock. The index has to be built
    // before it is asked, and the state is returned by value, so it can be read after the lock is
    // gone.
    HashMap<InternalString, MapValueAt> at(const Entries& entries) {
        std::lock_guard lock(oplog.history_mutex());
        oplog.history_cache().ensure_built();
        return oplog.history_cache().map_state_at(c.map, vv(entries));
    }
};

TEST(HistoryCache, MapStateAtAVersion) {
    Maps m;
    struct Case {
        const char* what;
        Entries version;
        std::optional<int64_t> k;  // none: absent
        IdLp k_id;
    };
    // Versions hold exclusive ends: {A, 1} covers A0 only. In the first case A0 at lamport 5 and
    // B0 at 7 are visible and C0 at 9 is not, so B0's value 2 wins with the id {7, B}.
    const std::vector<Case> cases = {
        {"the second of three sets", {{A, 1}, {B, 1}}, 2, {7, B}},
        {"all three", {{A, 1}, {B, 1}, {C, 1}}, 3, {9, C}},
        {"equal lamports: the larger peer", {{A, 1}, {B, 1}, {D, 1}}, 4, {7, D}},
        {"nothing visible", {}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto state = m.at(c.version);
        const auto k = state.find(InternalString("k"));
        // This stops the test if presence is wrong, so that `k` is not dereferenced below for an
        // absent key.
        ASSERT_EQ(k != state.end(), c.k.has_value()) << c.what;
        if (c.k) {
            EXPECT_EQ(k->second.value, VornValue::from_i64(*c.k)) << c.what;
            EXPECT_EQ(k->second.id, c.k_id) << c.what;
        }
    }
    // B1's deletion at lamport 11 beats A1's set at 10. The key stays in the state without a
    // value, whereas a key with no visible write has no entry.
    const auto latest = m.at({{A, 2}, {B, 2}, {C, 1}, {D, 1}});
    ASSERT_TRUE(latest.contains(InternalString("gone")));
    EXPECT_FALSE(latest.at(InternalString("gone")).value);  // deleted
}

// The look-up of one key at two versions, which a map's checkout makes for each key written in
// between, finds what the whole state at each version holds for it.
TEST(HistoryCache, OneKeyAtTwoVersionsIsWhatEachVersionsStateHolds) {
    Maps m;
    // Each version includes what its ops depend on, so D0 does not appear without A0. Taking
    // ordered pairs gives 64 combinations, among them a version with itself and a later one before
    // an earlier one.
    const std::vector<Entries> versions = {
        {},
        {{A, 1}},
        {{A, 1}, {B, 1}},
        {{A, 1}, {D, 1}},
        {{A, 1}, {B, 1}, {C, 1}},
        {{A, 1}, {B, 1}, {D, 1}},
        {{A, 2}, {B, 1}, {C, 1}, {D, 1}},
        {{A, 2}, {B, 2}, {C, 1}, {D, 1}},
    };
    // Absent and deleted are told apart: with no visible write nothing is found, while a deleted
    // key is found with an empty value and the deletion's id.
    const auto same = [](const std::optional<MapValueAt>& found,
                         const HashMap<InternalString, MapValueAt>& state,
                         const InternalString& key) {
        const auto held = state.find(key);
        if (held == state.end()) return !found.has_value();
        return found && found->value == held->second.value && found->id == held->second.id;
    };
    for (const Entries& a : versions) {
        for (const Entries& b : versions) {
            // Both states are read before the lock is taken below, because at() locks for itself.
            // It also builds the index that map_values_at then reads.
            const auto state_a = m.at(a);
            const auto state_b = m.at(b);
            for (const char* name : {"k", "gone", "never"}) {
                SCOPED_TRACE(std::string(name) + " at " + debug(vv(a)) + " and " + debug(vv(b)));
                const InternalString key(name);
                std::lock_guard lock(m.oplog.history_mutex());
                const auto [at_a, at_b] =
                    m.oplog.history_cache().map_values_at(m.c.map, key, vv(a), vv(b));
                EXPECT_TRUE(same(at_a, state_a, key));
                EXPECT_TRUE(same(at_b, state_b, key));
            }
        }
    }
}

TEST(HistoryCache, BuiltOnceThenKeptUpToDate) {
    Maps m;
    // The empty version shows no keys, but asking for it builds the index. Its six entries are the
    // four sets of "k" and the set and deletion of "gone".
    m.at({});
    const size_t entries = m.oplog.history_cache().checkout_index()->map_ops.size();
    EXPECT_EQ(entries, 6u);
    {
        std::lock_guard lock(m.oplog.history_mutex());
        // The first flag asks for the checkout index, the second for the tree table. The same six
        // ops go in once more and have to land on their existing entries, so the count stays at
        // six.
        m.oplog.history_cache().build_from_history(true, false);  // records every op again
    }
    EXPECT_EQ(m.oplog.history_cache().checkout_index()->map_ops.size(), entries);

    // The index exists by now, so this op has to reach it at insertion. At lamport 12 it beats C0
    // at 9; an index left as it was would still answer 3.
    m.oplog.insert_new_change(one_op({C, 1}, 12, {{B, 1}}, set_key(m.c.map, "k", 9)), false);
    const auto state = m.at({{A, 2}, {B, 2}, {C, 2}, {D, 1}});
    EXPECT_EQ(state.at(InternalString("k")).value, VornValue::from_i64(9));
}

TEST(HistoryCache, MovableListElements) {
    OpLogHarness h;
    OpLog& log = h.oplog;
    // A0-A1 insert two elements; B0 moves the first; B1 sets the second.
    Op insert =
        h.arena->convert_op_content(LocalOpContent(LocalOpContent::Insert{
                                        {VornValue::from_i64(10), VornValue::from_i64(20)}, 0}),
                                    0, h.c.movable);
    log.insert_new_change(Change{.id = {A, 0},
                                 .lamport = 0,
                                 .deps = {},
                                 .timestamp = 0,
                                 .message = nullptr,
                                 .ops = {insert}},
                          false);
    // An element is named by the lamport and peer of the op that inserted it. The single insert
    // above carries two values and so takes lamports 0 and 1.
    const IdLp first{0, A};
    const IdLp second{1, A};
    log.insert_new_change(
        one_op({B, 0}, 2, {{A, 1}},
               Op{ListOpContent(ListOpContent::Move{0, first, 1}), 0, h.c.movable}),
        false);
    log.insert_new_change(
        one_op(
            {B, 1}, 3, {{B, 0}},
            Op{ListOpContent(ListOpContent::Set{second, VornValue::from_i64(21)}), 0, h.c.movable}),
        false);

    std::lock_guard lock(log.history_mutex());
    HistoryCache& cache = log.history_cache();
    cache.ensure_built();
    const VersionVector all = vv({{A, 2}, {B, 2}});
    // The expected op reads peer, lamport, counter: the move is B0 at lamport 2. In the next check
    // B0 is outside the version, so the insert's own position A0 comes back.
    EXPECT_EQ(cache.movable_list_position_op_at(first, all, UINT32_MAX),
              (ElementPositionOp{B, 2, 0}));
    EXPECT_EQ(cache.movable_list_position_op_at(first, vv({{A, 2}}), UINT32_MAX),
              (ElementPositionOp{A, 0, 0}));
    // B1 sets this element's value but does not move it, so its position still comes from the
    // insert.
    EXPECT_EQ(cache.movable_list_position_op_at(second, all, UINT32_MAX),
              (ElementPositionOp{A, 1, 1}));
    // {A, 1} covers A0 alone, so the second element, inserted by A1, does not exist at that
    // version.
    EXPECT_FALSE(cache.movable_list_position_op_at(second, vv({{A, 1}}), UINT32_MAX));

    const auto set = cache.movable_list_value_at(second, all, UINT32_MAX);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->value, VornValue::from_i64(21));
    EXPECT_EQ(set->id, (IdLp{3, B}));
    // {B, 1} covers the move B0 but not the set B1, so the value is the inserted 20 and its id is
    // that of the element itself.
    const auto created = cache.movable_list_value_at(second, vv({{A, 2}, {B, 1}}), UINT32_MAX);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->value, VornValue::from_i64(20));
    EXPECT_EQ(created->id, second);
    EXPECT_FALSE(cache.movable_list_value_at(second, vv({{A, 1}}), UINT32_MAX));
}

TEST(HistoryCache, TreeOpsByContainer) {
    OpLogHarness h;
    // Both changes below carry this same op, so the final count of 2 is of recorded ops, not of
    // distinct contents.
    auto op = std::make_shared<const TreeOp>(
        TreeOp{TreeOp::Kind::Create, {A, 0}, std::nullopt, std::nullopt});
    h.oplog.insert_new_change(one_op({A, 0}, 0, {}, Op{TreeOpRef(op), 0, h.c.tree}), false);
    {
        std::lock_guard lock(h.oplog.history_mutex());
        // A0's op enters the table through this build, A1's through its insertion afterwards; the
        // test needs both ways to work.
        h.oplog.history_cache().build_from_history(false, true);
    }
    h.oplog.insert_new_change(one_op({A, 1}, 1, {{A, 0}}, Op{TreeOpRef(op), 0, h.c.tree}), false);
    const auto& table = h.oplog.history_cache().tree_table();
    ASSERT_TRUE(table);
    // Building the tree table alone leaves the index for maps and lists unbuilt.
    EXPECT_FALSE(h.oplog.history_cache().checkout_index());
    EXPECT_EQ(table->at(h.c.tree).ops.size(), 2u);
}

}  // namespace
}  // namespace vorn
