// The delete-id starts section of a change block: a table of three delta run-length columns
// (peer index, counter, length), one row per deletion, as many rows as the shortest column.
#include <gtest/gtest.h>

#include "vorn/columnar/records.h"
#include "vorn/common/leb128.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using columnar::decode_delete_starts;
using columnar::DeleteStartRow;

// A column of the given deltas, as one literal run.
Bytes column(const std::vector<i128>& deltas) {
    Bytes out;
    // No deltas give no bytes at all, not even a run header.
    if (deltas.empty()) return out;
    // The negated count marks a literal run, so kPeers with its three deltas starts with
    // zigzag(-3) = 5, and the deltas themselves follow.
    write_leb128(out, zigzag_encode(-static_cast<int64_t>(deltas.size())));
    for (const i128 delta : deltas)
        write_leb128_u128(out, zigzag_encode128(delta));
    return out;
}

// A record of `fields` fields whose first holds a table of `count` columns: the given ones.
Bytes section(uint64_t fields, uint64_t count, const std::vector<Bytes>& columns) {
    // The count is written as given and not taken from `columns`, so a case can state a number of
    // columns that its bytes do not hold.
    Bytes out;
    write_leb128(out, fields);
    write_leb128(out, count);
    for (const Bytes& c : columns)
        write_len_prefixed_bytes(out, c);
    return out;
}

const Bytes kPeers = column({0, 1, 1});      // 0, 1, 2
const Bytes kCounters = column({5, -2, 7});  // 5, 3, 10
const Bytes kLengths = column({-3, 4, 1});   // -3, 1, 2
const std::vector<DeleteStartRow> kRows{{0, 5, -3}, {1, 3, 1}, {2, 10, 2}};

TEST(DeleteIdStarts, DecodesTheRowsOfThreeColumns) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<DeleteStartRow> rows;
    };
    // The step from the smallest to the largest 64-bit value is 2^64 - 1, which no int64_t holds,
    // so the deltas are worked out and encoded in 128 bits.
    const i128 i64_min = INT64_MIN;
    const i128 i64_max = INT64_MAX;
    // In the shortest-column case the counters run 5, 6 while peers have three values and lengths
    // have five (1, 2, 3, 4, 5), so only the rows {0, 5, 1} and {1, 6, 2} come out.
    const std::vector<Case> cases = {
        {"three columns", section(1, 3, {kPeers, kCounters, kLengths}), kRows},
        {"fields after the table are not read", section(2, 3, {kPeers, kCounters, kLengths}),
         kRows},
        // Nothing follows the third column, though the table says a fourth does.
        {"a fourth column is not looked for", section(1, 4, {kPeers, kCounters, kLengths}), kRows},
        {"an empty column: no rows", section(1, 3, {{}, kCounters, kLengths}), {}},
        {"the shortest column decides",
         section(1, 3, {column({0, 1, 1}), column({5, 1}), column({1, 1, 1, 1, 1})}),
         {{0, 5, 1}, {1, 6, 2}}},
        {"lengths take every 64-bit value",
         section(1, 3, {column({0, 0}), column({0, 0}), column({i64_min, i64_max - i64_min})}),
         {{0, 0, INT64_MIN}, {0, 0, INT64_MAX}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_delete_starts(c.bytes), c.rows) << c.what;
    }
}

// A value that decodes but does not fit its field gives the same error kind as a missing column;
// the text on stderr is what tells the two apart.
TEST(DeleteIdStarts, RefusesBrokenSections) {
    struct Case {
        const char* what;
        Bytes bytes;
        SerialErrorKind error;
        const char* stderr_text;  // "" when nothing may be written
    };
    // In the overlong varint, nine bytes of seven bits fill bits 0 to 62 and leave the tenth only
    // bit 63, so its 2 no longer fits. The 32-bit case sums INT32_MAX + 1 = 2147483648, one past
    // the largest counter.
    const std::vector<Case> cases = {
        {"empty", {}, SerialErrorKind::UnexpectedEnd, ""},
        {"no field", section(0, 3, {}), SerialErrorKind::DeserializeCustom, ""},
        {"two columns", section(1, 2, {kPeers, kCounters}), SerialErrorKind::DeserializeCustom, ""},
        {"a column shorter than its length", Bytes{0x01, 0x03, 0x05, 0x00},
         SerialErrorKind::UnexpectedEnd, ""},
        {"an overlong varint",
         Bytes{0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02},
         SerialErrorKind::BadVarint, ""},
        {"a peer index below 0", section(1, 3, {column({-1}), kCounters, kLengths}),
         SerialErrorKind::DeserializeCustom,
         "Column Deserialize Error: RleDecodeError(\"-1 cannot be safely converted from i128\")"},
        {"a counter past 32 bits", section(1, 3, {kPeers, column({INT32_MAX, 1}), kLengths}),
         SerialErrorKind::DeserializeCustom, "2147483648 cannot be safely converted from i128"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const auto decoded = decode_delete_starts(c.bytes);
        // The capture has to end before the first ASSERT, which returns from the test on failure
        // and would leave stderr captured.
        const std::string written = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(decoded.has_value()) << c.what;
        EXPECT_EQ(decoded.error(), c.error) << c.what;
        // An empty text needs its own check, because find("") succeeds in every string and would
        // let unexpected output pass.
        if (std::string_view(c.stderr_text).empty()) {
            EXPECT_EQ(written, "") << c.what;
        } else {
            EXPECT_NE(written.find(c.stderr_text), std::string::npos) << c.what << ": " << written;
        }
    }
}

}  // namespace
}  // namespace vorn
