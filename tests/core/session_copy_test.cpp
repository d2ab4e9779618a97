/*
 * Checks what a selection yields when it is copied. A sample document is projected into a line of
 * positions, a range of those positions is cut into a fragment, and the fragment is printed as a
 * shape string and compared. The cases first call the cutting function directly, then go through a
 * session's caret and selection, and last turn a fragment into HTML and RTF. The expected strings
 * rest on the position table given above the sample builder, so a change to the sample moves the
 * ranges of several tests.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/format/fragment_selection.h"
#include "penloft/core/session/session.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// The fragment's nodes as a document's shape, inside "seq[ ]".
std::string fragment_shape(const Fragment& fragment) {
    // Wraps the nodes under a throwaway sequence root, because the printer takes a whole document.
    // The fragment's own configuration and marks go along, so the take in use and the mark ranges
    // show up in the string.
    return shape(
        Document{SeqNode{id(0), fragment.nodes}, fragment.configuration, {}, {}, fragment.marks});
}

// "ab" 0..2, para 2..4, "cd" 4..6, alt 3 showing take 6 ("yz") 6..8, "ef" 8..10, para 10..12,
// section 12..17, "gh" 17..19.
Document sample() {
    AltNode choice{id(30),
                   {seq(31, {text(32, "x")}), seq(33, {text(34, "yz")})},
                   {std::string("one"), std::nullopt},
                   std::string("pick")};
    // Choosing take 33 puts "yz" at 6..8. Take 31 has one character, so choosing it would move
    // everything after the choice point back by one.
    Document doc = document(seq(1, {text(2, "ab"), para(3), text(4, "cd"), DocNode(choice),
                                    text(5, "ef"), para(6), section(7, 1), text(8, "gh")}),
                            {{30, 33}});
    // Mark ranges count from the start of their own text node, not from the start of the document.
    // Take 31 is marked too although it is not shown, so a copy of the whole choice point can be
    // seen to carry marks of hidden takes.
    doc.marks[id(2)] = {{0, 2, Mark::Strong}};
    doc.marks[id(5)] = {{1, 2, Mark::Emphasis}};
    doc.marks[id(32)] = {{0, 1, Mark::Underline}};
    doc.marks[id(34)] = {{1, 2, Mark::Strong}};
    return doc;
}

TEST(Copy, FragmentsOfSelections) {
    const Document doc = sample();
    const Projection shown = Projection::build(doc.root, doc.configuration);
    const std::vector<Ulid> outside{};
    const std::vector<Ulid> inside{id(30)};
    // The context lists the choice points the selection was made inside. It matters most at 6..8,
    // exactly the span of choice point 30: with 30 in the list the text "yz" is copied, with an
    // empty list the choice point itself. Without a list, 5..9 flattens to "dyze", and the mark on
    // "z" moves from 1..2 in its node to 2..3 in the joined text. A range starting at 11, within
    // the markers at 10..17, drops the section marker too, though 12..17 lies wholly inside it.
    const struct {
        const char* name;
        uint64_t start;
        uint64_t end;
        std::optional<std::vector<Ulid>> context;
        // Fresh text ids print as their text only.
        std::string shape;
    } cases[] = {
        {"inside one text", 1, 2, outside, R"(seq[ "b"<strong 0..1> ])"},
        {"across a paragraph marker", 1, 5, outside, R"(seq[ "b"<strong 0..1> para "c" ])"},
        {"over a whole choice point", 5, 9, outside,
         R"(seq[ "d" alt{seq[ "x"<underline 0..1> ]=one *seq[ "yz"<strong 1..2> ]} "e" ])"},
        {"ending inside a take", 5, 7, outside, R"(seq[ "dy" ])"},
        {"into a take without a context", 5, 9, std::nullopt, R"(seq[ "dyze"<strong 2..3> ])"},
        {"the span exactly, made inside it", 6, 8, inside, R"(seq[ "yz"<strong 1..2> ])"},
        {"the span exactly, made outside it", 6, 8, outside,
         R"(seq[ alt{seq[ "x"<underline 0..1> ]=one *seq[ "yz"<strong 1..2> ]} ])"},
        {"from inside a marker run", 11, 18, outside, R"(seq[ "g" ])"},
        {"over a whole marker run", 9, 18, outside,
         R"(seq[ "f"<emphasis 0..1> para section1 "g" ])"},
    };
    for (const auto& c : cases) {
        const auto fragment = fragment::from_selection(doc, shown, doc.configuration, doc.marks,
                                                       c.start, c.end, c.context);
        ASSERT_TRUE(fragment) << c.name;
        EXPECT_EQ(fragment_shape(*fragment), c.shape) << c.name;
    }
}

TEST(Copy, AWholeChoicePointKeepsItsIdsTakesAndNestedConfiguration) {
    // Choice point 20 sits inside take 11 of choice point 10, so the text shown is "a", "p", "r",
    // "b".
    Document doc =
        document(seq(1, {text(2, "a"),
                         alt(10, {seq(11, {text(12, "p"), alt(20, {text(21, "q"), text(22, "r")})}),
                                  text(13, "s")}),
                         text(3, "b")}),
                 {{10, 11}, {20, 22}});
    const Projection shown = Projection::build(doc.root, doc.configuration);
    const auto fragment = fragment::from_selection(doc, shown, doc.configuration, doc.marks, 0,
                                                   shown.len, std::vector<Ulid>{});
    ASSERT_TRUE(fragment);
    ASSERT_EQ(fragment->nodes.size(), 3u);
    // The choice point is equal to the one in the document, ids and unused takes included, and its
    // configuration covers the nested choice as well. The texts on either side get new ids even
    // though they were selected from end to end.
    EXPECT_EQ(fragment->nodes[1], doc.root.children()->at(1));
    EXPECT_EQ(fragment->configuration, (AltConfiguration{{id(10), id(11)}, {id(20), id(22)}}));
    EXPECT_NE(fragment->nodes[0].id(), id(2));
    EXPECT_NE(fragment->nodes[2].id(), id(3));
}

TEST(Copy, NothingSelectedOrAStaleProjectionGivesNoFragment) {
    const Document doc = sample();
    const Projection shown = Projection::build(doc.root, doc.configuration);
    EXPECT_FALSE(fragment::from_selection(doc, shown, doc.configuration, doc.marks, 3, 3, {}));
    EXPECT_FALSE(fragment::from_selection(doc, shown, doc.configuration, doc.marks, 4, 1, {}));
    // This text also reads "ab" at 0..2, but its node is 99 while the projection names node 2, so
    // matching text is not enough.
    const Document other = document(seq(1, {text(99, "ab")}));
    EXPECT_FALSE(fragment::from_selection(other, shown, doc.configuration, doc.marks, 0, 2, {}));
}

TEST(Copy, TheSessionCopiesItsSelectionUnderTheConfigurationItWasMadeIn) {
    Session session = Session::from_document(sample());
    EXPECT_FALSE(session.copy_fragment());
    // A bare cursor is not a selection, so there is still nothing to copy.
    session.set_cursor(id(2), 1);
    EXPECT_FALSE(session.copy_fragment());
    session.move_caret(std::nullopt, 1, 5, true);
    const auto across = session.copy_fragment();
    ASSERT_TRUE(across);
    EXPECT_EQ(fragment_shape(*across), R"(seq[ "b"<strong 0..1> para "c" ])");

    // Under take 31 "x" lies at 6..7 and "ef" at 7..9.
    session.move_caret(AltConfiguration{{id(30), id(31)}}, 5, 8, true);
    // The range 5..8 covers "d", "x" and "e" here. The document itself still has take 33 in use,
    // yet the copy stars take 31, the one the selection was made under.
    const auto other = session.copy_fragment();
    ASSERT_TRUE(other);
    EXPECT_EQ(fragment_shape(*other),
              R"(seq[ "d" alt{*seq[ "x"<underline 0..1> ]=one seq[ "yz"<strong 1..2> ]} "e" ])");
    // Neither selecting nor copying records an undo step.
    EXPECT_EQ(session.pending_steps().size(), 0u);
}

TEST(Copy, AFragmentAsRtfAndHtmlShowsItsCopiedTakes) {
    const Document doc = sample();
    const Projection shown = Projection::build(doc.root, doc.configuration);
    // "cd", the whole choice point showing "yz", "ef", and the paragraph marker after them.
    const auto fragment = fragment::from_selection(doc, shown, doc.configuration, doc.marks, 4, 12,
                                                   std::vector<Ulid>{});
    ASSERT_TRUE(fragment);
    // The choice point flows inside the paragraph, so the marker at 10..12 closes a single
    // paragraph around "cdyzef". The unused take "x" does not appear.
    EXPECT_EQ(Session::selection_html(*fragment), "<p>cdy<strong>z</strong>e<em>f</em></p>");
    const auto rtf = Session::selection_rtf(*fragment);
    ASSERT_TRUE(rtf);
    EXPECT_EQ(*rtf, "{\\rtf1\\ansi\\ansicpg1252\\uc1\n\\pard\\plain cdy{\\b z}e{\\i f}\\par\n}");

    // Works on a copy and points choice point 30 at take 99, which it does not have. Both exports
    // must report that pair of ids instead of falling back to another take.
    Fragment broken = *fragment;
    broken.configuration[id(30)] = id(99);
    const ConfigurationError missing = ConfigurationError::InvalidConfiguration{id(30), id(99)};
    EXPECT_EQ(Session::selection_html(broken).error(), missing);
    EXPECT_EQ(Session::selection_rtf(broken).error(), missing);
}

}  // namespace
}  // namespace penloft::core
