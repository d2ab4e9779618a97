// The sample documents have the shapes, sizes and phrases the scripted run relies on, and no
// two builds share an id.
#include "penloft/shared/fixture/samples.h"

#include <functional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "penloft/core/plain_text/text_of_nodes.h"
#include "penloft/shared/fixture/nodes.h"

namespace penloft::shared::fixture {
namespace PENLOFT_FILE_LOCAL {

using core::DocNode;

// Words as runs of letters and digits, as a reader counts them; punctuation alone is none.
size_t words_in(std::string_view text) {
    // A word is a piece between white space that holds at least one letter or digit, so a dash
    // standing alone adds nothing and "debt," adds one. The lambda takes unsigned char because
    // isalnum is undefined for negative values, which bytes of UTF-8 text can be where char is
    // signed.
    std::istringstream in{std::string(text)};
    size_t count = 0;
    for (std::string token; in >> token;)
        if (std::any_of(token.begin(), token.end(),
                        [](unsigned char c) { return std::isalnum(c); }))
            ++count;
    return count;
}

// Only for nodes that hold a TextNode, since the pointer from get is used unchecked. The takes
// read through it must therefore be plain texts, not sequences.
std::string text_of(const DocNode& node) {
    return std::string(node.get<core::TextNode>()->text.str());
}

// A node as a short token: T5 for a text of five words, A(2,3) for a choice point whose takes
// have two and three words, P, B, S1 for a section of level 1, b2 and n2 for bulleted and
// numbered items of depth 2.
std::string shape_of(const DocNode& node) {
    if (const auto* text = node.get<core::TextNode>())
        return "T" + std::to_string(words_in(text->text.str()));
    if (const auto* alt = node.get<core::AltNode>()) {
        std::string shape = "A(";
        // Each take adds its word count, with a comma before all but the first: takes "a" and "b
        // c" give A(1,2).
        for (size_t i = 0; i < alt->children.size(); ++i)
            shape += (i ? "," : "") + std::to_string(words_in(text_of(alt->children[i])));
        return shape + ")";
    }
    // Whatever is neither a text nor a choice point is read as a marker, so a sequence must not
    // come here.
    const core::MarkerKind kind = node.get<core::MarkerNode>()->marker;
    switch (kind.type) {
        case core::MarkerKind::Type::Para:
            return "P";
        case core::MarkerKind::Type::Break:
            return "B";
        case core::MarkerKind::Type::Section:
            return "S" + std::to_string(kind.level);
        case core::MarkerKind::Type::Item:
            return (kind.ordered ? "n" : "b") + std::to_string(kind.depth);
    }
    // Reached only by a type that no case handles; none of the expected shapes holds a question
    // mark, so the comparison then fails.
    return "?";
}

// Joins the tokens of the root's direct children with single spaces. A token's place, counted from
// zero, is thus the child index the tests use; a root without children gives an empty string.
std::string shape_of(const core::Document& document) {
    std::string shape;
    for (const DocNode& child : *document.root.children())
        shape += (shape.empty() ? "" : " ") + shape_of(child);
    return shape;
}

// Adds the node's own id before going down, so the root, the choice points and their takes are all
// counted. Nodes for which children() is null end the descent.
void collect_ids(const DocNode& node, std::vector<core::Ulid>& ids) {
    ids.push_back(node.id());
    if (const auto* children = node.children())
        for (const DocNode& child : *children)
            collect_ids(child, ids);
}

struct Sample {
    std::string name;
    // Makes a new document at each call, which lets one test build the same sample twice.
    // first_frost needs its opening text, hence the lambda around it in the table.
    std::function<core::Document()> build;
    std::string shape;
    // Looked up in the text as shown.
    std::vector<std::string> phrases;
    // The take each configured choice point shows, by child position.
    std::vector<std::pair<size_t, size_t>> configured;
};

const std::vector<Sample>& samples() {
    // Built on the first call and then shared by the tests that loop over it. In a configured pair
    // such as {5, 1} for first_frost, child 5 is A(4,16,2) and take 1 is the one of sixteen words.
    static const std::vector<Sample> table = {
        {"first_frost",
         [] { return first_frost("The frost came "); },
         "T3 A(3,9) T5 A(1,3,3) T7 A(4,16,2) T0",
         {"The frost came in the night. By morning the beds were silvered, and the last",
          "were bowed over like"},
         {{5, 1}}},
        {"paragraph_choice", paragraph_choice, "T6 P A(6,8) P T7", {"silvered."}, {}},
        {"trailing_variant",
         trailing_variant,
         "T6 A(6,8) P T8",
         {"ceremony. By morning the beds were silvered.", "Nobody went down to the gate until noon."},
         {}},
        {"frost_list",
         frost_list,
         "T7 b1 T6 n2 T5 n2 T24 b3 T2 b3 T3 b1 T3 B T4 b1 T3 P T2",
         {"cold", "Then wait."},
         {}},
        {"frost_list_after_a_paragraph",
         frost_list_after_a_paragraph,
         "T7 P T11 b1 T6 n2 T5 n2 T24 b3 T2 b3 T3 b1 T3 B T4 b1 T3 P T2",
         {"a night of cold", "Then wait."},
         {}},
        {"nested_list",
         nested_list,
         "S1 T2 S2 T1 P T11 n1 T2 n1 T8 A(3,4) b2 T3 b2 T5 n3 T3 n3 T5 n1 T4 P T7",
         {"Brush first", "Then the dead wood", "the cankered limbs", "Then the crossing",
          "Marta keeps"},
         {}},
        {"four_headings",
         four_headings,
         "S1 T2 P T25 S2 T3 P T17 S3 T2 P T15 S4 T5 P T17",
         {"The first frost", "The bees", "A note on the ledger"},
         {}},
        {"sample_document",
         sample_document,
         "S1 T2 S2 T2 A(1,1) P T3 A(9,1) T5 A(1,3,3) T0 P T9 A(5,0) T6 A(4,7) T0",
         {"silvered", "quiet as a debt", "before the sun was up, counting what"},
         {{13, 1}}},
        {"two_choices", two_choices, "A(3,2) A(1,3) T0", {"The frost came overnight."}, {}},
        {"three_sections",
         three_sections,
         "S1 T1 P T15 S1 T1 P T17 S1 T1 P T17",
         {"One", "Three"},
         {}},
    };
    return table;
}

TEST(Samples, HaveTheirShapesPhrasesAndTakesInUse) {
    for (const Sample& sample : samples()) {
        // Adds the sample's name to the failures below, which would otherwise not say which row
        // they came from.
        SCOPED_TRACE(sample.name);
        const core::Document document = sample.build();
        EXPECT_EQ(shape_of(document), sample.shape);
        EXPECT_TRUE(document.comments.empty() && document.anchors.empty() &&
                    document.marks.empty());
        const std::string shown =
            core::text_of_nodes(document.root, document.configuration).value();
        // A phrase may run across nodes: "The frost came in the night." starts in first_frost's
        // opening text and goes on into the choice point after it. Changing a take in use can
        // therefore break a phrase.
        for (const std::string& phrase : sample.phrases)
            EXPECT_NE(shown.find(phrase), std::string::npos) << phrase << " in " << shown;

        // With the sizes equal, the loop below also shows that no choice point beyond the listed
        // ones is configured.
        EXPECT_EQ(document.configuration.size(), sample.configured.size());
        for (const auto& [child, take] : sample.configured) {
            const DocNode& alt = (*document.root.children())[child];
            ASSERT_TRUE(alt.get<core::AltNode>());
            // The configuration maps a choice point's id to the id of the take in use, not to its
            // index, so the index from the table is first turned into an id.
            EXPECT_EQ(document.configuration.at(alt.id()), (*alt.children())[take].id());
        }
    }
}

TEST(Samples, NoTwoBuildsShareAnId) {
    for (const Sample& sample : samples()) {
        const core::Document a = sample.build();
        const core::Document b = sample.build();
        EXPECT_EQ(shape_of(a), shape_of(b)) << sample.name;
        // The ids of both builds go into one list, so an id repeated inside one build is caught as
        // well as one shared by the two.
        std::vector<core::Ulid> ids;
        collect_ids(a.root, ids);
        collect_ids(b.root, ids);
        // A set drops duplicates, so it is as large as the list only if all ids differ.
        EXPECT_EQ(std::set<core::Ulid>(ids.begin(), ids.end()).size(), ids.size()) << sample.name;
    }
}

TEST(Samples, TheOrchardsEmptyTakeJoinsItsNeighboursAndCountsAsNamed) {
    const core::Document orchard = sample_document();
    const auto& children = *orchard.root.children();
    const auto* arrival = children[7].get<core::AltNode>();
    const auto* hedge = children[13].get<core::AltNode>();
    // Both pointers are null if the sample's children shift, so the test stops here before they
    // are used.
    ASSERT_TRUE(arrival && hedge);
    EXPECT_EQ(arrival->name, "the arrival");
    EXPECT_EQ(arrival->labels, (std::vector<std::optional<std::string>>{"plain", "shorter"}));
    // A name that is set but empty differs from no name at all: this choice point has the first,
    // child 4 below the second.
    EXPECT_EQ(hedge->name, "");
    EXPECT_EQ(hedge->labels, (std::vector<std::optional<std::string>>{"the hedge", "nothing"}));
    EXPECT_TRUE(text_of(hedge->children[0]).starts_with(", "));
    EXPECT_TRUE(text_of(children[14]).ends_with("\u2014 "));
    EXPECT_FALSE(children[4].get<core::AltNode>()->name);
    EXPECT_TRUE(children[4].get<core::AltNode>()->labels.empty());

    const std::string shown = core::text_of_nodes(orchard.root, orchard.configuration).value();
    // Child 13 shows its second take, which is empty, so the texts on either side of it, children
    // 12 and 14, must touch.
    EXPECT_NE(shown.find(text_of(children[12]) + text_of(children[14])), std::string::npos);
}

// A step turns the block of the first "cold" into a list item: that block must be a paragraph.
TEST(Samples, TheFrostListAfterAParagraphHoldsItsFirstColdInThatParagraph) {
    const core::Document document = frost_list_after_a_paragraph();
    const auto& children = *document.root.children();
    const std::string shown = core::text_of_nodes(document.root, document.configuration).value();
    const std::string paragraph = text_of(children[2]);
    ASSERT_NE(paragraph.find("cold"), std::string::npos);
    // The first "cold" of the whole text must be the paragraph's own. If the paragraph began at 40
    // and held the word at 11, the search must give 51; a "cold" in the text before it would give
    // less.
    EXPECT_EQ(shown.find("cold"), shown.find(paragraph) + paragraph.find("cold"));
}

TEST(Samples, TheFrostSharesItsTextsWithTheOrchard) {
    const core::Document frost = first_frost("The frost came ");
    const core::Document orchard = sample_document();
    EXPECT_EQ(text_of((*frost.root.children())[2]), text_of((*orchard.root.children())[8]));
    // Compares takes by their texts, because their ids differ between any two builds.
    const auto takes = [](const DocNode& alt) {
        std::vector<std::string> texts;
        for (const DocNode& take : *alt.children())
            texts.push_back(text_of(take));
        return texts;
    };
    EXPECT_EQ(takes((*frost.root.children())[3]), takes((*orchard.root.children())[9]));
    EXPECT_EQ(takes((*frost.root.children())[3]).front(), "silvered");
    EXPECT_EQ(text_of((*frost.root.children())[0]), "The frost came ");
}

TEST(Samples, ParagraphsAndSingleTexts) {
    // Markers stand only between paragraphs: three paragraphs give two P, and an empty one still
    // keeps its text node, seen as T0. No paragraphs give no children.
    const struct {
        std::vector<std::string> paragraphs;
        std::string shape;
    } cases[] = {
        {{}, ""},
        {{"One sentence here."}, "T3"},
        {{"First one.", "Second one here."}, "T2 P T3"},
        {{"a", "", "c"}, "T1 P T0 P T1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape_of(document_from_paragraphs(c.paragraphs)), c.shape) << c.shape;
    EXPECT_EQ(shape_of(text_node("Every mark is named here")), "T5");

    const DocNode plain = alt({"a", "b c"});
    EXPECT_FALSE(plain.get<core::AltNode>()->name);
    EXPECT_TRUE(plain.get<core::AltNode>()->labels.empty());
    EXPECT_EQ(shape_of(plain), "A(1,2)");
}

}  // namespace
}  // namespace penloft::shared::fixture
