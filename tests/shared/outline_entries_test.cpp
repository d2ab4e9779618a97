// The outline of a document: its blocks, lists, choice points and takes as entries with their
// ids, texts, nesting and covered nodes, and the lookups over them.
#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../core/doc_builders.h"
#include "outline_support.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/shared/outline/entries.h"
#include "penloft/shared/outline/node_text.h"
#include "penloft/shared/outline/refresh_texts.h"

namespace penloft::shared::outline {
namespace PENLOFT_FILE_LOCAL {

using core::AltNode;
using core::DocNode;
using core::Document;
using core::Ulid;
using namespace core::test;
using core::test::document;  // not the namespace penloft::shared::document
using test::drawn;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// An entry's id is a prefix for its kind followed by the full id of one of its nodes, so
// id_text("block-", 5) is the id of the block whose first text is node 5. The tests use "block-",
// "list-", "variant-" for choice points and "alternative-" for takes.
std::string id_text(const char* prefix, uint64_t n) {
    return prefix + id(n).to_string();
}

// Labels belong to the takes by position: {std::nullopt, "early"} labels only the second take. A
// name of std::nullopt means unnamed, which is not the same as an empty name.
DocNode named_alt(uint64_t n, std::vector<DocNode> takes, std::optional<std::string> name,
                  std::vector<std::optional<std::string>> labels = {}) {
    return AltNode{id(n), std::move(takes), std::move(labels), std::move(name)};
}

TEST(OutlineEntries, AnEmptyDocumentHasNoEntries) {
    // The root seq gives no entry of its own, so a seq without children leaves the list empty, and
    // both lookups built from it are empty too.
    const auto list = entries(document(seq(1, {})));
    EXPECT_TRUE(list.empty());
    const auto found = lookups(list);
    EXPECT_TRUE(found.by_node.empty());
    EXPECT_TRUE(found.by_id.empty());
}

TEST(OutlineEntries, ALoneTextIsAParagraphWithoutMarker) {
    // The root here is the text itself, with no seq around it and no marker before it. The id
    // therefore comes from the text node, and the text is the only covered node.
    const auto list = entries(document(text(5, "Only this")));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, id_text("block-", 5));
    EXPECT_EQ(list[0].marker(), std::nullopt);
    EXPECT_TRUE(list[0].kind.is<EntryKind::Paragraph>());
    EXPECT_EQ(list[0].text, "Only this");
    EXPECT_THAT(list[0].nodes.covered(), ElementsAre(id(5)));
}

TEST(OutlineEntries, BlocksAreCutAtMarkerRuns) {
    // Text before any marker, a section marker run into an item marker, two sections of levels
    // 3 and 2 in a row, and a marker run at the very end.
    const Document doc =
        document(seq(1, {text(2, "Before"), section(3, 1), item(4, true, 1), text(5, "Title"),
                         section(6, 3), section(7, 2), text(8, "Second"),
                         seq(9, {para(10), text(11, "nested seq")}), para(12), para(13)}));
    // Markers in a row open one block, not several. In the run 3, 4 the section wins over the
    // item, and in the run 6, 7 the block gets level 2 from section 7. The run 12, 13 at the end
    // has no text after it and gives no entry.
    const auto list = entries(doc);
    EXPECT_THAT(drawn(list), ElementsAre("Paragraph: Before", "Heading 1: Title",
                                         "  Heading 2: Second", "    Paragraph: nested seq"));
    EXPECT_EQ(list[0].marker(), std::nullopt);
    // The marker kept is the first of its run: 3 for the run 3, 4, and 6 for the run 6, 7,
    // although the level shown for the latter is that of 7.
    EXPECT_EQ(list[1].marker(), id(3));
    // Item marker 4, the second of the run, is not among the covered nodes.
    EXPECT_THAT(list[1].nodes.covered(), ElementsAre(id(3), id(5)));
    EXPECT_EQ(list[2].marker(), id(6));
    // The id comes from the block's first text, 11, and not from the seq 9 around it or its marker
    // 10.
    EXPECT_EQ(list[3].id, id_text("block-", 11));
}

TEST(OutlineEntries, HeadingsNestByLevel) {
    // A heading closes the open headings of its own level or deeper and nests under what is left.
    // Section 12 of level 3 skips a level and still sits directly under "Two"; section 14 of level
    // 2 then closes it and becomes its sibling at the same depth.
    const Document doc = document(
        seq(1, {section(2, 1), text(3, "One"), section(4, 2), text(5, "One.a"), para(6),
                text(7, "body"), section(8, 2), text(9, "One.b"), section(10, 1), text(11, "Two"),
                section(12, 3), text(13, "Two..a"), section(14, 2), text(15, "Two.a")}));
    const auto list = entries(doc);
    EXPECT_THAT(drawn(list),
                ElementsAre("Heading 1: One", "  Heading 2: One.a", "    Paragraph: body",
                            "  Heading 2: One.b", "Heading 1: Two", "  Heading 3: Two..a",
                            "  Heading 2: Two.a"));
    // Only direct children count: "One.a" and "One.b" make 2, while "body" belongs to "One.a".
    EXPECT_EQ(list[0].children, 2u);
    EXPECT_TRUE(list[0].open);
    EXPECT_FALSE(list[2].open);
}

TEST(OutlineEntries, ItemsAreNumberedPerDepthAndKind) {
    // A list ends when the kind changes at its depth or a paragraph comes between, and the next
    // list numbers from 1 again. A deeper list does not end the outer one: for depths 1, 2, 2, 1
    // the last item is number 2 of the outer list, whose count of 4 includes the two nested items.
    // Depth 0 is read as 1 and 12 as 9, so the item of depth 9 after it joins the same nested list
    // as its item 2.
    const struct {
        const char* name;
        std::vector<DocNode> nodes;
        std::vector<std::string> drawn;
    } cases[] = {
        {"depths 1, 2, 2, 1",
         {item(2, true, 1), text(3, "a"), item(4, true, 2), text(5, "b"), item(6, true, 2),
          text(7, "c"), item(8, true, 1), text(9, "d")},
         {"Numbered list, 4 items: a", "  Item 1: a", "    Numbered list, 2 items: b",
          "      Item 1: b", "      Item 2: c", "  Item 2: d"}},
        {"numbered after bulleted at one depth",
         {item(2, false, 1), text(3, "a"), item(4, true, 1), text(5, "b")},
         {"Bulleted list, 1 item: a", "  Item: a", "Numbered list, 1 item: b", "  Item 1: b"}},
        {"a paragraph between numbered items",
         {item(2, true, 1), text(3, "a"), para(4), text(5, "p"), item(6, true, 1), text(7, "b")},
         {"Numbered list, 1 item: a", "  Item 1: a", "Paragraph: p", "Numbered list, 1 item: b",
          "  Item 1: b"}},
        {"depths out of range count as 1 and 9",
         {item(2, true, 0), text(3, "a"), item(4, true, 12), text(5, "b"), item(6, true, 9),
          text(7, "c")},
         {"Numbered list, 3 items: a", "  Item 1: a", "    Numbered list, 2 items: b",
          "      Item 1: b", "      Item 2: c"}},
        {"a list under a heading",
         {section(2, 1), text(3, "H"), item(4, false, 1), text(5, "a")},
         {"Heading 1: H", "  Bulleted list, 1 item: a", "    Item: a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The seq around the nodes takes id 1, which is why the cases number their nodes from 2.
        EXPECT_EQ(drawn(entries(document(seq(1, c.nodes)))), c.drawn);
    }
}

TEST(OutlineEntries, AListCountsTheItemsOfListsInsideIt) {
    // Seven entries come out in document order: the outer list, "first", the inner list, "x", "y",
    // "z" and "second". The indexes used below rely on that order.
    const Document doc =
        document(seq(1, {item(2, false, 1), text(3, "first"), item(4, false, 2), text(5, "x"),
                         item(6, false, 2), text(7, "y"), item(8, false, 2), text(9, "z"),
                         item(10, false, 1), text(11, "second")}));
    const auto list = entries(doc);
    ASSERT_EQ(list.size(), 7u);
    // The 5 counts "first", "x", "y", "z" and "second", so nested items are included; the children
    // below are just the two direct items.
    EXPECT_EQ(list[0].kind, EntryKind(EntryKind::List{false, 5}));
    EXPECT_EQ(list[0].children, 2u);
    EXPECT_EQ(list[0].id, id_text("list-", 2));
    EXPECT_EQ(list[0].marker(), id(2));
    // The list takes its id and marker from the first item's marker, 2, but its node is that
    // item's text, 3.
    EXPECT_EQ(list[0].node, id(3));
    // A list covers no nodes itself. The marker and text are covered by its items.
    EXPECT_TRUE(list[0].nodes.covered().empty());
    EXPECT_TRUE(list[1].open) << "an item opens once a list opens under it";
    EXPECT_FALSE(list[6].open);
    EXPECT_EQ(list[2].kind, EntryKind(EntryKind::List{false, 3}));
}

TEST(OutlineEntries, ALoneLineBreakContinuesTheLastItem) {
    // Inside a list a line break does not start a new block; the text after it joins the open
    // item. The break reads as one space, and the three spaces in "second   line" shrink to one.
    const Document doc =
        document(seq(1, {item(2, false, 1), text(3, "first line"), line_break(4),
                         text(5, "second   line"), item(6, false, 1), text(7, "next")}));
    const auto list = entries(doc);
    EXPECT_THAT(drawn(list), ElementsAre("Bulleted list, 2 items: first line second line",
                                         "  Item: first line second line", "  Item: next"));
    EXPECT_THAT(list[1].nodes.covered(), ElementsAre(id(2), id(3), id(4), id(5)));
    // The top nodes leave out marker 2, which is covered but is not part of the item's content.
    EXPECT_THAT(list[1].nodes.top(), ElementsAre(id(3), id(4), id(5)));
    // The list shares the top nodes of its first item, which is why both show the same text.
    EXPECT_THAT(list[0].nodes.top(), ElementsAreArray(list[1].nodes.top()));
}

TEST(OutlineEntries, ALoneLineBreakOutsideAListIsAParagraph) {
    // With no item open, the same line break cuts the text into two paragraphs.
    const Document doc = document(seq(1, {para(2), text(3, "one"), line_break(4), text(5, "two")}));
    EXPECT_THAT(drawn(entries(doc)), ElementsAre("Paragraph: one", "Paragraph: two"));
}

TEST(OutlineEntries, ChoicePointsAndTheirTakes) {
    // The configuration maps a choice point to its take in use: 4 uses 5, 10 uses 11, and 7 names
    // take 99, which does not exist, so its first take, 8, is used. The paragraph's text joins the
    // takes in use, giving "overnight", "fast" and "kept" after its own words. Choice point 12 has
    // no takes and adds nothing.
    const Document doc = document(seq(1, {para(2), text(3, "The ferry left "),
                                          named_alt(4, {text(5, "overnight"), text(6, "at dawn")},
                                                    "Arrival", {std::nullopt, "early"}),
                                          alt(7, {text(8, "fast"), text(9, "slow")}),
                                          alt(10, {text(11, "kept")}), alt(12, {})}),
                                  {{4, 5}, {7, 99}, {10, 11}});
    const auto list = entries(doc);
    EXPECT_THAT(
        drawn(list),
        ElementsAre("Paragraph: The ferry left overnightfastkept", "  2 takes: Arrival: overnight",
                    "    Take in use: overnight", "    Take: early: at dawn", "  2 takes: fast",
                    "    Take in use: fast", "    Take: slow", "  1 takes: kept",
                    "    Take in use: kept", "  0 takes: empty"));
    // The four choice points are the direct children; takes count as children of their choice
    // point.
    EXPECT_EQ(list[0].children, 4u);
    EXPECT_EQ(list[1].id, id_text("variant-", 4));
    EXPECT_EQ(list[1].kind, EntryKind(EntryKind::Alternative{id(4)}));
    EXPECT_TRUE(list[1].named);
    // A choice point covers only its own node, since its takes have entries of their own.
    EXPECT_THAT(list[1].nodes.covered(), ElementsAre(id(4)));
    EXPECT_EQ(list[3].id, id_text("alternative-", 6));
    // Take 6 is not in use, hence false, and it points back to its choice point, 4.
    EXPECT_EQ(list[3].kind, EntryKind(EntryKind::Take{false, id(4)}));
    EXPECT_TRUE(list[3].named);
    EXPECT_EQ(list[4].text, "fast") << "a configured take that is missing leaves the first";
    // The stored text stays empty; the word "empty" in the drawing is put in for display.
    EXPECT_EQ(list[9].text, "");
    EXPECT_EQ(list[9].children, 0u);
}

TEST(OutlineEntries, AnEmptyNameStillCounts) {
    // Choice point 3 has an empty name and 7 has none. The first is drawn with "empty" in the
    // name's place before the text of its take in use, while the second goes straight to "x". Take
    // 8 has an empty label and is treated like the empty name.
    const Document doc = document(
        seq(1, {para(2), named_alt(3, {text(4, "a"), text(5, "b"), text(6, "gone soft")}, ""),
                named_alt(7, {text(8, "x")}, std::nullopt, {""})}),
        {{3, 6}});
    const auto list = entries(doc);
    EXPECT_THAT(drawn(list), ElementsAre("Paragraph: gone softx", "  3 takes: empty: gone soft",
                                         "    Take: a", "    Take: b", "    Take in use: gone soft",
                                         "  1 takes: x", "    Take in use: empty: x"));
    EXPECT_TRUE(list[1].named);
    EXPECT_EQ(list[1].text, "");
    // A named entry shows its empty name as it is, whereas an unnamed entry with blank text is
    // displayed as "empty".
    EXPECT_EQ(display_text(list[1]), "");
}

TEST(OutlineEntries, ChoicePointsInsideTakesNestUnderTheTake) {
    // Take 6 is a seq holding a further choice point, and take 11 is itself a choice point. Node
    // 11 therefore gives two entries, a take and a choice point nested under it.
    const Document doc = document(seq(
        1, {item(2, false, 1),
            seq(3, {text(4, "an "),
                    alt(5, {seq(6, {text(7, "outer "), alt(8, {text(9, "in"), text(10, "out")})}),
                            alt(11, {text(12, "direct")})})})}));
    const auto list = entries(doc);
    EXPECT_THAT(
        drawn(list),
        ElementsAre("Bulleted list, 1 item: an outer in", "  Item: an outer in",
                    "    2 takes: outer in", "      Take in use: outer in", "        2 takes: in",
                    "          Take in use: in", "          Take: out", "      Take: direct",
                    "        1 takes: direct", "          Take in use: direct"));
    EXPECT_TRUE(list[0].has_alternatives);
    EXPECT_EQ(list[1].children, 1u);
    EXPECT_EQ(list[3].children, 1u);
    // A take that is a seq lists its own node twice, then its text 7. Choice point 8 is left out
    // because it has its own entry.
    EXPECT_THAT(list[3].nodes.covered(), ElementsAre(id(6), id(6), id(7)));
    EXPECT_THAT(list[7].nodes.covered(), ElementsAre(id(11)));
}

TEST(OutlineEntries, ChoicePointsOnAContinuationLineMarkEveryOpenList) {
    // The line break continues the inner item, so choice point 7 becomes a child of that item,
    // entry 3. The mark for holding choice points reaches both the inner list and the outer list
    // around it.
    const Document doc =
        document(seq(1, {item(2, false, 1), text(3, "outer"), item(4, false, 2), text(5, "inner"),
                         line_break(6), alt(7, {text(8, "one")})}));
    const auto list = entries(doc);
    EXPECT_THAT(drawn(list),
                ElementsAre("Bulleted list, 2 items: outer", "  Item: outer",
                            "    Bulleted list, 1 item: inner one", "      Item: inner one",
                            "        1 takes: one", "          Take in use: one"));
    EXPECT_TRUE(list[0].has_alternatives);
    EXPECT_TRUE(list[2].has_alternatives);
    EXPECT_EQ(list[3].children, 1u);
    // The covered nodes end at the line break; 7 is covered by the entry of the choice point.
    EXPECT_THAT(list[3].nodes.covered(), ElementsAre(id(4), id(5), id(6)));
}

TEST(OutlineEntries, TheNodeLookupFindsTheInnermostEntry) {
    const Document doc =
        document(seq(1, {section(2, 1), text(3, "Title"), para(4),
                         seq(5, {text(6, "body "), alt(7, {text(8, "a"), text(9, "b")})})}));
    const auto list = entries(doc);
    const auto found = lookups(list);
    // The lookups give indexes into the entries, so the same list has to be passed to them again.
    // An empty string stands for a node that no entry covers.
    const auto entry_of = [&](uint64_t n) {
        const auto at = found.by_node.find(list, id(n));
        return at ? list[*at].id.str() : std::string();
    };
    // Markers are covered nodes, so looking up section 2 gives the heading, whose id comes from
    // text 3.
    EXPECT_EQ(entry_of(2), id_text("block-", 3));
    EXPECT_EQ(entry_of(4), id_text("block-", 6)) << "the seq opens in place";
    EXPECT_EQ(entry_of(6), id_text("block-", 6));
    EXPECT_EQ(entry_of(7), id_text("variant-", 7));
    EXPECT_EQ(entry_of(9), id_text("alternative-", 9));
    // The root seq belongs to no entry, so it cannot be looked up.
    EXPECT_FALSE(found.by_node.contains(list, id(1)));
    ASSERT_TRUE(found.by_id.contains(list, id_text("variant-", 7)));
    EXPECT_EQ(found.by_id.find(list, id_text("alternative-", 8)), 3u);
    // Entries shorter than those it was made from find nothing rather than read past them.
    const std::span<const OutlineEntry> fewer(list.data(), 1);
    // Only entry 0, the heading, is left in the shorter span. Nodes 6, 7 and 9 were recorded at
    // indexes 1, 2 and 4, which now lie past its end.
    for (const uint64_t n : {6, 7, 9})
        EXPECT_FALSE(found.by_node.find(fewer, id(n)).has_value()) << n;
    EXPECT_FALSE(found.by_id.contains(fewer, id_text("alternative-", 9)));
}

TEST(OutlineNodeText, GathersNormalisesAndCuts) {
    const std::string sixty(60, 'x');
    // The limit is 60 characters after white space is folded: 61 become 59 and an ellipsis, which
    // is 60 again. The case with two accented letters has 60 characters in 62 bytes of UTF-8 and
    // stays whole. Reading stops by the raw count instead: "x" and 70 spaces are 71 gathered
    // characters, so "tail" is never read although the result is just "x".
    const struct {
        const char* name;
        std::vector<DocNode> run;
        std::string text;
    } cases[] = {
        {"white space of any script is one space",
         {text(1, "  a\t b\u00a0\u3000c\u2028 ")},
         "a b c"},
        {"a line break and a marker read as spaces",
         {text(1, "one"), line_break(2), text(3, "two"), para(4), text(5, "three")},
         "one two three"},
        {"sixty characters stay whole", {text(1, sixty)}, sixty},
        {"sixty-one are cut", {text(1, sixty + "y")}, std::string(59, 'x') + "\u2026"},
        {"characters, not bytes, are counted",
         {text(1, std::string(30, 'a') + "\u00e9\u00e9" + std::string(28, 'b'))},
         std::string(30, 'a') + "\u00e9\u00e9" + std::string(28, 'b')},
        {"only white space", {text(1, " \n\t ")}, ""},
        {"reading stops after the node that passes sixty gathered characters",
         {text(1, "x" + std::string(70, ' ')), text(2, "tail")},
         "x"},
        {"a seq stops between its children too",
         {seq(1, {text(2, "x" + std::string(70, ' ')), text(3, "tail")})},
         "x"},
        {"an alt without takes gives nothing", {text(1, "a "), alt(2, {}), text(3, "b")}, "a b"},
    };
    const core::AltConfiguration none;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointers refer to nodes owned by the table of cases, which outlives this vector.
        std::vector<const DocNode*> run;
        for (const DocNode& node : c.run)
            run.push_back(&node);
        EXPECT_EQ(node_text(run, none), c.text);
    }
}

TEST(OutlineNodeText, ALongParagraphIsCutAndABlankOneShowsAsEmpty) {
    const Document doc =
        document(seq(1, {para(2), text(3, std::string(200, 'w')), para(4), text(5, "   ")}));
    const auto list = entries(doc);
    // A text of spaces alone still makes a paragraph, unlike a marker run with no text node after
    // it.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text, std::string(59, 'w') + "\u2026");
    EXPECT_EQ(list[1].text, "");
    EXPECT_EQ(display_text(list[1]), "empty");
}

TEST(OutlineRefreshTexts, EditingAnyTextGivesTheTextsOfAFreshOutline) {
    // Takes 7 and, inside it, 10 are in use, so the texts typed below cover takes in use and takes
    // that are not, at both levels, besides plain blocks and list items.
    const Document before = document(
        seq(1, {section(2, 1), text(3, "Title"), para(4), text(5, "Body "),
                named_alt(6,
                          {seq(7, {text(8, "kept "), alt(9, {text(10, "inner"), text(11, "x")})}),
                           text(12, "other")},
                          "Named", {"label", std::nullopt}),
                item(13, true, 1), text(14, "first"), line_break(15), text(16, "more"),
                item(17, true, 2), text(18, "deep"), alt(19, {text(20, "unnamed take")})}),
        {{6, 7}});
    const auto fresh = entries(before);
    // These are the ids of the document's text nodes; a text added above belongs in this list too.
    for (const uint64_t typed : {3, 5, 8, 10, 11, 12, 14, 16, 18, 20}) {
        SCOPED_TRACE(typed);
        // The result is used without a check, so the id has to exist and be a text. The pointer
        // stays valid because only the copy of the document is changed.
        const auto* old = core::find_node(before.root, id(typed))->get<core::TextNode>();
        Document after = before;
        // Typing at the front puts the change where a cut text still shows it.
        after.root = *core::with_node_replaced(
            before.root, id(typed), text(typed, "typed here " + std::string(old->text.str())));

        auto refreshed = fresh;
        // The lookups and paths describe the document before typing, while the document passed is
        // the one after it. The entries are updated in place.
        const auto changed = refresh_texts(refreshed, lookups(fresh), core::NodePaths(before.root),
                                           after, id(typed));
        // Even a text in a take that is not in use changes something, because that take has its
        // own entry.
        EXPECT_FALSE(changed.empty());
        const auto expected = entries(after);
        // Typing in a text adds and removes no entries. The assertion also keeps the loop below
        // from indexing past the refreshed ones.
        ASSERT_EQ(refreshed.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(refreshed[i].text, expected[i].text) << i;
            EXPECT_EQ(refreshed[i].detail, expected[i].detail) << i;
        }
    }
}

// A heading, a paragraph holding a named choice point with another inside a take, a list with
// a continuation line and a nested item ending in a choice point, and a closing paragraph.
std::vector<DocNode> refresh_blocks() {
    // The reshaping steps in the next test pick blocks by position: 3 is the paragraph's text, 4
    // the named choice point and 6 the first item's text. Inserting a block before these shifts
    // what they change.
    return {section(2, 1),
            text(3, "Title"),
            para(4),
            text(5, "Body "),
            named_alt(6,
                      {seq(7, {text(8, "kept "), alt(9, {text(10, "inner"), text(11, "x")})}),
                       text(12, "other")},
                      "Named", {"label", std::nullopt}),
            item(13, true, 1),
            text(14, "first"),
            line_break(15),
            text(16, "more"),
            item(17, true, 2),
            text(18, "deep"),
            alt(19, {text(20, "unnamed take")}),
            para(21),
            text(22, "end")};
}

TEST(OutlineRefreshTexts, RecordedPathsGiveWhatTheWholeTreeSearchGives) {
    struct Case {
        const char* name;
        // The text with this id must still exist after the reshaping, because it is looked up and
        // used without a check.
        uint64_t typed;
        // What else changed since the outline and the paths were taken.
        std::function<void(std::vector<DocNode>&)> reshape;
    };
    const auto same = [](std::vector<DocNode>&) {};
    // The later cases make the recorded paths stale in different ways. With the blocks before the
    // last deleted, for example, text 22 moves from position 13 to position 1, so its recorded
    // position lies past the end.
    const Case cases[] = {
        {"the heading's text", 3, same},
        {"a take of a named choice point", 8, same},
        {"a take of a choice point inside a take", 10, same},
        {"the other take", 12, same},
        {"a list item's continuation line", 16, same},
        {"a nested item's choice point", 20, same},
        {"the last paragraph", 22, same},
        {"the heading's text moved to the end", 22,
         [](std::vector<DocNode>& top) {
             // Text 3 goes from position 1 to the end and the blocks after it move up by one, so
             // text 22 is now at 12 instead of 13.
             std::rotate(top.begin() + 1, top.begin() + 2, top.end());
         }},
        {"the paragraph's own text deleted", 12,
         [](std::vector<DocNode>& top) { top.erase(top.begin() + 3); }},
        {"a take with a choice point deleted", 12,
         [](std::vector<DocNode>& top) {
             // The configuration still names take 7, which is gone, so the remaining take 12 is
             // the one in use.
             top[4] = named_alt(6, {text(12, "other")}, "Named", {std::nullopt});
         }},
        {"the takes swapped", 8,
         [](std::vector<DocNode>& top) {
             // Only the positions change. The configuration goes by id, so take 7 stays in use
             // although it is now second.
             auto& takes = top[4].get<AltNode>()->children;
             std::swap(takes[0], takes[1]);
         }},
        {"a list item's text wrapped in a seq", 14,
         [](std::vector<DocNode>& top) { top[6] = seq(30, {text(14, "first")}); }},
        {"every block before the last deleted", 22,
         [](std::vector<DocNode>& top) { top.erase(top.begin(), top.end() - 2); }},
    };
    const Document before = document(seq(1, refresh_blocks()), {{6, 7}});
    // The outline, lookups and paths are taken once from the unchanged document and shared by the
    // cases, so each case works on copies of the outline.
    const auto fresh = entries(before);
    const auto found = lookups(fresh);
    const core::NodePaths recorded(before.root);
    // With no paths recorded, the refresh has to search the tree, which gives the result to
    // compare with.
    const core::NodePaths none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DocNode> top = refresh_blocks();
        c.reshape(top);
        Document after = document(seq(1, std::move(top)), {{6, 7}});
        const auto* old = core::find_node(after.root, id(c.typed))->get<core::TextNode>();
        // The old text is copied into the new string before the assignment replaces the tree that
        // it lives in; the pointer must not be used afterwards.
        after.root = *core::with_node_replaced(
            after.root, id(c.typed), text(c.typed, "typed " + std::string(old->text.str())));

        auto through_paths = fresh;
        auto searched = fresh;
        // The returned changes have to agree as well as the entries, both being refreshed from the
        // same starting outline.
        EXPECT_EQ(refresh_texts(through_paths, found, recorded, after, id(c.typed)),
                  refresh_texts(searched, found, none, after, id(c.typed)));
        // The two results are compared with each other and not with a fresh outline, because
        // reshaping can change which entries exist.
        for (size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(through_paths[i].text, searched[i].text) << i;
            EXPECT_EQ(through_paths[i].detail, searched[i].detail) << i;
        }
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::shared::outline
