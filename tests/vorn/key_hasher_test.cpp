/*
 * Pins the hashes of text, byte-string and identifier keys to fixed values. A text hashes the same
 * as a string view and as an InternalString, as a lookup by either form needs. ID and TreeID with
 * equal fields also share a hash.
 */
#include "vorn/common/key_hasher.h"

#include <gtest/gtest.h>

#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(KeyHasher, TextKeysHashToTheFixedValues) {
    struct Case {
        std::string_view text;
        uint64_t hash;
    };
    // The first two texts are stored inside an InternalString and the last two in shared entries,
    // so both forms are compared. Their lengths, 16 and 17, lie on either side of a sixteen-byte
    // step.
    const Case cases[] = {
        {"", 0xc15c636231f9c328ULL},
        {"abc", 0x46984880e1507cc2ULL},
        {"abcdefghijklmnop", 0xdcea8e59104aa99dULL},
        {"abcdefghijklmnopq", 0xda640f91de47c46fULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hash_of(c.text), c.hash) << c.text;
        EXPECT_EQ(hash_of(InternalString(c.text)), c.hash) << c.text;
    }
}

TEST(KeyHasher, ByteStringsCarryTheirLengthAndNoTerminator) {
    KeyHasher h;
    h.write_bytes(as_bytes("abc"));
    // This is not the value pinned for the text "abc", so text and byte-string keys are not
    // interchangeable.
    EXPECT_EQ(h.finish(), 0x0668b23a9352fe06ULL);
}

TEST(KeyHasher, IdentifierKeysHashToTheFixedValues) {
    EXPECT_EQ(hash_of(ID{1, 2}), 0x0650bc148fda4ac4ULL);
    EXPECT_EQ(hash_of(TreeID{1, 2}), 0x0650bc148fda4ac4ULL);
    EXPECT_EQ(hash_of(ID{7, -1}), 0x5d5604c5ab290d34ULL);
    EXPECT_EQ(hash_of(PeerID{1}), 0xa8b98aa717c4d5ebULL);
    EXPECT_EQ(hash_of(std::optional<TreeID>{}), 0u);
    EXPECT_EQ(hash_of(ContainerID::normal(1, 2, ContainerType::Text)), 0xc4f2bff181d37966ULL);
    EXPECT_EQ(hash_of(ContainerID::root(InternalString("a"), ContainerType::Map)),
              0x38a9efb3450059c4ULL);
}

TEST(KeyHasher, UnknownKindsThatDifferOnlyInTheirByteAreDifferentKeys) {
    const auto a = ContainerID::normal(1, 2, ContainerType::unknown(7));
    const auto b = ContainerID::normal(1, 2, ContainerType::unknown(8));
    EXPECT_NE(hash_of(a), hash_of(b));
    EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace vorn
