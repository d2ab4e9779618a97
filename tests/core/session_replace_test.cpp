/*
 * Replaces several ranges of a document with one text and checks the result three ways. The
 * printed shape of the tree shows the new content, the pending steps show how much was recorded,
 * and undo shows what that record covers. Errors come back as a list with one entry for the range
 * that failed, so an empty list means that all ranges went through.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

TEST(SessionReplace, AllRangesGoInOneStepThatOneUndoTakesBack) {
    struct Case {
        const char* name;
        Document doc;
        std::vector<OffsetRange> ranges;
        const char* replacement;
        const char* replaced;
    };
    // "ab" then a paragraph marker (two offsets) then "cab".
    const Document two_paragraphs = document(seq(1, {text(2, "ab"), para(3), text(4, "cab")}));
    // Ranges are offsets into the document as it stood before the call. In "longer text", {2, 4}
    // still means the second "aa" although three characters replace the first, which gives
    // "xyzxyz". In "across blocks", "cab" starts at offset 4, so {5, 7} is its "ab" and the "c"
    // stays.
    const Case cases[] = {
        {"neighbours", document(seq(1, {text(2, "aaaa")})), {{0, 2}, {2, 4}}, "b",
         R"(seq[ "bb" ])"},
        {"longer text", document(seq(1, {text(2, "aaaa")})), {{0, 2}, {2, 4}}, "xyz",
         R"(seq[ "xyzxyz" ])"},
        {"across blocks", two_paragraphs, {{0, 2}, {5, 7}}, "\u00e9",
         "seq[ \"\u00e9\" para \"c\u00e9\" ]"},
        {"emptied", document(seq(1, {text(2, "a-a")})), {{0, 1}, {2, 3}}, "", R"(seq[ "-" ])"},
    };
    for (const Case& c : cases) {
        Session session = Session::from_document(c.doc);
        const std::string before = shape(session.document());
        const size_t steps = session.pending_steps().size();
        EXPECT_TRUE(session.replace_ranges(c.ranges, c.replacement).empty()) << c.name;
        EXPECT_EQ(shape(session.document()), c.replaced) << c.name;
        ASSERT_EQ(session.pending_steps().size(), steps + 1) << c.name;
        EXPECT_EQ(session.pending_steps().back().kind, StepKind::Edit) << c.name;
        // No kind is left open after the replacement, so typing that follows has nothing to join.
        EXPECT_FALSE(session.last_kind()) << c.name;
        expect_caches_in_step(session);
        ASSERT_TRUE(session.undo()) << c.name;
        EXPECT_EQ(shape(session.document()), before) << c.name;
    }
}

TEST(SessionReplace, TypingAfterAReplacementIsAStepOfItsOwn) {
    Session session = Session::from_document(document(seq(1, {text(2, "abab")})));
    const std::vector<OffsetRange> ranges{{0, 1}, {2, 3}};
    ASSERT_TRUE(session.replace_ranges(ranges, "x").empty());
    ASSERT_TRUE(session.replace_selection("!"));
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "xbxb" ])");
}

TEST(SessionReplace, ARangeThatFailsStaysAndTheOthersAreReplaced) {
    Session session = Session::from_document(document(seq(1, {text(2, "abab")})));
    // The text ends at offset 4, so {40, 41} lies outside it and gives the single error.
    const std::vector<OffsetRange> ranges{{0, 1}, {40, 41}};
    const auto errors = session.replace_ranges(ranges, "x");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(shape(session.document()), R"(seq[ "xbab" ])");
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "abab" ])");
}

TEST(SessionReplace, NoRangesChangeNothing) {
    Session session = Session::from_document(document(seq(1, {text(2, "ab")})));
    const size_t steps = session.pending_steps().size();
    EXPECT_TRUE(session.replace_ranges({}, "x").empty());
    EXPECT_EQ(session.pending_steps().size(), steps);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
