// A snapshot whose state section runs to many blocks, whose entries a load checks on several
// threads: a damaged entry anywhere refuses the load with the error of the first one in key
// order, as a check in order gives it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "snapshot_test_support.h"
#include "tools/fuzz/blob_damage.h"
#include "vorn/kv_store/sstable.h"
#include "vorn/state/store/container_entry.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace snapshot_test;

struct LongState : ::testing::Test {
    static constexpr int kChildren = 600;
    VornDoc source = peer_doc(A);
    Bytes blob;

    void SetUp() override {
        const MapHandler root = get_map(source, "m");
        for (int i = 0; i < kChildren; ++i) {
            const std::string key = "c" + std::to_string(i);
            const Handler child =
                *root.insert_container(key, Handler::new_detached(ContainerType::Map));
            ASSERT_TRUE(
                child.as_map()->insert(key, VornValue::from_str(std::string(300, 'a' + i % 26))));
        }
        commit_with(source, CommitOptions{});
        blob = snapshot_of(source);
    }

    // The snapshot with the child maps' entries at `other_kind` (in key order) naming a list in
    // their headers, and those at `longer_key` under their key with a byte added, which is no
    // container id and keeps its place in key order.
    Bytes damaged(const std::vector<size_t>& other_kind,
                  const std::vector<size_t>& longer_key) const {
        const Bytes body(blob.begin() + kBlobHeaderLen, blob.end());
        const std::optional<Bytes> edited = blob_damage::with_entries_edited(
            body, blob_damage::Section::State, [&](std::vector<kv::KvPair>& entries) {
                std::vector<kv::KvPair*> children;
                for (kv::KvPair& entry : entries) {
                    const auto id = ContainerID::from_bytes(entry.first.span());
                    if (id && !id->is_root()) children.push_back(&entry);
                }
                ASSERT_EQ(children.size(), size_t{kChildren});
                for (const size_t at : other_kind) {
                    kv::KvPair& entry = *children.at(at);
                    const EntryHeader header = *decode_entry_header(entry.second.span());
                    Bytes value;
                    encode_entry_header(ContainerType::List, header.depth, header.parent, value);
                    const ByteSpan rest = entry.second.span().subspan(header.value_offset);
                    value.insert(value.end(), rest.begin(), rest.end());
                    entry.second = kv::SharedBytes(std::move(value));
                }
                for (const size_t at : longer_key) {
                    kv::KvPair& entry = *children.at(at);
                    Bytes key(entry.first.span().begin(), entry.first.span().end());
                    key.push_back(0);
                    entry.first = kv::SharedBytes(std::move(key));
                }
            });
        EXPECT_TRUE(edited.has_value());
        return edited ? wrap_body(EncodeMode::SnapshotBody, *edited) : Bytes();
    }

    // The load's error; the document is left holding nothing.
    std::string load_error(const Bytes& bytes) const {
        const VornDoc doc = peer_doc(B);
        const auto result = import(doc, bytes);
        EXPECT_FALSE(result.has_value());
        EXPECT_TRUE(holds_nothing(doc));
        return result ? std::string() : result.error().message();
    }
};

TEST_F(LongState, TheFirstDamagedEntryGivesTheLoadItsError) {
    const Result<kv::SsTable, VornError> table = kv::decode_sstable(*sections_of(blob).state, true);
    ASSERT_TRUE(table.has_value());
    ASSERT_GE(table->meta().size(), 32u);
    constexpr size_t last = kChildren - 1;
    struct Case {
        const char* name;
        size_t first;
        std::vector<size_t> later;
    };
    const std::vector<Case> cases = {
        {"the first and the last", 0, {last}},
        {"two neighbours in the middle", kChildren / 2, {kChildren / 2 + 1}},
        {"the last two", last - 1, {last}},
        {"one early, several late", 5, {last - 200, last - 90, last - 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first_alone = load_error(damaged({c.first}, {}));
        ASSERT_NE(first_alone, load_error(damaged({}, c.later)));
        const Bytes both = damaged({c.first}, c.later);
        for (int attempt = 0; attempt < 4; ++attempt)
            EXPECT_EQ(load_error(both), first_alone);
    }
    const VornDoc doc = peer_doc(B);
    ASSERT_TRUE(import(doc, blob).has_value());
    EXPECT_EQ(doc.get_deep_value(), source.get_deep_value());
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
