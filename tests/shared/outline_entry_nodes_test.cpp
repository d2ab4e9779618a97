// The nodes an outline entry keeps: every order of adding top and covered nodes reads back as
// added, whether the nodes stay in place or spill out, and copies and moves keep them.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../core/doc_builders.h"
#include "penloft/shared/outline/entry.h"

namespace penloft::shared::outline {
namespace PENLOFT_FILE_LOCAL {

using core::Ulid;
using core::test::id;
using ::testing::ElementsAreArray;

// A step: a positive number adds that node as covered, a negative one as top.
struct Case {
    std::string name;
    // Top nodes handed to the constructor, before the steps are applied.
    std::vector<uint64_t> first_top;
    // The sign selects the call, so node 0 cannot be used as a covered node here.
    std::vector<int64_t> steps;
};

struct Expected {
    std::vector<Ulid> top;
    std::vector<Ulid> covered;
};

// The nodes must already hold the case's first top nodes: here those go only into the expectation,
// while the steps go into both. With first top 5 and steps 4, 5, 6, -6, -7, 7 the top nodes are 5,
// 6, 7 and the covered ones 4, 5, 6, 7.
Expected replayed(const Case& c, EntryNodes& nodes) {
    Expected expected;
    for (const uint64_t n : c.first_top)
        expected.top.push_back(id(n));
    for (const int64_t step : c.steps) {
        if (step > 0) {
            nodes.add_covered(id(static_cast<uint64_t>(step)));
            expected.covered.push_back(id(static_cast<uint64_t>(step)));
        } else {
            nodes.add_top(id(static_cast<uint64_t>(-step)));
            expected.top.push_back(id(static_cast<uint64_t>(-step)));
        }
    }
    return expected;
}

std::vector<Ulid> ids(const std::vector<uint64_t>& numbers) {
    std::vector<Ulid> out;
    for (const uint64_t n : numbers)
        out.push_back(id(n));
    return out;
}

void expect_holds(const EntryNodes& nodes, const Expected& expected) {
    EXPECT_THAT(nodes.top(), ElementsAreArray(expected.top));
    EXPECT_THAT(nodes.covered(), ElementsAreArray(expected.covered));
}

const std::vector<Case>& cases() {
    // Built on the first call and then shared. Repeats such as 5, 5 are deliberate input: covered
    // nodes keep duplicates and their order.
    static const std::vector<Case> all = {
        {"nothing", {}, {}},
        {"a lone top node", {5}, {}},
        {"a top node covered", {5}, {5}},
        {"a paragraph after its marker", {5}, {4, 5}},
        {"a top node covered twice", {5}, {5, 5}},
        {"a take holding a seq", {6}, {6, 6, 7}},
        {"a marker not before its node", {5}, {4, 6}},
        {"covered ones without a top", {}, {3, 4}},
        {"three covered without a top", {}, {3, 4, 5}},
        {"a top added to an empty one", {}, {-5, 4, 5}},
        {"a continuation line", {5}, {4, 5, 6, -6, -7, 7}},
        {"a top added after covered ones", {}, {3, -4}},
        {"several top nodes", {3, 4, 5}, {2, 3, 4, 5}},
    };
    return all;
}

TEST(OutlineEntryNodes, ReadBackAsAddedInEveryOrder) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A second argument is passed here and left out in the copy test, so both ways of
        // constructing run through the same cases.
        EntryNodes nodes(ids(c.first_top), 2);
        const Expected expected = replayed(c, nodes);
        expect_holds(nodes, expected);
    }
}

TEST(OutlineEntryNodes, CopiesAndMovesKeepTheNodesAndLeaveTheSourceAlone) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EntryNodes source(ids(c.first_top));
        const Expected expected = replayed(c, source);

        const EntryNodes copied(source);
        expect_holds(copied, expected);
        // The target already holds nodes 99, 98 and 97, so the assignment has to replace them and
        // not add to them.
        EntryNodes assigned(ids({99}));
        assigned.add_covered(id(98));
        assigned.add_covered(id(97));
        assigned = copied;
        expect_holds(assigned, expected);
        // Checked before the move below, after which the source is not read again.
        expect_holds(source, expected);

        EntryNodes moved(std::move(source));
        expect_holds(moved, expected);
        // Here the move goes into an empty target, the counterpart of constructing by move above.
        EntryNodes moved_over;
        moved_over = std::move(moved);
        expect_holds(moved_over, expected);

        // A copy grows apart from what it was copied from.
        EntryNodes grown(copied);
        grown.add_covered(id(50));
        Expected more = expected;
        more.covered.push_back(id(50));
        expect_holds(grown, more);
        // If the two shared their storage, node 50 would show up in the copy as well.
        expect_holds(copied, expected);
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::shared::outline
