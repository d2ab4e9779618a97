/*
 * Checks how offsets in the shown text are matched to choice points: which alt an offset belongs
 * to, which nodes and inner offsets a selection to be forked runs between, and how far an end of a
 * selection may be lifted from a text to an alt around it. Each test builds a small document,
 * projects it with its configuration and asks about offsets or text positions in that projection,
 * so the expected numbers hold only for the takes in use.
 */
#include "penloft/core/model/choice_points.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "doc_builders.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using test::alt;
using test::id;
using test::para;
using test::seq;
using test::text;

// xx 0..2 | alt 3 [take ab 2..4, take 6 "other", take 7 "more"] | cdef 4..8 | para 8..10 | g 10..11
Document sample(std::initializer_list<std::pair<uint64_t, uint64_t>> takes = {}) {
    // With no pair given, the offsets are those of the first take. Choosing take 7, "more", makes
    // the alt run 2..6 and moves everything after it by two.
    return test::document(
        seq(1, {text(2, "xx"), alt(3, {text(4, "ab"), text(6, "other"), text(7, "more")}),
                text(5, "cdef"), para(8), text(9, "g")}),
        takes);
}

TEST(ChoicePoints, AltAtOffset) {
    // The last number is the place of the take in use counted from one, so the row showing the
    // third take expects 3.
    const AltAtOffset first_take{id(3), {id(4), id(6), id(7)}, 1};
    struct Case {
        const char* name;
        Document doc;
        uint64_t offset;
        std::optional<uint64_t> preferred;
        std::optional<AltAtOffset> expected;
    };
    // Both edges of a take count as inside it. Offset 4 ends "ab" and starts "cdef", yet the alt
    // is found even when the caret's node is text 5. A configured take that isn't among the
    // children gives no answer.
    const std::vector<Case> cases = {
        {"inside a take", sample(), 3, std::nullopt, first_take},
        {"plain text", sample(), 6, std::nullopt, std::nullopt},
        {"plain text after a marker", sample(), 10, std::nullopt, std::nullopt},
        {"after the take, caret in the take", sample(), 4, 4, first_take},
        {"after the take, caret after it", sample(), 4, 5, first_take},
        {"start of the take", sample(), 2, std::nullopt, first_take},
        {"third take in use", sample({{3, 7}}), 3, std::nullopt,
         AltAtOffset{id(3), {id(4), id(6), id(7)}, 3}},
        {"configured take missing", sample({{3, 99}}), 2, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Ulid> preferred =
            c.preferred ? std::optional(id(*c.preferred)) : std::nullopt;
        // The projection must come from the same tree and configuration as the call below, since
        // the offset is a position in it.
        const Projection shown = Projection::build(c.doc.root, c.doc.configuration);
        EXPECT_EQ(alt_at_offset(c.doc.root, c.doc.configuration, shown, c.offset, preferred),
                  c.expected)
            << c.name;
    }
}

TEST(ChoicePoints, AltAtOffsetPrefersTheCaretsNode) {
    // Two alts touch at offset 2: the caret's node picks between them.
    const Document doc = test::document(seq(1, {alt(2, {text(3, "ab")}), alt(4, {text(5, "cd")})}));
    const Projection shown = Projection::build(doc.root, doc.configuration);
    EXPECT_EQ(alt_at_offset(doc.root, doc.configuration, shown, 2, id(3))->alt, id(2));
    EXPECT_EQ(alt_at_offset(doc.root, doc.configuration, shown, 2, id(5))->alt, id(4));
    // Without a caret node the earlier alt wins, the one that ends at 2 rather than the one that
    // starts there.
    EXPECT_EQ(alt_at_offset(doc.root, doc.configuration, shown, 2, std::nullopt)->alt, id(2));
}

TEST(ChoicePoints, ForkRange) {
    struct Case {
        const char* name;
        uint64_t start, end;
        std::expected<ForkRange, ForkError> expected;
    };
    const auto fails = [](ForkError e) { return std::unexpected(std::move(e)); };
    // Offsets in a result count from the start of the end's own text: 5..7 lies in "cdef", which
    // starts at 4, giving 1 and 3. The flag is true when both ends lie in one text. An end in a
    // take reaches outside it only if the take is wholly covered, and then the alt's id replaces
    // the text's, as in 2..6.
    const std::vector<Case> cases = {
        {"inside one text", 5, 7, ForkRange{id(5), id(5), 1, 3, true}},
        {"inside a take", 2, 3, ForkRange{id(4), id(4), 0, 1, true}},
        {"whole take to plain text", 2, 6, ForkRange{id(3), id(5), 0, 2, false}},
        {"plain text to whole take", 1, 4, ForkRange{id(2), id(3), 1, 2, false}},
        {"inside a take to plain text", 3, 6, fails(ForkError::CrossesAlternative{})},
        {"plain text into a take", 1, 3, fails(ForkError::CrossesAlternative{})},
        {"over a marker", 6, 11, ForkRange{id(5), id(9), 2, 1, false}},
        {"only a marker", 8, 10, fails(ForkError::CannotFork{"No text in selection range"})},
    };
    const Document doc = sample();
    const Projection p = Projection::build(doc.root, doc.configuration);
    for (const Case& c : cases) {
        EXPECT_EQ(fork_range(doc, p.texts, c.start, c.end), c.expected) << c.name;
    }
}

TEST(ChoicePoints, LiftEndStopsAtSharedAncestorsAndPartlyCoveredAlts) {
    // alt 2 [seq 3 [alt 4 [p 5], q 6]] | r 7: p 0..1, q 1..2, r 2..3
    const Document doc = test::document(
        seq(1, {alt(2, {seq(3, {alt(4, {text(5, "p")}), text(6, "q")})}), text(7, "r")}));
    const Projection p = Projection::build(doc.root, doc.configuration);
    const std::span<const Ulid> path_p = p.texts[0].parents.ids();
    const std::span<const Ulid> path_q = p.texts[1].parents.ids();
    const std::span<const Ulid> path_r = p.texts[2].parents.ids();
    // For a start, the number passed is the index of the first selected text. Alt 2 begins with p
    // and isn't shared with r, so the lift goes past alt 4 up to it.
    EXPECT_EQ(lift_end(doc, p.texts, path_p, path_r, 0, SelectionEnd::Start), id(2));
    // Alt 2 also holds q, the other end, so the lift stops below it at alt 4.
    EXPECT_EQ(lift_end(doc, p.texts, path_p, path_q, 0, SelectionEnd::Start), id(4));
    // Alt 2 begins with p, which a selection starting at q leaves out, so there is nothing to lift
    // to.
    EXPECT_EQ(lift_end(doc, p.texts, path_q, path_r, 1, SelectionEnd::Start), std::nullopt);
    EXPECT_EQ(lift_end(doc, p.texts, path_q, path_p, 2, SelectionEnd::End), std::nullopt);
    // For an end, the number is one past the last selected text. Alt 4 ends with p, but alt 2 goes
    // on to q and is only partly covered.
    EXPECT_EQ(lift_end(doc, p.texts, path_p, path_r, 1, SelectionEnd::End), id(4));
}

}  // namespace
}  // namespace penloft::core
