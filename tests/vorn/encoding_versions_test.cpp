// ID varints, the stored form of version vectors, and the version operations the op log and
// the encoders share.
#include <gtest/gtest.h>

#include "tests/vorn/change_block_test_support.h"
#include "vorn/common/leb128.h"
#include "vorn/common/value_codec.h"
#include "vorn/encoding/id_varint.h"
#include "vorn/encoding/version_codec.h"
#include "vorn/encoding/version_ops.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(IdVarint, Bytes) {
    struct Case {
        ID id;
        Bytes bytes;
    };
    // The peer is a plain LEB128 number and the counter is zigzag coded first: 300 gives AC 02, -1
    // gives 01, and INT32_MAX becomes 2^32 - 2, which fills five bytes.
    const Case cases[] = {
        {{0, 0}, {0x00, 0x00}},
        {{300, -1}, {0xAC, 0x02, 0x01}},
        {{UINT64_MAX, INT32_MAX},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
          0x0F}},
    };
    for (const Case& c : cases) {
        Bytes out;
        encode_id_varint(out, c.id.peer, c.id.counter);
        EXPECT_EQ(out, c.bytes);
        ByteReader in(c.bytes);
        EXPECT_EQ(decode_id_varint(in), c.id);
        EXPECT_TRUE(in.empty());
    }
    // The counter bytes decode to 2^32, one past the 32-bit range, so the error is BadVarint and
    // not an early end.
    const Bytes bad_counter{0x01, 0x80, 0x80, 0x80, 0x80, 0x10};
    ByteReader bad(bad_counter);
    EXPECT_EQ(decode_id_varint(bad).error(), SerialErrorKind::BadVarint);
    const Bytes peer_only{0x01};
    ByteReader short_input(peer_only);
    EXPECT_EQ(decode_id_varint(short_input).error(), SerialErrorKind::UnexpectedEnd);
}

TEST(IdVarint, ContainerIdForm) {
    const auto decode = [](Bytes bytes) {
        ByteReader in(bytes);
        return decode_container_id_varint(in);
    };
    // A root id is a 0 byte, the name's length (8 for "comments"), the name and the type.
    Bytes comments{0x00, 0x08};
    for (const char c : std::string_view("comments"))
        comments.push_back(static_cast<uint8_t>(c));
    comments.push_back(0x01);
    EXPECT_EQ(decode(comments), ContainerID::root(InternalString("comments"), ContainerType::Map));
    Bytes written;
    encode_container_id_varint(ContainerID::normal(1, 2, ContainerType::Text), written);
    // A normal id is a 1 byte, the peer, the zigzag counter (2 becomes 4) and the type. Text is 0
    // in this form but 2 in nested values, so the two numberings must not be mixed.
    EXPECT_EQ(written, (Bytes{0x01, 0x01, 0x04, 0x00}));
    EXPECT_EQ(decode({0x01, 0x01, 0x04, 0x09}),
              ContainerID::normal(1, 2, ContainerType::unknown(9)));
    EXPECT_FALSE(decode({0x02, 0x01, 0x04, 0x00}).has_value());
    EXPECT_EQ(decode({0x01, 0x01, 0x04}).error(), SerialErrorKind::UnexpectedEnd);
}

TEST(VersionVectorBytes, RoundTripAndFailures) {
    const VersionVector vv = VersionVector::collect_from(
        std::vector<std::pair<PeerID, Counter>>{{300, 5}, {2, -1}, {UINT64_MAX, 0}});
    const Bytes bytes = encode_version_vector(vv);
    // After the count of 3, entries are written in ascending peer order, not in the order
    // collected, so 2 comes before 300.
    EXPECT_EQ(bytes, (Bytes{0x03, 0x02, 0x01, 0xAC, 0x02, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                            0xFF, 0xFF, 0xFF, 0x01, 0x00}));
    const auto back = decode_version_vector(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->get(2), -1);
    EXPECT_EQ(back->get(300), 5);
    EXPECT_EQ(back->size(), 3u);
    EXPECT_EQ(encode_version_vector({}), Bytes{0x00});

    Bytes huge;
    // A count of a billion with no entries must end in an error.
    write_leb128(huge, 1'000'000'000);
    EXPECT_EQ(decode_version_vector(huge).error(), BlockParseError::UnexpectedEnd);
    EXPECT_EQ(message(BlockParseError::UnexpectedEnd), "Hit the end of buffer, expected more data");
    // An empty vector is one zero byte, so no bytes at all count as truncated input.
    EXPECT_EQ(decode_version_vector(Bytes{}).error(), BlockParseError::UnexpectedEnd);
    EXPECT_EQ(decode_version_vector(Bytes{0x01, 0x01, 0x80, 0x80, 0x80, 0x80, 0x10}).error(),
              BlockParseError::BadVarint);
    EXPECT_EQ(message(BlockParseError::BadVarint),
              "Found a varint that didn't terminate. Is the usize too big for this platform?");
}

VersionVector vv_of(std::vector<std::pair<PeerID, Counter>> entries) {
    return VersionVector::collect_from(entries);
}

TEST(VersionOps, RaiseMergeAndDiff) {
    VersionVector vv = vv_of({{1, 5}});
    // Raising never lowers: 3 leaves the 5 in place, while a peer not yet present is added even
    // with a negative counter.
    vv_raise_to(vv, 1, 3);
    vv_raise_to(vv, 2, -4);
    EXPECT_EQ(vv.get(1), 5);
    EXPECT_EQ(vv.get(2), -4);
    // Known peers take the larger counter, so 2 goes from -4 to 1. Unknown peers are added only
    // with a positive counter, which leaves 3 and 4 out.
    vv_merge(vv, vv_of({{1, 7}, {3, 0}, {4, -1}, {2, 1}}));
    EXPECT_EQ(vv.get(1), 7);
    EXPECT_EQ(vv.get(2), 1);
    EXPECT_FALSE(vv.get(3).has_value());
    EXPECT_FALSE(vv.get(4).has_value());

    // Each side lists the counters it has beyond the other, as half-open ranges, with a missing
    // peer counting as 0: peer 1 at 5 against 2 gives {2, 5}. Peer 5 appears on neither side,
    // because -2 and 0 both cover nothing.
    const auto [left, right] =
        vv_diff(vv_of({{1, 5}, {2, 3}, {3, 4}, {5, -2}}), vv_of({{1, 2}, {2, 6}, {4, 1}, {5, 0}}));
    EXPECT_EQ(left, (VersionRange{{1, {2, 5}}, {3, {0, 4}}}));
    EXPECT_EQ(right, (VersionRange{{2, {3, 6}}, {4, {0, 1}}}));
    const auto same = vv_diff(vv, vv);
    EXPECT_TRUE(same.first.empty());
    EXPECT_TRUE(same.second.empty());
}

TEST(VersionOps, FrontiersPushRemoveAdvance) {
    Frontiers f;
    frontiers_push(f, {1, 5});
    EXPECT_EQ(f, Frontiers(ID{1, 5}));
    // An older counter of a peer already present is absorbed; only another peer adds a second
    // head.
    frontiers_push(f, {1, 3});
    EXPECT_EQ(f, Frontiers(ID{1, 5}));
    frontiers_push(f, {2, 1});
    EXPECT_EQ(f, Frontiers::from_ids({{1, 5}, {2, 1}}));

    // Removal needs the exact id, so {2, 0} does not touch {2, 1}.
    frontiers_remove(f, {2, 0});
    EXPECT_EQ(f.size(), 2u);
    frontiers_remove(f, {2, 1});
    EXPECT_EQ(f, Frontiers(ID{1, 5}));
    frontiers_remove(f, {1, 5});
    EXPECT_TRUE(f.empty());

    Frontiers heads = Frontiers::from_ids({{1, 5}, {2, 1}});
    frontiers_advance(heads, {3, 9}, Frontiers::from_ids({{2, 1}, {1, 5}}));
    EXPECT_EQ(heads, Frontiers(ID{3, 9}));
    heads = Frontiers::from_ids({{1, 5}, {2, 1}});
    // Only the heads named as dependencies are replaced by the new id. {1, 5} was not among them
    // and stays as a concurrent head.
    frontiers_advance(heads, {3, 9}, Frontiers(ID{2, 1}));
    EXPECT_EQ(heads, Frontiers::from_ids({{1, 5}, {3, 9}}));
}

}  // namespace
}  // namespace vorn
