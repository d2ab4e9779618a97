// Lookups through recorded paths against the whole-tree search, in the recorded tree and in
// trees whose nodes have moved, gone or been wrapped since.
#include "penloft/core/model/node_paths.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "penloft/core/model/tree_queries.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using test::alt;
using test::id;
using test::item;
using test::para;
using test::section;
using test::seq;
using test::text;

constexpr uint64_t highest_number = 20;

// A heading, a list item with a nested seq, and a choice point with a take holding another.
std::vector<DocNode> blocks() {
    return {section(2, 1),
            text(3, "Title"),
            para(4),
            alt(5, {seq(6, {text(7, "kept"), alt(8, {text(9, "inner"), text(10, "x")})}),
                    text(11, "other")}),
            item(12, true, 1),
            seq(13, {text(14, "first"), text(15, "more")}),
            text(16, "last")};
}

struct Case {
    const char* name;
    // None records nothing.
    std::optional<DocNode> recorded;
    DocNode searched;
};

std::vector<Case> cases() {
    const DocNode tree = seq(1, blocks());
    std::vector<DocNode> moved = blocks();
    std::rotate(moved.begin(), moved.end() - 1, moved.end());
    std::vector<DocNode> deleted = blocks();
    deleted.erase(deleted.begin() + 1);
    std::vector<DocNode> take_deleted = blocks();
    take_deleted[3] = alt(5, {text(11, "other")});
    std::vector<DocNode> wrapped = blocks();
    wrapped[1] = seq(17, {text(3, "Title")});
    std::vector<DocNode> reused = blocks();
    reused[1] = text(9, "now here");
    return {
        {"the recorded tree", tree, tree},
        {"nothing recorded", std::nullopt, tree},
        {"the last node moved to the front", tree, seq(1, moved)},
        {"a node deleted shifts those after it", tree, seq(1, deleted)},
        {"a take deleted with the choice point inside it", tree, seq(1, take_deleted)},
        {"a node wrapped in a seq", tree, seq(1, wrapped)},
        {"the root become a text", tree, text(1, "alone")},
        {"an empty root", tree, seq(1, {})},
        {"recorded from a tree with a ULID twice", seq(1, reused), seq(1, reused)},
    };
}

TEST(NodePaths, FindsWhatTheWholeTreeSearchFinds) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const NodePaths paths = c.recorded ? NodePaths(*c.recorded) : NodePaths();
        for (uint64_t n = 1; n <= highest_number; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(paths.find(c.searched, id(n)), find_node(c.searched, id(n)));
        }
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
