// Damaged update blobs: every truncation and bit flip of a good blob is refused with the exact
// error its damage calls for, or imported whole when only the unchecked bytes changed; damaged
// bodies under a good checksum are refused or taken, and a refusal leaves the document as it
// was.
#include <string>

#include <gtest/gtest.h>

#include "damaged_bytes.h"
#include "doc_import_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using namespace doc_import_test;

VornDoc edited(PeerID peer) {
    const VornDoc doc = peer_doc(peer);
    EXPECT_TRUE(get_map(doc, "m").insert("k" + std::to_string(peer), VornValue::from_i64(1)));
    EXPECT_TRUE(get_list(doc, "l").insert(0, VornValue::from_str("x")));
    EXPECT_TRUE(get_text(doc, "t").insert(0, "hello", richtext::PosUnit::Unicode));
    EXPECT_TRUE(get_counter(doc, "c").increment(2));
    commit_with(doc, CommitOptions{});
    EXPECT_TRUE(get_text(doc, "t").delete_(1, 2, richtext::PosUnit::Unicode));
    EXPECT_TRUE(get_list(doc, "l").insert(1, VornValue::from_i64(5)));
    commit_with(doc, CommitOptions{});
    return doc;
}

// The error a damaged copy of a good mode-4 blob must give; none when it must import.
std::optional<VornError> expected_error(const Bytes& good, const Bytes& damaged) {
    if (damaged.size() < kBlobHeaderLen) return VornError::DecodeError{"Invalid import data"};
    if (damaged.size() < good.size()) return VornError::DecodeChecksumMismatchError{};
    size_t at = 0;
    while (damaged[at] == good[at])
        ++at;
    if (at < 4) return VornError::DecodeError{"Invalid magic bytes"};
    if (at < 16) return std::nullopt;
    if (at == 20 || at == 21) {
        const uint64_t mode = uint64_t{damaged[20]} << 8 | damaged[21];
        return VornError::IncompatibleFutureEncodingError{mode};
    }
    return VornError::DecodeChecksumMismatchError{};
}

TEST(DocImportDamage, EachDamagedCopyGetsTheErrorOfItsDamage) {
    const VornDoc a = edited(A);
    const Bytes good = updates_since(a, {});
    const VornDoc b = edited(B);
    const DocFingerprint before = fingerprint(b);
    int imported = 0;
    testing::for_each_damaged_copy(good, [&](const Bytes& damaged) {
        const std::optional<VornError> expected = expected_error(good, damaged);
        if (!expected) {
            // The unchecked bytes: the blob imports as the good one does.
            const VornDoc fresh = edited(B);
            ASSERT_TRUE(import(fresh, damaged).has_value());
            EXPECT_EQ(vv_of(fresh).get_or_zero(A), vv_of(a).get_or_zero(A));
            ++imported;
            return;
        }
        const auto result = import(b, damaged);
        ASSERT_FALSE(result.has_value()) << damaged.size();
        EXPECT_EQ(result.error(), *expected) << damaged.size();
        EXPECT_EQ(fingerprint(b), before);
    });
    EXPECT_EQ(imported, 12 * 8);
}

TEST(DocImportDamage, ACutBodyIsRefusedWholeOrTakenUpToABlockBoundary) {
    const VornDoc a = edited(A);
    const Bytes good = updates_since(a, {});
    const Bytes body(good.begin() + kBlobHeaderLen, good.end());
    int refused = 0;
    for (size_t len = 1; len < body.size(); ++len) {
        SCOPED_TRACE(len);
        const VornDoc b = edited(B);
        const DocFingerprint before = fingerprint(b);
        const auto result =
            import(b, wrap_body(EncodeMode::UpdatesBody, ByteSpan(body).first(len)));
        if (result) continue;
        ++refused;
        const std::string text = result.error().message();
        EXPECT_TRUE(text == "Decode error: (decode_updates: invalid block length)" ||
                    text == "Decode error: (decode_updates: truncated block payload)")
            << text;
        EXPECT_EQ(fingerprint(b), before);
    }
    EXPECT_GT(refused, 0);
}

// Under a correct checksum a flipped bit reaches the change decoder and the diff calculator:
// the import either takes the changes or refuses them whole, and never stops the program.
TEST(DocImportDamage, AFlippedBodyBitIsTakenOrRefusedWhole) {
    const VornDoc a = edited(A);
    const Bytes good = updates_since(a, {});
    const Bytes body(good.begin() + kBlobHeaderLen, good.end());
    testing::for_each_damaged_copy(body, [&](const Bytes& damaged) {
        const VornDoc b = edited(B);
        const DocFingerprint before = fingerprint(b);
        const auto result = import(b, wrap_body(EncodeMode::UpdatesBody, damaged));
        if (!result) {
            EXPECT_EQ(fingerprint(b), before);
        }
    });
}

}  // namespace
}  // namespace vorn
