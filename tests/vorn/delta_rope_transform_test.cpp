// Walking a delta by length, transforming one delta against a concurrent one, and moving a
// position across a delta.
#include <gtest/gtest.h>

#include "delta_rope_test_support.h"

namespace vorn::delta_test {
namespace PENLOFT_FILE_LOCAL {

// Checks three ways of reading a delta: walking it with an iterator, rewriting it to follow a
// concurrent delta, and carrying a position through it. Tables of small worked cases pin the exact
// results, and seeded random runs then check the general rules by applying deltas to plain
// documents. In the walks, inserted values and deleted units both count towards an item's length,
// whereas a transform lines the two deltas up by the units of the document they both start from.
const TextMeta kBold = meta({{"bold", VornValue::from_bool(true)}});
const TextMeta kItalic = meta({{"italic", VornValue::from_bool(true)}});

TextDeltaRope text(std::vector<TextDeltaItem> items) {
    return TextDeltaRope::from_items(std::move(items));
}
// The removed count makes one item both insert text and delete that many old units.
TextDeltaItem ins(std::string_view s, TextMeta attr = {}, uint64_t removed = 0) {
    return TextDeltaItem::insert(StringSlice::owned(s), std::move(attr), removed);
}

TEST(DeltaRopeIter, SkipShortensTheFrontItem) {
    struct Case {
        const char* name;
        std::vector<TextDeltaItem> rope;
        uint64_t skip;
        std::optional<uint64_t> left_over;
        std::optional<TextDeltaItem> front;
    };
    // An item's values are used up before its delete. With "abc" and 2 deleted, the length is 5:
    // skipping 4 takes the three values and one deleted unit, which leaves an empty insert that
    // deletes 1. Skipping 7 over a retain of 5 reports the 2 that found nothing. In "across
    // items", the retain takes 2 and the two characters before x take the other 2, whatever their
    // byte lengths.
    const Case cases[] = {
        {"empty", {}, 3, 3, std::nullopt},
        {"into a retain", {TextDeltaItem::retain(5)}, 2, std::nullopt, TextDeltaItem::retain(3)},
        {"past a retain", {TextDeltaItem::retain(5)}, 7, 2, std::nullopt},
        {"into the values", {ins("abc", kBold, 2)}, 1, std::nullopt, ins("bc", kBold, 2)},
        {"over values and delete", {ins("abc", {}, 2)}, 5, std::nullopt, std::nullopt},
        {"into the delete", {ins("abc", {}, 2)}, 4, std::nullopt, ins("", {}, 1)},
        {"into a pure delete",
         {TextDeltaItem::pure_delete(4)},
         1,
         std::nullopt,
         TextDeltaItem::pure_delete(3)},
        {"across items", {TextDeltaItem::retain(2, kBold), ins("é𝄞x")}, 4, std::nullopt, ins("x")},
        {"nothing", {TextDeltaItem::retain(2)}, 0, std::nullopt, TextDeltaItem::retain(2)},
    };
    for (const Case& c : cases) {
        const TextDeltaRope rope = text(c.rope);
        DeltaIter walk = rope.iter();
        EXPECT_EQ(walk.skip(c.skip), c.left_over) << c.name;
        // No expected front means that the walk has used up the whole delta, so peek must give
        // null.
        if (c.front) {
            ASSERT_NE(walk.peek(), nullptr) << c.name;
            EXPECT_EQ(*walk.peek(), *c.front) << c.name << ": " << debug(*walk.peek());
        } else {
            EXPECT_EQ(walk.peek(), nullptr) << c.name;
        }
    }
}

TEST(DeltaRopeIter, SkippingAListRunKeepsTheLaterValuesInOrder) {
    const ListRope rope =
        ListRope::from_items({ListItem::insert(run_of({1, 2, 3, 4, 5, 6, 7, 8}), {true}, 1)});
    DeltaIter walk = rope.iter();
    EXPECT_FALSE(walk.skip(3));
    // Cutting three values off the front leaves the attribute and the delete of 1 with the
    // remaining five.
    EXPECT_EQ(*walk.peek(), ListItem::insert(run_of({4, 5, 6, 7, 8}), {true}, 1));
}

TEST(DeltaRopeIter, NextWalksEveryItemInOrder) {
    ListRope rope;
    for (int64_t i = 0; i < 200; ++i) {
        // The attribute alternates and an insert follows each retain, so neighbouring retains have
        // no chance to join into one item.
        rope.push_retain(1, {i % 2 == 0});
        rope.push_insert(run_of({i}));
    }
    const std::vector<ListItem> items = rope.items();
    DeltaIter walk = rope.iter();
    for (const ListItem& item : items) {
        ASSERT_NE(walk.peek(), nullptr);
        EXPECT_EQ(walk.next(), item);
    }
    EXPECT_EQ(walk.peek(), nullptr);
    EXPECT_DEATH(walk.next(), "past the end");
    // Unlike skip, which returns the length it could not cover, advance treats running over the
    // end as fatal.
    DeltaIter short_walk = rope.iter();
    EXPECT_DEATH(short_walk.advance(rope.delta_len() + 1), "advanced past the end");
}

TEST(DeltaRopeTransform, WorkedCases) {
    struct Case {
        const char* name;
        TextDeltaRope self;
        TextDeltaRope other;
        bool priority;
        std::vector<TextDeltaItem> expected;
    };
    // The other delta counts as already applied, and self is rewritten to fit the result. With
    // priority, self's insert goes before the other's at the same place; without it, the retain
    // grows from 2 to 4 to pass "xy". Where self deletes units 3 to 6 and the other 4 to 8, only
    // unit 3 is left to delete. An insert at 2 inside the deleted range 1 to 4 lands at 1. A
    // delete of two units split by "zz" becomes two deletes around a retain of 2. Plain retains at
    // the end are dropped.
    const Case cases[] = {
        {"insert at one place, with priority",
         text({TextDeltaItem::retain(2), ins("a")}),
         text({TextDeltaItem::retain(2), ins("xy")}),
         true,
         {TextDeltaItem::retain(2), ins("a")}},
        {"insert at one place, without priority",
         text({TextDeltaItem::retain(2), ins("a")}),
         text({TextDeltaItem::retain(2), ins("xy")}),
         false,
         {TextDeltaItem::retain(4), ins("a")}},
        {"overlapping deletes",
         text({TextDeltaItem::retain(3), TextDeltaItem::pure_delete(3)}),
         text({TextDeltaItem::retain(4), TextDeltaItem::pure_delete(4)}),
         false,
         {TextDeltaItem::retain(3), TextDeltaItem::pure_delete(1)}},
        {"styled retain over deleted content",
         text({TextDeltaItem::retain(2), TextDeltaItem::retain(4, kBold)}),
         text({TextDeltaItem::retain(3), TextDeltaItem::pure_delete(2)}),
         false,
         {TextDeltaItem::retain(2), TextDeltaItem::retain(2, kBold)}},
        {"plain retain left at the end",
         text({TextDeltaItem::retain(5, kBold), TextDeltaItem::retain(3)}),
         text({TextDeltaItem::retain(2), TextDeltaItem::pure_delete(3)}),
         false,
         {TextDeltaItem::retain(2, kBold)}},
        {"empty self", {}, text({TextDeltaItem::retain(1), ins("xyz")}), false, {}},
        {"other ends first",
         text({TextDeltaItem::retain(1), ins("ab", kBold, 2), TextDeltaItem::retain(2, kItalic),
               TextDeltaItem::pure_delete(1), TextDeltaItem::retain(3)}),
         text({TextDeltaItem::retain(1)}),
         true,
         {TextDeltaItem::retain(1), ins("ab", kBold, 2), TextDeltaItem::retain(2, kItalic),
          TextDeltaItem::pure_delete(1)}},
        {"own insert into a range the other deleted",
         text({TextDeltaItem::retain(2), ins("q")}),
         text({TextDeltaItem::retain(1), TextDeltaItem::pure_delete(3)}),
         false,
         {TextDeltaItem::retain(1), ins("q")}},
        {"own delete over the other's insert",
         text({TextDeltaItem::pure_delete(2)}),
         text({TextDeltaItem::retain(1), ins("zz")}),
         false,
         {TextDeltaItem::pure_delete(1), TextDeltaItem::retain(2), TextDeltaItem::pure_delete(1)}},
    };
    for (const Case& c : cases) {
        // The table entry is const and transform rewrites its receiver in place, so each case
        // works on a copy.
        TextDeltaRope self = c.self;
        self.transform(c.other, c.priority);
        expect_well_formed(self);
        EXPECT_EQ(self.items(), c.expected) << c.name << ": " << debug(self);
    }
}

// Both orders of applying two concurrent edits, each transformed against the other, end alike
// when the priorities are opposite (styles use separate keys, so their order does not matter).
TEST(DeltaRopeTransform, TextConverges) {
    Rng rng(23);
    TextSource source;
    for (int round = 0; round < 3000; ++round) {
        const TextDoc doc = random_text_doc(rng, source);
        // Both deltas are made for the same document length, since a transform is only meaningful
        // between edits of one common starting state.
        const TextDeltaRope a = random_text_delta(rng, source, doc.size(), {"bold"});
        const TextDeltaRope b = random_text_delta(rng, source, doc.size(), {"italic"});
        TextDeltaRope a_after_b = a;
        // Exactly one side gets priority. If both had it, each would put its own insert first at a
        // shared position and the two results would differ in order.
        a_after_b.transform(b, true);
        TextDeltaRope b_after_a = b;
        b_after_a.transform(a, false);
        expect_well_formed(a_after_b);
        ASSERT_EQ(apply_text(a_after_b, apply_text(b, doc)),
                  apply_text(b_after_a, apply_text(a, doc)))
            << "round " << round << "\nA: " << debug(a) << "\nB: " << debug(b)
            << "\nA after B: " << debug(a_after_b) << "\nB after A: " << debug(b_after_a);
    }
}

TEST(DeltaRopeTransform, ListsConverge) {
    Rng rng(29);
    // The counter gives the document's values distinct numbers, so a unit that is lost or out of
    // order shows up in the comparison.
    int64_t next_value = 1000;
    for (int round = 0; round < 3000; ++round) {
        ListDoc doc;
        for (uint64_t i = pick(rng, 0, 14); i > 0; --i)
            doc.push_back({next_value++, false});
        const ListRope a = random_list_delta(rng, doc.size(), next_value);
        const ListRope b = random_list_delta(rng, doc.size(), next_value);
        ListRope a_after_b = a;
        // The priorities are the reverse of those in the text test, so here b's insert comes first
        // on a tie.
        a_after_b.transform(b, false);
        ListRope b_after_a = b;
        b_after_a.transform(a, true);
        ASSERT_EQ(apply_list(a_after_b, apply_list(b, doc)),
                  apply_list(b_after_a, apply_list(a, doc)))
            << "round " << round << "\nA: " << debug(a) << "\nB: " << debug(b);
    }
}

TEST(DeltaRopeTransformPosition, WorkedCases) {
    struct Case {
        const char* name;
        TextDeltaRope delta;
        uint64_t pos;
        uint64_t expected;
    };
    // An insert moves the position only if it lies strictly before it, so one at 2 leaves position
    // 2 alone. Position 4 inside the deleted range 2 to 5 falls back to 2, while 6 loses all three
    // units and becomes 3. For the item that inserts "ab" and deletes 5, position 1 first
    // collapses to 0 and then moves past the two new characters to 2. Position 9 lies beyond the
    // delta and still shifts by the one inserted unit.
    const Case cases[] = {
        {"insert in front", text({ins("XY")}), 5, 7},
        {"insert at the position stays behind it", text({TextDeltaItem::retain(2), ins("Q")}), 2,
         2},
        {"inside a deleted range", text({TextDeltaItem::retain(2), TextDeltaItem::pure_delete(3)}),
         4, 2},
        {"after a deleted range", text({TextDeltaItem::retain(2), TextDeltaItem::pure_delete(3)}),
         6, 3},
        {"insert and delete in one item", text({ins("ab", {}, 5)}), 1, 2},
        {"past the delta", text({TextDeltaItem::retain(1), ins("z")}), 9, 10},
        {"empty delta", {}, 4, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.delta.transform_position(c.pos), c.expected) << c.name;
}

// Old units left of the position stay left of it, and no surviving old unit crosses it.
TEST(DeltaRopeTransformPosition, KeepsTheSurvivingUnitsOnTheirSide) {
    Rng rng(31);
    for (int round = 0; round < 2000; ++round) {
        int64_t next_value = 1000;
        ListDoc doc;
        // Old units hold their own index as value and inserted ones start at 1000, so the value
        // alone tells where a unit stood before the edit.
        for (int64_t i = 0, n = static_cast<int64_t>(pick(rng, 0, 12)); i < n; ++i)
            doc.push_back({i, false});
        const ListRope delta = random_list_delta(rng, doc.size(), next_value);
        const ListDoc after = apply_list(delta, doc);
        // The end of the document is a valid position too, hence the inclusive bound.
        for (uint64_t pos = 0; pos <= doc.size(); ++pos) {
            const uint64_t moved = delta.transform_position(pos);
            ASSERT_LE(moved, after.size()) << debug(delta) << " at " << pos;
            for (uint64_t i = 0; i < after.size(); ++i) {
                if (after[i].value >= 1000) continue;  // inserted
                // The check works in both directions: a surviving unit is left of the moved
                // position exactly when its old index was below pos. Deleted units no longer
                // appear in the result and so put no demand on it.
                ASSERT_EQ(i < moved, after[i].value < static_cast<int64_t>(pos))
                    << debug(delta) << " at " << pos;
            }
        }
    }
}

}  // namespace
}  // namespace vorn::delta_test
