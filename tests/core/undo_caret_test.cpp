/*
 * Checks that undo and redo hand back the caret that belongs to the step. Before an edit the caret
 * is remembered in a cell shared with the undo manager; after undo or redo, caret_after_undo reads
 * the cell and turns the record into a position in the current document. The order matters:
 * remember, then edit or undo, then read. Fixture wraps these sequences, and one case feeds the
 * cell directly to look at the reading alone.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/model/undo_caret.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

struct Fixture {
    // Must stay declared before undo, which is built from this peer's document: members are built
    // in this order and destroyed in reverse.
    Peer peer;
    UndoSetup undo;

    explicit Fixture(const Document& doc)
        : peer(*Peer::from_document(doc, 41)), undo(undo_setup(peer.doc())) {}

    void type(const TextPosition& at, std::string_view text, bool affinity = true) {
        // Remembered before the insertion, so the step keeps the caret as it was when the typing
        // began.
        undo.cell->remember(caret_to_record(peer, at, affinity), affinity);
        ASSERT_TRUE(peer.insert_text(at.node, at.offset, text));
    }
    // Remembers the present caret first, which is what a later redo gives back. An undo that fails
    // or finds nothing is passed on as false.
    UndoCaret undo_step(const std::optional<TextPosition>& caret_now) {
        undo.cell->remember(caret_now ? caret_to_record(peer, *caret_now, true) : std::nullopt, true);
        const auto undone = undo.manager->undo();
        EXPECT_TRUE(undone);
        return caret_after_undo(*undo.cell, peer, undone && *undone);
    }
    UndoCaret redo_step() {
        const auto redone = undo.manager->redo();
        EXPECT_TRUE(redone);
        return caret_after_undo(*undo.cell, peer, redone && *redone);
    }
};

TEST(UndoCaret, UndoPutsTheCaretBackWhereTheStepWasMade) {
    Fixture f(document(seq(1, {text(2, ""), para(3), text(4, "other")})));
    f.type({id(2), 0}, "abc");
    // Undoing from text 4 returns the caret to text 2, where "abc" was typed. The redo then
    // returns it to offset 2 of text 4, where it stood when the undo was made.
    EXPECT_EQ(f.undo_step(TextPosition{id(4), 2}), (UndoCaret{UndoCaret::Position{id(2), 0, true}}));
    EXPECT_EQ(shape(*f.peer.document()), R"(seq[ "" para "other" ])");
    EXPECT_EQ(f.redo_step(), (UndoCaret{UndoCaret::Position{id(4), 2, true}}));
}

TEST(UndoCaret, StepsWithoutACaretAndEmptyStacks) {
    Fixture f(document(seq(1, {text(2, "x")})));
    f.undo.cell->remember(std::nullopt, true);
    ASSERT_TRUE(f.peer.insert_text(id(2), 1, "y"));
    EXPECT_EQ(f.undo_step(std::nullopt), (UndoCaret{UndoCaret::NoPosition{true}}));
    // With the one step already undone, a further undo still returns a value and not an error. The
    // false given below is the answer for an empty stack.
    ASSERT_TRUE(f.undo.manager->undo());
    EXPECT_EQ(caret_after_undo(*f.undo.cell, f.peer, false), (UndoCaret{UndoCaret::NothingUndone{}}));
}

TEST(UndoCaret, AffinityTravelsWithTheStepBothWays) {
    Fixture f(document(seq(1, {text(2, "abcdef")})));
    f.type({id(2), 3}, "X", false);
    const auto undone = f.undo_step(TextPosition{id(2), 0});
    // The step was typed with affinity false while undo_step remembers true, so the false here can
    // only come from the step itself.
    EXPECT_EQ(undone, (UndoCaret{UndoCaret::Position{id(2), 3, false}}));
}

TEST(UndoCaret, AnchorsFindTheirNodeWhereverItMovedAndClampToItsText) {
    Fixture f(document(seq(1, {text(2, "abc"), seq(3, {text(4, "wxyz")}), text(5, "tail")})));
    const auto handed_back = [&](uint64_t node, uint64_t offset, bool affinity) {
        const auto caret = caret_to_record(f.peer, {id(node), offset}, affinity);
        EXPECT_TRUE(caret);
        // Plays the undo manager's part by handing the cell a finished step. The stored flag is
        // the affinity negated, so it has to be turned round here.
        f.undo.cell->take_from_step({vorn::VornValue::from_bool(!affinity), {*caret}});
    };
    handed_back(4, 4, false);
    // Moving text 5 to the front shifts sequence 3, the parent of text 4, along by one, and the
    // caret must still find its node. Deleting "xyz" leaves "w", so the caret from offset 4 ends
    // at 1.
    ASSERT_TRUE(f.peer.move_siblings(id(5), id(5), id(2)));
    ASSERT_TRUE(f.peer.delete_text(id(4), 1, 3));
    EXPECT_EQ(caret_after_undo(*f.undo.cell, f.peer, true),
              (UndoCaret{UndoCaret::Position{id(4), 1, false}}));
    handed_back(4, 0, true);
    // Deleting the parent takes text 4 with it. No position is left, but the affinity is still
    // reported, and asking twice gives the same answer.
    ASSERT_TRUE(f.peer.delete_node(id(3)));
    EXPECT_EQ(caret_after_undo(*f.undo.cell, f.peer, true), (UndoCaret{UndoCaret::NoPosition{true}}));
    EXPECT_EQ(caret_after_undo(*f.undo.cell, f.peer, true), (UndoCaret{UndoCaret::NoPosition{true}}));
}

TEST(UndoCaret, MoreThanAHundredStepsUndoOneByOne) {
    Fixture f(document(seq(1, {text(2, "")})));
    // Typing at offset i appends to the text, yet the 120 insertions must stay separate steps and
    // none may fall off the stack.
    for (int i = 0; i < 120; ++i) f.type({id(2), static_cast<uint64_t>(i)}, "x");
    for (int i = 0; i < 120; ++i) {
        const auto undone = f.undo.manager->undo();
        ASSERT_TRUE(undone && *undone) << i;
    }
    EXPECT_EQ(shape(*f.peer.document()), R"(seq[ "" ])");
}

}  // namespace
}  // namespace penloft::core
