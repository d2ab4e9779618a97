// Random local edits and marks on one text state, and the same changes as diffs on two more:
// one applies them plainly, one converts them into event deltas. All three must hold the same
// styled text, and the event deltas replayed on a plain styled-text model must give it too.
#include <random>

#include <gtest/gtest.h>

#include "delta_rope_test_support.h"
#include "richtext_container_test_support.h"

namespace vorn::richtext_container_test {
namespace PENLOFT_FILE_LOCAL {

using delta_test::TextDoc;

// A key mapped to null and an absent key say the same.
TextDoc without_nulls(TextDoc doc) {
    // Works on the by-value copy, so the caller's document keeps its null entries.
    for (delta_test::StyledChar& c : doc)
        std::erase_if(c.attrs, [](const auto& entry) { return entry.second.is_null(); });
    return doc;
}

// Source of the random changes. Each call to edit performs one op on the local state and describes
// the same change as a diff against the text before it, so the diff suits states that have not yet
// seen the op. It also owns the chunks and the id counter, which keeps ids advancing across the
// steps of a run.
class Edits {
public:
    // The seed fixes the whole run, so the seed and step printed on a failure are enough to repeat
    // it.
    explicit Edits(uint64_t seed) : rng_(seed) {}

    // Both bounds are inclusive, as the array lookups below rely on.
    uint64_t pick(uint64_t lo, uint64_t hi) { return delta_test::pick(rng_, lo, hi); }

    // Makes one random change on `local` and returns the diff that does the same.
    RichtextDiff edit(RichtextState& local) {
        // Anchors are counted too, so positions can fall between an anchor and its text, and
        // deletes can remove anchors.
        const uint64_t len = local.built().len(richtext::PosUnit::Entity);
        // An empty text allows only an insert: the other branches pick up to len - 1, which would
        // wrap around for an unsigned 0. Otherwise 0 to 3 insert, 4 to 6 delete and 7 to 9 mark.
        const uint64_t kind = len == 0 ? 0 : pick(0, 9);
        RichtextDiff diff;
        if (kind < 4) {
            const char* const pieces[] = {"a", "xy", "\xC3\xA9", "\xF0\x9D\x84\x9E", "klm"};
            const std::string_view text = pieces[pick(0, 4)];
            const uint64_t pos = pick(0, len);
            const auto [slice, id] = chunks_.slice(text);
            const ListOpContent insert = ListOpContent::InsertText{
                slice, 0, richtext::testing::char_count(text), static_cast<uint32_t>(pos)};
            EXPECT_TRUE(local.apply_local_op(insert, id));
            diff.push_retain(pos);
            // Uses the same slice and id as the local op, so all three states hold the same
            // characters under the same ids.
            diff.push_insert(richtext::TextChunk(slice, id));
        } else if (kind < 7) {
            const uint64_t start = pick(0, len - 1);
            // At least one entity, at most four, and never past the end: with len 10 and start 8
            // the choice is 1 or 2.
            const auto n = static_cast<int64_t>(pick(1, std::min<uint64_t>(4, len - start)));
            const bool backward = pick(0, 1) == 1;
            // A backward delete begins at its last entity. For start 3 and n 3 it has pos 5 and
            // length -3, removing 5, 4 and 3, the same range the diff deletes forward from 3.
            const auto pos = static_cast<int64_t>(start) + (backward ? n - 1 : 0);
            const ListOpContent del =
                ListOpContent::Delete{{ID{1, next_counter()}, DeleteSpan{pos, backward ? -n : n}}};
            EXPECT_TRUE(local.apply_local_op(del, {1, 0, 0}));
            diff.push_retain(start);
            diff.push_delete(static_cast<uint64_t>(n));
        } else {
            const uint64_t start = pick(0, len - 1);
            // Exclusive and greater than start, so a mark spans at least one entity and may reach
            // the end of the text.
            const uint64_t end = pick(start + 1, len);
            const char* const keys[] = {"bold", "italic", "link"};
            const InternalString key(keys[pick(0, 2)]);
            const VornValue value = pick(0, 1) == 0 ? VornValue::from_bool(true)
                                                    : VornValue::from_i64(int64_t(pick(1, 3)));
            const TextStyleInfo info =
                pick(0, 1) == 0 ? richtext::testing::kExpandAfter : richtext::testing::kExpandNone;
            const Counter counter = next_counter();
            // The lamport equals the counter, which only grows, so a later mark has the higher
            // lamport.
            const IdFull id{2, static_cast<Lamport>(counter), counter};
            const ListOpContent mark = ListOpContent::StyleStart{
                static_cast<uint32_t>(start), static_cast<uint32_t>(end), key, value, info};
            EXPECT_TRUE(local.apply_local_op(mark, id));
            // An op equal to the local one, not the same object.
            const StyleOpRef op = std::make_shared<const richtext::StyleOp>(
                richtext::StyleOp{id.lamport, id.peer, id.counter, key, value, info});
            diff.push_retain(start);
            diff.push_insert(start_of(op));
            // Retains count entities of the old text, so the Start just inserted is not included.
            // A mark from 2 to 6 becomes retain 2, Start, retain 4, End.
            diff.push_retain(end - start);
            diff.push_insert(end_of(op));
        }
        return diff;
    }

    Chunks& chunks() { return chunks_; }

private:
    Counter next_counter() {
        counter_ += 2;
        return counter_;
    }

    std::mt19937_64 rng_;
    Chunks chunks_;
    Counter counter_ = 0;
};

richtext::RichtextStateLoader initial_text(Edits& edits, bool with_style) {
    richtext::RichtextStateLoader loader;
    loader.push(edits.chunks().text("hello "));
    if (with_style) {
        const StyleOpRef op = bold(1);
        loader.push(start_of(op));
        loader.push(edits.chunks().text("world"));
        loader.push(end_of(op));
    }
    return loader;
}

TEST(RichtextContainerRandom, LocalOpsDiffsAndEventsAgree) {
    for (uint64_t seed = 0; seed < 24; ++seed) {
        Edits edits(seed);
        // Odd seeds begin with a styled word and even seeds with plain text. One loader supplies
        // all three states, so they start out equal.
        const richtext::RichtextStateLoader loader = initial_text(edits, seed % 2 == 1);
        RichtextState local = unbuilt_state(loader);
        RichtextState applied = unbuilt_state(loader);
        RichtextState converted = unbuilt_state(loader);
        // The model is filled from the state once, here; from then on only events change it.
        TextDoc model = without_nulls(delta_test::apply_text(converted.to_diff(), {}));
        for (int step = 0; step < 120; ++step) {
            // Changes local first and returns the diff; the other two states still hold the text
            // from before the edit, which the diff's positions refer to.
            const RichtextDiff diff = edits.edit(local);
            applied.apply_diff(diff);
            const TextDeltaRope event = converted.apply_diff_and_convert(diff);
            // Builds on the previous model rather than on the state, so a wrong event also shows
            // in later steps instead of being overwritten.
            model = without_nulls(delta_test::apply_text(event, model));

            const std::string want = styled(local);
            ASSERT_EQ(styled(applied), want) << "seed " << seed << " step " << step;
            ASSERT_EQ(styled(converted), want) << "seed " << seed << " step " << step;
            ASSERT_EQ(entities(applied), entities(local)) << "seed " << seed << " step " << step;
            ASSERT_EQ(entities(converted), entities(local)) << "seed " << seed << " step " << step;
            // Compares the replayed events with the whole text reported afresh, styles included.
            // Nulls are dropped on both sides, because an event writes null for a removed style
            // where a full report may just lack the key.
            ASSERT_EQ(model, without_nulls(delta_test::apply_text(converted.to_diff(), {})))
                << "seed " << seed << " step " << step << "\nevent " << delta_form(event);
        }
        local.built().check();
        applied.built().check();
        converted.built().check();
    }
}

}  // namespace
}  // namespace vorn::richtext_container_test
