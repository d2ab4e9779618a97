// Random deleting, joining, breaking and block-kind edits over random documents: after every
// edit the session's caches must equal a rebuild from its peer, the caret must stand in a text
// of the document, and the only refusals are the ones the edits name.
// PENLOFT_STRUCTURE_SEEDS="first count" runs other seeds.
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "penloft/core/session/session.h"
#include "random_documents.h"
#include "seed_runs.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// These two refusals are a normal answer to a random edit, since the caret may be missing or stand
// inside a choice point. Any other error makes the seed fail.
bool expected_refusal(const SessionError& error) {
    return error.get<SessionError::ParagraphBreakInAlt>() || error.get<SessionError::NoCursor>();
}

// Turns a result into a fault message, or nothing if the edit worked or was refused for an
// expected reason. It takes every value type, since only the error is looked at.
template <class T>
std::optional<std::string> refusal(const SessionResult<T>& result) {
    if (result || expected_refusal(result.error())) return std::nullopt;
    return "refused with " + result.error().message();
}

// Draws evenly from four kinds. Section levels run from 1 to 6, because below(n) stays under n and
// 1 is added.
MarkerKind random_kind(RandomDocuments& random) {
    switch (random.below(4)) {
        case 0:
            return MarkerKind::para();
        case 1:
            return MarkerKind::section(static_cast<uint8_t>(1 + random.below(6)));
        case 2:
            return MarkerKind::line_break();
        default:
            return MarkerKind::item(random.chance(2), static_cast<uint8_t>(1 + random.below(9)));
    }
}

// Runs forty edits on one session and returns the first fault, or nothing if the seed holds. The
// documents and edits come from the one generator made from the seed, so a failing seed can be run
// again.
std::optional<std::string> run_seed(uint64_t seed) {
    RandomDocuments random(seed);
    Session session = Session::from_document(random.make(6));
    for (int step = 0; step < 40; ++step) {
        // The length is read anew for each step because the last edit may have changed it. Offsets
        // go up to one past the end: with a length of 10 they run from 0 to 11, so places outside
        // the document are tried too.
        const uint64_t len = session.projection()->len;
        const uint64_t a = random.below(len + 2);
        const uint64_t b = random.below(len + 2);
        session.place_caret(a, random.chance(2));
        if (random.chance(4)) session.move_caret(std::nullopt, a, b, random.chance(2));
        // The description is put together before the edit is checked, so that a fault names the
        // step, both offsets and the edit that led to it.
        std::string what = "at " + std::to_string(a) + ".." + std::to_string(b) + ", ";
        std::optional<std::string> refused;
        switch (random.below(9)) {
            case 0:
                what += "backspace";
                refused = refusal(session.delete_backward(1 + random.below(3)));
                break;
            case 1:
                what += "delete";
                refused = refusal(session.delete_forward(1 + random.below(3)));
                break;
            case 2:
                what += "backspacing a word";
                refused = refusal(session.backspace_word());
                break;
            case 3:
                what += "deleting a word";
                refused = refusal(session.delete_word());
                break;
            case 4:
                what += "enter";
                refused = refusal(session.paragraph_break());
                break;
            case 5:
                what += "a line break";
                refused = refusal(session.insert_break(MarkerKind::line_break()));
                break;
            // Typing a prefix goes key by key through the helper, with no result to check here. A
            // refused paragraph break is ignored as well, since the checks after the switch still
            // apply.
            case 6: {
                const char* const prefixes[] = {"- ", "1. ", "## ", "#### "};
                const char* prefix = prefixes[random.below(4)];
                what += std::string("typing \"") + prefix + "\"";
                if (random.chance(2)) (void)session.paragraph_break();
                type_keys_as_view(session, prefix);
                break;
            }
            case 7: {
                what += "setting a kind";
                refused = refusal(session.set_block_kind(random_kind(random), StepKind::Heading));
                break;
            }
            default:
                what += "undoing";
                // There may be nothing to undo, so the answer is not checked.
                session.undo();
                break;
        }
        if (refused) return "step " + std::to_string(step) + ", " + what + ": " + *refused;
        if (auto fault = caches_fault(session))
            return "step " + std::to_string(step) + ", " + what + ": " + *fault;
        // A session without a caret passes. One that has a caret must have it on a node and at an
        // offset that fit the document after the edit.
        const auto& caret = session.caret();
        if (caret && !session.caret_fits(caret->node, caret->offset))
            return "step " + std::to_string(step) + ", " + what + ": the caret left its text";
    }
    return std::nullopt;
}

TEST(SessionStructureRandom, EditsKeepTheCachesAndTheCaretInStep) {
    test::expect_seeds_hold("PENLOFT_STRUCTURE_SEEDS", 10, run_seed);
}

}  // namespace
}  // namespace penloft::core
