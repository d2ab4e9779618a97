// Composition of deltas: the worked cases, and random deltas checked against applying the two
// deltas one after the other to a model document.
#include <gtest/gtest.h>

#include "delta_rope_test_support.h"

namespace vorn::delta_test {
namespace PENLOFT_FILE_LOCAL {

const TextMeta kBold = meta({{"bold", VornValue::from_bool(true)}});
// A null is a value of its own here, not the lack of an attribute: composed over bold text it
// takes the place of true and stays in the result.
const TextMeta kBoldNull = meta({{"bold", VornValue::null()}});

TextDeltaRope text(std::vector<TextDeltaItem> items) {
    return TextDeltaRope::from_items(std::move(items));
}

TEST(DeltaRopeCompose, WorkedCases) {
    // The shared texts below are windows of this one buffer, so two windows that touch can become
    // one without copying any bytes.
    const auto block = make_block("abcdefgh");
    struct Case {
        const char* name;
        TextDeltaRope a;
        TextDeltaRope b;
        std::vector<TextDeltaItem> expected;
    };
    // B's positions count the sequence that A produces, and what lies past A's items is untouched
    // original text. In "delete over inserted text and past the end", A puts "ab" in place of 1
    // unit and B deletes 3 after "a": one cancels the "b", the other two fall on original units,
    // so the delete becomes 1 + 2 = 3. In "delete across several items", B's 5 are 1 retained
    // unit, the 2 of "xy", which vanish, and 2 bold ones. That leaves deletes of 1 and 2, with "Q"
    // placed after them.
    const Case cases[] = {
        {"into an empty delta",
         {},
         text({TextDeltaItem::retain(2, kBold),
               TextDeltaItem::insert(shared_text(block, 0, 2), {}, 1)}),
         {TextDeltaItem::retain(2, kBold), TextDeltaItem::insert(shared_text(block, 0, 2), {}, 1)}},
        {"cancelled insert, owned text with room",
         text({TextDeltaItem::insert(StringSlice::owned("abc", 8))}),
         text({TextDeltaItem::retain(1), TextDeltaItem::pure_delete(1)}),
         {TextDeltaItem::insert(StringSlice::owned("ac"))}},
        {"cancelled insert, windows of the shared buffer",
         text({TextDeltaItem::insert(shared_text(block, 0, 3))}),
         text({TextDeltaItem::retain(1), TextDeltaItem::pure_delete(1)}),
         {TextDeltaItem::insert(shared_text(block, 0, 1)),
          TextDeltaItem::insert(shared_text(block, 2, 3))}},
        {"delete inside a retain",
         text({TextDeltaItem::retain(5)}),
         text({TextDeltaItem::retain(2), TextDeltaItem::pure_delete(2)}),
         {TextDeltaItem::retain(2), TextDeltaItem::pure_delete(2), TextDeltaItem::retain(1)}},
        {"delete past the end of S1",
         text({TextDeltaItem::retain(2)}),
         text({TextDeltaItem::retain(2), TextDeltaItem::pure_delete(3)}),
         {TextDeltaItem::retain(2), TextDeltaItem::pure_delete(3)}},
        {"delete over inserted text and past the end",
         text({TextDeltaItem::insert(StringSlice::owned("ab"), {}, 1)}),
         text({TextDeltaItem::retain(1), TextDeltaItem::pure_delete(3)}),
         {TextDeltaItem::insert(StringSlice::owned("a"), {}, 3)}},
        {"null attribute over inserted text",
         text({TextDeltaItem::insert(StringSlice::owned("ab"), kBold)}),
         text({TextDeltaItem::retain(2, kBoldNull)}),
         {TextDeltaItem::insert(StringSlice::owned("ab"), kBoldNull)}},
        {"attributes over part of a retain",
         text({TextDeltaItem::retain(4)}),
         text({TextDeltaItem::retain(1), TextDeltaItem::retain(2, kBold)}),
         {TextDeltaItem::retain(1), TextDeltaItem::retain(2, kBold), TextDeltaItem::retain(1)}},
        {"B longer than A",
         text({TextDeltaItem::insert(StringSlice::owned("x"))}),
         text({TextDeltaItem::retain(3), TextDeltaItem::insert(shared_text(block, 0, 2)),
               TextDeltaItem::retain(2, kBold)}),
         {TextDeltaItem::insert(StringSlice::owned("x")), TextDeltaItem::retain(2),
          TextDeltaItem::insert(shared_text(block, 0, 2)), TextDeltaItem::retain(2, kBold)}},
        {"insert where A deletes lands after the delete and joins the next text",
         text({TextDeltaItem::retain(1), TextDeltaItem::pure_delete(2),
               TextDeltaItem::insert(shared_text(block, 2, 4))}),
         text({TextDeltaItem::retain(1), TextDeltaItem::insert(shared_text(block, 1, 2))}),
         {TextDeltaItem::retain(1), TextDeltaItem::pure_delete(2),
          TextDeltaItem::insert(shared_text(block, 1, 4))}},
        {"delete across several items",
         text({TextDeltaItem::retain(2), TextDeltaItem::insert(StringSlice::owned("xy")),
               TextDeltaItem::retain(3, kBold)}),
         text({TextDeltaItem::retain(1), TextDeltaItem::insert(StringSlice::owned("Q"), kBold, 5)}),
         {TextDeltaItem::retain(1), TextDeltaItem::pure_delete(1), TextDeltaItem::pure_delete(2),
          TextDeltaItem::insert(StringSlice::owned("Q"), kBold), TextDeltaItem::retain(1, kBold)}},
    };
    for (const Case& c : cases) {
        // The cases are const and compose changes its target, so each one works on a copy.
        TextDeltaRope a = c.a;
        a.compose(c.b);
        expect_well_formed(a);
        // Compares item by item, so a result with the same effect but other cuts fails as well.
        EXPECT_EQ(a.items(), c.expected) << c.name << ": " << debug(a);
    }
}

TEST(DeltaRopeCompose, CancelledTextStaysAWindowOfTheSharedBuffer) {
    const auto block = make_block("abc");
    TextDeltaRope a = text({TextDeltaItem::insert(shared_text(block, 0, 3))});
    a.compose(text({TextDeltaItem::retain(1), TextDeltaItem::pure_delete(1)}));
    // Dropping "b" leaves the windows 0-1 and 2-3. They don't touch, so they must stay two items
    // instead of being copied into one owned text.
    ASSERT_EQ(a.size(), 2u);
    for (const TextDeltaItem& item : a)
        EXPECT_TRUE(item.as_replace()->value.is_shared());
}

TEST(DeltaRopeCompose, ListFromMoveIsOredOverCoveredItems) {
    struct Case {
        bool from_move;
        std::vector<ListItem> expected;
    };
    // B's retain of 3 covers the two inserted values and the first unit of the last retain. With
    // from_move set, that retain is cut into 1 + 1, since only its covered half takes the mark.
    // With it unset, nothing differs and the retain stays whole.
    const Case cases[] = {
        {true,
         {ListItem::retain(1), ListItem::insert(run_of({1, 2}), {true}),
          ListItem::retain(1, {true}), ListItem::retain(1)}},
        {false, {ListItem::retain(1), ListItem::insert(run_of({1, 2})), ListItem::retain(2)}},
    };
    for (const Case& c : cases) {
        ListRope a = ListRope::from_items(
            {ListItem::retain(1), ListItem::insert(run_of({1, 2})), ListItem::retain(2)});
        a.compose(ListRope::from_items({ListItem::retain(1), ListItem::retain(3, {c.from_move})}));
        expect_well_formed(a);
        EXPECT_EQ(a.items(), c.expected) << c.from_move << ": " << debug(a);
    }
}

TEST(DeltaRopeCompose, ComposingWithItselfDoesBothChanges) {
    ListRope a = ListRope::from_items({ListItem::retain(1), ListItem::insert(run_of({7}), {}, 1)});
    // The rope is argument and target at once, so composing must not lose items of the argument
    // while it rewrites the target.
    a.compose(a);
    const ListDoc doc{{1, false}, {2, false}, {3, false}, {4, false}};
    // By now the rope holds the composed delta, so the expected side applies freshly built copies
    // of the original one. The first pass turns 1, 2, 3, 4 into 1, 7, 3, 4, and the second
    // replaces that 7 with another 7.
    const ListDoc once = apply_list(
        ListRope::from_items({ListItem::retain(1), ListItem::insert(run_of({7}), {}, 1)}), doc);
    EXPECT_EQ(apply_list(a, doc),
              apply_list(
                  ListRope::from_items({ListItem::retain(1), ListItem::insert(run_of({7}), {}, 1)}),
                  once));
}

TEST(DeltaRopeCompose, TextWithAttributesMatchesApplyingBothDeltas) {
    Rng rng(7);
    TextSource source;
    for (int round = 0; round < 3000; ++round) {
        const TextDoc s0 = random_text_doc(rng, source);
        const TextDeltaRope a = random_text_delta(rng, source, s0.size());
        const TextDoc s1 = apply_text(a, s0);
        // B is drawn for the length of the middle document, because its positions refer to the
        // sequence after A.
        const TextDeltaRope b = random_text_delta(rng, source, s1.size());
        const TextDoc s2 = apply_text(b, s1);
        // A and B stay as drawn so that a failure can print them.
        TextDeltaRope composed = a;
        composed.compose(b);
        expect_well_formed(composed);
        ASSERT_EQ(apply_text(composed, s0), s2)
            << "round " << round << "\nA: " << debug(a) << "\nB: " << debug(b)
            << "\nA then B: " << debug(composed);
    }
}

TEST(DeltaRopeCompose, ListsMatchApplyingBothDeltas) {
    Rng rng(11);
    int64_t next_value = 1000;
    for (int round = 0; round < 3000; ++round) {
        ListDoc s0;
        // Each value in the start document is new, so a unit that is lost, doubled or moved shows
        // up in the comparison.
        for (uint64_t i = pick(rng, 0, 14); i > 0; --i)
            s0.push_back({next_value++, chance(rng, 20)});
        const ListRope a = random_list_delta(rng, s0.size(), next_value);
        const ListDoc s1 = apply_list(a, s0);
        const ListRope b = random_list_delta(rng, s1.size(), next_value);
        ListRope composed = a;
        composed.compose(b);
        expect_well_formed(composed);
        // Joining during composition must respect the limit of 8 values in a run.
        for (const ListItem& item : composed) {
            if (const auto* replace = item.as_replace()) {
                ASSERT_LE(replace->value.size(), 8u);
            }
        }
        ASSERT_EQ(apply_list(composed, s0), apply_list(b, s1))
            << "round " << round << "\nA: " << debug(a) << "\nB: " << debug(b)
            << "\nA then B: " << debug(composed);
    }
}

// Each unit that a composed delta keeps knows its place in the first sequence, also past the
// items; an inserted one has none.
TEST(DeltaRopeCompose, KeptUnitsKnowTheirOldPositions) {
    Rng rng(13);
    for (int round = 0; round < 2000; ++round) {
        int64_t next_value = 1000;
        ListDoc s0;
        // Each original unit has its own position as its value, 0 to 13 at most, while the numbers
        // for new values start at 1000. After composing, a value below 1000 therefore says where
        // its unit came from.
        for (int64_t i = 0, n = static_cast<int64_t>(pick(rng, 0, 14)); i < n; ++i)
            s0.push_back({i, false});
        const ListRope a = random_list_delta(rng, s0.size(), next_value);
        const ListRope b = random_list_delta(rng, apply_list(a, s0).size(), next_value);
        ListRope composed = a;
        composed.compose(b);
        const ListDoc s2 = apply_list(composed, s0);
        // Walks the whole resulting document, not just the rope's length, so the units behind the
        // last item are asked for too.
        for (uint64_t pos = 0; pos < s2.size(); ++pos) {
            const int64_t value = s2[pos].value;
            const std::optional<uint64_t> expected =
                value < 1000 ? std::optional(static_cast<uint64_t>(value)) : std::nullopt;
            ASSERT_EQ(composed.old_pos(pos), expected) << debug(composed) << " at " << pos;
        }
    }
}

// The callers of the element delta walk B themselves, one Replace at a time.
void compose_by_steps(ElemRope& a, const ElemRope& b) {
    // The position in the rope that is being changed. The loop itself adds only retained lengths
    // and hands the position over together with each Replace.
    uint64_t index = 0;
    for (const ElemItem& item : b) {
        if (const auto* replace = item.as_replace())
            a.compose(replace->value, replace->attr, replace->delete_, index);
        else
            index += item.as_retain()->len;
    }
}

TEST(DeltaRopeCompose, RichTextElementsMatchApplyingBothDeltas) {
    Rng rng(13);
    ElemSource source;
    for (int round = 0; round < 3000; ++round) {
        ElemDoc s0;
        // One element can bring several units, so the document may end up a little longer than the
        // drawn length.
        for (uint64_t len = pick(rng, 0, 14); s0.size() < len;) {
            const ElemDoc units = units_of(source.next(rng));
            s0.insert(s0.end(), units.begin(), units.end());
        }
        const ElemRope a = random_elem_delta(rng, source, s0.size());
        const ElemDoc s1 = apply_elems(a, s0);
        const ElemRope b = random_elem_delta(rng, source, s1.size());
        const ElemDoc s2 = apply_elems(b, s1);
        // The same B is composed in two ways, as a whole and one Replace at a time. The two ropes
        // may be cut differently, so each is judged by the document it produces.
        ElemRope whole = a;
        whole.compose(b);
        expect_well_formed(whole);
        ASSERT_EQ(apply_elems(whole, s0), s2)
            << "round " << round << "\nA: " << debug(a) << "\nB: " << debug(b);
        ElemRope stepped = a;
        compose_by_steps(stepped, b);
        expect_well_formed(stepped);
        ASSERT_EQ(apply_elems(stepped, s0), s2)
            << "round " << round << "\nA: " << debug(a) << "\nB: " << debug(b);
    }
}

TEST(DeltaRopeCompose, LongDeltasStayExactAcrossManyNodes) {
    Rng rng(17);
    TextSource source;
    TextDoc doc;
    // Starts from 400 units of one character each without attributes, so that many separate edits
    // fit into one step.
    for (int i = 0; i < 400; ++i)
        doc.push_back({std::string(1, static_cast<char>('a' + i % 26)), {}});
    TextDeltaRope total;
    TextDoc expected = doc;
    for (int round = 0; round < 60; ++round) {
        std::vector<TextDeltaItem> items;
        uint64_t at = 0;
        // One turn uses up at most 30 + 3 = 33 units, so a turn that starts with more than 40 left
        // can't run past the end of the text.
        while (at + 40 < expected.size()) {
            // About as much removed as inserted, so that the text keeps its length.
            const uint64_t kept = pick(rng, 0, 30);
            if (kept > 0) items.push_back(TextDeltaItem::retain(kept, random_meta(rng, {"bold"})));
            const uint64_t removed = pick(rng, 0, 3);
            if (chance(rng, 60))
                items.push_back(
                    TextDeltaItem::insert(source.next(rng), random_meta(rng, {"italic"}), removed));
            else
                items.push_back(TextDeltaItem::pure_delete(removed));
            // Inserted text isn't counted, because a delta's positions refer to the text before
            // the step.
            at += kept + removed;
        }
        const TextDeltaRope step = TextDeltaRope::from_items(std::move(items));
        expected = apply_text(step, expected);
        // The rope gathers all steps while the document takes them one by one. Comparing only at
        // the end lets an error in any round carry through to the result.
        total.compose(step);
        expect_well_formed(total);
    }
    // Guards the purpose of the test: a total that stayed small wouldn't spread over many nodes.
    EXPECT_GT(total.size(), 100u);
    EXPECT_EQ(apply_text(total, doc), expected);
}

}  // namespace
}  // namespace vorn::delta_test
