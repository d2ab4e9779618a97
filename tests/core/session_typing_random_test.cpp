// Random typing, replacing and range deletion over random documents: after every edit the
// session's patched document and projection must equal a rebuild from its peer, and its edit
// log must account for every revision since its base. PENLOFT_TYPING_SEEDS="first count" runs
// other seeds.
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "random_documents.h"
#include "seed_runs.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Plays one seed in a session of its own. The caches are compared after each of the forty edits,
// since a later rebuild could hide an earlier bad patch. Returns nothing when the seed holds,
// otherwise the step, the edit and the first fault.
std::optional<std::string> run_seed(uint64_t seed) {
    RandomDocuments random(seed);
    Session session = Session::from_document(random.make(6));
    for (int step = 0; step < 40; ++step) {
        const uint64_t len = session.projection()->len;
        // For a length of 5 this draws 0 to 6, so one position lies past the end, and an empty
        // view still leaves two values to draw. Results of the edits are dropped: a refused edit
        // must leave the caches in step too.
        const uint64_t a = random.below(len + 2);
        const uint64_t b = random.below(len + 2);
        std::string what;
        switch (random.below(6)) {
            case 0:
                what = "typing at " + std::to_string(a);
                session.place_caret(a, random.chance(2));
                (void)session.replace_selection(random.words(2));
                break;
            case 1:
                what = "typing over " + std::to_string(a) + ".." + std::to_string(b);
                // a may lie after b, which gives a backward selection; the range calls below get
                // their ends in order.
                session.move_caret(std::nullopt, a, b, true);
                (void)session.replace_selection(random.words(1));
                break;
            case 2:
                what = "inserting over " + std::to_string(a) + ".." + std::to_string(b);
                (void)session.insert_text(std::min(a, b), std::max(a, b), random.words(1));
                break;
            case 3: {
                what = "deleting " + std::to_string(a) + ".." + std::to_string(b);
                std::optional<std::vector<Ulid>> context;
                // These are the choice points around wherever earlier steps left the caret, which
                // need not be near the deleted range.
                if (random.chance(2)) context = session.caret_alts();
                (void)session.delete_in_view(std::min(a, b), std::max(a, b), context);
                break;
            }
            case 4:
                what = "hyphens at " + std::to_string(a);
                session.place_caret(a, true);
                // Asking after each hyphen lets the second become a dash and the third follow one.
                for (int key = 0; key < 3; ++key) {
                    (void)session.replace_selection("-");
                    (void)session.dash_from_hyphens();
                }
                break;
            default:
                what = "undoing";
                session.undo();
                break;
        }
        if (auto fault = caches_fault(session))
            return "step " + std::to_string(step) + ", " + what + ": " + *fault;
    }
    return std::nullopt;
}

TEST(SessionTypingRandom, PatchedCachesMatchARebuildAfterEveryEdit) {
    test::expect_seeds_hold("PENLOFT_TYPING_SEEDS", 10, run_seed);
}

}  // namespace
}  // namespace penloft::core
