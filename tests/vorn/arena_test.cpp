/*
 * Exercises the arena that gives container ids compact indices and stores their parent links, list
 * values and text. Containers are registered first, then linked, and depths and parents are worked
 * out from those links or from a resolver. Values and text are only appended, and operations refer
 * to them by range or slice. A mark taken with lengths() lets truncate_to drop what came later,
 * while slices already handed out keep their text. The last test registers the same ids from
 * several threads at once.
 */
#include "vorn/common/arena.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/mergeable.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using L = ListOpContent;

ContainerID root(std::string_view name, ContainerType type = ContainerType::Map) {
    return ContainerID::root(InternalString(name), type);
}
// The first part of the id is fixed at 1, so within these tests the counter and type alone tell
// such ids apart.
ContainerID normal(Counter counter, ContainerType type = ContainerType::Map) {
    return ContainerID::normal(1, counter, type);
}

TEST(ContainerIdx, KindAndSlotShareOneWord) {
    struct Case {
        ContainerType type;
        uint32_t slot;
        uint32_t raw;
        ContainerType read_back;
        std::string_view text;
    };
    // The slot fills the low 27 bits and the type code starts at bit 27: Text is 2, and 2 << 27 is
    // 0x10000000. Unknown types set the top bit and keep four bits of their code, so 19 is stored
    // as 19 - 16 = 3 and reads back as that.
    const Case cases[] = {
        {ContainerType::Map, 0, 0x00000000, ContainerType::Map, "ContainerIdx(Map 0)"},
        {ContainerType::Text, 0, 0x10000000, ContainerType::Text, "ContainerIdx(Text 0)"},
        {ContainerType::Text, 5, 0x10000005, ContainerType::Text, "ContainerIdx(Text 5)"},
        {ContainerType::Counter, 7, 0x28000007, ContainerType::Counter, "ContainerIdx(Counter 7)"},
        {ContainerType::unknown(3), 5, 0x98000005, ContainerType::unknown(3),
         "ContainerIdx(Unknown(3) 5)"},
        {ContainerType::unknown(19), 1, 0x98000001, ContainerType::unknown(3),
         "ContainerIdx(Unknown(3) 1)"},
        {ContainerType::List, ContainerIdx::kMaxSlots - 1, 0x0FFFFFFF, ContainerType::List,
         "ContainerIdx(List 134217727)"},
    };
    for (const auto& c : cases) {
        const auto idx = ContainerIdx::from_type_and_slot(c.type, c.slot);
        EXPECT_EQ(idx.to_u32(), c.raw) << c.text;
        EXPECT_EQ(idx.slot(), c.slot) << c.text;
        EXPECT_EQ(idx.get_type(), c.read_back) << c.text;
        EXPECT_EQ(to_string(idx), c.text);
        EXPECT_EQ(debug(idx), c.text);
    }
    // Codes 6 to 15 are never issued; they read back as Unknown with the code.
    EXPECT_EQ(to_string(ContainerIdx::from_u32((6u << 27) | 1)), "ContainerIdx(Unknown(6) 1)");
    EXPECT_EQ(fmt::format("{}", ContainerIdx::from_u32(0x10000005)), "ContainerIdx(Text 5)");
}

// Each limit is tried on both sides: the last total that fits must return, and one more must end
// the process. The accepted calls stand outside EXPECT_DEATH, so a wrong limit there would stop
// the whole test program.
TEST(ArenaLimitsDeathTest, BoundsStopInsteadOfWrapping) {
    EXPECT_DEATH(ContainerIdx::from_type_and_slot(ContainerType::Map, ContainerIdx::kMaxSlots),
                 "at most 134217728 containers");
    check_text_fits(UINT32_MAX - 1, 1);
    EXPECT_DEATH(check_text_fits(UINT32_MAX, 1), "at most 4 GiB of text");
    // The added length has to be compared in 64 bits; cut down to 32 bits, 1 << 32 would be 0 and
    // seem to fit.
    EXPECT_DEATH(check_text_fits(0, uint64_t(1) << 32), "at most 4 GiB of text");
    check_values_fit(SliceRange::kUnknownStart - 1, 1);
    EXPECT_DEATH(check_values_fit(SliceRange::kUnknownStart, 1), "at most 2147483647 list values");
}

// Gives each test an empty arena, so slots start at 0 and expected indices can be written as
// numbers. The alias below lets the same fixture serve a suite whose name ends in DeathTest, which
// GoogleTest runs ahead of the others.
class Arena : public ::testing::Test {
protected:
    SharedArena arena;
};
using ArenaDeathTest = Arena;

TEST_F(Arena, RegisteringTwiceGivesOneIndex) {
    const auto first = arena.register_container(root("doc", ContainerType::Text));
    EXPECT_EQ(first.to_u32(), 0x10000000u);
    const auto a = arena.register_container(normal(3));
    // Repeating an id must return the index it already has and use no slot, which the count of 2
    // below confirms.
    EXPECT_EQ(arena.register_container(normal(3)), a);
    EXPECT_EQ(arena.register_container(root("doc", ContainerType::Text)), first);
    EXPECT_EQ(arena.lengths().container_count, 2u);
    EXPECT_EQ(arena.id_to_idx(normal(3)), a);
    EXPECT_EQ(arena.idx_to_id(a), normal(3));
    EXPECT_EQ(arena.id_to_idx(normal(4)), std::nullopt);
    // Slots 0 and 1 are taken, so 2 is the first free one. Looking up its id gives nullopt,
    // whereas asking for its parent or depth is fatal.
    EXPECT_EQ(arena.idx_to_id(ContainerIdx::from_type_and_slot(ContainerType::Map, 2)),
              std::nullopt);
}

TEST_F(Arena, PlainRootsHaveDepthOneAndNoParent) {
    // Counts resolver calls to show that a plain root is known to have no parent from its id
    // alone.
    int resolver_calls = 0;
    arena.set_parent_resolver([&](const ContainerID&) -> std::optional<ContainerID> {
        ++resolver_calls;
        return std::nullopt;
    });
    const auto doc = arena.register_container(root("doc"));
    EXPECT_EQ(arena.get_depth(doc), 1);
    EXPECT_EQ(arena.get_parent(doc), std::nullopt);
    EXPECT_EQ(arena.root_containers(), std::vector{doc});
    EXPECT_EQ(resolver_calls, 0);
}

TEST_F(Arena, NormalContainersTakeTheirDepthFromTheirParent) {
    const auto doc = arena.register_container(root("doc"));
    const auto child = arena.register_container(normal(1));
    // Depth 0 means not known, since a root already has depth 1. Registering a normal container
    // doesn't say where it belongs; set_parent does.
    EXPECT_EQ(arena.get_depth(child), 0);
    arena.set_parent(child, doc);
    EXPECT_EQ(arena.get_depth(child), 2);
    EXPECT_EQ(arena.get_parent(child), doc);
    EXPECT_EQ(arena.root_containers(), std::vector{doc});

    ContainerIdx parent = child;
    // Five more containers, counters 2 to 6, hang one below the other under the child at depth 2,
    // so the last lies at 7.
    for (Counter c = 2; c < 7; ++c) {
        const auto next = arena.register_container(normal(c));
        arena.set_parent(next, parent);
        parent = next;
    }
    EXPECT_EQ(arena.get_depth(parent), 7);
}

TEST_F(Arena, DepthIsFilledInWhenAParentArrivesLater) {
    const auto grandchild = arena.register_container(normal(2));
    const auto child = arena.register_container(normal(1));
    arena.set_parent(grandchild, child);  // the child's own depth is not known yet
    // An unknown depth must not be remembered as final. Once the child is linked to a root at
    // depth 1, the same question gives 1 + 1 + 1 = 3.
    EXPECT_EQ(arena.get_depth(grandchild), 0);
    arena.set_parent(child, arena.register_container(root("doc")));
    EXPECT_EQ(arena.get_depth(grandchild), 3);
}

TEST_F(Arena, CyclicParentLinksHaveNoDepth) {
    const auto a = arena.register_container(normal(1));
    const auto b = arena.register_container(normal(2));
    // Setting links doesn't refuse a cycle, so the climb for a depth has to notice it, stop and
    // answer 0.
    arena.set_parent(a, b);
    arena.set_parent(b, a);
    EXPECT_EQ(arena.get_depth(a), 0);
    EXPECT_EQ(arena.get_depth(b), 0);
}

TEST_F(Arena, DeepChainsAreClimbedWithoutRecursionAndWrapPast65535) {
    constexpr Counter kLength = 70000;
    std::vector<ContainerIdx> chain;  // chain[i] lies i + 2 deep below the root
    for (Counter c = 0; c < kLength; ++c)
        chain.push_back(arena.register_container(normal(c)));
    // Links are made from the top of the chain down, but the root joins last, so no depth can be
    // known until the whole chain stands.
    for (Counter c = 1; c < kLength; ++c)
        arena.set_parent(chain[c], chain[c - 1]);
    arena.set_parent(chain[0], arena.register_container(root("doc")));
    EXPECT_EQ(arena.get_depth(chain[65533]), 65535);
    // This one lies 65536 deep, which is 0 in 16 bits and so reads as unknown. Containers below it
    // then have a parent without a depth and get 0 too: the last, 70001 deep, doesn't read as
    // 70001 - 65536 = 4465.
    EXPECT_EQ(arena.get_depth(chain[65534]), 0);
    EXPECT_EQ(arena.get_depth(chain.back()), 0);
}

TEST_F(Arena, MergeableChildrenRegisterTheirParentsInTheNextSlots) {
    // Takes slot 0, so the slots expected below are not simply counted from zero.
    arena.register_container(root("other"));
    const ContainerID doc = root("doc");
    const ContainerID child = ContainerID::new_mergeable_child(doc, "k", ContainerType::Map);
    const ContainerID grandchild =
        ContainerID::new_mergeable_child(child, "x", ContainerType::Text);

    // Registering only the deepest id brings in its ancestors, because a mergeable id contains its
    // parent's id. The id itself gets its slot first, then the parent, then the grandparent: 1, 2,
    // 3.
    const auto g = arena.register_container(grandchild);
    EXPECT_EQ(g.slot(), 1u);
    const auto c = arena.id_to_idx(child);
    const auto d = arena.id_to_idx(doc);
    ASSERT_TRUE(c && d);
    EXPECT_EQ(c->slot(), 2u);
    EXPECT_EQ(d->slot(), 3u);
    // All four containers are listed as roots, mergeable children included, although those also
    // have a parent and a depth above 1.
    EXPECT_EQ(arena.root_containers().size(), 4u);
    EXPECT_EQ(arena.get_parent(g), c);
    EXPECT_EQ(arena.get_parent(*c), d);
    EXPECT_EQ(arena.get_depth(*d), 1);
    EXPECT_EQ(arena.get_depth(*c), 2);
    EXPECT_EQ(arena.get_depth(g), 3);
}

TEST_F(Arena, MergeableChildOfANormalMapIsTheOnlyRoot) {
    const ContainerID map = normal(5);
    const auto child =
        arena.register_container(ContainerID::new_mergeable_child(map, "k", ContainerType::List));
    const auto parent = arena.id_to_idx(map);
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->slot(), child.slot() + 1);
    // The map was registered along with its child but is a normal container, so it isn't listed as
    // a root.
    EXPECT_EQ(arena.root_containers(), std::vector{child});
    EXPECT_EQ(arena.get_parent(child), parent);
    EXPECT_EQ(arena.get_depth(child), 0);  // the map's own place is not known
}

TEST_F(Arena, TheResolverSuppliesParentsNotRecorded) {
    int calls = 0;
    arena.set_parent_resolver([&](const ContainerID& id) -> std::optional<ContainerID> {
        ++calls;
        if (id == normal(1)) return root("doc");
        if (id == normal(2)) return normal(1);
        return std::nullopt;
    });
    const auto deep = arena.register_container(normal(2));
    // No link was set, so the climb asks the resolver for each parent: from 2 to 1 to the root,
    // giving 3. On the way it registers the parents it learns of, and so normal(1) has an index
    // below.
    EXPECT_EQ(arena.get_depth(deep), 3);
    const auto mid = arena.id_to_idx(normal(1));
    ASSERT_TRUE(mid);
    EXPECT_EQ(arena.get_parent(deep), mid);
    // A parent supplied by the resolver is recorded, so asking again must not raise this count.
    const int after_first = calls;
    EXPECT_EQ(arena.get_parent(deep), mid);
    EXPECT_EQ(calls, after_first);
    EXPECT_EQ(arena.get_parent(*mid), arena.id_to_idx(root("doc")));
}

TEST_F(ArenaDeathTest, UnresolvableParents) {
    const auto orphan = arena.register_container(normal(1));
    // A missing parent is an ordinary answer for a depth, 0, but fatal for get_parent. Asking
    // twice checks that the first attempt leaves nothing behind that changes the second.
    EXPECT_EQ(arena.get_depth(orphan), 0);
    EXPECT_EQ(arena.get_depth(orphan), 0);
    EXPECT_DEATH(arena.get_parent(orphan), "InternalError: Parent is not registered");
    // A resolver that finds nothing must end the same way as having no resolver.
    arena.set_parent_resolver([](const ContainerID&) { return std::optional<ContainerID>(); });
    EXPECT_DEATH(arena.get_parent(orphan), "InternalError: Parent is not registered");
}

TEST_F(ArenaDeathTest, IndicesBeyondTheTablesAreFatal) {
    const auto known = arena.register_container(normal(1));
    // With one container registered, slot 1 is the first past the table. set_parent is tried with
    // it on each side, as both child and parent need checking.
    const auto beyond = ContainerIdx::from_type_and_slot(ContainerType::Map, 1);
    EXPECT_DEATH(arena.get_parent(beyond), "beyond the arena's tables");
    EXPECT_DEATH(arena.get_depth(beyond), "beyond the arena's tables");
    EXPECT_DEATH(arena.set_parent(beyond, known), "beyond the arena's tables");
    EXPECT_DEATH(arena.set_parent(known, beyond), "beyond the arena's tables");
}

TEST_F(Arena, AGuardRegistersABatchUnderOneLock) {
    // The guard lives to the end of the test, and each call goes through it instead of the arena,
    // so links and depths must work on tables that are already locked.
    auto guard = arena.lock_tables();
    const auto doc = guard.register_container(root("doc"));
    const auto child = guard.register_container(normal(1));
    guard.set_parent(child, doc);
    EXPECT_EQ(guard.get_depth(child), 2);
}

TEST_F(Arena, ValuesAreAppendedInRanges) {
    EXPECT_EQ(arena.alloc_values(
                  {VornValue::from_i64(0), VornValue::from_i64(1), VornValue::from_i64(2)}),
              (SliceRange{0, 3}));
    // Ranges are half open and continue where the last one ended: three values fill 0 to 3, the
    // next two 3 to 5.
    EXPECT_EQ(arena.alloc_values({VornValue::from_str("a"), VornValue::null()}),
              (SliceRange{3, 5}));
    EXPECT_EQ(arena.get_value(3), VornValue::from_str("a"));
    // A single index past the end gives nullopt, but a bad range is fatal. The empty range 5 to 5,
    // right at the end, is still allowed.
    EXPECT_EQ(arena.get_value(5), std::nullopt);
    EXPECT_EQ(arena.get_values(1, 3),
              (std::vector{VornValue::from_i64(1), VornValue::from_i64(2)}));
    EXPECT_TRUE(arena.get_values(5, 5).empty());
    EXPECT_DEATH(arena.get_values(3, 2), "beyond the value list");
    EXPECT_DEATH(arena.get_values(4, 6), "beyond the value list");
}

TEST_F(Arena, EmptyTextSlicesAsEmptyWhateverTheArguments) {
    // With no text stored, the range isn't checked at all. Once there is text, the same kind of
    // range is fatal.
    const auto slice = arena.slice_by_unicode(5, 9);
    EXPECT_EQ(slice.start(), 0u);
    EXPECT_EQ(slice.end(), 0u);
    EXPECT_TRUE(arena.is_empty());
}

TEST(StrArena, CheckpointsFollowChunksOfAtLeast129Bytes) {
    struct Case {
        std::vector<std::string> texts;
        std::vector<PosCheckpoint> checkpoints;
    };
    // A checkpoint is set when the bytes since the last one reach 129. So 300 bytes give 129 and
    // 258 with 42 left over, and 128 bytes give none beyond the start. The count carries on over
    // separate alloc calls: adding "b" to those 128 completes a chunk.
    const Case cases[] = {
        {{std::string(10, 'a')}, {{0, 0, 0}}},
        {{std::string(300, 'a')}, {{0, 0, 0}, {129, 129, 129}, {258, 258, 258}}},
        {{std::string(128, 'a')}, {{0, 0, 0}}},
        {{std::string(128, 'a'), "b"}, {{0, 0, 0}, {129, 129, 129}}},
        // 43 three-byte characters end a chunk at 129 bytes.
        {{[] {
             std::string s;
             for (int i = 0; i < 44; ++i)
                 s += "\xE2\x82\xAC";
             return s;
         }()},
         {{0, 0, 0}, {129, 43, 43}}},
    };
    for (const auto& c : cases) {
        StrArena text;
        for (const auto& t : c.texts)
            text.alloc(t);
        const auto got = text.checkpoints();
        // Must stop the test on a mismatch, as the loop below uses the same index on both lists.
        ASSERT_EQ(got.size(), c.checkpoints.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], c.checkpoints[i]) << i;
    }
}

TEST(StrArena, TotalsCountUtf16UnitsAndCharacters) {
    StrArena text;
    const auto a = text.alloc("a\xF0\x9F\x98\x80\xC3\xA9");  // a 😀 é
    EXPECT_EQ(a.unicode_start, 0u);
    EXPECT_EQ(a.unicode_end, 3u);
    EXPECT_EQ(a.slice.size(), 7u);
    // The text takes 1 + 4 + 2 = 7 bytes and 1 + 2 + 1 = 4 UTF-16 units for 3 characters, so the
    // three totals differ and can't be swapped unnoticed.
    EXPECT_EQ(text.lengths(), (TextLengths{7, 1, {7, 4, 3}}));
    const auto b = text.alloc("xy");
    EXPECT_EQ(b.unicode_start, 3u);
    EXPECT_EQ(b.unicode_end, 5u);
    EXPECT_EQ(b.slice.as_str(), "xy");
}

TEST(StrArena, SlicesByCharacterMatchAReferenceModel) {
    const std::string_view chars[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "z"};
    StrArena text;
    std::vector<size_t> offsets = {0};  // byte offset of each character
    std::string all;
    for (int round = 0; round < 40; ++round) {
        std::string piece;
        // Pieces grow from 1 to 13 characters and start over, 274 in all, and begin at varying
        // characters. That mixes widths of one to four bytes and reaches past more than one
        // 129-byte chunk.
        for (int i = 0; i <= round % 13; ++i)
            piece += chars[(round * 7 + i) % 5];
        text.alloc(piece);
        all += piece;
    }
    // Works out the character starts from the joined string alone, independent of the arena. After
    // the loop, offsets[i] is where character i begins and the last entry is the total size, so an
    // end equal to count can be looked up as well.
    for (size_t pos = 0; pos < all.size();) {
        uint32_t w = utf8_char_width(static_cast<uint8_t>(all[pos]));
        pos += w;
        offsets.push_back(pos);
    }
    const uint32_t count = static_cast<uint32_t>(offsets.size() - 1);
    for (uint32_t start = 0; start <= count; start += 3) {
        // Starting end at start includes empty slices; the steps of 3 and 5 keep the number of
        // pairs down.
        for (uint32_t end = start; end <= count; end += 5) {
            const auto slice = text.slice_by_unicode(start, end);
            ASSERT_EQ(slice.as_str(),
                      std::string_view(all).substr(offsets[start], offsets[end] - offsets[start]))
                << start << ".." << end;
        }
    }
}

TEST(StrArenaDeathTest, CharacterRangesOutsideTheTextAreFatal) {
    StrArena text;
    text.alloc("abc");
    // Once text is stored, a reversed range and an end past its 3 characters are both fatal, each
    // with its own message.
    EXPECT_DEATH(text.slice_by_unicode(2, 1), "start before end");
    EXPECT_DEATH(text.slice_by_unicode(0, 4), "beyond the text");
}

TEST(StrArena, SlicesOutliveGrowthAndTruncation) {
    StrArena text;
    const auto early = text.alloc("early");
    const auto saved = text.lengths();
    const auto later = text.alloc(std::string(1000, 'x'));  // moves the text to a new block
    // The two slices now point into different blocks, so the early one must keep its old block
    // alive for its text to remain readable.
    EXPECT_NE(later.slice.buffer(), early.slice.buffer());
    EXPECT_EQ(early.slice.as_str(), "early");

    text.truncate_to(saved);
    EXPECT_EQ(text.lengths(), saved);
    // This text takes the same offsets as the one just cut off. It must not be written over bytes
    // that later still refers to, so both slices are read back afterwards.
    const auto again = text.alloc(std::string(1000, 'y'));
    EXPECT_EQ(again.slice.start(), later.slice.start());
    EXPECT_EQ(later.slice.as_str(), std::string(1000, 'x'));
    EXPECT_EQ(again.slice.as_str(), std::string(1000, 'y'));
    EXPECT_EQ(text.slice_by_unicode(0, 5).as_str(), "early");
}

TEST(StrArenaDeathTest, TruncatingToALongerTextIsFatal) {
    StrArena longer;
    longer.alloc("abcdef");
    // A mark only fits the text it came from or one at least as long: here it says 6 bytes and the
    // other text has 2.
    const auto saved = longer.lengths();
    StrArena text;
    text.alloc("ab");
    EXPECT_DEATH(text.truncate_to(saved), "longer text");
}

TEST_F(Arena, TruncateToForgetsEverythingAddedSince) {
    const auto doc = arena.register_container(root("doc"));
    const auto kept = arena.register_container(normal(1));
    arena.set_parent(kept, doc);
    arena.alloc_values({VornValue::from_i64(1)});
    const auto old_text = arena.alloc_str("before");
    // The mark holds 2 containers, 1 value and the text "before"; what is added below must be gone
    // again after truncate_to.
    const ArenaLengths saved = arena.lengths();

    const ContainerID merged =
        ContainerID::new_mergeable_child(root("fresh"), "k", ContainerType::Text);
    // Adds two containers, since the mergeable id brings in its root "fresh". Both are roots, so
    // truncation has to clean the root list and the id lookup too.
    const auto added = arena.register_container(merged);
    const auto other = arena.register_container(normal(9));
    arena.set_parent(kept, other);  // re-parented under a container that will go
    arena.alloc_values({VornValue::from_i64(2), VornValue::from_i64(3)});
    const auto new_text = arena.alloc_str(std::string(400, 'n'));
    EXPECT_NE(arena.lengths(), saved);

    arena.truncate_to(saved);
    EXPECT_EQ(arena.lengths(), saved);
    EXPECT_EQ(arena.idx_to_id(added), std::nullopt);
    EXPECT_EQ(arena.idx_to_id(other), std::nullopt);
    EXPECT_EQ(arena.id_to_idx(merged), std::nullopt);
    EXPECT_EQ(arena.id_to_idx(root("fresh")), std::nullopt);
    EXPECT_EQ(arena.id_to_idx(normal(9)), std::nullopt);
    EXPECT_EQ(arena.root_containers(), std::vector{doc});
    EXPECT_EQ(arena.get_value(1), std::nullopt);
    EXPECT_EQ(old_text.slice.as_str(), "before");
    EXPECT_EQ(new_text.slice.as_str(), std::string(400, 'n'));
    EXPECT_EQ(arena.slice_by_unicode(0, 6).as_str(), "before");
    // The link made after the mark pointed at a removed container, so it is dropped. The earlier
    // link to doc isn't put back, and without a resolver the parent is unknown.
    EXPECT_DEATH(arena.get_parent(kept), "InternalError: Parent is not registered");

    // Slots are issued again from the saved count.
    EXPECT_EQ(arena.register_container(normal(10)).slot(), 2u);
}

// Going back to a mark forgets only links to containers made since; a document's links mostly
// name a parent made before the child, and those need no record for it.
TEST_F(Arena, TruncateKeepsLinksToContainersMadeBeforeTheMark) {
    const auto doc = arena.register_container(root("doc"));
    const auto early = arena.register_container(normal(1));
    const auto kept = arena.register_container(normal(2));
    arena.set_parent(early, doc);
    const ArenaLengths saved = arena.lengths();

    const auto fresh = arena.register_container(normal(3));
    // Slots here are doc 0, early 1, kept 2 and fresh 3. A parent with a lower slot than its child
    // can't be removed while the child stays, so this link and the next need no record. Putting
    // early, slot 1, under fresh, slot 3, does need one.
    arena.set_parent(fresh, kept);
    arena.set_parent(kept, early);  // re-parented under an older container
    EXPECT_EQ(arena.lengths().parent_write_count, saved.parent_write_count);
    arena.set_parent(early, fresh);  // and under one that will go
    EXPECT_EQ(arena.lengths().parent_write_count, saved.parent_write_count + 1);

    arena.truncate_to(saved);
    // The outer optional says whether a parent is recorded, the inner one which, empty for a root.
    // The link from kept to early stays although it was made after the mark; early loses its link
    // and doesn't get doc back.
    EXPECT_EQ(arena.recorded_parent(kept), std::optional<std::optional<ContainerIdx>>(early));
    EXPECT_EQ(arena.recorded_parent(early), std::nullopt);
    EXPECT_EQ(arena.recorded_parent(doc),
              std::optional<std::optional<ContainerIdx>>(std::in_place));  // a root
}

TEST_F(Arena, TruncateToTheEmptyRecordEmptiesTheArena) {
    // Taken before anything is added, this mark is used twice below, so truncating must leave it
    // valid for another round.
    const ArenaLengths empty = arena.lengths();
    EXPECT_TRUE(arena.is_empty());
    arena.register_container(root("doc"));
    EXPECT_TRUE(arena.is_empty());  // containers do not count
    arena.alloc_str("t");
    EXPECT_FALSE(arena.is_empty());
    arena.truncate_to(empty);
    EXPECT_TRUE(arena.is_empty());
    arena.alloc_values({VornValue::null()});
    EXPECT_FALSE(arena.is_empty());
    arena.truncate_to(empty);
    EXPECT_TRUE(arena.is_empty());
    EXPECT_EQ(arena.lengths(), empty);
}

TEST_F(ArenaDeathTest, TruncateToMoreContainersIsFatal) {
    arena.register_container(normal(1));
    const ArenaLengths saved = arena.lengths();
    // Has no containers, so a mark that counts one can't be reached by cutting back.
    SharedArena fresh;
    EXPECT_DEATH(fresh.truncate_to(saved), "more containers");
}

TEST_F(Arena, ConvertMovesValuesAndTextIntoTheArena) {
    // These indices are made by hand and never registered: converting an operation copies the
    // container index through without looking it up.
    const auto list = ContainerIdx::from_type_and_slot(ContainerType::List, 0);
    const Op values = arena.convert_op_content(
        LocalOpContent::Insert{{VornValue::from_i64(1), VornValue::from_i64(2)}, 4}, 10, list);
    // The values go to the arena's list and the operation keeps just their range, 0 to 2, along
    // with its position 4.
    EXPECT_EQ(values, (Op{L::Insert{{0, 2}, 4}, 10, list}));
    EXPECT_EQ(arena.get_values(0, 2),
              (std::vector{VornValue::from_i64(1), VornValue::from_i64(2)}));

    const auto text = ContainerIdx::from_type_and_slot(ContainerType::Text, 1);
    // Puts two characters in front, so the converted insert must start at 2 and a start left at 0
    // would show.
    arena.alloc_str("ab");
    const Op inserted =
        arena.convert_op_content(LocalOpContent::InsertText{"h\xC3\xA9", 2, 7}, 11, text);
    const auto* content = inserted.content.get<ListOpContent>()->get<L::InsertText>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->slice.as_str(), "h\xC3\xA9");
    EXPECT_EQ(content->unicode_start, 2u);
    // The length counts characters, not bytes: the inserted text is 2 characters in 3 bytes.
    EXPECT_EQ(content->unicode_len, 2u);
    EXPECT_EQ(content->pos, 7u);
    EXPECT_EQ(inserted.counter, 11);
    EXPECT_EQ(inserted.container, text);

    // Operations with no values or text to store come out with their content unchanged.
    const OpContent carried[] = {
        L::Delete{{{1, 2}, {3, -1}}},
        L::StyleEnd{},
        MapSet{InternalString("k"), std::nullopt},
        FutureContent::Counter{1.5},
    };
    EXPECT_EQ(arena.convert_op_content(L::Delete{{{1, 2}, {3, -1}}}, 0, text).content, carried[0]);
    EXPECT_EQ(arena.convert_op_content(L::StyleEnd{}, 0, text).content, carried[1]);
    EXPECT_EQ(arena.convert_op_content(MapSet{InternalString("k"), std::nullopt}, 0, text).content,
              carried[2]);
    EXPECT_EQ(arena.convert_op_content(FutureContent::Counter{1.5}, 0, text).content, carried[3]);
    const auto tree = std::make_shared<const TreeOp>(TreeOp{TreeOp::Kind::Delete, {1, 1}, {}, {}});
    // Comparing shared pointers compares addresses, so the tree operation must be passed on as the
    // same object, not as a copy.
    EXPECT_EQ(*arena.convert_op_content(tree, 0, text).content.get<TreeOpRef>(), tree);
}

TEST_F(ArenaDeathTest, ConvertRefusesATextInsertOfTheWrongLength) {
    const auto text = ContainerIdx::from_type_and_slot(ContainerType::Text, 0);
    // The text has 3 characters but the operation claims 2. Storing it would leave a wrong length
    // in the operation, so conversion is fatal.
    EXPECT_DEATH(arena.convert_op_content(LocalOpContent::InsertText{"abc", 2, 0}, 0, text),
                 "does not match its text");
}

TEST_F(Arena, ForEachOpChildFindsTheContainersAnOpBringsIn) {
    const ContainerID a = normal(1, ContainerType::Text);
    const ContainerID b = normal(2, ContainerType::List);
    const ContainerID c = normal(3, ContainerType::Map);
    // Moves the range under test to 1 to 4, so that reading from the start of the list instead
    // would miss b.
    arena.alloc_values({VornValue::from_i64(0)});
    const SliceRange range = arena.alloc_values(
        {VornValue::from_container(a), VornValue::from_str("x"), VornValue::from_container(b)});
    const auto tree = [](TreeOp::Kind kind) {
        return std::make_shared<const TreeOp>(TreeOp{kind, {7, 3}, {}, {}});
    };

    struct Case {
        const char* what;
        OpContent content;
        std::vector<ContainerID> children;
    };
    // Only content that brings a container in reports one, in value order and skipping plain
    // values such as "x". A tree create names no container value: its child is a Map whose id is
    // built from the operation's own pair, 7 and 3. Moving a node brings in nothing new.
    const Case cases[] = {
        {"list insert", L::Insert{range, 0}, {a, b}},
        {"set", L::Set{{1, 1}, VornValue::from_container(c)}, {c}},
        {"set of a plain value", L::Set{{1, 1}, VornValue::from_i64(1)}, {}},
        {"map set", MapSet{InternalString("k"), VornValue::from_container(c)}, {c}},
        {"map delete", MapSet{InternalString("k"), std::nullopt}, {}},
        {"tree create",
         tree(TreeOp::Kind::Create),
         {ContainerID::normal(7, 3, ContainerType::Map)}},
        {"tree move", tree(TreeOp::Kind::Move), {}},
        {"delete", L::Delete{{{1, 1}, {0, 1}}}, {}},
        {"counter", FutureContent::Counter{1}, {}},
    };
    for (const auto& test : cases) {
        std::vector<ContainerID> seen;
        arena.for_each_op_child(test.content, [&](const ContainerID& id) { seen.push_back(id); });
        EXPECT_EQ(seen, test.children) << test.what;
    }
    // The list holds 4 values, so a range ending at 5 must be fatal and not be cut short.
    EXPECT_DEATH(arena.for_each_op_child(L::Insert{{3, 5}, 0}, [](const ContainerID&) {}),
                 "beyond the value list");
}

TEST(SharedArenaConcurrency, EachIdGetsOneIndexWhateverTheThreads) {
    SharedArena arena;
    constexpr int kThreads = 8;
    constexpr int kIds = 300;
    std::vector<ContainerID> ids;
    for (int i = 0; i < kIds; ++i) {
        // Every third id is a mergeable child, whose registration adds its parent too. The parents
        // use 2 as the first part of their id and the lists use 1, so they can't be mixed up.
        ids.push_back(i % 3 == 0 ? ContainerID::new_mergeable_child(
                                       ContainerID::normal(2, i, ContainerType::Map), "k",
                                       ContainerType::Text)
                                 : ContainerID::normal(1, i, ContainerType::List));
    }
    // A different order per thread: rotated, and reversed on odd threads.
    const auto order = [](int t, int n) {
        // For any thread this visits each id exactly once. Thread 1 starts at (299 + 37) % 300 =
        // 36 and goes down, while thread 0 counts up from 0, so threads meet on the same ids at
        // different moments.
        return ((t % 2 == 0 ? n : kIds - 1 - n) + 37 * t) % kIds;
    };
    // Sized before the threads start, so the outer vector never moves; each thread then writes
    // only to its own entry and needs no lock for it.
    std::vector<std::vector<ContainerIdx>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Takes t by value, as the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int n = 0; n < kIds; ++n) {
                seen[t].push_back(arena.register_container(ids[order(t, n)]));
            }
            // Sorts the results by id, since each thread asked in its own order and the lists
            // could not be compared otherwise. Each filler entry is overwritten.
            std::vector<ContainerIdx> by_id(kIds, ContainerIdx::from_u32(0));
            for (int n = 0; n < kIds; ++n)
                by_id[order(t, n)] = seen[t][n];
            seen[t] = by_id;
        });
    }
    // The results may be read only after all the threads have finished.
    for (auto& th : threads)
        th.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[t], seen[0]) << t;
    // Each mergeable child brought its parent map along.
    EXPECT_EQ(arena.lengths().container_count, static_cast<size_t>(kIds + kIds / 3));
    // Also checks the way back, so that two ids given the same index would be noticed even if all
    // threads agreed on it.
    for (int i = 0; i < kIds; ++i)
        EXPECT_EQ(arena.idx_to_id(seen[0][i]), ids[i]);
}

}  // namespace
}  // namespace vorn
