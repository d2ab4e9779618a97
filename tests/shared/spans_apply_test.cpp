/*
 * Checks that apply, given an old text, one recorded splice and the marks after the edit, gives
 * the same text, regions, spans and offset tables as building them anew. The helper edit makes the
 * changed document and its matching splice together, so that the two agree. Where a splice does
 * not settle the result or does not fit the text, apply must give nothing rather than a guess.
 * Positions and lengths count characters, not bytes.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/core/model/projection.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/shared/alternatives/text_of.h"
#include "penloft/shared/spans/apply.h"
#include "penloft/shared/text/utf8.h"
#include "tests/core/doc_builders.h"

namespace penloft::shared::spans {
namespace PENLOFT_FILE_LOCAL {

using core::Mark;
using core::MarkRange;
using core::test::alt;
using core::test::id;
using core::test::para;
using core::test::seq;
using core::test::text;

// Gives both the text before an edit and the expected text after it, so the comparison covers
// whatever DocumentText's equality covers.
DocumentText text_of_document(const core::Document& doc) {
    return alternatives::text_of(doc.root, doc.configuration, doc.marks);
}

// An edit of one text node made by hand, as the session records it.
struct Edit {
    // Must name a text node of the document; edit uses the node it finds without a check.
    uint64_t node;
    uint64_t offset;
    uint64_t removed;
    std::string inserted;
};

// The node's marks after an edit; left as they were when absent.
using MarksAfter = std::optional<std::vector<MarkRange>>;

struct Edited {
    core::Document doc;
    TextSplice splice;
};

// Takes the document by value, so the caller's copy stays as the state before the edit. The
// projection is built first because the splice's position refers to the old text.
Edited edit(core::Document doc, const Edit& e, const MarksAfter& marks = std::nullopt) {
    const core::Projection projection = core::Projection::build(doc.root, doc.configuration);
    TextSplice splice;
    splice.node = id(e.node);
    splice.offset_in_node = e.offset;
    splice.removed = e.removed;
    splice.inserted = e.inserted;
    // A node in a take that is not in use has no entry here, so its splice keeps the default kind
    // and gets no position or path.
    for (const core::TextEntry& entry : projection.texts) {
        if (entry.node != splice.node) continue;
        splice.kind = 1;
        // Turns an offset in the node into a place in the whole text. With "ab", a take "cd" and
        // "ef", offset 1 in "cd" gives 2 + 1 - 0 = 3.
        splice.position = entry.global.start + e.offset - entry.local.start;
        splice.path = projection.alts_on_path(entry.parents);
    }
    const core::DocNode* node = core::find_node(doc.root, splice.node);
    // Refers into doc.root, so the old length and the new text must be taken before the root is
    // replaced below.
    const core::Rope& was = node->get<core::TextNode>()->text;
    splice.node_length = was.char_count();
    // Offsets in characters become bytes before cutting. Removing 2 characters at 1 from "tåke"
    // keeps byte 0 and goes on from byte 4, as å takes two bytes, which leaves "te".
    std::string now(was.str().substr(0, was.byte_offset(e.offset)));
    now += e.inserted;
    now += was.str().substr(was.byte_offset(e.offset + e.removed));
    doc.root = *core::with_node_replaced(doc.root, splice.node,
                                         core::TextNode{splice.node, core::Rope(now)});
    if (marks) core::set_node_marks(doc.marks, splice.node, *marks);
    return {std::move(doc), std::move(splice)};
}

core::Document marked(core::Document doc, uint64_t node, std::vector<MarkRange> ranges) {
    core::set_node_marks(doc.marks, id(node), std::move(ranges));
    return doc;
}

TEST(SpansApply, MatchesTheTextBuiltAnewAfterTheEdit) {
    const core::Document plain = core::test::document(
        seq(1, {text(2, "one"), para(3), alt(10, {text(11, "tåke"), text(12, "other")}),
                text(4, " after"), para(5), text(6, "last")}));
    // The ranges are half open: 4 to 9 is "hello" and 10 to 13 is "now". Deleting 4 characters at
    // 2 leaves "sallo now", so they become 2 to 5 and 6 to 9.
    const core::Document emphasised =
        marked(core::test::document(seq(1, {text(2, "say hello now"), para(3), text(4, "next")})),
               2, {{4, 9, Mark::Emphasis}, {10, 13, Mark::Strong}});
    const core::Document nested = core::test::document(
        seq(1, {alt(20, {seq(21, {text(22, "ab"), alt(30, {text(31, "X")}), text(23, "cd")})})}));
    const struct {
        const char* name;
        const core::Document& doc;
        Edit edit;
        MarksAfter marks;
    } cases[] = {
        {"typing inside a take", plain, {11, 2, 0, "xx"}, {}},
        {"typing after a region, outside any choice point", plain, {4, 0, 0, "!"}, {}},
        {"typing at a region's start from the text before it", plain, {2, 3, 0, "s"}, {}},
        {"typing a three-byte character", plain, {6, 1, 0, "€"}, {}},
        {"typing an emoji", plain, {2, 0, 0, "😀"}, {}},
        {"deleting a multi-byte character", plain, {11, 1, 2, ""}, {}},
        {"typing in the last block", plain, {6, 4, 0, " words"}, {}},
        {"typing in an emphasised word",
         emphasised,
         {2, 6, 0, "l"},
         std::vector<MarkRange>{{4, 10, Mark::Emphasis}, {11, 14, Mark::Strong}}},
        {"deleting over a span's start",
         emphasised,
         {2, 2, 4, ""},
         std::vector<MarkRange>{{2, 5, Mark::Emphasis}, {6, 9, Mark::Strong}}},
        {"deleting a whole span",
         emphasised,
         {2, 3, 7, ""},
         std::vector<MarkRange>{{3, 6, Mark::Strong}}},
        {"marks beyond the node are clamped",
         emphasised,
         {2, 10, 3, ""},
         std::vector<MarkRange>{{4, 9, Mark::Emphasis}, {10, 13, Mark::Strong}}},
        {"typing in a nested take", nested, {31, 1, 0, "YZ"}, {}},
        {"typing in the outer take after the inner", nested, {23, 0, 0, "-"}, {}},
    };
    for (const auto& c : cases) {
        // The documents are shared between rows; edit works on a copy, so no row sees another's
        // change.
        const Edited edited = edit(c.doc, c.edit, c.marks);
        // The text comes from the document before the edit, the marks from the one after it.
        const auto applied =
            apply(text_of_document(c.doc), std::span(&edited.splice, 1), edited.doc.marks);
        ASSERT_TRUE(applied) << c.name;
        EXPECT_EQ(*applied, text_of_document(edited.doc)) << c.name;
    }
}

TEST(SpansApply, RegionsMoveOnlyWhenTheEditLiesBeforeThem) {
    const core::Document doc =
        core::test::document(seq(1, {text(2, "ab"), alt(10, {text(11, "cd")}), text(3, "ef")}));
    const DocumentText before = text_of_document(doc);
    // The region starts as 2 to 4. Typing inside it moves only its end, typing at 2 from the text
    // before moves both ends, and typing at 4 from the text after moves neither.
    const struct {
        Edit edit;
        uint64_t start;
        uint64_t end;
    } cases[] = {
        {{11, 1, 0, "x"}, 2, 5},
        {{2, 2, 0, "x"}, 3, 5},
        {{3, 0, 0, "x"}, 2, 4},
        {{3, 1, 0, "x"}, 2, 4},
    };
    for (const auto& c : cases) {
        const Edited edited = edit(doc, c.edit);
        const auto applied = apply(before, std::span(&edited.splice, 1), edited.doc.marks);
        ASSERT_TRUE(applied);
        EXPECT_EQ(applied->regions.at(0).start, c.start) << c.edit.node << "@" << c.edit.offset;
        EXPECT_EQ(applied->regions.at(0).end, c.end) << c.edit.node << "@" << c.edit.offset;
    }
}

TEST(SpansApply, TypingIntoAnEmptyTextAtARegionsEdgeGivesNothing) {
    // The empty text of node 2 lies on the region's edge: nothing tells on which side.
    const core::Document doc =
        core::test::document(seq(1, {text(2, ""), alt(10, {text(11, "cd")}), text(3, "")}));
    for (const uint64_t node : {2, 3}) {
        // The region runs from 0 to 2, so node 2 types at its start and node 3 at its end.
        const Edited edited = edit(doc, {node, 0, 0, "x"});
        EXPECT_FALSE(apply(text_of_document(doc), std::span(&edited.splice, 1), edited.doc.marks))
            << node;
    }
}

TEST(SpansApply, TypingWhereTwoStretchesOfOneChoicePointMeetGivesNothing) {
    // Alt 14 shows an empty text on either side of the empty alt 18: three empty regions at one
    // place, two of them alt 14's.
    const core::Document doc = core::test::document(
        seq(1, {text(2, "ab"),
                alt(14, {seq(15, {text(16, ""), alt(18, {text(19, "")}), text(17, "")})})}));
    // Makes sure the document really has the three empty regions, without which the cases below
    // would prove nothing.
    ASSERT_EQ(text_of_document(doc).regions.size(), 3u);
    for (const uint64_t node : {16, 17}) {
        const Edited edited = edit(doc, {node, 0, 0, "xy"});
        EXPECT_FALSE(apply(text_of_document(doc), std::span(&edited.splice, 1), edited.doc.marks))
            << node;
    }
    // Node 19 lies in alt 18, which has only one region at this place, so here the typing has a
    // single possible home and must succeed.
    const Edited inner = edit(doc, {19, 0, 0, "xy"});
    const auto applied = apply(text_of_document(doc), std::span(&inner.splice, 1), inner.doc.marks);
    ASSERT_TRUE(applied);
    EXPECT_EQ(*applied, text_of_document(inner.doc));
}

TEST(SpansApply, SplicesThatCannotBePlacedGiveNothing) {
    const core::Document doc = core::test::document(seq(1, {text(2, "abc")}));
    const DocumentText before = text_of_document(doc);
    // Removes 2 characters at position 2, which would end at 4 in a text of 3.
    const TextSplice beyond{1, 2, id(2), "x", {}, 2, 2, 3};
    // An offset of 2 in a node at position 1 would put the node's start before the text.
    const TextSplice node_offset_past_position{1, 1, id(2), "x", {}, 2, 0, 3};
    // The text itself has 3 characters to remove, but the splice says its node held only 2.
    const TextSplice removing_more_than_the_node{1, 0, id(2), "", {}, 0, 3, 2};
    // No region of the text belongs to alt 99.
    const TextSplice unknown_alt{1, 1, id(2), "x", {id(99)}, 1, 0, 3};
    for (const TextSplice& splice :
         {beyond, node_offset_past_position, removing_more_than_the_node, unknown_alt})
        EXPECT_FALSE(apply(before, std::span(&splice, 1), doc.marks)) << splice.position;
}

TEST(SpansApply, UnshownEditsChangeNothingAndTheInputStays) {
    const core::Document doc = core::test::document(
        seq(1, {text(2, "shown"), alt(10, {text(11, "in use"), text(12, "hidden")})}));
    const DocumentText before = text_of_document(doc);
    const DocumentText copy = before;
    const Edited hidden = edit(doc, {12, 0, 0, "zz"});
    // Node 12 is in the take not in use, so edit found no entry for it.
    EXPECT_EQ(hidden.splice.kind, 0u);
    EXPECT_EQ(apply(before, std::span(&hidden.splice, 1), hidden.doc.marks), before);

    const Edited shown = edit(doc, {2, 5, 0, "!"});
    ASSERT_TRUE(apply(before, std::span(&shown.splice, 1), shown.doc.marks));
    // The edit before this one changed nothing, so only the shown edit can prove that apply leaves
    // its input alone.
    EXPECT_EQ(before, copy);
}

TEST(SpansApply, OffsetTablesFollowMultiByteCharacters) {
    const core::Document doc = core::test::document(seq(1, {text(2, "ab")}));
    const Edited euro = edit(doc, {2, 1, 0, "€"});
    const auto with_euro = apply(text_of_document(doc), std::span(&euro.splice, 1), euro.doc.marks);
    ASSERT_TRUE(with_euro);
    // An entry holds a wide character's index and the running sum of extra units up to and
    // including it. In "a€b" the euro sign is character 1 and takes 3 bytes, 2 more than one; in
    // UTF-16 it is a single unit, so that table stays empty.
    EXPECT_EQ(with_euro->utf8.entries, (std::vector<OffsetEntry>{{1, 2}}));
    EXPECT_TRUE(with_euro->utf16.entries.empty());

    const Edited emoji = edit(euro.doc, {2, 0, 0, "😀"});
    const auto with_emoji = apply(*with_euro, std::span(&emoji.splice, 1), emoji.doc.marks);
    ASSERT_TRUE(with_emoji);
    // In "😀a€b" the emoji adds 3 bytes at index 0, and the euro sign, now at index 2, brings the
    // sum to 5. The emoji takes two UTF-16 units, hence one extra.
    EXPECT_EQ(with_emoji->utf8.entries, (std::vector<OffsetEntry>{{0, 3}, {2, 5}}));
    EXPECT_EQ(with_emoji->utf16.entries, (std::vector<OffsetEntry>{{0, 1}}));

    const Edited removed = edit(emoji.doc, {2, 0, 1, ""});
    const auto without = apply(*with_emoji, std::span(&removed.splice, 1), removed.doc.marks);
    ASSERT_TRUE(without);
    // Removing the emoji must take back both its index and its 3 bytes from the later entry: {2,
    // 5} becomes {1, 2}.
    EXPECT_EQ(without->utf8.entries, (std::vector<OffsetEntry>{{1, 2}}));
    EXPECT_TRUE(without->utf16.entries.empty());
}

}  // namespace
}  // namespace penloft::shared::spans
