/*
 * Pins the printed forms of the identifier types, the fields that come back out of the compact
 * ids, and the order of IdLp. Expected texts are written out in full, so a change to a printed
 * form fails here. The death tests cover the one value that each compact id refuses.
 */
#include "vorn/common/ids.h"

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(Ids, DisplayTexts) {
    EXPECT_EQ(to_string(ID{0, 0}), "0@0");
    EXPECT_EQ(to_string(ID{3, -1}), "-1@3");
    EXPECT_EQ(to_string(ID{kPeerIdMax, 5}), "5@18446744073709551615");
    // IdLp takes the lamport first and the peer second, the reverse of ID's peer first, so {0, 12}
    // is lamport 0 at peer 12.
    EXPECT_EQ(to_string(IdLp{0, 12}), "L0@12");
    EXPECT_EQ(to_string(TreeID{12, 5}), "5@12");
}

TEST(Ids, DisplayTextIgnoresTheRequestedWidth) {
    // Width and fill are accepted but have no effect: the text stays four characters, not ten.
    EXPECT_EQ(fmt::format("{:>10}", ID{12, 5}), "5@12");
    EXPECT_EQ(fmt::format("{:*^12}", IdLp{7, 12}), "L7@12");
}

TEST(Ids, DebugForms) {
    EXPECT_EQ(debug(ID{12, 5}), "5@12");
    EXPECT_EQ(debug(IdLp{7, 12}), "L7@12");
    EXPECT_EQ(debug(TreeID{12, 5}), "TreeID { peer: 12, counter: 5 }");
    EXPECT_EQ(debug(IdFull{1, 2, 3}), "IdFull { peer: 1, lamport: 2, counter: 3 }");
    EXPECT_EQ(debug(IdSpan{4, {3, 7}}), "IdSpan { peer: 4, counter: 3~7 }");
    EXPECT_EQ(debug(CompactId(9, 5)), "CompactId { peer: 9, counter: 5 }");
    EXPECT_EQ(debug(CompactIdLp(9, 0)), "CompactIdLp { peer: 9, lamport: 0 }");
    EXPECT_EQ(debug_alt(IdFull{1, 2, 3}),
              "IdFull {\n    peer: 1,\n    lamport: 2,\n    counter: 3,\n}");
}

TEST(Ids, CompactIdsGiveBackTheirFields) {
    EXPECT_EQ(CompactId(1, -5).counter(), -5);
    EXPECT_EQ(CompactId(1, 0).id(), (ID{1, 0}));
    EXPECT_EQ(CompactIdLp(1, 0).lamport(), 0u);
    EXPECT_EQ(CompactIdLp(1, 0xFFFFFFFE).lamport(), 0xFFFFFFFEu);
}

TEST(IdsDeathTest, CompactIdsRefuseTheirReservedValue) {
    // The refused values are the largest int32 and uint32; one below the lamport limit,
    // 0xFFFFFFFE, is still accepted above.
    EXPECT_DEATH(CompactId(1, 0x7FFFFFFF), "compact id");
    EXPECT_DEATH(CompactIdLp(1, 0xFFFFFFFF), "compact id");
}

TEST(Ids, IdLpOrdersByLamportThenPeer) {
    struct Case {
        IdLp a, b;
        bool a_wins;  // a strictly greater than b
    };
    // The first two rows set lamport against peer: lamport 5 beats 4 although its peer, 1, is the
    // smaller.
    const Case cases[] = {
        {{5, 1}, {4, 9}, true},
        {{4, 9}, {5, 1}, false},
        {{4, 9}, {4, 1}, true},
        {{4, 1}, {4, 1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a > c.b, c.a_wins) << debug(c.a) << " " << debug(c.b);
}

}  // namespace
}  // namespace vorn
