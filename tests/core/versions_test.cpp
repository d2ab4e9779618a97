/*
 * Checks how the versions of a document are numbered, counted and walked, and how a short text
 * code leads back to one of them. shape() measures a tree once; configuration_of, number_of,
 * count_without and Walk then work from that shape. Numbers are big integers, because the count
 * multiplies with each choice in a row. A code joins a step's millisecond with a version number;
 * it is parsed from text or a file name, and from_code looks it up in the history of a loaded
 * peer.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "history_support.h"
#include "peer_support.h"
#include "penloft/core/history/version_code.h"
#include "penloft/core/history/versions_numbering.h"
#include "penloft/core/history/versions_walk.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// A paragraph, alt 3 with takes 4 and 5, more text, alt 7 with takes 8, 9 and 10.
DocNode two_alts() {
    return seq(1, {para(2), alt(3, {text(4, "a"), text(5, "b")}), text(6, "and"),
                   alt(7, {text(8, "x"), text(9, "y"), text(10, "z")})});
}

// Alt 3: a plain text, or a seq holding alt 6 with three takes.
DocNode nested_alts() {
    return alt(3, {text(4, "a"),
                   seq(5, {text(11, "b"), alt(6, {text(7, "x"), text(8, "y"), text(9, "z")})})});
}

versions::Shape shape_of(const DocNode& node) {
    auto shaped = versions::shape(node);
    EXPECT_TRUE(shaped) << shaped.error().message();
    return *shaped;
}

// Writes a configuration as pairs of small numbers, the alt first and its chosen take second.
AltConfiguration choices(std::initializer_list<std::pair<uint64_t, uint64_t>> pairs) {
    AltConfiguration made;
    for (const auto& [alt_number, take] : pairs)
        made[id(alt_number)] = id(take);
    return made;
}

// Alts in a row count like digits, the first changing fastest: in two_alts the number is the index
// in alt 3 plus twice the index in alt 7, so 5 = 1 + 2 * 2 picks takes 5 and 10. Within one alt
// the takes line up one after another: in nested_alts take 4 holds number 0 and take 5 holds 1 to
// 3, so 3 is index 2 of alt 6, take 9. Version 0 does not reach alt 6 and has no entry for it.
TEST(Versions, NumbersAndChoicesOfTheWorkedExamples) {
    struct Case {
        std::string name;
        DocNode root;
        unsigned count;
        std::vector<std::pair<unsigned, AltConfiguration>> versions;
    };
    const Case cases[] = {
        {"no choice points", seq(1, {para(2), text(3, "plain")}), 1, {{0, {}}}},
        {"two alts in a row",
         two_alts(),
         6,
         {{0, choices({{3, 4}, {7, 8}})},
          {1, choices({{3, 5}, {7, 8}})},
          {2, choices({{3, 4}, {7, 9}})},
          {5, choices({{3, 5}, {7, 10}})}}},
        {"an alt inside a take",
         nested_alts(),
         4,
         {{0, choices({{3, 4}})},
          {1, choices({{3, 5}, {6, 7}})},
          {2, choices({{3, 5}, {6, 8}})},
          {3, choices({{3, 5}, {6, 9}})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const versions::Shape shaped = shape_of(c.root);
        EXPECT_EQ(shaped.count, c.count);
        for (const auto& [number, configuration] : c.versions) {
            SCOPED_TRACE(number);
            EXPECT_EQ(versions::configuration_of(shaped, number), configuration);
            EXPECT_EQ(versions::number_of(shaped, configuration), mpz_class(number));
        }
        // The count is the first number past the end. The message writes that number in
        // hexadecimal, as codes do, and the count in decimal; the counts here are below ten, so
        // both look alike.
        const auto past = versions::configuration_of(shaped, c.count);
        ASSERT_FALSE(past);
        EXPECT_EQ(
            past.error().message(),
            fmt::format("there is no version {:x}: the penloft has {} versions", c.count, c.count));
    }
}

TEST(Versions, NumberingReadsTheConfiguration) {
    const versions::Shape shaped = shape_of(two_alts());
    // An alt without an entry counts as its first take; entries for other alts do not matter.
    EXPECT_EQ(versions::number_of(shaped, choices({{7, 9}})), mpz_class(2));
    // Alt 42 is not in the tree and its entry is ignored.
    EXPECT_EQ(versions::number_of(shaped, choices({{3, 5}, {42, 43}})), mpz_class(1));
    // Take 9 exists, but under alt 7, so it is no valid choice for alt 3.
    const auto wrong = versions::number_of(shaped, choices({{3, 9}}));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), VersionsError(VersionsError::NoSuchTake{id(3), id(9)}));
}

TEST(Versions, CountsPastAnyMachineWord) {
    std::vector<DocNode> children;
    // Three ids per alt, starting at 100: alt 100 + 3i has takes 101 + 3i and 102 + 3i, so no two
    // nodes share an id.
    for (uint64_t i = 0; i < 70; ++i)
        children.push_back(alt(100 + 3 * i, {text(101 + 3 * i, "a"), text(102 + 3 * i, "b")}));
    const versions::Shape shaped = shape_of(seq(1, std::move(children)));
    // Seventy choices of two give 2^70 versions, more than 64 bits can hold.
    const mpz_class all = mpz_class(1) << 70;
    EXPECT_EQ(shaped.count, all);
    const auto last = versions::configuration_of(shaped, all - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->size(), 70u);
    // The last version picks the second take everywhere, also in the last alt.
    EXPECT_EQ(last->at(id(100 + 3 * 69)), id(102 + 3 * 69));
    EXPECT_EQ(versions::number_of(shaped, *last), all - 1);
    // Lies between 2^64 and 2^70, so the way there and back fails if any step narrows to a machine
    // word.
    const mpz_class odd("987654321987654321987");
    EXPECT_EQ(versions::number_of(shaped, *versions::configuration_of(shaped, odd)), odd);
}

TEST(Versions, AnAltWithoutTakesHasNoShapeAndFailsValidation) {
    const DocNode root = seq(1, {text(2, "a"), alt(3, {})});
    // An alt without takes would make the count zero, so shaping stops with an error that names
    // it.
    const auto shaped = versions::shape(root);
    ASSERT_FALSE(shaped);
    EXPECT_EQ(shaped.error().message(), "choice point " + id(3).to_string() + " has no takes");

    const auto checked = versions::validate_configuration(root, choices({{3, 4}, {50, 51}}));
    ASSERT_FALSE(checked);
    // Validation gathers its findings instead of stopping at the first: the entry for unknown alt
    // 50, then alt 3 without children, then its entry for the missing take 4.
    EXPECT_EQ(configuration_problems_text(checked.error()),
              "Orphan configuration: references non-existent alt " + id(50).to_string() +
                  "; Empty alternative: alt " + id(3).to_string() +
                  " has no children; Invalid configuration: alt " + id(3).to_string() +
                  " references missing child " + id(4).to_string());
    // An alt without an entry is valid, as here alt 7.
    EXPECT_TRUE(versions::validate_configuration(two_alts(), choices({{3, 5}})));
}

TEST(Versions, WalksLeaveTakesOut) {
    const versions::Shape shaped = shape_of(two_alts());
    struct Case {
        std::string name;
        UlidSet left_out;
        std::vector<unsigned> numbers;
    };
    // "A" is alt 3 and "B" is alt 7. Take 9 is index 1 of alt 7, so leaving it out drops 2 and 3
    // and keeps the old numbers of the others. With both takes of alt 3 gone no version is left,
    // and the walk ends at once.
    const Case cases[] = {
        {"nothing left out", {}, {0, 1, 2, 3, 4, 5}},
        {"A's second take", {id(5)}, {0, 2, 4}},
        {"A's first take", {id(4)}, {1, 3, 5}},
        {"B's middle take", {id(9)}, {0, 1, 4, 5}},
        {"all of A", {id(4), id(5)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(versions::count_without(shaped, c.left_out), c.numbers.size());
        versions::Walk walk(shaped, c.left_out);
        std::vector<unsigned> walked;
        while (auto version = walk.next()) {
            walked.push_back(static_cast<unsigned>(version->first.get_ui()));
            EXPECT_EQ(versions::configuration_of(shaped, version->first), version->second);
        }
        EXPECT_EQ(walked, c.numbers);
    }

    const versions::Shape nested = shape_of(nested_alts());
    // Take 7 is used by version 1 alone, so three of the four remain.
    EXPECT_EQ(versions::count_without(nested, {id(7)}), 3u);
    // Take 4 is version 0 and take 8 is version 2, which leaves 1 and 3.
    versions::Walk walk(nested, {id(4), id(8)});
    EXPECT_EQ(walk.next()->first, 1);
    EXPECT_EQ(walk.next()->first, 3);
    EXPECT_FALSE(walk.next());
}

TEST(VersionCodes, TextForms) {
    // The millisecond is padded to 12 hexadecimal digits, while the version number is not padded:
    // 49 is written 31. The number may exceed 64 bits, as the twenty digits below do.
    EXPECT_EQ((versions::Code{0x0199c3a4e7f2, 49}).to_string(), "0199c3a4e7f2-31");
    EXPECT_EQ((versions::Code{0x1, 0}).to_string(), "000000000001-0");
    EXPECT_EQ((versions::Code{0x1, mpz_class("ffffffffffffffffffff", 16)}).to_string(),
              "000000000001-ffffffffffffffffffff");
}

// The code is read backwards from the given end, so text may stand before it. The 12 digits must
// not follow another hexadecimal digit: "x" in front is fine, but "a" would make it 13. Upper case
// and leading zeros in the version number are accepted.
TEST(VersionCodes, ParsingAtTheEnd) {
    const versions::Code code{0x0199c3a4e7f2, 0x1f};
    struct Case {
        std::string text;
        std::optional<versions::Code> code;
    };
    const Case cases[] = {
        {"0199c3a4e7f2-1f", code},         {"0199C3A4E7F2-1F", code},
        {"notes 0199c3a4e7f2-1f", code},   {"x0199c3a4e7f2-1f", code},
        {"(0199c3a4e7f2-1f", code},        {"0199c3a4e7f2-0000001f", code},
        {"199c3a4e7f2-1f", std::nullopt},  {"a0199c3a4e7f2-1f", std::nullopt},
        {"0199c3a4e7f2-", std::nullopt},   {"0199c3a4e7f21f", std::nullopt},
        {"0199c3a4e7g2-1f", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(versions::parse_code(c.text, c.text.size()), c.code);
    }
    EXPECT_EQ(versions::parse_code("0199c3a4e7f2-1f.docx", 15), code);
    EXPECT_FALSE(versions::parse_code("0199c3a4e7f2-1f", 16));
}

TEST(VersionCodes, FoundInFileNamesAndPaths) {
    const versions::Code code{0x0199c3a4e7f2, 0x1f};
    struct Case {
        std::string text;
        std::optional<versions::Code> code;
    };
    // Only the last part of the path counts, after a slash or a backslash, so a code in a folder
    // name is not found. Endings from a dot on are passed over, also when there are several, and
    // surrounding white space is ignored, the Unicode kinds included.
    const Case cases[] = {
        {"notes 0199c3a4e7f2-1f.docx", code},
        {"notes 0199c3a4e7f2-1f.final.docx", code},
        {"/home/me/drafts/notes 0199c3a4e7f2-1f.md", code},
        {"C:\\drafts\\notes 0199c3a4e7f2-1f.txt", code},
        {"\u00a0 0199c3a4e7f2-1f \u2003\n", code},
        {"0199c3a4e7f2-1f", code},
        {"/0199c3a4e7f2-1f/notes.docx", std::nullopt},
        {"notes.docx", std::nullopt},
        {"notes-0199c3a4e7f2-1f", code},
        {"notesb0199c3a4e7f2-1f.docx", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(versions::code_in_name(c.text), c.code);
    }
}

TEST(VersionCodes, FromCodeReadsEveryStepOfTheMillisecond) {
    Peer peer =
        peer_of(document(seq(1, {text(2, "a"), alt(3, {text(4, "x"), text(5, "y")})}), {{3, 4}}));
    // The state with two takes. Both frontiers must be read before the peer is moved into loaded.
    const vorn::Frontiers two = peer.doc().state_frontiers();
    ASSERT_TRUE(peer.add_take(id(3)));
    const vorn::Frontiers three = peer.doc().state_frontiers();
    auto read = peer.document();
    ASSERT_TRUE(read);
    const LoadedPeer loaded{std::move(peer), std::move(*read), three};

    // Steps 1 and 2 share millisecond 1; step 3 lies at a version the engine never held.
    Step at_two = step(1, 7, {});
    at_two.version = two;
    Step at_three = step(1, 7, 1);
    // Both steps are made for the same millisecond, so the low half has to differ to give them
    // separate ids.
    at_three.id.lo = 2;
    at_three.version = three;
    Step lost = step(3, 7, 1);
    lost.version = head(9, 777);
    const History made = history({at_two, at_three, lost}, {path(7)});

    using E = versions::CodeError;
    // Alt 3 has two takes at the first step and three at the second. Version 1 therefore exists in
    // both and cannot be decided, while version 2 exists only in the second.
    EXPECT_EQ(versions::from_code(loaded, made, {1, 1}).error(),
              (E{E::Ambiguous{{at_two.id, at_three.id}}}));
    const auto found = versions::from_code(loaded, made, {1, 2});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->step.id, at_three.id);
    EXPECT_EQ(found->configuration.size(), 1u);
    // The added take got a fresh id, so it is recognised by being neither of the first two.
    EXPECT_NE(found->configuration.at(id(3)), id(4));
    EXPECT_NE(found->configuration.at(id(3)), id(5));
    // Version 3 is past the end of both steps, and the error carries the larger count.
    EXPECT_EQ(versions::from_code(loaded, made, {1, 3}).error(), (E{E::TooLarge{3}}));
    // No step was made at millisecond 2. At 3 there is one, but its version cannot be reached,
    // which is reported differently.
    EXPECT_EQ(versions::from_code(loaded, made, {2, 0}).error(), (E{E::NoStep{}}));
    EXPECT_EQ(versions::from_code(loaded, made, {3, 0}).error(), (E{E::Trimmed{}}));
    // The loaded peer itself stays where it was.
    EXPECT_FALSE(loaded.peer.doc().is_detached());
}

}  // namespace
}  // namespace penloft::core
