/*
 * Puts random block moves through one session and checks rules that hold whatever the move was.
 * Each round picks a block, extent, place and depth, tries the move, and either confirms that
 * nothing changed or checks the single step with an undo and a redo. The first broken rule ends
 * the seed with a message.
 */
#include <cstdlib>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "random_documents.h"
#include "seed_runs.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Every text node's text by id, takes not in use included.
void collect_texts(const DocNode& node, std::map<Ulid, std::string>& texts) {
    if (const auto* text = node.get<TextNode>()) texts[text->id] = std::string(text->text.str());
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children)
            collect_texts(child, texts);
    }
}

// Keyed by id, so comparing two maps shows a lost, altered or re-identified text but ignores
// order, which a move is meant to change.
std::map<Ulid, std::string> texts_of(const Document& doc) {
    std::map<Ulid, std::string> texts;
    collect_texts(doc.root, texts);
    return texts;
}

// Random block moves: a refusal or a move that finds nothing to do changes nothing and records
// no step; a move keeps every text, is one step, and one undo and one redo take it back and
// forth.
std::optional<std::string> run_seed(uint64_t seed) {
    RandomDocuments random(seed);
    // The session lives through all rounds, so later moves start from what earlier ones left.
    Session session = Session::from_document(random.make(3 + random.below(6)));
    for (int round = 0; round < 12; ++round) {
        // Must be a copy: the children picked from below belong to it, and it is what the undo is
        // compared with after the session has changed.
        const Document before = session.document();
        const auto& children = before.root.get<SeqNode>()->children;
        const Ulid block = children[random.below(children.size())].id();
        const auto extent = static_cast<ExtentKind>(random.below(4));
        std::optional<Ulid> place;
        if (!random.chance(4)) place = children[random.below(children.size())].id();
        std::optional<uint8_t> depth;
        if (random.chance(2)) depth = static_cast<uint8_t>(random.below(10));
        const size_t steps = session.pending_steps().size();
        std::ostringstream what;
        // Written before the move, so a failure reports the document the move started from.
        what << "round " << round << " moving " << block.to_string() << " kind "
             << static_cast<int>(extent) << " in " << shape(before);

        const auto moved = session.move_blocks(block, extent, place, depth);
        const Document& after = session.document();
        // An unchanged step count covers both a refusal and a move with nothing to do; a refusal
        // that still added a step is caught just below.
        if (!moved || session.pending_steps().size() == steps) {
            if (!(after == before)) return what.str() + ": changed without a step";
            if (session.pending_steps().size() != steps)
                return what.str() + ": a refusal left a step";
            continue;
        }
        if (session.pending_steps().size() != steps + 1) return what.str() + ": not one step";
        if (texts_of(after) != texts_of(before)) return what.str() + ": texts changed";
        // Kept as text before the undo, since the redo must arrive at this shape again.
        const std::string moved_shape = shape(after);
        if (!session.undo()) return what.str() + ": nothing to undo";
        if (!(session.document() == before)) {
            return what.str() + ": undo gave " + shape(session.document());
        }
        if (!session.redo()) return what.str() + ": nothing to redo";
        if (shape(session.document()) != moved_shape) {
            return what.str() + ": redo gave " + shape(session.document());
        }
    }
    return std::nullopt;
}

TEST(SessionMoveRandom, MovesKeepTheTextsAndUndoAsOneStep) {
    test::expect_seeds_hold("PENLOFT_MOVE_SEEDS", 20, run_seed);
}

}  // namespace
}  // namespace penloft::core
