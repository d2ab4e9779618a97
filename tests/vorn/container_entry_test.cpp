// Container entry bytes: the header, the lazy steps from header to value part to whole state
// for every kind, the counter, map and unknown forms, and damaged or fuzzed entries, which
// must decode or fail with an error.
#include "vorn/state/store/container_entry.h"

#include <gtest/gtest.h>

#include "container_store_test_support.h"
#include "damaged_bytes.h"
#include "fuzz_inputs.h"
#include "vorn/common/leb128.h"
#include "vorn/common/value_codec.h"

namespace vorn::store_test {
namespace PENLOFT_FILE_LOCAL {

kv::SharedBytes shared(Bytes bytes) {
    return kv::SharedBytes(std::move(bytes));
}

// Any other kind of error gives a fixed text instead of a null dereference, so a comparison with
// the expected text fails with a readable message.
std::string decode_error_text(const VornError& error) {
    const auto* decode = error.get<VornError::DecodeError>();
    return decode ? decode->text : "not a DecodeError";
}

// The good entry of a filled state of each kind, with its value.
struct GoodEntry {
    ContainerType kind;
    kv::SharedBytes bytes;
    VornValue value;
};

std::vector<GoodEntry> good_entries() {
    std::vector<GoodEntry> out;
    for (const ContainerType kind : kKinds) {
        Doc doc;
        ContainerState state = doc.filled(doc.root("c", kind));
        // The value is taken here because the next line moves the state into the wrapper.
        VornValue value = state.get_value();
        out.push_back({kind, ContainerWrapper(std::move(state), *doc.arena).encode(), value});
    }
    return out;
}

// Every step a reader may take on an entry; none may crash. Returns whether all succeeded.
bool decode_everything(ByteSpan bytes) {
    auto wrapper = ContainerWrapper::new_from_bytes(shared(Bytes(bytes.begin(), bytes.end())));
    if (!wrapper) {
        // A refused header ends the walk with this one text, whichever header field was at fault.
        EXPECT_EQ(decode_error_text(wrapper.error()), "Decode container state failed");
        return false;
    }
    const auto idx = ContainerIdx::from_type_and_slot(wrapper->kind(), 3);
    // The read-only question comes first, while the entry is still undecoded, because get_value
    // may leave decoded parts in the wrapper. Both must then agree on success as well as on the
    // value.
    const auto readonly = wrapper->get_value_readonly(idx, kPeer);
    const auto value = wrapper->get_value(idx, kPeer);
    EXPECT_EQ(readonly.has_value(), value.has_value());
    if (!value) return false;
    EXPECT_EQ(*readonly, *value);
    const auto styles = DocConfig::new_default().text_styles;
    // The state part can still be damaged when the value part read well, so this failure is an
    // allowed outcome too.
    if (!decode_container_state(*wrapper, idx, styles, kPeer)) return false;
    EXPECT_EQ(wrapper->state()->get_value(), *value);
    // A decoded state writes an entry that reads back as the same value.
    auto again = ContainerWrapper::new_from_bytes(wrapper->encode());
    // From here on a failure fails the test, since these bytes were written from a decoded state.
    // The values are compared and not the bytes, because a state need not keep all it was read
    // from: an unknown entry {9, 1, 0, 0xAB, 0xCD} is written back as {9, 1, 0}.
    EXPECT_TRUE(again);
    if (!again) return false;
    EXPECT_TRUE(decode_container_state(*again, idx, styles, kPeer));
    EXPECT_EQ(again->get_value(idx, kPeer), *value);
    return true;
}

// Takes one wrapper per kind through its stages: header read, value part decoded, whole state
// decoded. Until the state is decoded the wrapper holds the original bytes and encode hands them
// out; after that, encode has to build the bytes from the state.
TEST(ContainerEntry, EveryKindReloadsLazilyWithItsValue) {
    for (const GoodEntry& good : good_entries()) {
        SCOPED_TRACE(to_string(good.kind));
        Doc doc;
        const ContainerIdx idx = doc.root("c", good.kind);
        // A tree has no value step of its own: decode_value already decodes its whole state, so
        // the checks on the kept bytes are left out for it.
        const bool tree = good.kind == ContainerType::Tree;

        auto lazy = ContainerWrapper::new_from_bytes(good.bytes);
        ASSERT_TRUE(lazy);
        EXPECT_EQ(lazy->kind(), good.kind);
        EXPECT_EQ(lazy->depth(), 1u);
        EXPECT_EQ(lazy->parent(), std::nullopt);
        // An entry made from stored bytes starts as flushed, since there is nothing to write back
        // yet.
        EXPECT_TRUE(lazy->flushed());
        EXPECT_FALSE(lazy->is_value_decoded());
        EXPECT_EQ(lazy->encode().data(), good.bytes.data()) << "the held bytes, not a copy";

        ASSERT_TRUE(lazy->decode_value(idx, kPeer));
        EXPECT_EQ(lazy->is_state_decoded(), tree);
        EXPECT_TRUE(lazy->is_value_decoded());
        EXPECT_EQ(lazy->get_value_readonly(idx, kPeer), good.value);
        if (!tree) {
            EXPECT_NE(lazy->encoded()->value, nullptr);
            EXPECT_EQ(lazy->encode().data(), good.bytes.data());
        }

        ASSERT_TRUE(decode_container_state(*lazy, idx, doc.config.text_styles, kPeer));
        ASSERT_TRUE(lazy->is_state_decoded());
        // The wrapper no longer holds the old bytes, so the equality at the end compares content
        // and shows that a freshly read state is written exactly as before.
        EXPECT_EQ(lazy->encoded(), nullptr);
        EXPECT_EQ(lazy->state()->get_value(), good.value);
        EXPECT_EQ(lazy->state()->idx(), idx);
        EXPECT_EQ(lazy->encode(), good.bytes) << "a decoded state writes the same bytes";
    }
}

TEST(ContainerEntry, HeaderReadsKindDepthAndParent) {
    // Kind 2 is Text, then comes depth 2, then flag 1, which says that the parent's id follows.
    Bytes normal_parent{2, 2, 1};
    encode_container_id_varint(ContainerID::normal(5, -3, ContainerType::Map), normal_parent);
    Bytes root_parent{1, 2, 1};
    encode_container_id_varint(ContainerID::root(InternalString("m"), ContainerType::Text),
                               root_parent);
    Bytes short_parent = normal_parent;
    // The flag still promises a parent, but its id now ends one byte early.
    short_parent.pop_back();
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<EntryHeader> header;  // none: refused
    };
    // The depth is a LEB128 number with seven bits per byte. Nine bytes of 0x80 add nothing and
    // move the shift to 63, so a tenth byte of 1 gives 1 << 63, with the value part at 1 + 10 + 1
    // = 12. A tenth byte of 2 would need bit 64 and is refused.
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"no depth", {5}, std::nullopt},
        {"no parent flag", {5, 1}, std::nullopt},
        {"parent flag 2", {5, 1, 2}, std::nullopt},
        {"root counter", {5, 1, 0}, EntryHeader{std::nullopt, 1, 3, ContainerType::Counter}},
        {"tenth depth byte 1",
         {0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0},
         EntryHeader{std::nullopt, uint64_t{1} << 63, 12, ContainerType::Map}},
        {"tenth depth byte 2",
         {0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02, 0},
         std::nullopt},
        {"normal parent", normal_parent,
         EntryHeader{ContainerID::normal(5, -3, ContainerType::Map), 2, normal_parent.size(),
                     ContainerType::Text}},
        {"root parent", root_parent,
         EntryHeader{ContainerID::root(InternalString("m"), ContainerType::Text), 2,
                     root_parent.size(), ContainerType::List}},
        {"parent cut short", short_parent, std::nullopt},
        {"parent variant 2", {2, 2, 1, 2, 0}, std::nullopt},
        {"unknown kind",
         {9, 4, 0, 0xAB},
         EntryHeader{std::nullopt, 4, 3, ContainerType::unknown(9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = decode_entry_header(c.bytes);
        if (!c.header) {
            ASSERT_FALSE(header);
            EXPECT_EQ(decode_error_text(header.error()), "Decode container state failed");
            continue;
        }
        ASSERT_TRUE(header) << decode_error_text(header.error());
        EXPECT_EQ(header->parent, c.header->parent);
        EXPECT_EQ(header->depth, c.header->depth);
        EXPECT_EQ(header->value_offset, c.header->value_offset);
        EXPECT_EQ(header->kind, c.header->kind);
        Bytes written;
        encode_entry_header(header->kind, header->depth, header->parent, written);
        // Writing the decoded fields again must give the header bytes up to value_offset; what
        // follows, such as 0xAB of the unknown kind, belongs to the value part. This works for the
        // table because its depths are in their shortest form.
        EXPECT_EQ(written, Bytes(c.bytes.begin(), c.bytes.begin() + header->value_offset));
    }
}

TEST(ContainerEntry, CounterValuePartIsEightBytesOrNothing) {
    Doc doc;
    const ContainerIdx idx = doc.root("n", ContainerType::Counter);
    // A header with nothing behind it is a complete counter entry and reads as 0.0.
    auto empty = ContainerWrapper::new_from_bytes(shared({5, 1, 0}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->get_value(idx, kPeer), VornValue::from_double(0.0));
    ASSERT_NE(empty->encoded()->value, nullptr);
    // The offset counts from the start of the entry: the header takes three bytes and the missing
    // value part none.
    EXPECT_EQ(empty->encoded()->value->state_offset, 3u);
    ASSERT_TRUE(decode_container_state(*empty, idx, doc.config.text_styles, kPeer));
    EXPECT_EQ(empty->state()->get<CounterState>()->value(), 0.0);

    // Four bytes follow the header, where a counter value needs eight.
    auto short_value = ContainerWrapper::new_from_bytes(shared({5, 1, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(short_value);
    // The second ask shows that a failure is not remembered as a decoded value: the same error
    // comes back and the wrapper stays undecoded.
    for (int ask = 0; ask < 2; ++ask) {
        const auto value = short_value->get_value(idx, kPeer);
        ASSERT_FALSE(value);
        EXPECT_EQ(decode_error_text(value.error()), "Decode counter value failed");
        EXPECT_FALSE(short_value->is_value_decoded());
        EXPECT_FALSE(short_value->is_state_decoded());
    }
}

// A map entry's parts: the live keys and values, then the deleted keys, the peers and a
// (peer index, lamport) per key in key order.
Bytes map_entry(std::vector<std::pair<std::string, VornValue>> live, Bytes state_part) {
    // Kind 0 for Map, depth 1 and no parent.
    Bytes out{0, 1, 0};
    write_leb128(out, live.size());
    // Pairs are written in the order given, without sorting or dropping duplicates, so a test can
    // also build entries with a repeated key.
    for (const auto& [key, value] : live) {
        write_len_prefixed_bytes(out, as_bytes(key));
        encode_value(value, out);
    }
    out.insert(out.end(), state_part.begin(), state_part.end());
    return out;
}

Bytes one_peer_table(PeerID peer) {
    // A count of one, then the peer as eight bytes with the lowest first: peer 3 becomes 1, 3 and
    // seven zeros.
    Bytes out{1};
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(peer >> (8 * i)));
    return out;
}

TEST(ContainerEntry, MapValuePartKeepsTheLaterOfTwoEqualKeys) {
    Doc doc;
    const ContainerIdx idx = doc.root("m", ContainerType::Map);
    auto wrapper =
        ContainerWrapper::new_from_bytes(shared(map_entry({{"k", num(1)}, {"k", num(2)}}, {})));
    ASSERT_TRUE(wrapper);
    // The entry announces two pairs, but both share one key, so the second replaces the first and
    // the length is 1.
    EXPECT_EQ(wrapper->map_get("k", idx, kPeer), num(2));
    EXPECT_EQ(wrapper->map_len(idx, kPeer), 1u);
    EXPECT_EQ(wrapper->get_value(idx, kPeer), VornValue::from_map({{"k", num(2)}}));
}

// Every case has the same good value part, "k" with 1, and differs in the state part, so the
// wrapper is made without trouble and the failure must come from the state step.
TEST(ContainerEntry, MapStatePartFailures) {
    Bytes lamport_overflow = one_peer_table(3);
    lamport_overflow.insert(lamport_overflow.begin(), 0);  // no deleted keys
    lamport_overflow.push_back(0);                         // peer index
    // This is 2^32, one more than 32 bits can hold.
    write_leb128(lamport_overflow, uint64_t{4294967296});
    Bytes trailing = one_peer_table(3);
    trailing.insert(trailing.begin(), 0);
    // Peer index 0 and lamport 5 complete the one live key, so the last 0 is left over.
    trailing.insert(trailing.end(), {0, 5, 0});
    // One deleted key of length 1, the same k that map_entry lists as live below.
    Bytes live_and_deleted{1, 1, 'k'};
    const Bytes peers = one_peer_table(3);
    live_and_deleted.insert(live_and_deleted.end(), peers.begin(), peers.end());
    // Two pairs, (0, 5) and (0, 6), match one live and one deleted key, so the counts add up and
    // the key standing in both lists is what gets refused.
    live_and_deleted.insert(live_and_deleted.end(), {0, 5, 0, 6});
    struct Case {
        const char* name;
        Bytes state_part;
        const char* error;
    };
    // In the entry cut short, the count announces three deleted keys, but nothing follows the
    // first key's length of 1.
    const Case cases[] = {
        {"lamport overflow", lamport_overflow, "Decode map state failed: lamport overflow"},
        {"byte after the last key", trailing, "Decode map state failed"},
        {"deleted keys cut short", {3, 1}, "Decode map keys_with_none_value failed"},
        {"a key both live and deleted", live_and_deleted, "Decode map state failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc;
        const ContainerIdx idx = doc.root("m", ContainerType::Map);
        auto wrapper =
            ContainerWrapper::new_from_bytes(shared(map_entry({{"k", num(1)}}, c.state_part)));
        ASSERT_TRUE(wrapper);
        const auto decoded = decode_container_state(*wrapper, idx, doc.config.text_styles, kPeer);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decode_error_text(decoded.error()), c.error);
        EXPECT_FALSE(wrapper->is_state_decoded());
        EXPECT_TRUE(wrapper->is_value_decoded()) << "the value part stays decoded";
        EXPECT_EQ(wrapper->map_get("k", idx, kPeer), num(1));
    }
}

TEST(ContainerEntry, DecodedMapWritesDeletedKeysAndPairsInKeyOrder) {
    Doc doc;
    const ContainerIdx idx = doc.root("m", ContainerType::Map);
    MapState map(idx);
    map.insert(InternalString("zeta"), MapValue{num(1), 4, 30});
    // No value means a deleted key. It still has a lamport and a peer, so it is written in the
    // state part and not among the live pairs.
    map.insert(InternalString("alpha"), MapValue{std::nullopt, 5, 20});
    map.insert(InternalString("mid"), MapValue{str("x"), 6, 30});
    const kv::SharedBytes encoded =
        ContainerWrapper(ContainerState(std::move(map)), *doc.arena).encode();
    const Bytes written(encoded.span().begin(), encoded.span().end());
    // The state part opens with one deleted key of five letters, then the number of peers, 2: peer
    // 30 is listed once although two keys use it.
    Bytes expected =
        map_entry({{"mid", str("x")}, {"zeta", num(1)}}, {1, 5, 'a', 'l', 'p', 'h', 'a', 2});
    for (const PeerID peer : {PeerID{20}, PeerID{30}})
        for (int i = 0; i < 8; ++i)
            expected.push_back(static_cast<uint8_t>(peer >> (8 * i)));
    // Each pair is a peer index and a lamport: 0, 5 is peer 20 at lamport 5, and 1, 6 is peer 30
    // at lamport 6.
    expected.insert(expected.end(), {0, 5, 1, 6, 1, 4});  // alpha, mid, zeta
    EXPECT_EQ(written, expected);

    const kv::SharedBytes empty =
        ContainerWrapper(ContainerState(MapState(idx)), *doc.arena).encode();
    // Behind the header stand three zero counts: live keys, deleted keys and peers.
    EXPECT_EQ(Bytes(empty.span().begin(), empty.span().end()), (Bytes{0, 1, 0, 0, 0, 0}));
}

TEST(ContainerEntry, UnknownKindIsNullAndKeepsItsBytesUntilDecoded) {
    Doc doc;
    const ContainerIdx idx = doc.root("u", ContainerType::unknown(9));
    const kv::SharedBytes bytes = shared({9, 1, 0, 0xAB, 0xCD});
    auto wrapper = ContainerWrapper::new_from_bytes(bytes);
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->kind(), ContainerType::unknown(9));
    EXPECT_EQ(wrapper->get_value(idx, kPeer), VornValue::null());
    EXPECT_EQ(wrapper->encode(), bytes);
    ASSERT_TRUE(decode_container_state(*wrapper, idx, doc.config.text_styles, kPeer));
    ASSERT_NE(wrapper->state()->get<UnknownState>(), nullptr);
    // The decoded state does not carry the payload, so 0xAB and 0xCD are gone and the bare header
    // is left.
    EXPECT_EQ(wrapper->encode(), shared({9, 1, 0}));
}

TEST(ContainerEntry, DamagedEntriesDecodeOrFail) {
    for (const GoodEntry& good : good_entries()) {
        SCOPED_TRACE(to_string(good.kind));
        // The undamaged entry must pass every step. For the damaged copies the result is ignored,
        // as some damage may still leave a readable entry; the expectations inside the walk apply
        // to them all the same.
        EXPECT_TRUE(decode_everything(good.bytes));
        testing::for_each_damaged_copy(Bytes(good.bytes.span().begin(), good.bytes.span().end()),
                                       [](const Bytes& damaged) { decode_everything(damaged); });
    }
}

TEST(ContainerEntry, KeptFuzzInputsDecodeOrFail) {
    const size_t files =
        testing::for_each_fuzz_input("container_entry", [](const testing::FuzzInput& input) {
            // Inputs marked as seeds must decode whole; for the others both outcomes are allowed
            // and the walk's own expectations do the checking.
            const bool whole = decode_everything(input.bytes);
            if (input.seed) {
                EXPECT_TRUE(whole);
            }
        });
    // Without a lower bound the test would pass even if no input was found at all.
    EXPECT_GE(files, 7u);
}

}  // namespace
}  // namespace vorn::store_test
