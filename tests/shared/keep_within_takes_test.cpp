/*
 * Checks where the head of a selection comes to rest when its path meets the edge of a take. One
 * small document and its projection serve a table of anchor and head positions, each with the ids
 * of the choice points counted as inside. A second test covers a document without choice points.
 */
#include "penloft/shared/document/keep_within_takes.h"

#include <gtest/gtest.h>

#include "penloft/shared/fixture/nodes.h"

namespace penloft::shared::document {
namespace PENLOFT_FILE_LOCAL {

// "ab" [0,2), a choice point showing "cd" [2,4), "ef" [4,6), an empty take at 6, "gh" [6,8).
struct Fixture {
    core::DocNode first = fixture::alt({"cd", "xy"});
    core::DocNode empty = fixture::alt({"", "zz"});
    core::Document document = fixture::document_of(
        {fixture::text("ab"), first, fixture::text("ef"), empty, fixture::text("gh")});
    // Members initialise in declaration order: document reads first and empty, and projection
    // reads document, so moving one above what it reads would use it before it is constructed.
    core::Projection projection = core::Projection::build(document.root, document.configuration);
};

TEST(KeepWithinTakes, TheHeadStopsAtTheEdgeOfATakeOnItsWayToTheAnchor) {
    const Fixture f;
    const core::Ulid cd = f.first.id();
    const core::Ulid none = f.empty.id();
    const struct {
        std::vector<core::Ulid> inside;
        uint64_t anchor;
        uint64_t head;
        uint64_t kept;
    } cases[] = {
        {{}, 3, 3, 3},
        {{}, 0, 1, 1},
        {{}, 0, 3, 2},
        {{}, 8, 3, 4},
        {{}, 0, 5, 5},
        {{}, 3, 5, 5},
        {{}, 0, 7, 7},
        {{cd}, 3, 5, 4},
        {{cd}, 3, 0, 2},
        {{cd}, 3, 2, 2},
        {{cd}, 0, 3, 3},
        {{cd}, 1, 0, 1},
        // Moving away from the take can never reach it: the head falls back to the anchor.
        {{cd}, 8, 6, 8},
        {{none}, 3, 5, 3},
        {{none}, 0, 7, 6},
        {{cd, none}, 3, 7, 3},
    };
    // With nothing inside, 0 to 3 lands in "cd" and stops at 2, the edge it met first, while 8 to
    // 3 stops at 4. With cd inside, 3 to 5 stops at 4 on its way out.
    for (const auto& c : cases) {
        EXPECT_EQ(keep_within_takes(f.document, f.projection, c.inside, c.anchor, c.head), c.kept)
            << "anchor " << c.anchor << ", head " << c.head << ", inside " << c.inside.size();
    }
}

TEST(KeepWithinTakes, WithoutChoicePointsTheHeadStays) {
    const core::Document plain = fixture::document_from_paragraphs({"one", "two"});
    const core::Projection projection = core::Projection::build(plain.root, plain.configuration);
    EXPECT_EQ(keep_within_takes(plain, projection, {}, 0, 6), 6u);
}

}  // namespace
}  // namespace penloft::shared::document
