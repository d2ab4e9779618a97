/*
 * Checks that comparing two documents gives the ids of the texts whose words, marks or comment
 * anchors differ, and gives no answer once anything else differs. Each row of one table edits a
 * fresh copy of a small base document, and the comparison runs from base to copy and back again.
 * An empty set means the documents are equal, while nullopt means the difference can't be told as
 * a set of texts.
 */
#include "penloft/core/model/changed_nodes.h"

#include <functional>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// The edits reach the root's children by position: text 3 is at 1, para 4 at 2, text 5 at 3, the
// alt at 4, the item at 5 and text 10 at 6. Moving a child here redirects those edits to another
// node.
Document base() {
    Document doc = document(
        seq(1, {section(2, 1), text(3, "title"), para(4), text(5, "body"),
                alt(6, {text(7, "one"), text(8, "two")}), item(9, false, 1), text(10, "x")}),
        {{6, 7}});
    doc.marks[id(5)] = {MarkRange{0, 2, Mark::Strong}};
    doc.comments[id(50)] = Comment{Author{"ann", AuthorKind::Person}, {}, "note", {}, {}};
    // The anchor covers all five characters of "title", so the row that sets its end to 4 really
    // shrinks it.
    doc.anchors[id(3)] = {CommentAnchor{id(50), 0, 5}};
    return doc;
}

// The root must be a seq with more than index children. The reference points into the seq's
// vector, so an insert there can leave it dangling.
DocNode& child(Document& doc, size_t index) {
    return doc.root.get<SeqNode>()->children[index];
}
// Position 4 is the alt only as long as nothing has been inserted before it.
AltNode& the_alt(Document& doc) {
    return *child(doc, 4).get<AltNode>();
}

TEST(ChangedNodes, OnlyTextsAnchorsAndMarksMayDiffer) {
    using Ids = std::set<Ulid>;
    struct Case {
        const char* name;
        std::function<void(Document&)> edit;
        std::optional<Ids> expected;
    };
    const Case cases[] = {
        {"equal documents", [](Document&) {}, Ids{}},
        {"a word typed", [](Document& d) { child(d, 3) = text(5, "body text"); }, Ids{id(5)}},
        {"a text in a take not in use", [](Document& d) { the_alt(d).children[1] = text(8, "2"); },
         Ids{id(8)}},
        {"two texts typed",
         [](Document& d) {
             child(d, 1) = text(3, "Title");
             child(d, 6) = text(10, "y");
         },
         Ids{id(3), id(10)}},
        {"a mark added",
         [](Document& d) {
             // Text 10 has no marks in the base, so its entry exists on one side only.
             d.marks[id(10)] = {MarkRange{0, 1, Mark::Emphasis}};
         },
         Ids{id(10)}},
        {"a mark widened", [](Document& d) { d.marks[id(5)][0].end = 3; }, Ids{id(5)}},
        {"a mark changed, same range", [](Document& d) { d.marks[id(5)][0].mark = Mark::Deleted; },
         Ids{id(5)}},
        {"marks gone entirely", [](Document& d) { d.marks.erase(id(5)); }, Ids{id(5)}},
        {"an anchor shrunk", [](Document& d) { d.anchors[id(3)][0].end = 4; }, Ids{id(3)}},
        {"an anchor gone", [](Document& d) { d.anchors.erase(id(3)); }, Ids{id(3)}},
        {"an anchor added to an existing comment",
         [](Document& d) {
             d.anchors[id(5)] = {CommentAnchor{id(50), 1, 2}};
         },
         Ids{id(5)}},
        {"a comment added",
         [](Document& d) {
             // The anchor by itself would give text 5, as in the row above; the new comment entry
             // is what turns the answer into nullopt.
             d.comments[id(51)] = Comment{};
             d.anchors[id(5)] = {CommentAnchor{id(51), 1, 2}};
         },
         std::nullopt},
        {"a comment resolved",
         [](Document& d) {
             d.comments[id(50)].resolved = Resolution{Author{"bo", {}}, {}};
         },
         std::nullopt},
        {"a take switched", [](Document& d) { d.configuration[id(6)] = id(8); }, std::nullopt},
        {"a take added", [](Document& d) { the_alt(d).children.push_back(text(11, "")); },
         std::nullopt},
        {"a take labelled",
         [](Document& d) {
             the_alt(d).labels = {std::string("a"), std::nullopt};
         },
         std::nullopt},
        {"a choice point named", [](Document& d) { the_alt(d).name = "n"; }, std::nullopt},
        {"a paragraph split",
         [](Document& d) {
             // Index 3 is rewritten before the insert, while it still surely names text 5. The new
             // marker and text then land at 4 and 5 and push the alt to 6.
             auto& children = d.root.get<SeqNode>()->children;
             child(d, 3) = text(5, "bo");
             children.insert(children.begin() + 4, {para(12), text(13, "dy")});
         },
         std::nullopt},
        {"a heading's level", [](Document& d) { child(d, 0) = section(2, 2); }, std::nullopt},
        {"a list item's numbering", [](Document& d) { child(d, 5) = item(9, true, 1); },
         std::nullopt},
        {"a marker's kind", [](Document& d) { child(d, 2) = line_break(4); }, std::nullopt},
        {"a node's id", [](Document& d) { child(d, 6) = text(14, "x"); }, std::nullopt},
        {"a text made a marker", [](Document& d) { child(d, 6) = para(10); }, std::nullopt},
        // The shape differs after a text change was already seen: still no answer.
        {"a text typed and a marker changed",
         [](Document& d) {
             child(d, 1) = text(3, "T");
             child(d, 2) = line_break(4);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        Document changed = base();
        c.edit(changed);
        EXPECT_EQ(changed_nodes(base(), changed), c.expected) << c.name;
        // The answer must not depend on which document comes first: reversed, the row that erases
        // marks becomes one that adds them.
        EXPECT_EQ(changed_nodes(changed, base()), c.expected) << c.name << ", reversed";
    }
}

}  // namespace
}  // namespace penloft::core
