// The export blob header: the exact bytes written, and every refusal of a header with its text,
// in the order the checks run.
#include "vorn/encoding/blob_header.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/debug.h"
#include "vorn/encoding/export_mode.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// "vorn", twelve zero bytes, the checksum of {0, 4} and mode 4.
const Bytes kEmptyUpdates = {'v', 'o', 'r', 'n', 0, 0,    0,    0,    0,    0,    0,
                             0,   0,   0,   0,   0, 0xfc, 0x03, 0x4b, 0x75, 0x00, 0x04};

// The writer passed in cannot fail, so the result is unwrapped unchecked; a test that wants an
// error calls encode_blob_with_header itself.
Bytes blob_with_body(EncodeMode mode, const Bytes& body) {
    return *encode_blob_with_header(mode, kBlobHeaderLen,
                                    [&](Bytes& out) -> Result<void, VornEncodeError> {
                                        out.insert(out.end(), body.begin(), body.end());
                                        return {};
                                    });
}

// Digest bytes 4..19 of a legacy blob whose body is empty.
Bytes legacy_blob(uint8_t mode, const std::string& md5_hex) {
    // Four magic bytes, sixteen digest bytes and two mode bytes make 22, the length of a header
    // with no body after it. md5_hex must hold 32 hex digits, which are read two at a time.
    Bytes out = {'v', 'o', 'r', 'n'};
    for (size_t i = 0; i < 32; i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(md5_hex.substr(i, 2), nullptr, 16)));
    // The mode is big-endian, so its high byte, zero for these small modes, comes first.
    out.push_back(0);
    out.push_back(mode);
    return out;
}

// The bytes are taken by value: the caller's blob stays as it was, and calls can be nested to
// change several bytes. The index must lie inside the blob.
Bytes with(Bytes bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

TEST(BlobHeader, AnEmptyUpdatesBlobIsTheHeaderAlone) {
    EXPECT_EQ(blob_with_body(EncodeMode::UpdatesBody, {}), kEmptyUpdates);
    const auto parsed = parse_blob_header(kEmptyUpdates);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->mode, EncodeMode::UpdatesBody);
    EXPECT_TRUE(parsed->body.empty());
    // The checked part is what the checksum covers. With an empty body that leaves the two mode
    // bytes, 0 and 4.
    EXPECT_EQ(parsed->checked.size(), 2u);
}

TEST(BlobHeader, TheBodyFollowsTheHeaderAndTheChecksumCoversModeAndBody) {
    const Bytes body = {1, 2, 3};
    const Bytes blob = blob_with_body(EncodeMode::SnapshotBody, body);
    // 22 header bytes and 3 of body.
    ASSERT_EQ(blob.size(), 25u);
    EXPECT_EQ(blob[20], 0);
    EXPECT_EQ(blob[21], 3);
    const auto parsed = parse_blob_header(blob);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->mode, EncodeMode::SnapshotBody);
    EXPECT_EQ(Bytes(parsed->body.begin(), parsed->body.end()), body);

    // Bytes 4 to 15 are outside the checksum; anything from 16 on is not.
    for (size_t i = 4; i < blob.size(); ++i) {
        SCOPED_TRACE(i);
        const auto result = parse_blob_header(with(blob, i, blob[i] ^ 0x10));
        // Bytes 16 to 19 hold the stored checksum and those from 22 on the body, so a flipped bit
        // in either shows as a mismatch. Bytes 20 and 21 are the mode: flipping 0x10 there gives
        // 0x1003 or 0x13, which is refused as an unknown mode before the checksum is compared, so
        // no mismatch is expected for them.
        if (i < 16) {
            EXPECT_TRUE(result.has_value());
        } else if (i < 20 || i > 21) {
            EXPECT_EQ(result.error(), VornError(VornError::DecodeChecksumMismatchError{}));
        }
    }
}

TEST(BlobHeader, TheBodyWritersErrorIsReturnedUnchanged) {
    const VornEncodeError error = VornEncodeError::InternalError{"x"};
    // The writer fails at once without adding to the buffer, and its error must come back as the
    // result in place of a blob.
    const auto result = encode_blob_with_header(
        EncodeMode::UpdatesBody, kBlobHeaderLen,
        [&](Bytes&) -> Result<void, VornEncodeError> { return std::unexpected(error); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), error);
}

// The order is length, magic, mode, checksum. Several cases carry two faults at once, and the
// expected error is that of the earlier check: a bad magic wins over mode 255, and mode 255, 0 or
// 5 wins over the checksum that no longer fits it.
TEST(BlobHeader, RefusalsComeInCheckOrderWithTheirTexts) {
    const std::string future =
        "Decode error: Encoding version \"{}\" is incompatible. Vorn's encoding is backward "
        "compatible but not forward compatible. Please upgrade the version of Vorn to support "
        "this version of the exported data.";
    // Puts the refused mode number in place of the braces in the shared text.
    const auto future_text = [&](int mode) {
        std::string text = future;
        text.replace(text.find("{}"), 2, std::to_string(mode));
        return text;
    };
    // One byte short of a full header, so the length check refuses it although its magic is right.
    const Bytes magic_21(kEmptyUpdates.begin(), kEmptyUpdates.end() - 1);
    Bytes auto_bad_magic = with(with(kEmptyUpdates, 0, 'V'), 21, 255);
    // The bytes 3, 0 read big-endian are 3 * 256 = 768, which is the number the refusal must
    // report.
    Bytes little_endian_3 = with(with(kEmptyUpdates, 20, 3), 21, 0);
    struct Case {
        const char* name;
        Bytes blob;
        VornError error;
        std::string text;
    };
    // The checksum cases keep a known mode so that parsing gets past the mode check. The legacy
    // one has mode 1 with the digest that belongs to mode 2, as the next test pairs them, which
    // shows that the mode is part of what the digest covers.
    const std::vector<Case> cases = {
        {"empty",
         {},
         VornError::DecodeError{"Invalid import data"},
         "Decode error: (Invalid import data)"},
        {"21 bytes with the magic", magic_21, VornError::DecodeError{"Invalid import data"},
         "Decode error: (Invalid import data)"},
        {"wrong magic", with(kEmptyUpdates, 3, 'N'), VornError::DecodeError{"Invalid magic bytes"},
         "Decode error: (Invalid magic bytes)"},
        {"wrong magic and mode 255", auto_bad_magic, VornError::DecodeError{"Invalid magic bytes"},
         "Decode error: (Invalid magic bytes)"},
        {"mode 255 with a wrong checksum", with(kEmptyUpdates, 21, 255),
         VornError::DecodeError{"Invalid import mode `Auto` in encoded blob"},
         "Decode error: (Invalid import mode `Auto` in encoded blob)"},
        {"mode 0", with(kEmptyUpdates, 21, 0), VornError::IncompatibleFutureEncodingError{0},
         future_text(0)},
        {"mode 5", with(kEmptyUpdates, 21, 5), VornError::IncompatibleFutureEncodingError{5},
         future_text(5)},
        {"mode 3 written little-endian", little_endian_3,
         VornError::IncompatibleFutureEncodingError{768}, future_text(768)},
        {"checksum", with(kEmptyUpdates, 16, 0), VornError::DecodeChecksumMismatchError{},
         "Decode error: Checksum mismatch. The data is corrupted."},
        {"mode 4 under a checksum of mode 3", with(kEmptyUpdates, 21, 3),
         VornError::DecodeChecksumMismatchError{},
         "Decode error: Checksum mismatch. The data is corrupted."},
        {"legacy digest of another mode", legacy_blob(1, "7209a1ce16f85bd1cbd287134ff5cbb6"),
         VornError::DecodeChecksumMismatchError{},
         "Decode error: Checksum mismatch. The data is corrupted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parse_blob_header(c.blob);
        ASSERT_FALSE(result.has_value());
        // The error value and its text are compared separately, since a right kind of error could
        // still print wrongly.
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(result.error().message(), c.text);
    }
}

// Modes 1 and 2 use all sixteen bytes as the digest, unlike modes 3 and 4, where bytes 4 to 15 may
// hold anything.
TEST(BlobHeader, LegacyModesAreCheckedWithTheirDigest) {
    const struct {
        uint8_t mode;
        const char* md5;
    } cases[] = {{1, "441077cc9e57554dd476bdfb8b8b8102"}, {2, "7209a1ce16f85bd1cbd287134ff5cbb6"}};
    for (const auto& c : cases) {
        // Widened to int so that the trace prints a number; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(int{c.mode});
        const Bytes blob = legacy_blob(c.mode, c.md5);
        const auto parsed = parse_blob_header(blob);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(static_cast<int>(parsed->mode), c.mode);
        // Every byte of the digest counts, the first twelve too.
        EXPECT_FALSE(parse_blob_header(with(blob, 4, blob[4] ^ 1)).has_value());
    }
}

TEST(ExportModeDebug, EachModeHasItsForm) {
    // The spans and ids use different numbers in each field so that swapped fields would show:
    // ID{1, 2} prints as 2@1, its second field first.
    const struct {
        ExportMode mode;
        const char* text;
    } cases[] = {
        {ExportMode::snapshot(), "Snapshot"},
        {ExportMode::updates(VersionVector()), "Updates { from: VersionVector({}) }"},
        {ExportMode::updates_in_range({IdSpan{1, {2, 5}}}),
         "UpdatesInRange { spans: [IdSpan { peer: 1, counter: 2~5 }] }"},
        {ExportMode{ExportMode::StateOnly{}}, "StateOnly(None)"},
        {ExportMode{ExportMode::SnapshotAt{Frontiers(ID{1, 2})}},
         "SnapshotAt { version: Frontiers([2@1]) }"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(debug(c.mode), c.text);
}

}  // namespace
}  // namespace vorn
