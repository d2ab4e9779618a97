/*
 * Checks how a document is laid out as one run of character offsets, and how cursor positions are
 * found in it. Small hand-built documents go through Projection::build, which yields entries for
 * texts, markers and alts, and the queries and cursor functions then read those entries. A fresh
 * build is also the yardstick for the two cheaper routes, relaying an old projection and patching
 * one text's length: both must end up equal to it. Markers take up offsets as well, a section five
 * and a para two, which explains most of the expected numbers.
 */
#include "penloft/core/model/projection.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/model/cursor.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using test::alt;
using test::id;
using test::para;
using test::section;
using test::seq;
using test::text;

// Builds with the document's own configuration, so a test picks the takes in use through the
// document alone.
Projection project(const Document& doc) {
    return Projection::build(doc.root, doc.configuration);
}

// Reduces ids to their low halves, where the test ids carry their number, so that expectations can
// be written as plain integers.
std::vector<uint64_t> numbers(const std::vector<Ulid>& ids) {
    std::vector<uint64_t> out;
    for (const Ulid& u : ids)
        out.push_back(u.lo);
    return out;
}

TEST(Projection, LaysOutTheTakesInUse) {
    // a | alt 3 (take 4: b, alt 6 (unconfigured: c)) | para | alt 9 configured to a missing take
    const Document doc = test::document(
        seq(1, {text(2, "a"),
                alt(3, {text(20, "hidden"),
                        seq(4, {text(5, "bé"), alt(6, {text(7, "c"), text(21, "zz")})})}),
                para(8), alt(9, {text(10, "never")})}),
        {{3, 4}, {9, 99}});
    // The layout is a 0..1, bé 1..3, c 3..4, para 4..6, which makes the length 6. The é counts
    // once although it takes two bytes.
    const Projection p = project(doc);
    ASSERT_EQ(p.texts.size(), 3u);
    EXPECT_EQ(p.texts[1].node, id(5));
    EXPECT_EQ(p.texts[1].global, (OffsetRange{1, 3}));
    EXPECT_EQ(p.texts[1].local, (OffsetRange{0, 2}));
    // Parents run from the root down and include both the alt and the take chosen in it.
    EXPECT_EQ(std::vector<Ulid>(p.texts[1].parents.begin(), p.texts[1].parents.end()),
              (std::vector<Ulid>{id(1), id(3), id(4)}));
    // Texts with different parents must not point at the same block of parents.
    EXPECT_NE(p.texts[0].parents.begin(), p.texts[1].parents.begin());
    EXPECT_EQ(p.texts[2].node, id(7));
    ASSERT_EQ(p.markers.size(), 1u);
    EXPECT_EQ(p.markers[0].global, (OffsetRange{4, 6}));
    ASSERT_EQ(p.alts.size(), 3u);
    EXPECT_EQ(p.alts[0].alt, id(3));
    // An alt's parent is the nearest alt around it, not the seq it lies in: alt 3 has none, and
    // alt 6 names alt 3 although seq 4 is between them.
    EXPECT_EQ(p.alts[0].parent, std::nullopt);
    EXPECT_EQ(p.alts[0].global, (OffsetRange{1, 4}));
    EXPECT_EQ(p.alts[1].parent, id(3));
    EXPECT_EQ(p.alts[1].global, (OffsetRange{3, 4}));
    // An alt whose configured take does not exist still gets an entry, but an empty one at the
    // place where it stands; it does not fall back to its first take.
    EXPECT_EQ(p.alts[2].alt, id(9));
    EXPECT_EQ(p.alts[2].global, (OffsetRange{6, 6}));
    EXPECT_EQ(p.len, 6u);
    // The alts come outermost first. Offset 1 is the end of the one-character text 7 and still
    // counts as inside it, while offset 2 is past it. Text 20 belongs to a take not in use, so it
    // has no alts to report.
    EXPECT_EQ(numbers(p.alts_at({id(7), 1})), (std::vector<uint64_t>{3, 6}));
    EXPECT_TRUE(p.alts_at({id(20), 0}).empty());
    EXPECT_TRUE(p.alts_at({id(7), 2}).empty());
}

TEST(Projection, TextsOfOneParentShareTheirParents) {
    // A document of many short paragraphs keeps one block of parents for all of its texts, also
    // those a relayout takes over from the layout before.
    const Document doc = test::document(
        seq(1, {text(2, "a"), para(3), text(4, "b"), alt(5, {text(6, "c")}), para(7), text(8, "d")}));
    Projection before = project(doc);
    // Only text 8 is named as changed, so the other entries may be taken over from the old layout,
    // and the sharing has to hold across old and new entries.
    const Projection p = Projection::relaid(before, doc.root, doc.configuration, {id(8)});
    ASSERT_EQ(p.texts.size(), 4u);
    // The block itself is compared here, not just its contents: texts 2 and 4 both lie directly in
    // the root.
    EXPECT_EQ(p.texts[0].parents.begin(), p.texts[1].parents.begin());
    EXPECT_EQ(std::vector<Ulid>(p.texts[0].parents.begin(), p.texts[0].parents.end()),
              std::vector<Ulid>{id(1)});
    EXPECT_EQ(std::vector<Ulid>(p.texts[2].parents.begin(), p.texts[2].parents.end()),
              (std::vector<Ulid>{id(1), id(5)}));
    EXPECT_EQ(std::vector<Ulid>(p.texts[3].parents.begin(), p.texts[3].parents.end()),
              std::vector<Ulid>{id(1)});
    // A text's or a marker's ULID is found through its entry, even one taken from the layout
    // before; only the alt's is kept apart.
    std::vector<uint64_t> top;
    // The alt at the top makes this projection keep its list of top children; for a top seq of
    // nothing but texts and markers that list stays empty.
    for (const TopChildStart& child : p.top_children)
        top.push_back(p.top_child_node(child).lo);
    EXPECT_EQ(top, (std::vector<uint64_t>{2, 3, 4, 5, 7, 8}));
    EXPECT_EQ(p.top_nodes_apart, std::vector<Ulid>{id(5)});
    // A take may be the text itself: the text lies in itself as in its ancestors.
    struct Case {
        size_t text;
        uint64_t node;
        bool lies_in;
    };
    // Each row reads as index in the texts, node number, expected answer. Index 2 is text 6, which
    // lies in alt 5 and root 1 but not in its neighbour, text 4.
    for (const Case& c : std::vector<Case>{{2, 6, true}, {2, 5, true}, {2, 1, true}, {2, 4, false},
                                           {0, 2, true}, {0, 4, false}, {3, 8, true}}) {
        EXPECT_EQ(p.texts[c.text].lies_in(id(c.node)), c.lies_in) << c.text << " in " << c.node;
    }
}

TEST(Projection, TopTextsAndMarkersFindTheirStartsInTheirEntries) {
    // Each child of the top seq as (node, text index, marker index, offset).
    struct Start {
        // The text and marker numbers count the entries that come before this child, so a child's
        // own entry is found at the index of its kind. Para 3 after text 2 has text 1 and marker
        // 0, meaning it is the first marker.
        uint64_t node;
        uint32_t text;
        uint32_t marker;
        uint64_t offset;
        bool operator==(const Start&) const = default;
    };
    struct Case {
        const char* name;
        DocNode root;
        std::vector<Start> starts;
    };
    const std::vector<Case> cases = {
        {"nothing", seq(1, {}), {}},
        {"one text", seq(1, {text(2, "ab")}), {{2, 0, 0, 0}}},
        {"empty texts around markers",
         seq(1, {text(2, ""), para(3), text(4, ""), text(5, ""), section(6, 1), text(7, "x"),
                 para(8)}),
         {{2, 0, 0, 0}, {3, 1, 0, 0}, {4, 1, 1, 2}, {5, 2, 1, 2}, {6, 3, 1, 2}, {7, 3, 2, 7},
          {8, 4, 2, 8}}},
        {"markers alone", seq(1, {para(2), para(3)}), {{2, 0, 0, 0}, {3, 0, 1, 2}}},
    };
    for (const Case& c : cases) {
        const Projection p = project(test::document(c.root));
        // Nothing is stored for such a flat document; the starts below are worked out from the
        // text and marker entries. In the long case the section at offset 2 takes five, which puts
        // text 7 at 7 and para 8 at 8.
        EXPECT_TRUE(p.top_children.empty()) << c.name;
        std::vector<Start> starts;
        for (const TopChildStart& start : p.top_child_starts())
            starts.push_back({p.top_child_node(start).lo, start.text, start.marker, start.offset});
        EXPECT_EQ(starts, c.starts) << c.name;
    }
}

TEST(Projection, RelayingBetweenKeptAndFoundStartsMatchesABuild) {
    const Document flat =
        test::document(seq(1, {text(2, ""), para(3), text(4, "ab"), para(5), text(6, "")}));
    const Document nested = test::document(
        seq(1, {text(2, ""), para(3), alt(7, {text(4, "ab")}), para(5), text(6, "")}));
    const Document moved =
        test::document(seq(1, {para(5), text(6, ""), text(2, ""), para(3), text(4, "abc")}));
    struct Case {
        const char* name;
        const Document* before;
        const Document* after;
        // Names the nodes that differ between the two documents: the new alt 7, text 4 leaving
        // that alt, or text 4 growing to "abc". Para 5 and text 6 change places without being
        // listed, so entries taken over must still get new offsets.
        std::unordered_set<Ulid, UlidHash> changed;
    };
    for (const Case& c : std::vector<Case>{{"flat to nested", &flat, &nested, {id(7)}},
                                           {"nested to flat", &nested, &flat, {id(4)}},
                                           {"flat reordered", &flat, &moved, {id(4)}}}) {
        // Built anew for each case, since relaying takes the old projection as one it may alter.
        Projection old = project(*c.before);
        const Projection p = Projection::relaid(old, c.after->root, c.after->configuration, c.changed);
        EXPECT_EQ(test::entries(p), test::entries(project(*c.after))) << c.name;
    }
}

TEST(Projection, EmptyDocumentHasNothing) {
    const Projection p = project(test::document(seq(1, {})));
    EXPECT_TRUE(p.texts.empty() && p.markers.empty() && p.alts.empty());
    EXPECT_EQ(p.len, 0u);
    // Without any text there is no position to give, not even at offset 0.
    EXPECT_EQ(cursor::position_of(p, 0, false), std::nullopt);
    EXPECT_EQ(cursor::position_of(p, 0, true), std::nullopt);
}

TEST(Cursor, PositionOfOffsets) {
    struct Case {
        const char* fixture;
        uint64_t offset;
        bool prefer_after;
        std::optional<TextPosition> expected;
    };
    const Document between_para = test::document(seq(1, {text(2, "ab"), para(3), text(4, "cd")}));
    const Document markers_last = test::document(seq(1, {text(2, "ab"), para(3)}));
    const Document empty_take_after =
        test::document(seq(1, {text(2, "ab"), alt(3, {text(4, "")})}));
    const Document empty_text_after =
        test::document(seq(1, {alt(3, {text(2, "xy")}), text(4, "")}));
    const std::vector<std::pair<const char*, const Document*>> fixtures = {
        {"between_para", &between_para},
        {"markers_last", &markers_last},
        {"empty_take_after", &empty_take_after},
        {"empty_text_after", &empty_text_after},
    };
    const std::optional<TextPosition> none;
    // In between_para the texts cover 0..2 and 4..6 with the para between them. Offset 3 is inside
    // the marker, so the preference decides between the end of text 2 and the start of text 4,
    // whereas offsets 2 and 4 touch a text and go to it either way. Offset 7 is past the length of
    // 6. In markers_last no text follows the para, so preferring the one after finds nothing.
    const std::vector<Case> cases = {
        {"between_para", 1, false, TextPosition{id(2), 1}},
        {"between_para", 1, true, TextPosition{id(2), 1}},
        {"between_para", 2, false, TextPosition{id(2), 2}},
        {"between_para", 2, true, TextPosition{id(2), 2}},
        {"between_para", 3, false, TextPosition{id(2), 2}},
        {"between_para", 3, true, TextPosition{id(4), 0}},
        {"between_para", 4, false, TextPosition{id(4), 0}},
        {"between_para", 4, true, TextPosition{id(4), 0}},
        {"between_para", 0, false, TextPosition{id(2), 0}},
        {"between_para", 6, false, TextPosition{id(4), 2}},
        {"between_para", 6, true, TextPosition{id(4), 2}},
        {"between_para", 7, false, none},
        {"between_para", 7, true, none},
        {"markers_last", 4, false, TextPosition{id(2), 2}},
        {"markers_last", 4, true, none},
        {"markers_last", 3, false, TextPosition{id(2), 2}},
        // The empty take is nested in more alts than the text before it.
        {"empty_take_after", 2, false, TextPosition{id(4), 0}},
        {"empty_take_after", 2, true, TextPosition{id(4), 0}},
        // The empty text outside the alt gives way to the take's text it touches.
        {"empty_text_after", 2, false, TextPosition{id(2), 2}},
        {"empty_text_after", 2, true, TextPosition{id(4), 0}},
    };
    for (const Case& c : cases) {
        // Each case must name one of the fixtures, as the search result is used directly.
        const Document* doc =
            std::ranges::find(fixtures, std::string_view(c.fixture), [](const auto& f) {
                // Compared as string views, because comparing the char pointers would compare
                // addresses instead of names.
                return std::string_view(f.first);
            })->second;
        EXPECT_EQ(cursor::position_of(project(*doc), c.offset, c.prefer_after), c.expected)
            << c.fixture << " offset " << c.offset << " after " << c.prefer_after;
    }
}

TEST(Cursor, InsertionPrefersTheTextInsideAPreferredAlt) {
    const Projection p = project(test::document(seq(1, {alt(2, {text(3, "ab")}), text(4, "cd")})));
    const std::vector<Ulid> inside = {id(2)};
    const std::vector<Ulid> elsewhere = {id(99)};
    // Offset 2 is both the end of text 3 inside the alt and the start of text 4 outside it. By
    // default the later text takes the insertion, and a preferred alt draws it to the earlier one.
    EXPECT_EQ(cursor::insertion_position(p, 2, {}), (TextPosition{id(4), 0}));
    EXPECT_EQ(cursor::insertion_position(p, 2, inside), (TextPosition{id(3), 2}));
    // A preferred alt that does not contain either text changes nothing, and at offset 1 only one
    // text is possible anyway.
    EXPECT_EQ(cursor::insertion_position(p, 2, elsewhere), (TextPosition{id(4), 0}));
    EXPECT_EQ(cursor::insertion_position(p, 1, elsewhere), (TextPosition{id(3), 1}));
    // The length is 4, so a preference cannot make offset 5 valid.
    EXPECT_EQ(cursor::insertion_position(p, 5, inside), std::nullopt);
}

TEST(Projection, AltsWithinKeepsTheTopmostOutsideTheEnclosingOnes) {
    // a 0..1 | alt 3 1..3 (b 1..2, alt 6 2..3 (c)) | d 3..4
    const Projection p = project(test::document(seq(
        1,
        {text(2, "a"), alt(3, {seq(4, {text(5, "b"), alt(6, {text(7, "c")})})}), text(8, "d")})));
    struct Case {
        uint64_t start, end;
        // No list and an empty list differ: without a list nothing is found, while an empty one
        // says that no alt encloses the range.
        std::optional<std::vector<Ulid>> enclosing;
        std::vector<uint64_t> expected;
    };
    // An alt must lie wholly in the range, so 1..2 finds nothing although alt 3 starts there. Over
    // 1..3 alt 3 hides the nested alt 6; once alt 3 is listed as enclosing, it is skipped and alt
    // 6 becomes the topmost.
    for (const Case& c : {
             Case{0, 4, std::nullopt, {}},
             Case{0, 4, std::vector<Ulid>{}, {3}},
             Case{1, 3, std::vector<Ulid>{}, {3}},
             Case{1, 3, std::vector<Ulid>{id(3)}, {6}},
             Case{2, 3, std::vector<Ulid>{id(3)}, {6}},
             Case{2, 3, std::vector<Ulid>{id(3), id(6)}, {}},
             Case{1, 2, std::vector<Ulid>{}, {}},
         }) {
        std::vector<uint64_t> found;
        for (const AltEntry* e : p.alts_within(c.start, c.end, c.enclosing))
            found.push_back(e->alt.lo);
        EXPECT_EQ(found, c.expected) << c.start << ".." << c.end;
    }
}

TEST(Projection, MarkersWithinTakesWholeRuns) {
    // a 0..1 | section 1..6 | para 6..8 | b 8..9 ; the second splits the run with an empty text.
    const Projection joined =
        project(test::document(seq(1, {text(2, "a"), section(3, 1), para(4), text(5, "b")})));
    const Projection split = project(
        test::document(seq(1, {text(2, "a"), section(3, 1), text(6, ""), para(4), text(5, "b")})));
    struct Case {
        const Projection* p;
        uint64_t start, end;
        std::vector<uint64_t> expected;
    };
    // In the joined document section and para form one run, 1..8, and a range covering only one of
    // them gets neither. The empty text at 6 ends the first run, so each marker then counts by
    // itself: 2..8 cuts into the section but still takes the para.
    for (const Case& c : {
             Case{&joined, 1, 6, {}},
             Case{&joined, 6, 8, {}},
             Case{&joined, 1, 8, {3, 4}},
             Case{&joined, 0, 9, {3, 4}},
             Case{&split, 1, 6, {3}},
             Case{&split, 6, 8, {4}},
             Case{&split, 2, 8, {4}},
         }) {
        std::vector<uint64_t> found;
        for (const MarkerEntry* e : c.p->markers_within(c.start, c.end))
            found.push_back(e->node.lo);
        // Both projections are tried with equal ranges, so the message tells which one failed.
        EXPECT_EQ(found, c.expected)
            << (c.p == &split ? "split " : "joined ") << c.start << ".." << c.end;
    }
}

// a | alt 3 (bb, para, alt 7 (c)) | section | d, with one text replaced.
Document nested(uint64_t edited, const std::string& replacement) {
    // No node has the number 0, so nested(0, "") gives the document unedited.
    const auto t = [&](uint64_t n, const char* s) {
        return text(n, n == edited ? replacement : std::string(s));
    };
    return test::document(
        seq(1, {t(2, "a"), alt(3, {seq(4, {t(5, "bb"), para(6), alt(7, {t(8, "c")})})}),
                section(9, 1), t(10, "d")}));
}

TEST(Projection, AdjustTextLengthMatchesARebuild) {
    struct Case {
        uint64_t node;
        uint64_t old_length;
        std::string replacement;
    };
    // The texts are chosen for what has to move with them. Growing text 5 from 1..3 to 1..6 shifts
    // the para to 6..8 and alt 7 to 8..9, widens alt 3 to 1..9 and moves the section to 9..14.
    // Text 8 widens both alts around it, and text 10 has nothing after it.
    for (const Case& c : {
             Case{5, 2, "bbbbb"},
             Case{5, 2, ""},
             Case{8, 1, "cccc"},
             Case{8, 1, ""},
             Case{2, 1, "aaa"},
             Case{10, 1, ""},
         }) {
        Projection patched = project(nested(0, ""));
        // The replacements are plain ASCII, so their size in bytes is also their length in
        // characters.
        ASSERT_TRUE(patched.adjust_text_length(id(c.node), c.old_length, c.replacement.size()));
        EXPECT_EQ(test::layout(patched), test::layout(project(nested(c.node, c.replacement))))
            << c.node << " -> " << c.replacement;
    }
}

// A true result also covers an edit that has nothing to move; false says that the length cannot be
// patched into this layout.
TEST(Projection, AdjustTextLengthRefusesWhatItCannotPatch) {
    // A text of a take not in use is not shown: nothing changes.
    Projection hidden =
        project(test::document(seq(1, {alt(2, {text(3, "ab"), text(4, "cd")}), para(5)})));
    const std::vector<OffsetRange> before = test::layout(hidden);
    EXPECT_TRUE(hidden.adjust_text_length(id(4), 2, 7));
    EXPECT_EQ(test::layout(hidden), before);
    // An empty text beside an empty alt that is not its ancestor: which comes first is unknown.
    Projection beside = project(test::document(seq(1, {text(2, ""), alt(3, {text(4, "")})})));
    EXPECT_FALSE(beside.adjust_text_length(id(2), 0, 1));
    // Its own empty alt is no obstacle.
    EXPECT_TRUE(beside.adjust_text_length(id(4), 0, 1));
    // A stale old length would shift everything wrongly.
    Projection stale = project(nested(0, ""));
    // Text 5 is "bb", so an old length of 3 does not match its entry.
    EXPECT_FALSE(stale.adjust_text_length(id(5), 3, 4));
}

}  // namespace
}  // namespace penloft::core
