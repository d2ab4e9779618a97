// The container store: lazy loading from a state blob, the bounded cache of read-only entries,
// writing changed entries back, and decoding blobs, where any failure leaves the store as it
// was.
#include <mutex>

#include <gtest/gtest.h>

#include "container_store_test_support.h"
#include "vorn/kv_store/mem_store.h"

namespace vorn::store_test {
namespace PENLOFT_FILE_LOCAL {

std::string map_name(size_t i) {
    return "m" + std::to_string(i);
}

kv::SharedBytes export_kv(const InnerStore& inner) {
    std::lock_guard lock(inner.kv()->mutex);
    return inner.kv()->store->export_all();
}

// Reads the stored bytes under the id's binary form, past the entries held in memory, so a test
// sees what encode really wrote.
std::optional<kv::SharedBytes> kv_value(const InnerStore& inner, const ContainerID& id) {
    std::lock_guard lock(inner.kv()->mutex);
    return inner.kv()->store->get(id.to_bytes());
}

bool kv_empty(const InnerStore& inner) {
    std::lock_guard lock(inner.kv()->mutex);
    return inner.kv()->store->is_empty();
}

// The blob of `count` map containers m0, m1, ..., each holding "k" -> its number.
kv::SharedBytes maps_blob(size_t count) {
    Doc doc;
    ContainerStore store = doc.store();
    for (size_t i = 0; i < count; ++i) {
        // The container does not exist yet; asking for its state to change it creates an empty
        // one.
        ContainerState* state = *store.with_state_mut(doc.root(map_name(i), ContainerType::Map));
        doc.apply(*state, MapSet{InternalString("k"), num(static_cast<int64_t>(i))});
    }
    // Changed states live in memory until encode writes them to the key-value store. An export
    // without this step would leave the maps out.
    store.inner().encode();
    return export_kv(store.inner());
}

// A blob of raw pairs, as a damaged or foreign snapshot might hold.
kv::SharedBytes raw_blob(const std::vector<std::pair<Bytes, Bytes>>& pairs) {
    // The pairs go straight into a plain key-value store, so nothing checks that a key is a
    // container id or a value an entry.
    kv::MemKvStore store;
    for (const auto& [key, value] : pairs)
        store.set(key, kv::SharedBytes(value));
    return store.export_all();
}

ContainerID map_id(size_t i) {
    return ContainerID::new_root(map_name(i), ContainerType::Map);
}

// A store loaded from a blob of maps, with the maps' ids registered in order.
struct LoadedMaps {
    explicit LoadedMaps(const kv::SharedBytes& blob, size_t count) {
        EXPECT_TRUE(store.inner().decode(blob));
        for (size_t i = 0; i < count; ++i)
            idx.push_back(doc.root(map_name(i), ContainerType::Map));
    }
    // Must stand before store, whose initialiser calls doc.store(); members are built in the order
    // they are declared.
    Doc doc;
    ContainerStore store = doc.store();
    // Position i holds the index of map mi. Registering an id in the arena does not load its
    // entry.
    std::vector<ContainerIdx> idx;
};

TEST(ContainerStore, ReadingAMapKeyLoadsOnlyThatEntryAndOnlyItsValue) {
    LoadedMaps loaded(maps_blob(3), 3);
    InnerStore& inner = loaded.store.inner();
    EXPECT_EQ(inner.slot_count(), 0u);
    // Decoding a blob puts the entries in the key-value store only, so no slot exists until
    // something asks for one.
    EXPECT_FALSE(inner.all_loaded());
    EXPECT_EQ(loaded.store.map_get_value(loaded.idx[1], "k"), num(1));
    // A missing key is answered from the value part already held, and the answer is no value
    // rather than an error.
    EXPECT_EQ(loaded.store.map_get_value(loaded.idx[1], "nothing"), std::nullopt);
    EXPECT_EQ(inner.slot(loaded.idx[0]), nullptr);
    EXPECT_EQ(inner.slot(loaded.idx[2]), nullptr);
    const ContainerWrapper* held = inner.slot(loaded.idx[1]);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->is_state_decoded());
    EXPECT_TRUE(held->is_value_decoded());
    // Two reads of the same map take one place in the queue.
    EXPECT_EQ(inner.queue_len(), 1u);
}

// The blob is built once for the suite because its size follows the queue limit, while each test
// loads its own store from it and so starts with an empty queue.
class ContainerStoreEviction : public ::testing::Test {
protected:
    // Two more than the queue holds: reading all but the last goes one over the limit and forces
    // one eviction, and the last map is left to force another.
    static constexpr size_t kMaps = InnerStore::kMaxQueuedEntries + 2;
    static void SetUpTestSuite() { blob_ = new kv::SharedBytes(maps_blob(kMaps)); }
    static void TearDownTestSuite() { delete blob_; }

    // Reads every map but the last once, in order.
    void read_all_but_last() {
        for (size_t i = 0; i + 1 < kMaps; ++i)
            ASSERT_EQ(loaded_.store.map_get_value(loaded_.idx[i], "k"),
                      num(static_cast<int64_t>(i)));
    }

    static kv::SharedBytes* blob_;
    // Built anew for each test, after SetUpTestSuite has set the blob.
    LoadedMaps loaded_{*blob_, kMaps};
};

kv::SharedBytes* ContainerStoreEviction::blob_ = nullptr;

TEST_F(ContainerStoreEviction, TheOldestReadOnlyEntryGoesAndComesBack) {
    read_all_but_last();
    InnerStore& inner = loaded_.store.inner();
    EXPECT_EQ(inner.queue_len(), InnerStore::kMaxQueuedEntries);
    // The reads went one over the limit, so the sweep removed the first map read and stopped
    // there, leaving the second in place.
    EXPECT_EQ(inner.slot(loaded_.idx[0]), nullptr);
    EXPECT_NE(inner.slot(loaded_.idx[1]), nullptr);
    EXPECT_TRUE(inner.evicted());
    // An evicted entry is still in the key-value store, so reading it again just loads it once
    // more.
    EXPECT_EQ(loaded_.store.map_get_value(loaded_.idx[0], "k"), num(0));
    EXPECT_NE(inner.slot(loaded_.idx[0]), nullptr);
}

TEST_F(ContainerStoreEviction, AnEntryReadAgainSurvivesOneSweep) {
    read_all_but_last();
    InnerStore& inner = loaded_.store.inner();
    // Map 1 is now the oldest in a full queue. Reading it again marks it as used, so when the last
    // map needs room, the sweep passes over map 1 and takes map 2.
    EXPECT_EQ(loaded_.store.map_get_value(loaded_.idx[1], "k"), num(1));
    EXPECT_EQ(loaded_.store.map_get_value(loaded_.idx[kMaps - 1], "k"),
              num(static_cast<int64_t>(kMaps - 1)));
    EXPECT_NE(inner.slot(loaded_.idx[1]), nullptr);
    EXPECT_EQ(inner.slot(loaded_.idx[2]), nullptr);
    EXPECT_EQ(inner.queue_len(), InnerStore::kMaxQueuedEntries);
}

TEST_F(ContainerStoreEviction, ChangedEntriesAreNeverEvicted) {
    // Map 0 is opened for change before the reads. Otherwise it would be the oldest read-only
    // entry and the first to go, as in the test of the oldest entry above.
    ASSERT_TRUE(loaded_.store.with_state_mut(loaded_.idx[0]));
    read_all_but_last();
    InnerStore& inner = loaded_.store.inner();
    ASSERT_NE(inner.slot(loaded_.idx[0]), nullptr);
    EXPECT_TRUE(inner.slot(loaded_.idx[0])->is_state_decoded());
    EXPECT_FALSE(inner.evicted()) << "only one read-only entry more than the queue holds";
}

TEST(ContainerStore, ChangingAContainerThatExistsNowhereCreatesItsEmptyState) {
    for (const ContainerType kind : kKinds) {
        SCOPED_TRACE(to_string(kind));
        Doc doc;
        ContainerStore store = doc.store();
        const ContainerIdx idx = doc.root("c", kind);
        const auto state = store.with_state_mut(idx);
        ASSERT_TRUE(state);
        EXPECT_EQ((*state)->idx(), idx);
        // The new state must equal one built directly with the same text styles and peer, so
        // creation through the store adds nothing of its own.
        EXPECT_EQ((*state)->get_value(),
                  ContainerState(idx, doc.config.text_styles, kPeer).get_value());
        // A created entry counts as changed even while it is empty, which is why encode writes it
        // and the key-value store knows the container afterwards.
        EXPECT_FALSE(store.inner().slot(idx)->flushed());
        store.inner().encode();
        EXPECT_TRUE(store.inner().slot(idx)->flushed());
        const auto stored = kv_value(store.inner(), ContainerID::new_root("c", kind));
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, store.inner().slot(idx)->encode());
    }
}

TEST(ContainerStore, EncodingTwiceWritesNothingTheSecondTime) {
    Doc doc;
    ContainerStore store = doc.store();
    const ContainerIdx idx = doc.root("m", ContainerType::Map);
    doc.apply(**store.with_state_mut(idx), MapSet{InternalString("k"), num(1)});
    store.inner().encode();
    const ContainerID id = ContainerID::new_root("m", ContainerType::Map);
    // The marker replaces the stored entry behind the store's back. If encode skips the flushed
    // entry the marker stays, and if it writes the entry the marker is overwritten.
    const kv::SharedBytes marker(Bytes{0xEE});
    {
        std::lock_guard lock(store.inner().kv()->mutex);
        store.inner().kv()->store->set(id.to_bytes(), marker);
    }
    store.inner().encode();
    EXPECT_EQ(kv_value(store.inner(), id), marker);
    // A change marks the entry again.
    doc.apply(**store.with_state_mut(idx), MapSet{InternalString("k"), num(2)});
    // Asking for the state to change it cleared the flushed mark, so this encode writes over the
    // marker.
    store.inner().encode();
    EXPECT_NE(kv_value(store.inner(), id), marker);
}

TEST(ContainerStore, DecodeAnswersTheStoredFrontiersAndTakesThemOut) {
    Doc doc;
    ContainerStore source = doc.store();
    ASSERT_TRUE(source.with_state_mut(doc.root("m", ContainerType::Map)));
    source.inner().encode();
    // Exported before the frontiers are set, so the two blobs differ in that one pair.
    const kv::SharedBytes without = export_kv(source.inner());
    const Frontiers frontiers = Frontiers::from_ids({ID{3, 9}, ID{4, 1}});
    {
        std::lock_guard lock(source.inner().kv()->mutex);
        source.inner().kv()->store->set(as_bytes(InnerStore::kFrontiersKey),
                                        kv::SharedBytes(encode_frontiers(frontiers)));
    }
    const kv::SharedBytes with = export_kv(source.inner());

    Doc plain;
    ContainerStore none = plain.store();
    const auto no_frontiers = none.inner().decode(without);
    ASSERT_TRUE(no_frontiers);
    // Two layers of answer: decoding succeeded, and the blob held no frontiers. Missing frontiers
    // are not an error.
    EXPECT_EQ(*no_frontiers, std::nullopt);

    Doc other;
    ContainerStore some = other.store();
    const auto stored = some.inner().decode(with);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, std::optional<Frontiers>(frontiers));
    // The lock is held to the end of the test, so the checks look at the store directly instead of
    // calling the helpers above, which take the same lock.
    std::lock_guard lock(some.inner().kv()->mutex);
    EXPECT_FALSE(some.inner().kv()->store->contains_key(as_bytes(InnerStore::kFrontiersKey)));
    EXPECT_TRUE(some.inner().kv()->store->contains_key(
        ContainerID::new_root("m", ContainerType::Map).to_bytes()));
}

TEST(ContainerStore, AFailedDecodeChangesNothing) {
    const Bytes map_key = ContainerID::new_root("m", ContainerType::Map).to_bytes();
    // A map at depth 1 without a parent, then zero live keys, zero deleted keys and zero peers.
    const Bytes good_entry{0, 1, 0, 0, 0, 0};
    Bytes bad_frontiers_key(InnerStore::kFrontiersKey.begin(), InnerStore::kFrontiersKey.end());
    struct Case {
        const char* name;
        kv::SharedBytes blob;
        const char* error;  // the DecodeError's text, or null for any text
    };
    // Two cases put a good entry beside the bad pair, so a decode that kept what it had read so
    // far would leave the store filled. In the last case {1, 1, 0, 0} has a readable header, but
    // kind 1 is List while the key names a Map.
    const Case cases[] = {
        {"not a block table", kv::SharedBytes(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}), nullptr},
        {"frontiers that do not decode",
         raw_blob({{map_key, good_entry}, {bad_frontiers_key, {0xFF}}}), nullptr},
        {"a key that is no container id", raw_blob({{map_key, good_entry}, {{0x42}, good_entry}}),
         "Decode container id failed"},
        {"a header that does not decode", raw_blob({{map_key, {0, 1}}}),
         "Decode container state failed"},
        {"an entry of another kind than its key", raw_blob({{map_key, {1, 1, 0, 0}}}),
         "Decode container state failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc;
        ContainerStore store = doc.store();
        // This container is not encoded, so it lives in memory and the key-value store stays
        // empty, as decode requires. A failed decode must leave it in its slot.
        const ContainerIdx kept = doc.root("kept", ContainerType::Counter);
        ASSERT_TRUE(store.with_state_mut(kept));
        const auto decoded = store.inner().decode(c.blob);
        ASSERT_FALSE(decoded);
        const auto* error = decoded.error().get<VornError::DecodeError>();
        ASSERT_NE(error, nullptr);
        if (c.error) {
            EXPECT_EQ(error->text, c.error);
        }
        EXPECT_TRUE(kv_empty(store.inner()));
        EXPECT_NE(store.inner().slot(kept), nullptr);
        // Without a decoded blob there is nothing left to load, and a failed decode must not
        // change that answer.
        EXPECT_TRUE(store.inner().all_loaded());
        // Nothing was left behind: a good blob still loads.
        ASSERT_TRUE(store.inner().decode(raw_blob({{map_key, good_entry}})));
    }
}

TEST(ContainerStoreDeathTest, DecodingIntoAFilledStoreIsFatal) {
    Doc doc;
    ContainerStore store = doc.store();
    ASSERT_TRUE(store.with_state_mut(doc.root("m", ContainerType::Map)));
    // The encode is needed for the crash: decode asks whether the key-value store is empty, and a
    // state that is only in memory does not count, as the test above shows.
    store.inner().encode();
    const kv::SharedBytes blob = export_kv(store.inner());
    EXPECT_DEATH((void)store.inner().decode(blob), "assertion failed: self\\.kv\\.is_empty\\(\\)");
}

// A map whose value part reads but whose state part does not.
kv::SharedBytes broken_map_blob() {
    // After the header come one live key, its length 1, k, and the bytes 3 and 2, which read as
    // the number 1. Then the state part claims 0x77 = 119 deleted keys and ends.
    return raw_blob({{map_id(0).to_bytes(), {0, 1, 0, 1, 1, 'k', 3, 2, 0x77}}});
}

TEST(ContainerStore, AStateThatDoesNotDecodeIsAnErrorAndChangesNothing) {
    LoadedMaps loaded(broken_map_blob(), 1);
    ContainerStore& store = loaded.store;
    const ContainerIdx idx = loaded.idx[0];
    // Kept to compare at the end: none of the failed attempts may lead to a write.
    const kv::SharedBytes before = export_kv(store.inner());
    // Changing needs the whole state, so the entry is loaded and its state decoded; when that
    // fails, both calls return the error and drop the slot they made.
    EXPECT_FALSE(store.with_state_mut(idx));
    EXPECT_FALSE(store.get_state_mut_if_exists(idx));
    EXPECT_EQ(store.inner().slot(idx), nullptr) << "the entry loaded for the change went again";

    // Read-only questions still answer from the value part.
    EXPECT_EQ(store.map_get_value(idx, "k"), num(1));
    ASSERT_NE(store.inner().slot(idx), nullptr);
    // Now the slot was there before the call, so the failure must keep it, still flushed and with
    // its value part readable.
    EXPECT_FALSE(store.with_state_mut(idx));
    const ContainerWrapper* held = store.inner().slot(idx);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->flushed());
    EXPECT_FALSE(held->is_state_decoded());
    // One undecodable state fails the whole request. The held entry must stay flushed, or the
    // encode below would take it for a changed one.
    EXPECT_FALSE(store.all_state_diffs());
    EXPECT_TRUE(held->flushed());
    store.inner().encode();
    EXPECT_EQ(export_kv(store.inner()), before);
}

TEST(ContainerStore, AllStateDiffsGivesEveryContainerInIndexOrder) {
    Doc doc;
    ContainerStore store = doc.store();
    std::vector<ContainerIdx> created;
    for (const ContainerType kind : kKinds) {
        const ContainerIdx idx = doc.root(to_string(kind), kind);
        // The state is filled on its own first and then replaces the empty one that the store
        // creates.
        ContainerState filled = doc.filled(idx);
        **store.with_state_mut(idx) = std::move(filled);
        created.push_back(idx);
    }
    store.inner().encode();
    // Loaded again, the entries are still undecoded when the diffs are asked for.
    const kv::SharedBytes blob = export_kv(store.inner());
    Doc again;
    ContainerStore loaded = again.store();
    ASSERT_TRUE(loaded.inner().decode(blob));
    // The same kinds are registered in the same order as in the first arena, so the indexes come
    // out equal. The comparison with created below depends on this, as an index has meaning only
    // within its arena.
    for (const ContainerType kind : kKinds)
        again.root(to_string(kind), kind);
    loaded.inner().load_all();
    EXPECT_TRUE(loaded.inner().all_loaded());
    const auto diffs = loaded.all_state_diffs();
    ASSERT_TRUE(diffs);
    ASSERT_EQ(diffs->size(), created.size());
    for (size_t i = 0; i < created.size(); ++i) {
        EXPECT_EQ((*diffs)[i].first, created[i]);
        // The expected diff comes from the store that was never unloaded, so a loss on the way
        // through the blob would show here.
        EXPECT_EQ((*diffs)[i].second, store.inner().slot(created[i])->state()->to_diff(*doc.arena));
        // Asking for all diffs leaves the entries marked as changed, so the next encode writes
        // them again.
        EXPECT_FALSE(loaded.inner().slot(created[i])->flushed());
    }
}

TEST(ContainerStore, ValuesAreReadWithoutKeepingWhatWasLoaded) {
    LoadedMaps loaded(maps_blob(2), 2);
    // An entry that is not in memory is read for this one answer and not given a slot, unlike a
    // read through map_get_value.
    const auto value = loaded.store.try_get_value(loaded.idx[1]);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, VornValue::from_map({{"k", num(1)}}));
    EXPECT_EQ(loaded.store.inner().slot(loaded.idx[1]), nullptr);
    const ContainerIdx absent = loaded.doc.root("absent", ContainerType::List);
    const auto nothing = loaded.store.try_get_value(absent);
    ASSERT_TRUE(nothing);
    // A container that exists nowhere is a success without a value, which keeps it apart from an
    // entry that fails to decode.
    EXPECT_EQ(*nothing, std::nullopt);

    LoadedMaps broken(broken_map_blob(), 1);
    EXPECT_TRUE(broken.store.try_get_value(broken.idx[0])) << "the value part reads";
    // ensure_container does keep the entry, so the next question is answered from a held slot and
    // must give the same kind of answer.
    loaded.store.ensure_container(map_id(0));
    EXPECT_NE(loaded.store.inner().slot(loaded.idx[0]), nullptr);
    const auto held = loaded.store.try_get_value(loaded.idx[0]);
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, VornValue::from_map({{"k", num(0)}}));
}

TEST(ContainerStore, ContainsWhatIsInMemoryOrStored) {
    LoadedMaps loaded(maps_blob(1), 1);
    // Found by its key in the key-value store; the entry has not been loaded.
    EXPECT_TRUE(loaded.store.inner().contains_id(map_id(0)));
    const ContainerID fresh = ContainerID::new_root("fresh", ContainerType::Text);
    EXPECT_FALSE(loaded.store.inner().contains_id(fresh));
    // Creates the container in memory without an encode, so the answer below comes from the slots.
    loaded.store.ensure_container(fresh);
    EXPECT_TRUE(loaded.store.inner().contains_id(fresh));
    EXPECT_FALSE(
        loaded.store.inner().contains_id(ContainerID::new_root("other", ContainerType::Text)));
}

TEST(ContainerStore, TheArenaFindsAStoredParentWithoutLoadingTheChild) {
    Doc doc;
    ContainerStore store = doc.store();
    const ContainerIdx parent = doc.root("p", ContainerType::Map);
    const ContainerID child = ContainerID::normal(kPeer, 30, ContainerType::List);
    const ContainerIdx child_idx = doc.arena->register_container(child);
    // The parent has to be known before the child's entry is written, because the entry's header
    // records the parent and the depth.
    doc.arena->set_parent(child_idx, parent);
    doc.apply(**store.with_state_mut(parent),
              MapSet{InternalString("c"), VornValue::from_container(child)});
    // The map above holds just a reference to the child. The child needs a state of its own to get
    // an entry in the blob.
    ASSERT_TRUE(store.with_state_mut(child_idx));
    store.inner().encode();
    const kv::SharedBytes blob = export_kv(store.inner());

    Doc again;
    ContainerStore loaded = again.store();
    ASSERT_TRUE(loaded.inner().decode(blob));
    // Only the child's id is registered here, with no set_parent, so the parent has to come from
    // the header of the stored entry.
    const ContainerIdx found = again.arena->register_container(child);
    const auto parent_idx = again.arena->get_parent(found);
    ASSERT_TRUE(parent_idx);
    EXPECT_EQ(again.arena->idx_to_id(*parent_idx), ContainerID::new_root("p", ContainerType::Map));
    // The parent is a root at depth 1, and the child is one deeper.
    EXPECT_EQ(again.arena->get_depth(found), 2u);
    // Finding the parent read the stored bytes without making a slot for the child or for the
    // parent.
    EXPECT_EQ(loaded.inner().slot_count(), 0u);
    EXPECT_EQ(kv_parent_resolver(loaded.inner().kv(), child),
              std::optional<ContainerID>(ContainerID::new_root("p", ContainerType::Map)));
    // A root has no parent in its header, so the resolver answers with none.
    EXPECT_EQ(
        kv_parent_resolver(loaded.inner().kv(), ContainerID::new_root("p", ContainerType::Map)),
        std::nullopt);
}

}  // namespace
}  // namespace vorn::store_test
