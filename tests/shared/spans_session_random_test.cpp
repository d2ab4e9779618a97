// Random typing, deleting, marking, switching takes and undoing through a real editing session:
// after every edit the view's text, brought up to date from the session's recorded changes,
// must equal the text built anew from the session's document, and so must the kept text that
// readers hold on to at random. PENLOFT_SPANS_SEEDS="first count" runs other seeds.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/core/session/session.h"
#include "penloft/shared/alternatives/text_of.h"
#include "penloft/shared/spans/kept_text.h"
#include "penloft/shared/spans/refresh.h"
#include "tests/core/random_documents.h"
#include "tests/core/seed_runs.h"

namespace penloft::shared::spans {
namespace PENLOFT_FILE_LOCAL {

using core::Session;

struct Tally {
    uint64_t replayed = 0;
    uint64_t rebuilt = 0;
    // Kept texts handed out again in the place of one handed out before.
    uint64_t reused = 0;
};

void edit_at_random(Session& session, core::test::RandomDocuments& random) {
    const uint64_t len = session.projection()->len;
    const uint64_t a = random.below(len + 2);
    const uint64_t b = random.below(len + 2);
    switch (random.below(8)) {
        case 0:
        case 1:
            session.place_caret(a, random.chance(2));
            (void)session.replace_selection(random.words(2));
            break;
        case 2:
            session.place_caret(a, random.chance(2));
            (void)session.delete_backward(1 + random.below(3));
            break;
        case 3:
            (void)session.insert_text(std::min(a, b), std::max(a, b), random.words(1));
            break;
        case 4:
            (void)session.delete_in_view(std::min(a, b), std::max(a, b), std::nullopt);
            break;
        case 5:
            session.move_caret(std::nullopt, a, b, true);
            (void)session.toggle_mark(static_cast<core::Mark>(random.below(4)));
            break;
        case 6:
            session.place_caret(a, true);
            (void)session.cycle_take(1);
            break;
        default:
            session.undo();
            break;
    }
}

std::string regions_text(const DocumentText& text) {
    std::string out;
    for (const AlternativeRegion& region : text.regions)
        out += " " + std::to_string(region.alt.lo) + "@" + std::to_string(region.start) + ".." +
               std::to_string(region.end);
    return out;
}

// The first part in which two texts differ.
std::string first_difference(const DocumentText& a, const DocumentText& b) {
    if (a.text != b.text) return "text \"" + a.text + "\" against \"" + b.text + "\"";
    if (a.regions != b.regions)
        return "regions" + regions_text(a) + " against" + regions_text(b) + " of \"" + a.text +
               "\"";
    if (a.blocks != b.blocks) return "blocks of \"" + a.text + "\"";
    if (a.spans != b.spans) return "spans of \"" + a.text + "\"";
    return "offset tables of \"" + a.text + "\"";
}

// What the changed-blocks record of `later` promises about `earlier`: the same count of blocks,
// and outside the changed ones the same bytes, fields and marks at offsets moved by the edit.
std::optional<std::string> broken_record(const DocumentText& earlier, const DocumentText& later) {
    const auto changed = later.edited.changed_since(earlier);
    if (!changed) return "no record against the text handed out before";
    if (earlier.blocks.size() != later.blocks.size()) return "a recorded edit changed the blocks";
    const auto spans_in = [](const DocumentText& text, const TextBlock& block) {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const MarkSpan& span : text.spans)
            if (span.start < block.end && span.end > block.start)
                out.emplace_back(int64_t(span.start - block.start), int64_t(span.end - block.start));
        return out;
    };
    for (size_t k = 0; k < later.blocks.size(); ++k) {
        if (k >= changed->first && k < changed->second) continue;
        TextBlock was = earlier.blocks[k];
        const TextBlock& is = later.blocks[k];
        const std::string_view was_text =
            std::string_view(earlier.text).substr(was.start, was.end - was.start);
        const std::string_view is_text =
            std::string_view(later.text).substr(is.start, is.end - is.start);
        if (was_text != is_text || spans_in(earlier, was) != spans_in(later, is))
            return "block " + std::to_string(k) + " changed outside the record";
        was.start = is.start;
        was.end = is.end;
        if (was != is) return "the fields of block " + std::to_string(k) + " changed";
    }
    return std::nullopt;
}

std::optional<std::string> run_seed(uint64_t seed, Tally& tally) {
    core::test::RandomDocuments random(seed);
    Session session = Session::from_document(random.make(5));
    ViewText view = build_view_text(session);
    KeptText kept(session);
    // Texts readers still hold, each beside a copy of it as it was handed out.
    std::vector<std::pair<std::shared_ptr<const DocumentText>, DocumentText>> held;
    std::vector<const DocumentText*> handed_out{kept.text().get()};
    for (int step = 0; step < 30; ++step) {
        edit_at_random(session, random);
        const auto splices = splices_since(session, view.revision);
        std::optional<DocumentText> replayed;
        if (splices) replayed = apply(*view.text, *splices, session.document().marks);
        const ViewText fresh = build_view_text(session);
        if (replayed) {
            ++tally.replayed;
            if (*replayed != *fresh.text)
                return "step " + std::to_string(step) + ", replayed and rebuilt differ in " +
                       first_difference(*replayed, *fresh.text);
        } else {
            ++tally.rebuilt;
        }
        const ViewText refreshed = refresh(view, session);
        if (refreshed.revision != session.revision() || *refreshed.text != *fresh.text)
            return "step " + std::to_string(step) + ": the refreshed text is not the document's";
        view = refreshed;

        const std::shared_ptr<const DocumentText> earlier = kept.text();
        if (random.chance(3)) held.emplace_back(earlier, *earlier);
        if (!held.empty() && random.chance(3)) held.erase(held.begin() + long(random.below(held.size())));
        kept.refresh(session);
        const std::string at = "step " + std::to_string(step) + ": ";
        if (kept.revision() != session.revision() || *kept.text() != *fresh.text)
            return at + "the kept text is not the document's";
        for (const auto& [text, copy] : held)
            if (*text != copy) return at + "a text a reader holds changed";
        if (kept.text() != earlier) {
            // Alive while the new text was made, unless brought forward into it.
            if (handed_out.size() >= 2 && handed_out[handed_out.size() - 2] == kept.text().get())
                ++tally.reused;
            handed_out.push_back(kept.text().get());
            if (kept.text()->edited.changed_since(*earlier) || (splices && replayed))
                if (auto broken = broken_record(*earlier, *kept.text())) return at + *broken;
        }
    }
    return std::nullopt;
}

TEST(SpansSessionRandom, ReplayedTypingEqualsTheTextBuiltAnew) {
    Tally tally;
    core::test::expect_seeds_hold("PENLOFT_SPANS_SEEDS", 40,
                                  [&](uint64_t seed) { return run_seed(seed, tally); });
    // The property says little unless most edits were replayed rather than rebuilt, and most
    // kept texts were brought forward in place.
    EXPECT_GT(tally.replayed, tally.rebuilt);
    EXPECT_GT(tally.reused, tally.replayed / 4);
}

TEST(SpansRefresh, KeepsTheTextWhileNothingChangedAndRebuildsPastTheRecord) {
    core::test::RandomDocuments random(3);
    Session session = Session::from_document(random.make(3));
    const ViewText first = build_view_text(session);
    EXPECT_EQ(refresh(first, session).text, first.text);

    session.place_caret(0, true);
    ASSERT_TRUE(session.replace_selection("a"));
    EXPECT_EQ(splices_since(session, first.revision)->size(), 1u);
    EXPECT_FALSE(splices_since(session, session.revision() + 1));
    // Past the session's 256 kept records only the newest 128 stay.
    for (int key = 0; key < 300; ++key)
        ASSERT_TRUE(session.replace_selection("b"));
    EXPECT_FALSE(splices_since(session, first.revision));
    EXPECT_EQ(session.edit_log().size(), 172u);
    const ViewText later = refresh(first, session);
    EXPECT_EQ(*later.text, *build_view_text(session).text);
    EXPECT_EQ(later.revision, session.revision());
}

}  // namespace
}  // namespace penloft::shared::spans
