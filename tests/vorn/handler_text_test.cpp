// The text handler: lengths and conversions in every unit across characters of one to four
// bytes, the boundary checks, inserts, deletes and styles on detached and attached texts, the
// text event hints and the events they commit to, styled reads, delta application, attaching
// and cursors.
#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/doc/document_record.h"
#include "vorn/handler/handler.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using richtext::PosUnit;

// Used as a delete length and a retain length so large that adding it to a position overflows 64
// bits.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// "a é 😀": é takes 2 bytes, 😀 takes 4 bytes and 2 UTF-16 units. Byte offsets: a 0, space 1,
// é 2..4, space 4, 😀 5..9.
const std::string kMixed = "a \xC3\xA9 \xF0\x9F\x98\x80";

TextHandler detached_text(const std::string& text) {
    TextHandler handler = TextHandler::new_detached();
    // ADD_FAILURE is used because the ASSERT macros need a function that returns void. The handler
    // is returned even after a failure, and the calling test then runs on with an empty text.
    if (!handler.insert(0, text, PosUnit::Unicode)) ADD_FAILURE() << "setup insert failed";
    return handler;
}

std::string text_of(const TextHandler& handler) {
    // Makes a string of its own, since the value that get_value returns is gone at the end of the
    // statement.
    return std::string(handler.get_value().as_string());
}

TEST(TextHandlerLength, EveryUnit) {
    struct Case {
        std::string text;
        uint64_t unicode, bytes, utf16;
    };
    // Event and Entity are expected to equal the count of scalar values: two emoji are 2 in those
    // units, 8 bytes and 4 UTF-16 units. Entity can match only because these texts have no style
    // anchors, which take entity places of their own.
    const Case cases[] = {
        {"", 0, 0, 0},
        {"abc", 3, 3, 3},
        {kMixed, 5, 9, 6},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 2, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextHandler text = detached_text(c.text);
        EXPECT_EQ(text.len(), c.unicode);
        EXPECT_EQ(text.len_in_unit(PosUnit::Unicode), c.unicode);
        EXPECT_EQ(text.len_in_unit(PosUnit::Event), c.unicode);
        EXPECT_EQ(text.len_in_unit(PosUnit::Entity), c.unicode);
        EXPECT_EQ(text.len_utf8(), c.bytes);
        EXPECT_EQ(text.len_in_unit(PosUnit::Bytes), c.bytes);
        EXPECT_EQ(text.len_utf16(), c.utf16);
        EXPECT_EQ(text.len_in_unit(PosUnit::Utf16), c.utf16);
    }
}

TEST(TextHandlerConvert, MixedWidthText) {
    const TextHandler text = detached_text(kMixed);
    struct Case {
        uint64_t index;
        PosUnit from, to;
        std::optional<uint64_t> expected;
    };
    // An index past the end gives no value, while one inside a character falls back to the start
    // of that character: UTF-16 index 5 lies within the emoji at 4..6 and becomes scalar index 4.
    // Entity positions convert neither to nor from another unit. The end itself is valid, as byte
    // 9 giving scalar index 5 shows.
    const Case cases[] = {
        {100, PosUnit::Bytes, PosUnit::Bytes, 100},  // same unit: no bounds check
        {100, PosUnit::Entity, PosUnit::Entity, 100},
        {1, PosUnit::Entity, PosUnit::Unicode, std::nullopt},
        {1, PosUnit::Unicode, PosUnit::Entity, std::nullopt},
        {4, PosUnit::Bytes, PosUnit::Unicode, 3},
        {3, PosUnit::Bytes, PosUnit::Unicode, 2},  // inside é: the boundary before it
        {9, PosUnit::Bytes, PosUnit::Unicode, 5},
        {10, PosUnit::Bytes, PosUnit::Unicode, std::nullopt},
        {5, PosUnit::Unicode, PosUnit::Utf16, 6},
        {4, PosUnit::Unicode, PosUnit::Utf16, 4},
        {4, PosUnit::Unicode, PosUnit::Bytes, 5},
        {6, PosUnit::Unicode, PosUnit::Bytes, std::nullopt},
        {5, PosUnit::Utf16, PosUnit::Unicode, 4},  // inside 😀
        {6, PosUnit::Utf16, PosUnit::Bytes, 9},
        {7, PosUnit::Utf16, PosUnit::Bytes, std::nullopt},
        {3, PosUnit::Event, PosUnit::Bytes, 4},
        {3, PosUnit::Unicode, PosUnit::Event, 3},
        {6, PosUnit::Event, PosUnit::Unicode, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.index << " " << debug(c.from) << " -> " << debug(c.to));
        EXPECT_EQ(text.convert_pos(c.index, c.from, c.to), c.expected);
    }
}

TEST(TextHandlerConvert, EmptyText) {
    const TextHandler text = TextHandler::new_detached();
    // Position 0 is the end of an empty text and so still converts; 1 is already past it.
    EXPECT_EQ(text.convert_pos(0, PosUnit::Bytes, PosUnit::Utf16), 0u);
    EXPECT_EQ(text.convert_pos(1, PosUnit::Bytes, PosUnit::Utf16), std::nullopt);
}

TEST(TextHandlerBoundary, InsideACharacterFails) {
    struct Case {
        std::string text;
        uint64_t pos;
        PosUnit unit;
        std::optional<VornError> error;
    };
    const std::string a_e = "a\xC3\xA9";
    // In "aé" the second character takes bytes 1..3, so only byte 2 is inside it. In kMixed the
    // emoji takes bytes 5..9 and UTF-16 units 4..6, which makes byte 7 and unit 5 fail. Scalar and
    // entity positions cannot fall inside a character.
    const Case cases[] = {
        {a_e, 0, PosUnit::Bytes, std::nullopt},
        {a_e, 1, PosUnit::Bytes, std::nullopt},
        {a_e, 2, PosUnit::Bytes, VornError::UTF8InUnicodeCodePoint{2}},
        {a_e, 3, PosUnit::Bytes, std::nullopt},
        {a_e, 99, PosUnit::Bytes, std::nullopt},  // past the end: the caller's bounds check
        {a_e, 2, PosUnit::Utf16, std::nullopt},   // BMP only
        {kMixed, 5, PosUnit::Utf16, VornError::UTF16InUnicodeCodePoint{5}},
        {kMixed, 4, PosUnit::Utf16, std::nullopt},
        {kMixed, 6, PosUnit::Utf16, std::nullopt},
        {kMixed, 7, PosUnit::Bytes, VornError::UTF8InUnicodeCodePoint{7}},
        {kMixed, 7, PosUnit::Unicode, std::nullopt},
        {kMixed, 2, PosUnit::Entity, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " " << c.pos << " " << debug(c.unit));
        const Result<void, VornError> result =
            detached_text(c.text).check_char_boundary(c.pos, c.unit);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
        } else {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on a result that holds a value. The same holds for the other checks of this
            // form.
            EXPECT_TRUE(result.has_value()) << debug(result.error());
        }
    }
}

TEST(TextHandlerBoundary, ErrorTexts) {
    // The message text is the same for any position; the number is kept only in the error value,
    // where equality checks can see it.
    EXPECT_EQ(VornError(VornError::UTF8InUnicodeCodePoint{2}).message(),
              "Cannot insert or delete utf-8 in the middle of the codepoint in Unicode");
    EXPECT_EQ(VornError(VornError::UTF16InUnicodeCodePoint{5}).message(),
              "Cannot insert or delete utf-16 in the middle of the codepoint in Unicode");
}

// The full error of a detached insert, including its position text. `len` is the length of the
// text in the unit of the call: for kMixed 9 in bytes, 5 in scalar values and 6 in UTF-16.
VornError insert_bound(uint64_t pos, uint64_t len) {
    return VornError::OutOfBound{pos, len, "Position: TextHandler::insert"};
}

// Here `pos` is the end of the refused range, not its start: deleting 2 at 4 from a text of 5
// reports 6.
VornError delete_bound(uint64_t pos, uint64_t len) {
    return VornError::OutOfBound{pos, len, "Position: TextHandler::delete"};
}

TEST(TextHandlerEdit, InsertInEveryUnit) {
    const std::string after_e = "a \xC3\xA9X \xF0\x9F\x98\x80";
    struct Case {
        uint64_t pos;
        PosUnit unit;
        std::optional<std::string> expected;
        std::optional<VornError> error;
    };
    // The place just after é is byte 4 but index 3 in the other units, since only bytes count é as
    // two. The end is a valid insert position in the units tried, at 5, 9 and 6; one more is out
    // of bounds.
    const Case cases[] = {
        {4, PosUnit::Bytes, after_e, {}},
        {3, PosUnit::Unicode, after_e, {}},
        {3, PosUnit::Utf16, after_e, {}},
        {3, PosUnit::Event, after_e, {}},
        {3, PosUnit::Entity, after_e, {}},
        {0, PosUnit::Bytes, "X" + kMixed, {}},
        {5, PosUnit::Unicode, kMixed + "X", {}},
        {9, PosUnit::Bytes, kMixed + "X", {}},
        {6, PosUnit::Utf16, kMixed + "X", {}},
        {3, PosUnit::Bytes, {}, VornError::UTF8InUnicodeCodePoint{3}},
        {5, PosUnit::Utf16, {}, VornError::UTF16InUnicodeCodePoint{5}},
        {10, PosUnit::Bytes, {}, insert_bound(10, 9)},
        {6, PosUnit::Unicode, {}, insert_bound(6, 5)},
        {6, PosUnit::Event, {}, insert_bound(6, 5)},
        {7, PosUnit::Utf16, {}, insert_bound(7, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pos << " " << debug(c.unit));
        // A new text for each case, so that the positions in the table refer to an unchanged
        // kMixed.
        const TextHandler text = detached_text(kMixed);
        const Result<void, VornError> result = text.insert(c.pos, "X", c.unit);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
            // A refused insert must leave the content as it was.
            EXPECT_EQ(text_of(text), kMixed);
        } else {
            ASSERT_TRUE(result.has_value()) << debug(result.error());
            EXPECT_EQ(text_of(text), *c.expected);
            EXPECT_EQ(text.len(), 6u);
        }
    }
}

TEST(TextHandlerEdit, EmptyInsertChecksBoundsAndChangesNothing) {
    const TextHandler text = detached_text(kMixed);
    // An empty insert goes through the same bounds and boundary checks as any other and fails at 6
    // or inside é. This differs from a delete of length 0, which succeeds at any position.
    EXPECT_TRUE(text.insert(5, "", PosUnit::Unicode).has_value());
    EXPECT_EQ(text.insert(6, "", PosUnit::Unicode).error(), insert_bound(6, 5));
    EXPECT_EQ(text.insert(3, "", PosUnit::Bytes).error(),
              VornError(VornError::UTF8InUnicodeCodePoint{3}));
    EXPECT_EQ(text_of(text), kMixed);
}

TEST(TextHandlerEdit, DeleteInEveryUnit) {
    struct Case {
        uint64_t pos, len;
        PosUnit unit;
        std::optional<std::string> expected;
        std::optional<VornError> error;
    };
    // Both ends of the range must lie on character boundaries: byte range 2..3 fails at its end
    // and 3..4 at its start. The bounds check comes first: bytes 8..10 start inside the emoji, yet
    // the error is the end 10 against a length of 9. For 1 + kMax the sum would wrap to 0, so the
    // end is expected to stop at kMax and be refused.
    const Case cases[] = {
        {2, 1, PosUnit::Unicode, "a  \xF0\x9F\x98\x80", {}},
        {2, 1, PosUnit::Event, "a  \xF0\x9F\x98\x80", {}},
        {2, 1, PosUnit::Entity, "a  \xF0\x9F\x98\x80", {}},
        {2, 2, PosUnit::Bytes, "a  \xF0\x9F\x98\x80", {}},
        {4, 2, PosUnit::Utf16, "a \xC3\xA9 ", {}},
        {5, 4, PosUnit::Bytes, "a \xC3\xA9 ", {}},
        {0, 9, PosUnit::Bytes, "", {}},
        {100, 0, PosUnit::Unicode, kMixed, {}},  // len 0: no check at all
        {3, 0, PosUnit::Bytes, kMixed, {}},
        {2, 1, PosUnit::Bytes, {}, VornError::UTF8InUnicodeCodePoint{3}},  // end inside é
        {3, 1, PosUnit::Bytes, {}, VornError::UTF8InUnicodeCodePoint{3}},
        {5, 1, PosUnit::Utf16, {}, VornError::UTF16InUnicodeCodePoint{5}},
        {4, 1, PosUnit::Utf16, {}, VornError::UTF16InUnicodeCodePoint{5}},
        {4, 2, PosUnit::Unicode, {}, delete_bound(6, 5)},
        {8, 2, PosUnit::Bytes, {}, delete_bound(10, 9)},
        {1, kMax, PosUnit::Unicode, {}, delete_bound(kMax, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pos << "+" << c.len << " " << debug(c.unit));
        const TextHandler text = detached_text(kMixed);
        const Result<void, VornError> result = text.delete_(c.pos, c.len, c.unit);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
            EXPECT_EQ(text_of(text), kMixed);
        } else {
            ASSERT_TRUE(result.has_value()) << debug(result.error());
            EXPECT_EQ(text_of(text), *c.expected);
        }
    }
}

TEST(TextHandlerDetached, HandlerOfTextKind) {
    const Handler handler = Handler::new_detached(ContainerType::Text);
    ASSERT_NE(handler.as_text(), nullptr);
    // A detached container has no id of its own yet and answers with the placeholder for its type.
    EXPECT_EQ(handler.id(), detached_placeholder_id(ContainerType::Text));
    EXPECT_EQ(debug(handler), "Text(TextHandler(Unattached))");
    // The edit goes through the pointer from as_text and is read back through the outer handler,
    // so both must reach the same text.
    ASSERT_TRUE(handler.as_text()->insert(0, "hi", PosUnit::Unicode).has_value());
    EXPECT_EQ(handler.get_deep_value(), VornValue::from_str("hi"));
    // The inner state exists only for attached texts; the error carries the name of the refused
    // operation.
    EXPECT_EQ(handler.as_text()->inner_state().error(),
              VornError(VornError::MisuseDetachedContainer{"inner_state"}));
}

// --- Attached texts ---

using namespace doc_test;

VornValue yes() {
    return VornValue::from_bool(true);
}

StyleMap bold() {
    return {{"bold", yes()}};
}

StyleMap italic() {
    return {{"italic", yes()}};
}

// A run without styles has no attributes at all, which is different from an empty map. The reads
// are compared against this form.
TextDelta ins(std::string text, std::optional<StyleMap> attributes = std::nullopt) {
    return TextDeltaInsert{std::move(text), std::move(attributes)};
}

// Without attributes a retain only moves on; with them it also styles the characters it passes.
TextDelta keep(uint64_t n, std::optional<StyleMap> attributes = std::nullopt) {
    return TextDeltaRetain{n, std::move(attributes)};
}

TextDelta drop(uint64_t n) {
    return TextDeltaDelete{n};
}

// Compares position and length but not the third field, the position text, so the attached tests
// do not depend on its wording. The ASSERTs leave only this helper, and the calling test
// continues.
void expect_out_of_bound(const Result<void, VornError>& result, uint64_t pos, uint64_t len) {
    ASSERT_FALSE(result.has_value());
    const auto* bound = std::get_if<VornError::OutOfBound>(&result.error().variant());
    ASSERT_NE(bound, nullptr) << debug(result.error());
    EXPECT_EQ(bound->pos, pos);
    EXPECT_EQ(bound->len, len);
}

// The root text "t" of a document with automatic commit, and what its open transaction holds.
class AttachedText : public ::testing::Test {
protected:
    void fill(const std::string& content) {
        // Inserts at the front, so the content equals the argument only while the text is still
        // empty.
        ASSERT_TRUE(text.insert(0, content, PosUnit::Unicode).has_value());
    }
    // Copies the hints recorded for this text in the open transaction. The result is empty when no
    // transaction is open or when this text has no hint yet. It takes the transaction lock, so a
    // caller must not hold that lock.
    std::vector<EventHint> hints() {
        auto slot = doc->txn->lock();
        if (!*slot) return {};
        const auto& all = (*slot)->event_hints();
        const auto found = all.find(text.inner_state().value()->idx);
        if (found == all.end()) return {};
        return found->second;
    }
    // Copies the operations of the open transaction, from all containers and not just `text`. The
    // list content is dereferenced unchecked, so tests that call this may only have edited
    // containers with list operations, such as texts.
    std::vector<ListOpContent> ops() {
        auto slot = doc->txn->lock();
        std::vector<ListOpContent> out;
        if (!*slot) return out;
        for (const Op& op : (*slot)->local_ops())
            out.push_back(*op.content.get<ListOpContent>());
        return out;
    }
    // The text's diff in the only event committed since the log was made.
    TextDeltaRope committed_diff(const EventLog& log) {
        // The commit ends the open transaction, so what hints() and ops() should show must be read
        // before this call.
        commit_with(doc, CommitOptions{});
        EXPECT_EQ(log.events.size(), 1u);
        // at() throws when no event came, so the test fails there instead of reading past an empty
        // vector.
        for (const ContainerChange& change : log.events.at(0).changes) {
            if (change.container != text.id()) continue;
            if (const auto* delta = std::get_if<TextDeltaRope>(&change.diff)) return *delta;
        }
        ADD_FAILURE() << "no text event";
        return {};
    }

    // Must be declared before `text`, as members are initialised in this order and `text` is made
    // from `doc`.
    VornDoc doc = auto_doc();
    TextHandler text = get_text(doc, "t");
};

TEST(TextHints, MergeAsTheTableSays) {
    using H = EventHint;
    const auto typed = [](uint32_t pos, uint32_t n, StyleMap styles = {}) {
        return H(H::InsertText{pos, n, n, std::move(styles)});
    };
    // The sign of `len` is the direction. {5, -2} removes position 5 and then 4, while {5, 2}
    // removes twice at 5; the count stored beside the span is the absolute value.
    const auto deleted = [](int64_t pos, int64_t len) {
        return H(H::DeleteText{static_cast<uint64_t>(len < 0 ? -len : len), DeleteSpan{pos, len}});
    };
    const H mark = H::Mark{0, 1, InternalString("bold"), yes()};
    struct Case {
        H last, next;
        std::optional<H> merged;
    };
    // Inserts join when the second begins where the first ends and both have the same styles: [3,
    // 5) and [5, 6) become 3 characters at 3. A single delete can still go either way, so the
    // position of the next one decides. {5, -2} covers 5 and 4, hence only a backward delete
    // starting at 3 continues it. Marks and their ends stay separate even when equal.
    const Case cases[] = {
        {typed(0, 1), typed(1, 1), typed(0, 2)},
        {typed(3, 2), typed(5, 1), typed(3, 3)},
        {typed(0, 1), typed(5, 1), std::nullopt},
        {typed(0, 1), typed(1, 1, bold()), std::nullopt},
        {typed(0, 1, bold()), typed(1, 1, bold()), typed(0, 2, bold())},
        {deleted(5, 1), deleted(4, 1), H(H::DeleteText{2, DeleteSpan{5, -2}})},  // backspaces
        {deleted(5, 1), deleted(5, 1), H(H::DeleteText{2, DeleteSpan{5, 2}})},   // forward
        {deleted(5, 1), deleted(7, 1), std::nullopt},
        {deleted(3, 2), deleted(3, 4), H(H::DeleteText{6, DeleteSpan{3, 6}})},
        {deleted(5, -2), deleted(3, -2), H(H::DeleteText{4, DeleteSpan{5, -4}})},
        {deleted(5, -2), deleted(4, -2), std::nullopt},
        {typed(0, 1), deleted(1, 1), std::nullopt},
        {mark, mark, std::nullopt},
        {H::MarkEnd{}, H::MarkEnd{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        // A wrong answer stops the test here, so merge is called only on pairs for which can_merge
        // agreed.
        ASSERT_EQ(c.last.can_merge(c.next), c.merged.has_value());
        if (!c.merged) continue;
        H folded = c.last;
        folded.merge(c.next);
        EXPECT_EQ(folded, *c.merged);
        // Merging must keep the total length, for example 2 + 4 = 6 for the two forward deletes at
        // 3.
        EXPECT_EQ(folded.len(), c.last.len() + c.next.len());
    }
    EXPECT_EQ(typed(0, 7).len(), 7u);
    // A mark and its end count 1 each, in step with the two operations that marking a range adds
    // to the transaction.
    EXPECT_EQ(mark.len(), 1u);
    EXPECT_EQ(H(H::MarkEnd{}).len(), 1u);
}

TEST_F(AttachedText, TypingInEveryUnitReadsBack) {
    const std::string after_e = "a \xC3\xA9X \xF0\x9F\x98\x80";
    struct Case {
        uint64_t pos;
        PosUnit unit;
        bool styled;  // kMixed bold throughout; bold grows after its end only
        std::vector<TextDelta> expected;
    };
    // The styled cases separate the inside from the edges. Typing at 3 or at the end 5 gives a
    // bold X that joins the run, while typing at 0 stays outside and forms a plain run in front.
    const Case cases[] = {
        {4, PosUnit::Bytes, false, {ins(after_e)}},
        {3, PosUnit::Unicode, false, {ins(after_e)}},
        {3, PosUnit::Utf16, false, {ins(after_e)}},
        {3, PosUnit::Event, false, {ins(after_e)}},
        {6, PosUnit::Utf16, false, {ins(kMixed + "X")}},
        {4, PosUnit::Bytes, true, {ins(after_e, bold())}},
        {3, PosUnit::Unicode, true, {ins(after_e, bold())}},
        {3, PosUnit::Utf16, true, {ins(after_e, bold())}},
        {0, PosUnit::Unicode, true, {ins("X"), ins(kMixed, bold())}},
        {0, PosUnit::Bytes, true, {ins("X"), ins(kMixed, bold())}},
        {5, PosUnit::Unicode, true, {ins(kMixed + "X", bold())}},
        {9, PosUnit::Bytes, true, {ins(kMixed + "X", bold())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pos << " " << debug(c.unit) << " " << c.styled);
        // Each case gets a root text of its own, named by its index in the table, so one document
        // serves all cases without leftovers between them.
        const TextHandler t = get_text(doc, "t" + std::to_string(&c - cases));
        ASSERT_TRUE(t.insert(0, kMixed, PosUnit::Unicode).has_value());
        if (c.styled) {
            ASSERT_TRUE(t.mark(0, 5, "bold", yes(), PosUnit::Unicode).has_value());
        }
        ASSERT_TRUE(t.insert(c.pos, "X", c.unit).has_value());
        EXPECT_EQ(t.to_delta(), c.expected);
        EXPECT_EQ(t.len(), 6u);
    }
}

TEST_F(AttachedText, InsertErrorsRecordNothing) {
    fill(kMixed);
    // The setup text is still uncommitted, so the count does not start at zero; the check at the
    // end compares with this value.
    const uint64_t before = doc.pending_txn_len();
    struct Case {
        uint64_t pos;
        std::string insert;
        PosUnit unit;
        std::optional<VornError> error;  // OutOfBound compared by position and length
        uint64_t bound_pos, bound_len;
    };
    // The order of the checks shows in the empty inserts: even with nothing to add, position 6 is
    // out of bounds and byte 3 is inside é.
    const Case cases[] = {
        {3, "X", PosUnit::Bytes, VornError::UTF8InUnicodeCodePoint{3}, 0, 0},
        {5, "X", PosUnit::Utf16, VornError::UTF16InUnicodeCodePoint{5}, 0, 0},
        {6, "X", PosUnit::Unicode, std::nullopt, 6, 5},
        {10, "X", PosUnit::Bytes, std::nullopt, 10, 9},
        {6, "", PosUnit::Unicode, std::nullopt, 6, 5},
        {3, "", PosUnit::Bytes, VornError::UTF8InUnicodeCodePoint{3}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pos << " " << debug(c.unit));
        const Result<void, VornError> result = text.insert(c.pos, c.insert, c.unit);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
        } else {
            expect_out_of_bound(result, c.bound_pos, c.bound_len);
        }
    }
    // An empty insert at a good place succeeds and records nothing either.
    EXPECT_TRUE(text.insert(5, "", PosUnit::Unicode).has_value());
    // Neither the refused inserts nor the empty one may leave an operation in the transaction, or
    // a later commit would send it.
    EXPECT_EQ(doc.pending_txn_len(), before);
    EXPECT_EQ(text_of(text), kMixed);
}

TEST_F(AttachedText, DeletingInEveryUnitReadsBack) {
    struct Case {
        uint64_t pos, len;
        PosUnit unit;
        std::optional<std::string> expected;
        std::optional<VornError> error;
    };
    // A subset of the detached table, run on attached texts: the same edit must give the same text
    // and the same boundary errors in both forms. The length 0 at position 100 again succeeds
    // unchecked.
    const Case cases[] = {
        {2, 1, PosUnit::Unicode, "a  \xF0\x9F\x98\x80", {}},
        {2, 1, PosUnit::Event, "a  \xF0\x9F\x98\x80", {}},
        {2, 2, PosUnit::Bytes, "a  \xF0\x9F\x98\x80", {}},
        {4, 2, PosUnit::Utf16, "a \xC3\xA9 ", {}},
        {5, 4, PosUnit::Bytes, "a \xC3\xA9 ", {}},
        {0, 9, PosUnit::Bytes, "", {}},
        {100, 0, PosUnit::Unicode, kMixed, {}},
        {2, 1, PosUnit::Bytes, {}, VornError::UTF8InUnicodeCodePoint{3}},
        {5, 1, PosUnit::Utf16, {}, VornError::UTF16InUnicodeCodePoint{5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pos << "+" << c.len << " " << debug(c.unit));
        const TextHandler t = get_text(doc, "t" + std::to_string(&c - cases));
        ASSERT_TRUE(t.insert(0, kMixed, PosUnit::Unicode).has_value());
        const Result<void, VornError> result = t.delete_(c.pos, c.len, c.unit);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
            EXPECT_EQ(text_of(t), kMixed);
        } else {
            ASSERT_TRUE(result.has_value()) << debug(result.error());
            EXPECT_EQ(text_of(t), *c.expected);
        }
    }
    fill(kMixed);
    // The bounds errors are tested apart from the table because only their position and length are
    // compared here. The second end, 1 + kMax, is again reported as kMax instead of wrapping.
    expect_out_of_bound(text.delete_(4, 2, PosUnit::Unicode), 6, 5);
    expect_out_of_bound(text.delete_(1, kMax, PosUnit::Unicode), kMax, 5);
}

TEST_F(AttachedText, ConsecutiveTypingCommitsAsOneInsert) {
    fill("hello world");
    // Committing the setup text first and attaching the log afterwards keeps that text out of the
    // hints and out of the event under test.
    commit_with(doc, CommitOptions{});
    EventLog log(doc);
    ASSERT_TRUE(text.insert(0, "a", PosUnit::Unicode).has_value());
    ASSERT_TRUE(text.insert(1, "b", PosUnit::Unicode).has_value());
    // The second insert starts at 1, right where the first ended, so one hint at 0 with length 2
    // stands for both.
    EXPECT_EQ(hints(), (std::vector<EventHint>{EventHint::InsertText{0, 2, 2, {}}}));
    // In "abhello world" position 8 is before the w, far from the end of the last insert at 2, so
    // a new hint starts.
    ASSERT_TRUE(text.insert(8, "c", PosUnit::Unicode).has_value());
    EXPECT_EQ(hints().size(), 2u);

    // The retain is 8 - 2 = 6, counted from the end of the inserted "ab". The unchanged rest after
    // "c" is not listed.
    TextDeltaRope expected;
    expected.push_insert(StringSlice::owned("ab"));
    expected.push_retain(6);
    expected.push_insert(StringSlice::owned("c"));
    {
        const TextDeltaRope diff = committed_diff(log);
        EXPECT_EQ(diff, expected) << debug(diff);
    }
    EXPECT_EQ(text_of(text), "abhello cworld");
}

TEST_F(AttachedText, BackspacesCommitAsOneDelete) {
    fill("abcdefgh");
    commit_with(doc, CommitOptions{});
    EventLog log(doc);
    ASSERT_TRUE(text.delete_(5, 1, PosUnit::Unicode).has_value());
    ASSERT_TRUE(text.delete_(4, 1, PosUnit::Unicode).has_value());
    // The hint starts at the first position deleted, 5, and runs backwards. The event has no
    // direction: it retains up to the lower end, 4, and deletes 2 characters from there.
    EXPECT_EQ(hints(), (std::vector<EventHint>{EventHint::DeleteText{2, DeleteSpan{5, -2}}}));
    TextDeltaRope expected;
    expected.push_retain(4);
    expected.push_delete(2);
    {
        const TextDeltaRope diff = committed_diff(log);
        EXPECT_EQ(diff, expected) << debug(diff);
    }
    EXPECT_EQ(text_of(text), "abcdgh");
}

TEST_F(AttachedText, MarkRecordsAStyleAndCommitsItsRange) {
    fill("abcd");
    commit_with(doc, CommitOptions{});
    EventLog log(doc);
    ASSERT_TRUE(text.mark(1, 3, "bold", yes(), PosUnit::Unicode).has_value());
    // The hint carries the range and the value, and a separate end hint follows it, matching the
    // pair of start and end operations checked below.
    EXPECT_EQ(hints(), (std::vector<EventHint>{EventHint::Mark{1, 3, InternalString("bold"), yes()},
                                               EventHint::MarkEnd{}}));
    const std::vector<ListOpContent> recorded = ops();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0], ListOpContent(ListOpContent::StyleStart{1, 3, InternalString("bold"),
                                                                   yes(), TextStyleInfo(0x84)}));
    EXPECT_EQ(recorded[1], ListOpContent(ListOpContent::StyleEnd{}));
    // Typing inside the styled range takes the style, in the hint and in the event.
    ASSERT_TRUE(text.insert(2, "X", PosUnit::Unicode).has_value());
    // The insert hint holds the styles in force at position 2, inside the range [1, 3), so the
    // event can show the new character as bold without a further mark.
    EXPECT_EQ(hints().back(), EventHint(EventHint::InsertText{2, 1, 1, bold()}));

    // Mark and insert fall into one transaction and so into one diff. The existing b and c appear
    // as retains that add bold, X arrives with its style, and the plain d at the end is left out.
    TextDeltaRope expected;
    expected.push_retain(1);
    expected.push_retain(1, TextMeta{bold()});
    expected.push_insert(StringSlice::owned("X"), TextMeta{bold()});
    expected.push_retain(1, TextMeta{bold()});
    {
        const TextDeltaRope diff = committed_diff(log);
        EXPECT_EQ(diff, expected) << debug(diff);
    }
    EXPECT_EQ(text.to_delta(), (std::vector<TextDelta>{ins("a"), ins("bXc", bold()), ins("d")}));
}

TEST_F(AttachedText, DeletingAcrossAStyleRecordsOnePieceAtATimeLastFirst) {
    fill("ab cd ef");
    ASSERT_TRUE(text.mark(3, 5, "bold", yes(), PosUnit::Unicode).has_value());
    // Counted in operations, not characters: the typed text is one operation and the mark adds
    // two.
    const size_t before = ops().size();
    // Removes " cd " as characters 2 to 6. The anchors at entities 3 and 6 lie within that stretch
    // but must survive, which splits the delete into three.
    ASSERT_TRUE(text.delete_(2, 4, PosUnit::Unicode).has_value());
    const std::vector<ListOpContent> recorded = ops();
    ASSERT_EQ(recorded.size(), before + 3);
    // Entities: a b _ [ c d ] _ e f; the pieces are [2, 3), [4, 6) and [7, 8).
    const int64_t starts[] = {7, 4, 2};
    const int64_t lens[] = {1, 2, 1};
    // Working from the back keeps the earlier positions valid: removing entity 7 does not move [4,
    // 6), and removing that does not move 2.
    for (size_t i = 0; i < 3; ++i) {
        const auto* del = recorded[before + i].get<ListOpContent::Delete>();
        ASSERT_NE(del, nullptr);
        EXPECT_EQ(del->span.span, (DeleteSpan{starts[i], lens[i]}));
    }
    EXPECT_EQ(text_of(text), "abef");
    // Ten entities less the four deleted characters leave a, b, e, f and the two anchors.
    EXPECT_EQ(text.len_in_unit(PosUnit::Entity), 6u);  // both anchors stay
}

TEST_F(AttachedText, MarkSkipsWhatChangesNothing) {
    fill("hello");
    const auto mark = [&] { return text.mark(0, 5, "bold", yes(), PosUnit::Unicode); };
    const auto unmark = [&] { return text.unmark(0, 5, "bold", PosUnit::Unicode); };
    const uint64_t start = doc.pending_txn_len();
    // Nothing is bold yet, so the removal has nothing to change and records no operation.
    ASSERT_TRUE(unmark().has_value());
    EXPECT_EQ(doc.pending_txn_len(), start);
    ASSERT_TRUE(mark().has_value());
    // A mark adds two to the transaction, its start and its end; repeating it with the same value
    // adds nothing.
    EXPECT_EQ(doc.pending_txn_len(), start + 2);
    ASSERT_TRUE(mark().has_value());
    EXPECT_EQ(doc.pending_txn_len(), start + 2);
    ASSERT_TRUE(unmark().has_value());
    EXPECT_EQ(doc.pending_txn_len(), start + 4);
    const std::vector<ListOpContent> recorded = ops();
    // A removal is a mark whose value is null. Its start is the last operation but one, with its
    // end behind it.
    const auto* removal = recorded.at(recorded.size() - 2).get<ListOpContent::StyleStart>();
    ASSERT_NE(removal, nullptr);
    EXPECT_TRUE(removal->value->is_null());
    EXPECT_EQ(recorded.back(), ListOpContent(ListOpContent::StyleEnd{}));
    // A run whose only style was removed reads without attributes.
    EXPECT_EQ(text.to_delta(), std::vector<TextDelta>{ins("hello")});
    // Reading a slice must hide the null value in the same way as reading the whole text does.
    EXPECT_EQ(text.slice(0, 5, PosUnit::Unicode).value(), std::vector<TextDelta>{ins("hello")});
}

TEST_F(AttachedText, StyleConfigurationGivesTheInfo) {
    struct Case {
        std::string key;
        std::optional<ExpandType> configured;  // as the entry of "style"
        std::optional<ExpandType> fallback;
        std::optional<uint8_t> mark_info, unmark_info;
    };
    // Before and After give the same info for a mark and its removal, while Both and None trade
    // places: Both marks with 0x86 and removes with 0x80, None the reverse. The key "style:42"
    // finds the entry "style". A key without an entry takes the fallback, and without a fallback
    // the mark is refused.
    const Case cases[] = {
        {"style", ExpandType::Before, {}, 0x82, 0x82},
        {"style", ExpandType::After, {}, 0x84, 0x84},
        {"style", ExpandType::Both, {}, 0x86, 0x80},
        {"style", ExpandType::None, {}, 0x80, 0x86},
        {"style:42", ExpandType::Both, {}, 0x86, 0x80},
        {"other", ExpandType::Both, ExpandType::None, 0x80, 0x86},
        {"other", ExpandType::Both, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A document per case, because the configuration belongs to the document and is replaced
        // before the first mark.
        const VornDoc fresh = auto_doc();
        StyleConfigMap config;
        if (c.configured) config.insert(InternalString("style"), *c.configured);
        config.set_default_style(c.fallback);
        fresh->config.text_styles->replace(config);
        const TextHandler t = get_text(fresh, "t");
        ASSERT_TRUE(t.insert(0, "abc", PosUnit::Unicode).has_value());
        const Result<void, VornError> marked = t.mark(0, 2, c.key, yes(), PosUnit::Unicode);
        // A missing mark info stands for a refused mark. Such a case ends here, as there are no
        // style operations to inspect.
        if (!c.mark_info) {
            EXPECT_EQ(marked.error(),
                      VornError(VornError::StyleConfigMissing{InternalString(c.key)}));
            EXPECT_EQ(marked.error().message(),
                      "Style configuration missing for \"(InternalString(\"other\"))\". Please "
                      "provide the style configuration using `configTextStyle` on your Vorn doc.");
            continue;
        }
        ASSERT_TRUE(marked.has_value()) << debug(marked.error());
        ASSERT_TRUE(t.unmark(0, 2, c.key, PosUnit::Unicode).has_value());
        // The lock stays held to the end of the loop body because `recorded` refers into the
        // transaction.
        auto slot = fresh->txn->lock();
        const std::vector<Op>& recorded = (*slot)->local_ops();
        // The insert, then a start and an end for the mark and again for the removal; the two
        // starts are therefore at 1 and 3.
        ASSERT_EQ(recorded.size(), 5u);
        const auto info = [&](size_t i) {
            return recorded[i].content.get<ListOpContent>()->get<ListOpContent::StyleStart>()->info;
        };
        EXPECT_EQ(info(1), TextStyleInfo(*c.mark_info));
        EXPECT_EQ(info(3), TextStyleInfo(*c.unmark_info));
    }
}

TEST_F(AttachedText, MarkErrors) {
    fill(
        "a\xF0\x9F\x98\x80"
        "b");  // 3 scalar values, 4 UTF-16 units
    // Marks and removals both refuse an empty range and a reversed one.
    const VornError start_end = VornError::ArgErr{"Start must be less than end"};
    EXPECT_EQ(text.mark(1, 1, "bold", yes(), PosUnit::Unicode).error(), start_end);
    EXPECT_EQ(text.unmark(2, 1, "bold", PosUnit::Unicode).error(), start_end);
    EXPECT_EQ(
        text.mark(0, 1, "bold", VornValue::from_container(text.id()), PosUnit::Unicode).error(),
        VornError(VornError::ArgErr{
            "Cannot use a VornValue::Container as a regular value. To create a child container, "
            "use insert_container/set_container, or ensure_mergeable_* on maps for mergeable "
            "children"}));
    // The same text has a different length in each unit, and the error reports the one of the
    // call: 3 scalar values but 4 UTF-16 units.
    expect_out_of_bound(text.mark(0, 4, "bold", yes(), PosUnit::Unicode), 4, 3);
    expect_out_of_bound(text.mark(0, 5, "bold", yes(), PosUnit::Utf16), 5, 4);
    // The emoji takes UTF-16 units 1..3, so an end at 2 would cut it in half.
    EXPECT_EQ(text.mark(0, 2, "bold", yes(), PosUnit::Utf16).error(),
              VornError(VornError::UTF16InUnicodeCodePoint{2}));
    // Only the three typed characters are pending; none of the refused marks has added anything.
    EXPECT_EQ(doc.pending_txn_len(), 3u);
    EXPECT_TRUE(text.mark(0, 3, "bold", yes(), PosUnit::Unicode).has_value());
    // In UTF-16 the b is 3..4, after one unit for a and two for the emoji. It is also covered by
    // the bold mark, so it reads with both styles.
    EXPECT_TRUE(text.mark(3, 4, "italic", yes(), PosUnit::Utf16).has_value());
    EXPECT_EQ(text.to_delta(),
              (std::vector<TextDelta>{ins("a\xF0\x9F\x98\x80", bold()),
                                      ins("b", {{{"bold", yes()}, {"italic", yes()}}})}));
}

TEST_F(AttachedText, InsertWithAttributesListsTheOverrides) {
    fill("abcd");
    ASSERT_TRUE(text.mark(0, 4, "bold", yes(), PosUnit::Unicode).has_value());
    ASSERT_TRUE(text.mark(0, 4, "italic", yes(), PosUnit::Unicode).has_value());
    const TextHandler plain = get_text(doc, "plain");
    ASSERT_TRUE(plain.insert(0, "abcd", PosUnit::Unicode).has_value());
    // The test does not rely on the order of the returned overrides, so the list is sorted by key
    // before the comparison.
    const auto sorted = [](std::vector<StyleOverride> list) {
        std::sort(list.begin(), list.end(),
                  [](const auto& a, const auto& b) { return a.key.as_str() < b.key.as_str(); });
        return list;
    };
    const InternalString b("bold"), i("italic"), u("underline");
    struct Case {
        const TextHandler* target;
        uint64_t pos;
        StyleMap attributes;
        std::vector<StyleOverride> expected;
    };
    // An override is listed only where the wanted attributes differ from the styles in force at
    // the position. With bold and italic in force and only bold wanted, italic is listed as null.
    // Asking for bold 2 and the italic already present lists just the new bold value. Without
    // styles in force, an empty map needs no overrides.
    const Case cases[] = {
        {&text, 2, bold(), {{i, VornValue::null()}}},
        {&text, 2, {}, {{b, VornValue::null()}, {i, VornValue::null()}}},
        {&text,
         2,
         {{"bold", VornValue::from_i64(2)}, {"italic", yes()}},
         {{b, VornValue::from_i64(2)}}},
        {&plain, 1, {{"underline", yes()}}, {{u, yes()}}},
        {&plain, 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        // The caller holds the transaction lock and passes the open transaction in; the lock ends
        // with the loop body. Each call does insert its X, but position 2 stays inside the styled
        // text and 1 inside the plain one, so the later cases still hold.
        auto slot = doc->txn->lock();
        const Result<std::vector<StyleOverride>, VornError> answer =
            c.target->insert_with_txn_and_attr(**slot, c.pos, "X", &c.attributes, PosUnit::Event);
        ASSERT_TRUE(answer.has_value()) << debug(answer.error());
        EXPECT_EQ(sorted(*answer), c.expected);
    }
    // At entity 0 of a styled text no style is in force.
    {
        // The block releases the lock before hints() below takes it again.
        auto slot = doc->txn->lock();
        ASSERT_TRUE(text.insert_with_txn(**slot, 0, "Y", PosUnit::Unicode).has_value());
    }
    EXPECT_EQ(hints().back(), EventHint(EventHint::InsertText{0, 1, 1, {}}));
}

TEST_F(AttachedText, TransactionFormsRefuseADetachedText) {
    const TextHandler detached = detached_text("abc");
    const VornError misuse = VornError::MisuseDetachedContainer{"inner_state"};
    // Held for the whole test because `txn` refers into the locked slot.
    auto slot = doc->txn->lock();
    Transaction& txn = **slot;
    EXPECT_EQ(detached.insert_with_txn(txn, 0, "x", PosUnit::Unicode).error(), misuse);
    EXPECT_EQ(detached.insert_with_txn_and_attr(txn, 0, "x", nullptr, PosUnit::Bytes).error(),
              misuse);
    EXPECT_EQ(detached.delete_with_txn(txn, 0, 1, PosUnit::Unicode).error(), misuse);
    EXPECT_EQ(detached.mark_with_txn(txn, 0, 1, "bold", yes(), PosUnit::Unicode).error(), misuse);
    const std::vector<TextDelta> delta{ins("x")};
    EXPECT_EQ(detached.apply_delta_with_txn(txn, delta).error(), misuse);
    // The form without a transaction gives a different error, as it has no support for detached
    // texts at all.
    EXPECT_EQ(detached.apply_delta(delta).error(),
              VornError(VornError::NotImplemented{"`apply_delta` on a detached text container"}));
    EXPECT_EQ(text_of(detached), "abc");
    // The refusals must come before anything is recorded, so both the detached text and the
    // transaction stay untouched.
    EXPECT_TRUE(txn.local_ops().empty());
}

TEST(TextOnADetachedDocument, EditsAreRefused) {
    const VornDoc doc = VornDoc::new_doc();
    const TextHandler text = get_text(doc, "t");
    // The handler is attached, but its document is now marked as detached, so an edit has no
    // automatic transaction to go into. Both the plain insert and the delta must report this and
    // leave text and transaction empty.
    doc->detached.store(true);
    const VornError refused = VornError::AutoCommitNotStarted{};
    EXPECT_EQ(text.insert(0, "a", PosUnit::Unicode).error(), refused);
    const std::vector<TextDelta> delta{ins("a")};
    EXPECT_EQ(text.apply_delta(delta).error(), refused);
    EXPECT_EQ(text_of(text), "");
    EXPECT_EQ(doc.pending_txn_len(), 0u);
}

TEST(TextDetachedStyles, MarkAndUnmarkApplyAtOnce) {
    const TextHandler text = detached_text("hello");
    ASSERT_TRUE(text.mark(1, 3, "bold", yes(), PosUnit::Unicode).has_value());
    // Without a document there is no transaction or style configuration here; the marks take
    // effect directly in the text, and reads see them at once.
    EXPECT_EQ(text.to_delta(), (std::vector<TextDelta>{ins("h"), ins("el", bold()), ins("lo")}));
    ASSERT_TRUE(text.mark(0, 2, "color", VornValue::from_str("red"), PosUnit::Unicode));
    ASSERT_TRUE(text.unmark(1, 3, "bold", PosUnit::Unicode).has_value());
    // Colour covers "he". Removing bold from "el" leaves the l without styles, so it joins "lo" in
    // one plain run.
    EXPECT_EQ(
        text.to_delta(),
        (std::vector<TextDelta>{ins("he", {{{"color", VornValue::from_str("red")}}}), ins("llo")}));
    // Styles of a detached text grow after their end.
    ASSERT_TRUE(text.insert(2, "X", PosUnit::Unicode).has_value());
    EXPECT_EQ(text_of(text), "heXllo");
    EXPECT_EQ(text.slice(2, 3, PosUnit::Unicode).value(),
              std::vector<TextDelta>{ins("X", {{{"color", VornValue::from_str("red")}}})});
    EXPECT_EQ(text.mark(1, 1, "bold", yes(), PosUnit::Unicode).error(),
              VornError(VornError::ArgErr{"Start must be less than end"}));
    // The text is 6 long since the X was typed, so an end of 7 is one too far.
    expect_out_of_bound(text.mark(0, 7, "bold", yes(), PosUnit::Unicode), 7, 6);
}

TEST_F(AttachedText, ApplyingDeltas) {
    struct Case {
        std::string start;
        bool bold_start;
        std::vector<TextDelta> delta;
        std::vector<TextDelta> expected;
        std::optional<VornError> error;  // OutOfBound compared by its position and length
        uint64_t bound_pos = 0, bound_len = 0;
    };
    const StyleMap both{{"bold", yes()}, {"italic", yes()}};
    // An insert's attributes are its complete styles: a plain X typed inside bold text reads
    // without bold, and an italic one is not bold as well. A styled retain that starts at the end
    // of the text adds a newline to carry its style. Steps before a failing one stay applied,
    // which is why the x typed ahead of the empty styled retain is still there. Retaining kMax and
    // then 1 more would overflow and is refused at kMax.
    const Case cases[] = {
        {"", false, {ins("abc", bold())}, {ins("abc", bold())}, {}},
        {"ab", false, {keep(2), keep(1, bold())}, {ins("ab"), ins("\n", bold())}, {}},
        // The second newline is typed after the bold one, whose style grows after its end.
        {"ab",
         false,
         {keep(2), keep(1, bold()), keep(1, italic())},
         {ins("ab"), ins("\n", bold()), ins("\n", both)},
         {}},
        {"abcd", true, {keep(2), ins("X")}, {ins("ab", bold()), ins("X"), ins("cd", bold())}, {}},
        {"abcd",
         true,
         {keep(2), ins("X", italic())},
         {ins("ab", bold()), ins("X", italic()), ins("cd", bold())},
         {}},
        {"abc", false, {keep(1), drop(1)}, {ins("ac")}, {}},
        {"abc", false, {keep(1), drop(1), ins("X")}, {ins("aXc")}, {}},
        {"abc", false, {keep(1, bold()), keep(1, {StyleMap{}})}, {ins("a", bold()), ins("bc")}, {}},
        {"abc",
         false,
         {ins("x"), keep(0, bold())},
         {ins("xabc")},
         VornError::ArgErr{"Start must be less than end"}},
        // A styled retain far past the end is refused rather than padded with newlines.
        {"ab", false, {keep(5), keep(1, bold())}, {ins("ab")}, std::nullopt, 5, 2},
        {"ab",
         false,
         {keep(uint64_t{1} << 40), keep(1, bold())},
         {ins("ab")},
         std::nullopt,
         uint64_t{1} << 40,
         2},
        {"ab", false, {keep(kMax), keep(1)}, {ins("ab")}, std::nullopt, kMax, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        const TextHandler t = get_text(doc, "t" + std::to_string(&c - cases));
        // A root text without content is left untouched, so the first case applies its delta to an
        // empty text.
        if (!c.start.empty()) {
            ASSERT_TRUE(t.insert(0, c.start, PosUnit::Unicode).has_value());
        }
        if (c.bold_start) {
            // size() counts bytes and serves as a character count only because the start texts in
            // the table are ASCII.
            ASSERT_TRUE(t.mark(0, c.start.size(), "bold", yes(), PosUnit::Unicode).has_value());
        }
        const Result<void, VornError> result = t.apply_delta(c.delta);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
        } else if (c.bound_pos) {
            expect_out_of_bound(result, c.bound_pos, c.bound_len);
        } else {
            EXPECT_TRUE(result.has_value()) << debug(result.error());
        }
        // Read after refused deltas too, since their effect on the text is part of what the table
        // fixes.
        EXPECT_EQ(t.to_delta(), c.expected);
    }
}

TEST_F(AttachedText, ReadingStyledRuns) {
    fill(kMixed);
    // Styles just the é, which takes bytes 2..4 but a single place in the other units.
    ASSERT_TRUE(text.mark(2, 3, "bold", yes(), PosUnit::Unicode).has_value());
    const std::string e = "\xC3\xA9";
    struct Case {
        uint64_t start, end;
        PosUnit unit;
        std::vector<TextDelta> expected;
        std::optional<VornError> error;  // OutOfBound compared by position and length
        uint64_t bound_pos = 0, bound_len = 0;
    };
    // A slice cuts runs at its ends: 1..3 gives the space and the bold é. Equal ends return
    // nothing without a bounds check, even at 99, and reversed ends have an error of their own.
    // Otherwise both ends must lie within the text and on character boundaries.
    const Case cases[] = {
        {0, 5, PosUnit::Unicode, {ins("a "), ins(e, bold()), ins(" \xF0\x9F\x98\x80")}, {}},
        {2, 4, PosUnit::Bytes, {ins(e, bold())}, {}},
        {1, 3, PosUnit::Event, {ins(" "), ins(e, bold())}, {}},
        {4, 6, PosUnit::Utf16, {ins("\xF0\x9F\x98\x80")}, {}},
        {99, 99, PosUnit::Unicode, {}, {}},
        {4, 2, PosUnit::Unicode, {}, VornError::EndIndexLessThanStartIndex{4, 2}},
        {0, 3, PosUnit::Bytes, {}, VornError::UTF8InUnicodeCodePoint{3}},
        {5, 6, PosUnit::Utf16, {}, VornError::UTF16InUnicodeCodePoint{5}},
        {0, 6, PosUnit::Unicode, {}, std::nullopt, 6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << ".." << c.end << " " << debug(c.unit));
        const Result<std::vector<TextDelta>, VornError> runs = text.slice(c.start, c.end, c.unit);
        if (c.error) {
            ASSERT_FALSE(runs.has_value());
            EXPECT_EQ(runs.error(), *c.error);
        } else if (c.bound_pos) {
            ASSERT_FALSE(runs.has_value());
            // Wraps the error again because the helper takes a result without a value type.
            expect_out_of_bound(std::unexpected(runs.error()), c.bound_pos, c.bound_len);
        } else {
            ASSERT_TRUE(runs.has_value()) << debug(runs.error());
            EXPECT_EQ(*runs, c.expected);
        }
    }
    // The same runs as plain values: a run without styles has no "attributes" entry, and an empty
    // text gives an empty list.
    EXPECT_EQ(text.get_delta(),
              VornValue::from_list({
                  VornValue::from_map({{"insert", VornValue::from_str("a ")}}),
                  VornValue::from_map({{"insert", VornValue::from_str(e)},
                                       {"attributes", VornValue::from_map({{"bold", yes()}})}}),
                  VornValue::from_map({{"insert", VornValue::from_str(" \xF0\x9F\x98\x80")}}),
              }));
    EXPECT_EQ(get_text(doc, "empty").get_delta(), VornValue::from_list({}));
}

TEST_F(AttachedText, ADetachedTextAttachesWithItsStyles) {
    const TextHandler detached = detached_text("hello world");
    ASSERT_TRUE(detached.mark(0, 5, "bold", yes(), PosUnit::Unicode).has_value());
    ASSERT_TRUE(detached.mark(3, 8, "italic", yes(), PosUnit::Unicode).has_value());
    const std::vector<TextDelta> content = detached.to_delta();
    // Bold over [0, 5) and italic over [3, 8) give "hel", "lo" with both, " wo" and the plain
    // "rld".
    ASSERT_EQ(content.size(), 4u);

    // Inserting makes an attached copy and returns its handler. Later edits must go through that
    // one, as the handler passed in remains a separate detached text.
    const Result<Handler, VornError> placed =
        get_map(doc, "m").insert_container("body", Handler(detached));
    ASSERT_TRUE(placed.has_value()) << debug(placed.error());
    ASSERT_NE(placed->as_text(), nullptr);
    const TextHandler copy = *placed->as_text();
    EXPECT_TRUE(copy.is_attached());
    EXPECT_EQ(copy.to_delta(), content);

    // The two go their own ways afterwards.
    ASSERT_TRUE(detached.insert(0, "X", PosUnit::Unicode).has_value());
    EXPECT_EQ(copy.to_delta(), content);

    // An attached text is copied too, into a container of its own.
    const Result<Handler, VornError> again = get_list(doc, "l").insert_container(0, Handler(copy));
    ASSERT_TRUE(again.has_value()) << debug(again.error());
    // The delete goes to the second copy only; the text it was copied from keeps its content and
    // styles.
    ASSERT_TRUE(again->as_text()->delete_(0, 5, PosUnit::Unicode).has_value());
    EXPECT_EQ(copy.to_delta(), content);
    EXPECT_EQ(text_of(*again->as_text()), " world");
}

TEST_F(AttachedText, CursorsNameTheCharacterAtThePosition) {
    // "abcd" is this document's first edit, so its characters have the counters 0 to 3, which the
    // expected ids rely on.
    const PeerID peer = doc.peer_id();
    fill("abcd");
    const TextHandler empty = get_text(doc, "empty");
    struct Case {
        const TextHandler* target;
        uint64_t pos;
        Side side;
        std::optional<ID> anchor;
        Side expected_side;
        uint64_t origin;
    };
    // Inside the text a cursor names the character at the position and keeps the side asked for.
    // At or past the end there is no character to name: the position is cut to the length, 10
    // becoming 4, and the side becomes Right. In an empty text Middle turns into Left, while Right
    // stays.
    const Case cases[] = {
        {&text, 2, Side::Left, ID{peer, 2}, Side::Left, 2},
        {&text, 2, Side::Middle, ID{peer, 2}, Side::Middle, 2},
        {&text, 0, Side::Right, ID{peer, 0}, Side::Right, 0},
        {&text, 4, Side::Left, std::nullopt, Side::Right, 4},
        {&text, 10, Side::Middle, std::nullopt, Side::Right, 4},
        {&empty, 0, Side::Middle, std::nullopt, Side::Left, 0},
        {&empty, 0, Side::Right, std::nullopt, Side::Right, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        // No text is styled yet, so both ways of counting positions must give the same cursor.
        for (const bool event_unit : {false, true}) {
            const std::optional<Cursor> cursor = c.target->get_cursor(c.pos, c.side, event_unit);
            ASSERT_TRUE(cursor);
            EXPECT_EQ(*cursor, (Cursor{c.anchor, c.target->id(), c.expected_side, c.origin}));
        }
    }
    // Style anchors take no position: the cursor still names the character.
    ASSERT_TRUE(text.mark(1, 3, "bold", yes(), PosUnit::Unicode).has_value());
    EXPECT_EQ(text.get_cursor(1, Side::Left, true)->id, (ID{peer, 1}));
    EXPECT_EQ(text.get_cursor(3, Side::Left, true)->id, (ID{peer, 3}));
    // A detached text has no ids for a cursor to name, so none is returned.
    EXPECT_EQ(detached_text("abcd").get_cursor(1, Side::Left, true), std::nullopt);

    const TextHandler named = get_text(doc, "text");
    ASSERT_TRUE(named.insert(0, "12345", PosUnit::Unicode).has_value());
    const std::optional<Cursor> end = named.get_cursor(5, Side::Left, true);
    ASSERT_TRUE(end);
    // Fixes the exact bytes of a cursor at the end of a text, one without a character id, so a
    // change of the encoding cannot go unnoticed.
    EXPECT_EQ(end->encode(), (Bytes{0x00, 0x00, 0x04, 't', 'e', 'x', 't', 0x00, 0x02, 0x05}));
}

}  // namespace
}  // namespace vorn
