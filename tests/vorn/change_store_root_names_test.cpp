// The change store's root-container name index.
#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/common/mergeable.h"
#include "vorn/oplog/change_store.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::map_change;

constexpr PeerID A = 1;

HashSet<InternalString> names(std::initializer_list<std::string_view> list) {
    HashSet<InternalString> out;
    for (const std::string_view n : list)
        out.insert(InternalString(n));
    return out;
}

struct Store {
    std::shared_ptr<SharedArena> arena = testing::new_arena();
    ChangeStore store{arena, std::make_shared<std::atomic<int64_t>>(1000)};
    Counter next = 0;

    // A change with one map set on each named root map.
    void add(std::initializer_list<std::string> roots) {
        Change change = map_change(ContainerIdx::from_u32(0), {A, next}, static_cast<Lamport>(next),
                                   next == 0 ? Frontiers() : Frontiers(ID{A, next - 1}), 0);
        for (const std::string& root : roots) {
            const ContainerIdx idx = arena->register_container(
                ContainerID::root(InternalString(root), ContainerType::Map));
            change.ops.push_back(testing::map_op(idx, next++, "k", 1));
        }
        store.insert_change(std::move(change), false, false, nullptr);
    }
};

TEST(ChangeStoreRootNames, AnswersFromTheNamesOfTheHistory) {
    Store s;
    s.add({"a", "b"});
    EXPECT_FALSE(s.store.contains_any_root_name(names({"c"})));
    EXPECT_TRUE(s.store.contains_any_root_name(names({"c", "b"})));
    EXPECT_FALSE(s.store.contains_any_root_name({}));
    // Built now: insertion keeps it up to date.
    s.add({"c"});
    EXPECT_TRUE(s.store.contains_any_root_name(names({"c"})));
}

TEST(ChangeStoreRootNames, MergeableChildrenAreNeverRecorded) {
    Store s;
    const ContainerID child = ContainerID::new_mergeable_child(
        ContainerID::root(InternalString("a"), ContainerType::Map), "k", ContainerType::Map);
    ASSERT_TRUE(child.is_root());
    s.add({"a", child.name().str()});
    EXPECT_FALSE(s.store.contains_any_root_name(names({child.name().as_str()})));
    // A name that starts like one but does not parse is recorded.
    const std::string fake = std::string(kMergeablePrefix) + "nonsense";
    s.add({fake});
    EXPECT_TRUE(s.store.contains_any_root_name(names({fake})));
}

TEST(ChangeStoreRootNames, GivesUpPastItsBudget) {
    Store s;
    s.add({std::string(200000, 'x')});
    EXPECT_FALSE(s.store.contains_any_root_name(names({"y"})));
    s.add({std::string(70000, 'z')});  // passes 262144 bytes of names
    EXPECT_TRUE(s.store.contains_any_root_name(names({"y"})));
    EXPECT_FALSE(s.store.contains_any_root_name({}));

    Store big;
    big.add({std::string(200000, 'x'), std::string(70000, 'z')});
    EXPECT_TRUE(big.store.contains_any_root_name(names({"y"})));
    EXPECT_TRUE(big.store.contains_any_root_name(names({"w"})));
}

TEST(ChangeStoreRootNames, BuiltFromStoredBlocksAfterAnImport) {
    Store s;
    s.add({"a"});
    s.add({"b"});
    const VersionVector vv =
        VersionVector::collect_from(std::vector<std::pair<PeerID, Counter>>{{A, 2}});
    const kv::SharedBytes blob = s.store.encode_all(vv, Frontiers(ID{A, 1}));

    const auto arena = testing::new_arena();
    ChangeStore back(arena, std::make_shared<std::atomic<int64_t>>(1000));
    ASSERT_TRUE(back.import_all(blob));
    EXPECT_TRUE(back.contains_any_root_name(names({"a"})));
    EXPECT_FALSE(back.contains_any_root_name(names({"c"})));

    // A damaged stored block makes the index give up: every answer is true.
    ChangeStore damaged(arena, std::make_shared<std::atomic<int64_t>>(1000));
    ASSERT_TRUE(damaged.import_all(blob));
    {
        auto cell = damaged.external_kv();
        std::lock_guard lock(cell->mutex);
        cell->store->set(block_key({A, 7}), kv::SharedBytes(Bytes{1, 2, 3}));
    }
    EXPECT_TRUE(damaged.contains_any_root_name(names({"c"})));
}

}  // namespace
}  // namespace vorn
