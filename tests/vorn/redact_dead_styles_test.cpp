/*
 * Checks the pass that nulls the values of text styles covering no characters, both on one store
 * and on a root store paired with a second one. TextEntry and the row helpers build an entry by
 * hand as span rows plus style marks, store_with puts its bytes in a memory store, the pass
 * rewrites that store in place, and marks_in decodes the result for comparison. Nothing carries
 * over between tests except constants, since each test builds its own stores. The later tests feed
 * rows and bytes that break the format and pin the exact error text.
 */
#include "vorn/encoding/redact_dead_styles.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/columnar/records.h"
#include "vorn/common/container_id.h"
#include "vorn/common/leb128.h"
#include "vorn/kv_store/mem_store.h"
#include "vorn/state/locked_kv.h"
#include "vorn/state/peer_table.h"
#include "vorn/state/store/container_entry.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using columnar::StyleMarkEntry;
using columnar::TextSpanRow;

// The only peer in the encoded peer table, so peer index 0 in a span row means P and any higher
// index is out of range.
constexpr PeerID P = 7;
// Info bits of a mark decide whether an empty style counts as dead: with kAfter or 0 it does, with
// kBoth it is kept.
constexpr uint8_t kAfter = 4;
constexpr uint8_t kBoth = 2 | 4;

// A text entry's parts, written out as the state store holds them.
struct TextEntry {
    std::string text;
    // Order matters here: a style covers the text rows that stand between its start and end rows,
    // whatever their counters are.
    std::vector<TextSpanRow> spans;
    // One mark per start row, in the same order: marks[1] belongs to the second start.
    std::vector<StyleMarkEntry> marks;

    // The part ahead of the style record: header, length-prefixed text, peer table. Kept separate
    // so that a test can check that redaction leaves these bytes as they were.
    Bytes prefix() const {
        Bytes out;
        encode_entry_header(ContainerType::Text, 1, std::nullopt, out);
        write_len_prefixed_bytes(out, as_bytes(text));
        const PeerID peers[] = {P};
        encode_peer_table(peers, out);
        return out;
    }
    // The prefix followed by the rich text record. The key table has one key, which the marks
    // refer to by index 0.
    Bytes bytes() const {
        Bytes out = prefix();
        const InternalString keys[] = {InternalString("bold")};
        const Bytes record = columnar::encode_richtext_record(spans, keys, marks);
        out.insert(out.end(), record.begin(), record.end());
        return out;
    }
};

// A row's length tells its kind: above zero is text, 0 opens a style, -1 closes one.
TextSpanRow text_run(Counter counter, int32_t len) {
    return {0, counter, 0, len};
}
TextSpanRow start_at(Counter counter) {
    return {0, counter, 0, 0};
}
// An end row takes the counter right after its start, which is how the two are paired: end_of(3)
// has counter 4 and closes start_at(3).
TextSpanRow end_of(Counter start) {
    return {0, start + 1, -1, -1};
}
StyleMarkEntry mark(uint8_t info, VornValue value = VornValue::from_bool(true)) {
    return {0, std::move(value), info};
}

kv::SharedKvStore store_with(const std::vector<std::pair<ContainerID, Bytes>>& entries) {
    auto store = std::make_shared<kv::KvStoreCell>(std::make_unique<kv::MemKvStore>());
    for (const auto& [id, bytes] : entries)
        lock_kv_set(store, id.to_bytes(), kv::SharedBytes(bytes));
    return store;
}

const ContainerID kRootText = ContainerID::root(InternalString("t"), ContainerType::Text);
const ContainerID kNormalText = ContainerID::normal(P, 50, ContainerType::Text);

// Reads the marks back by stepping over the header, the text and the peer table in the order
// prefix() wrote them. An id with no entry gives an empty list.
std::vector<StyleMarkEntry> marks_in(const kv::SharedKvStore& store, const ContainerID& id) {
    const std::optional<kv::SharedBytes> value = lock_kv_get(store, id.to_bytes());
    if (!value) return {};
    const EntryHeader header = *decode_entry_header(value->span());
    ByteReader in(value->span().subspan(header.value_offset));
    EXPECT_TRUE(read_len_prefixed_str(in).has_value());
    EXPECT_TRUE(decode_peer_table(in, "test").has_value());
    return columnar::decode_richtext_record(in.rest())->marks;
}

// A style is dead when no text row lies between its anchors and its info is not kBoth. Anchors of
// other styles don't count as content: in "only anchors between", style 0 encloses style 3 and is
// still dead, while the inner one is kept for its info.
TEST(RedactDeadStyles, WhichStylesAreDead) {
    struct Case {
        const char* name;
        TextEntry entry;
        std::vector<bool> nulled;  // per mark
    };
    const std::vector<Case> cases = {
        {"nothing between, expands after", {"", {start_at(0), end_of(0)}, {mark(kAfter)}}, {true}},
        {"nothing between, expands both", {"", {start_at(0), end_of(0)}, {mark(kBoth)}}, {false}},
        {"covers one character",
         {"a", {start_at(0), text_run(2, 1), end_of(0)}, {mark(kAfter)}},
         {false}},
        {"only anchors between",
         {"", {start_at(0), start_at(3), end_of(3), end_of(0)}, {mark(0), mark(kBoth)}},
         {true, false}},
        {"text beside, not inside",
         {"ab", {text_run(5, 1), start_at(0), end_of(0), text_run(6, 1)}, {mark(kAfter)}},
         {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kv::SharedKvStore store = store_with({{kRootText, c.entry.bytes()}});
        const auto result = redact_dead_style_values_in(store, std::nullopt);
        ASSERT_TRUE(result.has_value());
        const std::vector<StyleMarkEntry> marks = marks_in(store, kRootText);
        // Redaction nulls a value but keeps its mark, so the count must not change; this also
        // guards the indexing below.
        ASSERT_EQ(marks.size(), c.nulled.size());
        bool any = false;
        for (size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].value.is_null(), c.nulled[i]) << i;
            any = any || c.nulled[i];
        }
        // The inner optional is set only when something was nulled, apart from the outer result,
        // which tells success from failure.
        EXPECT_EQ(result->has_value(), any);
    }
}

TEST(RedactDeadStyles, ReportsRedactedStylesAndRewritesOnlyTheBody) {
    const TextEntry entry{"x", {text_run(9, 1), start_at(3), end_of(3)}, {mark(kAfter)}};
    const kv::SharedKvStore store =
        store_with({{kNormalText, entry.bytes()}, {kRootText, entry.bytes()}});
    const auto result = redact_dead_style_values_in(store, std::nullopt);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    // The id joins the peer looked up in the table with the start row's counter, giving 3 at P.
    // Both containers hold the same style, so the set has one element.
    EXPECT_EQ(**result, StyleIdSet({ID{P, 3}}));
    const Bytes prefix = entry.prefix();
    for (const ContainerID& id : {kNormalText, kRootText}) {
        const kv::SharedBytes after = *lock_kv_get(store, id.to_bytes());
        // Must hold before the comparison below, which reads prefix.size() bytes of the stored
        // value.
        ASSERT_GT(after.size(), prefix.size());
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), after.span().begin()));
        EXPECT_TRUE(marks_in(store, id)[0].value.is_null());
    }
}

// The style is dead but already null, so there is nothing to redact: the call returns false, the
// bytes stay identical, and the second store is never decoded.
TEST(RedactDeadStyles, NullValuesAndOtherContainersAreLeftAlone) {
    const TextEntry already_null{"", {start_at(0), end_of(0)}, {mark(kAfter, VornValue::null())}};
    // A map entry whose bytes would not even decode as text.
    const ContainerID map = ContainerID::root(InternalString("m"), ContainerType::Map);
    const Bytes junk = {0xff, 0xff, 0xff};
    const kv::SharedKvStore root = store_with({{kRootText, already_null.bytes()}, {map, junk}});
    // The second store is broken: reading it would fail the call.
    const kv::SharedKvStore second = store_with({{kRootText, junk}});
    const Result<bool, VornEncodeError> result = redact_dead_style_values(root, second);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_EQ(*lock_kv_get(root, kRootText.to_bytes()), kv::SharedBytes(already_null.bytes()));
    EXPECT_EQ(*lock_kv_get(root, map.to_bytes()), kv::SharedBytes(junk));
}

// The root store is redacted on its own terms; the second loses a value only if the style is dead
// in the root too. Style 3 covers "ab" in the root, so its value survives in the second store even
// where nothing lies between its anchors there.
TEST(RedactDeadStyles, SecondStoreRedactsOnlyStylesDeadInBoth) {
    // Style 0 is dead in the root store; style 3 only in the second one.
    const TextEntry root_entry{"ab",
                               {start_at(0), end_of(0), start_at(3), text_run(10, 2), end_of(3)},
                               {mark(kAfter), mark(kAfter)}};
    const TextEntry covers_in_second{
        "ab",
        {start_at(0), text_run(10, 2), end_of(0), start_at(3), end_of(3)},
        {mark(kAfter), mark(kAfter)}};
    const TextEntry dead_in_second{
        "ab",
        {start_at(0), end_of(0), start_at(3), end_of(3), text_run(10, 2)},
        {mark(kAfter), mark(kAfter)}};
    struct Case {
        const char* name;
        TextEntry second;
        bool first_nulled;
    };
    for (const Case& c : {Case{"covers text in the second", covers_in_second, false},
                          Case{"dead in both", dead_in_second, true}}) {
        SCOPED_TRACE(c.name);
        const kv::SharedKvStore root = store_with({{kRootText, root_entry.bytes()}});
        const kv::SharedKvStore second = store_with({{kRootText, c.second.bytes()}});
        const Result<bool, VornEncodeError> redacted = redact_dead_style_values(root, second);
        ASSERT_TRUE(redacted.has_value());
        // True in both cases, because style 0 is nulled in the root store whatever the second one
        // holds.
        EXPECT_TRUE(*redacted);
        const std::vector<StyleMarkEntry> marks = marks_in(second, kRootText);
        EXPECT_EQ(marks[0].value.is_null(), c.first_nulled);
        EXPECT_FALSE(marks[1].value.is_null());  // dead only in the second store
        EXPECT_TRUE(marks_in(root, kRootText)[0].value.is_null());
        EXPECT_FALSE(marks_in(root, kRootText)[1].value.is_null());
    }
}

TEST(RedactDeadStyles, MalformedEntriesFailWithTheirReason) {
    // The parenthesis opened here is closed by the ")" added after each reason.
    const std::string prefix = "Export failed: Decode error: (Redact dead style values failed";
    struct Case {
        const char* name;
        TextEntry entry;
        std::string reason;
    };
    // Each row list breaks one pairing rule. An end with counter 2 looks for a start at 1, so a
    // lone start at 0 leaves it unmatched. A start at INT32_MAX has no next counter for its end,
    // and that is reported ahead of the style being unclosed.
    const std::vector<Case> cases = {
        {"end without start", {"", {start_at(0), end_of(1)}, {mark(0)}}, ": unmatched style end"},
        {"end counter two past",
         {"", {start_at(0), {0, 2, -1, -1}}, {mark(0)}},
         ": unmatched style end"},
        {"start never closed", {"", {start_at(0)}, {mark(0)}}, ": unclosed style mark"},
        {"bad length",
         {"", {start_at(0), {0, 5, 0, -2}, end_of(0)}, {mark(0)}},
         ": invalid text span length"},
        {"counter overflow", {"", {start_at(INT32_MAX)}, {mark(0)}}, ": counter overflow"},
        {"duplicated start",
         {"", {start_at(0), start_at(0), end_of(0), end_of(0)}, {mark(0), mark(0)}},
         ": duplicated style start"},
        {"peer index out of range",
         {"", {{3, 0, 0, 0}, {3, 1, -1, -1}}, {mark(0)}},
         ": peer index out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kv::SharedKvStore store = store_with({{kRootText, c.entry.bytes()}});
        const auto result = redact_dead_style_values_in(store, std::nullopt);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), prefix + c.reason + ")");
    }
}

TEST(RedactDeadStyles, BrokenTextAndPeerTableFail) {
    Bytes header;
    encode_entry_header(ContainerType::Text, 1, std::nullopt, header);
    struct Case {
        const char* name;
        Bytes tail;
        std::string reason;
    };
    // Each tail follows a valid header and breaks at a different point: a length of 5 with one
    // byte left, a byte that is not UTF-8, two peers announced with only three bytes behind them,
    // and a LEB128 count whose continuation bit promises a byte that never comes. The last two
    // start with 0x00, an empty text, to get as far as the peer table.
    const std::vector<Case> cases = {
        {"text longer than the entry", {0x05, 'a'}, ": invalid text value"},
        {"text not UTF-8", {0x01, 0xff}, ": invalid text value"},
        {"peer table cut", {0x00, 0x02, 1, 2, 3}, ": truncated peer table"},
        {"peer count unreadable", {0x00, 0x80}, ": invalid peer table length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = header;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        const kv::SharedKvStore store = store_with({{kRootText, bytes}});
        const auto result = redact_dead_style_values_in(store, std::nullopt);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(),
                  "Export failed: Decode error: (Redact dead style values failed" + c.reason + ")");
    }
}

}  // namespace
}  // namespace vorn
