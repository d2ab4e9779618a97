/*
 * Tests the byte-string keys that keep siblings in order, from the raw rules for a new position up
 * to shared key storage, hashing, even spreads and random jitter. The raw functions new_before,
 * new_after and new_between return bytes without the closing 128; make() and the spread and jitter
 * functions return finished keys, or nothing where no key fits. Keys compare byte by byte, with a
 * prefix below its extensions. Fixed tables pin exact bytes, and the property tests at the end
 * check order and room for thousands of pairs from seeded generators, so each run repeats the same
 * cases.
 */
#include "vorn/fractional_index/fractional_index.h"

#include <algorithm>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "vorn/common/debug.h"
#include "vorn/common/key_hasher.h"
#include "vorn/fractional_index/chacha12_rng.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using Key = FractionalIndex;
using OptKey = std::optional<FractionalIndex>;

// Takes the bytes exactly as stored and adds no terminator, unlike Key::from_bytes: from_bytes({1,
// 2}) equals key({1, 2, 128}).
Key key(Bytes bytes) {
    return Key::from_key_bytes(std::move(bytes));
}

Bytes bytes_of(const Key& k) {
    return Bytes(k.as_bytes().begin(), k.as_bytes().end());
}

// Turns the result of a raw function into the bytes of the finished key, so it can be compared
// with its neighbours.
Bytes terminated(Bytes raw) {
    raw.push_back(128);
    return raw;
}

// A terminated string fits strictly between lower < upper unless upper is lower followed by
// zero bytes alone.
bool key_fits_between(ByteSpan lower, ByteSpan upper) {
    // Equal or reversed neighbours leave no room at all.
    if (!std::lexicographical_compare(lower.begin(), lower.end(), upper.begin(), upper.end())) {
        return false;
    }
    // If lower is not a prefix of upper, some byte of lower is already smaller, so lower with
    // bytes appended still sorts below upper: {128, 5, 128} fits between {128, 5} and {128, 6}.
    // The size test comes first so that std::equal does not read past the end of upper.
    if (upper.size() <= lower.size() || !std::equal(lower.begin(), lower.end(), upper.begin())) {
        return true;
    }
    // Between lower and lower plus zeros lie only strings with fewer zeros, and those end in 0,
    // not in 128. A single nonzero byte in the rest gives room: {128, 5, 0, 0, 128} sorts below
    // {128, 5, 0, 1}.
    return !std::all_of(upper.begin() + lower.size(), upper.end(),
                        [](uint8_t b) { return b == 0; });
}

// All comparisons are strict, so a duplicate key or a copy of a neighbour fails. An absent
// neighbour sets no limit on its side, and an empty list passes.
void expect_ascending_between(const std::vector<Key>& keys, const OptKey& lower,
                              const OptKey& upper) {
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(keys[i - 1], keys[i]) << i;
        }
        if (lower) {
            EXPECT_LT(*lower, keys[i]) << i;
        }
        if (upper) {
            EXPECT_LT(keys[i], *upper) << i;
        }
    }
}

TEST(FractionalIndexRules, NewBeforeAndNewAfter) {
    struct Case {
        Bytes input;
        std::optional<Bytes> before;
        Bytes after;
    };
    // A byte above 128 can simply be cut off for new_before, because the terminator in its place
    // already sorts lower: {200, 128} gives {}, finished as {128}. new_after does the same with
    // bytes below 128, so {5, 128} gives {} too. Where cutting does not help, a byte moves by one:
    // {5, 128} becomes {4} and {200, 128} becomes {201}.
    const Case cases[] = {
        {{128}, Bytes{127}, {129}},
        {{200, 128}, Bytes{}, {201}},
        {{5, 128}, Bytes{4}, {}},
        {{0, 0, 3, 128}, Bytes{0, 0, 2}, {}},
        {{255, 200, 128}, Bytes{}, {255, 201}},
        // Scans off the end of bytes that no constructor makes, as met in stored bytes.
        {{0, 0}, std::nullopt, {}},
        {{}, std::nullopt, {}},
        {{255, 255}, Bytes{}, {255, 255}},
    };
    for (const auto& c : cases) {
        const auto before = Key::new_before(c.input);
        EXPECT_EQ(before, c.before) << debug(c.input);
        // Strings that are empty or all zeros have no terminated string below them, so there is
        // nothing to compare. new_after has no such case: after {255, 255} the terminator makes
        // the string longer and thus greater.
        if (before) {
            EXPECT_LT(terminated(*before), c.input) << debug(c.input);
        }
        const auto after = Key::new_after(c.input);
        EXPECT_EQ(after, c.after) << debug(c.input);
        EXPECT_GT(terminated(after), c.input) << debug(c.input);
    }
}

// raw is the expected result without its terminator, or nothing when no key fits between lower and
// upper.
struct BetweenCase {
    Bytes lower;
    Bytes upper;
    std::optional<Bytes> raw;
};

void check_between_cases(std::span<const BetweenCase> cases) {
    for (const auto& c : cases) {
        const auto label = debug(c.lower) + " .. " + debug(c.upper);
        // The raw rule is checked first, then make(), which must agree on whether a key exists and
        // add just the terminator.
        EXPECT_EQ(Key::new_between(c.lower, c.upper), c.raw) << label;
        const auto made = Key::make(key(c.lower), key(c.upper));
        // ASSERT, because both values are read below and must hold something.
        ASSERT_EQ(made.has_value(), c.raw.has_value()) << label;
        if (!made) continue;
        EXPECT_EQ(bytes_of(*made), terminated(*c.raw)) << label;
        // Guards the table itself: a wrong expected value that the code happened to match would
        // still fail the order check here.
        EXPECT_LT(c.lower, bytes_of(*made)) << label;
        EXPECT_LT(bytes_of(*made), c.upper) << label;
    }
}

TEST(FractionalIndexRules, NewBetweenPlainKeys) {
    // Where the first bytes leave a gap the middle is taken: 1 and 3 give 2, 10 and 250 give 130.
    // Between {1, 128} and {2, 128} there is no whole byte, so the 1 is kept and the next byte
    // goes above the terminator, giving {1, 129}. {128} and {129, 128} work the other way: 129 is
    // kept and 127 stays below upper's terminator.
    const BetweenCase cases[] = {
        {{1, 128}, {3, 128}, Bytes{2}},       {{1, 128}, {2, 128}, Bytes{1, 129}},
        {{10, 128}, {250, 128}, Bytes{130}},  {{128}, {129, 128}, Bytes{129, 127}},
        {{127, 128}, {128}, Bytes{127, 129}}, {{1, 128}, {1, 128}, std::nullopt},
        {{3, 128}, {1, 128}, std::nullopt},   {{129, 128}, {128}, std::nullopt},
    };
    check_between_cases(cases);
}

// Jittered keys: equal lengths that differ in the last byte alone, rests made of jitter bytes,
// and a shorter key's last byte that is a jitter byte rather than the terminator.
TEST(FractionalIndexRules, NewBetweenJitteredKeysStaysInOrder) {
    // {128, 5} as a result for {128, 5} and {128, 6} is not a copy of lower: with its terminator
    // it becomes {128, 5, 128}, longer than lower and still below 6. Likewise {128, 5, 0, 0} ends
    // up just below {128, 5, 0, 1}. With 5 and 9 there is a gap, and the middle, 7, is used.
    const BetweenCase cases[] = {
        {{128, 5}, {128, 6}, Bytes{128, 5}},
        {{128, 5}, {128, 9}, Bytes{128, 7}},
        {{128, 9}, {128, 5}, std::nullopt},
        {{128}, {128, 3}, Bytes{128, 2}},
        {{128, 5}, {128, 5, 0, 1}, Bytes{128, 5, 0, 0}},
        {{128, 5}, {128, 200, 0, 0}, Bytes{128, 5}},
        {{128, 10, 7}, {128, 50}, Bytes{128, 10}},
        {{128, 60, 7}, {128, 50}, std::nullopt},
        {{128, 250}, {128, 200, 1, 1}, std::nullopt},
        {{1, 255, 255}, {2, 128}, Bytes{1, 255, 255}},
        // Upper is lower followed by zero bytes alone: no terminated string lies between.
        {{128}, {128, 0}, std::nullopt},
        {{128, 5}, {128, 5, 0, 0}, std::nullopt},
    };
    check_between_cases(cases);
}

// The empty string is the lowest of all, so it works as a lower bound, but nothing can sort below
// it as an upper one.
TEST(FractionalIndexRules, NewBetweenEmptyStrings) {
    EXPECT_EQ(Key::new_between({}, Bytes{5}), Bytes{4});
    EXPECT_EQ(Key::new_between({}, Bytes{0, 0}), std::nullopt);
    EXPECT_EQ(Key::new_between(Bytes{5}, {}), std::nullopt);
    EXPECT_EQ(Key::new_between({}, {}), std::nullopt);
}

TEST(FractionalIndexRules, ResultReservesTheRoomAskedFor) {
    const auto raw = Key::new_between(Bytes{1, 128}, Bytes{3, 128}, 9);
    ASSERT_TRUE(raw);
    // The third argument is spare capacity on top of the result, so that many bytes can be
    // appended without a new allocation.
    EXPECT_GE(raw->capacity(), raw->size() + 9);
}

// shares_cell_with() looks at the storage, not the bytes; equal bytes alone would not prove that
// the default key is made once.
TEST(FractionalIndexKey, DefaultKeyIsOneSharedCell) {
    const auto a = Key::make(std::nullopt, std::nullopt);
    const auto b = Key::make(std::nullopt, std::nullopt);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(bytes_of(*a), Bytes{128});
    EXPECT_TRUE(a->shares_cell_with(*b));
    EXPECT_TRUE(a->shares_cell_with(Key()));
}

TEST(FractionalIndexKey, DefaultKeyIsSharedWhenFirstAskedForByManyThreads) {
    // Each thread writes only its own slot and the vector does not grow meanwhile, so the slots
    // need no lock. They are read only after every thread has been joined.
    std::vector<Key> seen(8, Key::from_bytes({}));
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = *Key::make(std::nullopt, std::nullopt); });
    }
    for (auto& t : threads)
        t.join();
    for (const auto& k : seen)
        EXPECT_TRUE(k.shares_cell_with(seen[0]));
    EXPECT_TRUE(seen[0].shares_cell_with(Key()));
}

TEST(FractionalIndexKey, OneSidedNeighbours) {
    const Key start;
    EXPECT_EQ(bytes_of(*Key::make(start, std::nullopt)), (Bytes{129, 128}));
    EXPECT_EQ(bytes_of(*Key::make(std::nullopt, start)), (Bytes{127, 128}));
    // Both this key and the one below land on the default bytes: {128} is already below 200 and
    // above 5, so no longer key is needed.
    EXPECT_EQ(bytes_of(*Key::make(std::nullopt, key({200, 128}))), Bytes{128});
    EXPECT_EQ(bytes_of(*Key::make(key({5, 128}), std::nullopt)), Bytes{128});
    // Stored bytes that nothing sorts below.
    EXPECT_EQ(Key::make(std::nullopt, key({0, 0})), std::nullopt);
}

TEST(FractionalIndexKey, ComparesAsPlainByteStrings) {
    // Listed from lowest to highest, with prefixes directly before their extensions, such as {128}
    // before {128, 0}. Unterminated and empty strings are included, because order depends on bytes
    // alone.
    const std::vector<Key> ascending = {key({}),         key({0}),      key({127, 128}),
                                        key({128}),      key({128, 0}), key({128, 128}),
                                        key({128, 255}), key({129}),    key({255, 255})};
    for (size_t i = 0; i < ascending.size(); ++i) {
        for (size_t j = 0; j < ascending.size(); ++j) {
            // Comparing every pair, also reversed and with itself, checks that the result matches
            // the order of the positions in all three outcomes.
            EXPECT_EQ(ascending[i] <=> ascending[j], i <=> j) << i << " " << j;
            EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
        }
    }
}

// Long keys come from many inserts at one place; a length kept in too few bits would cut them.
TEST(FractionalIndexKey, KeepsEveryByteOfLongKeys) {
    // 255 and 256 lie on both sides of what one byte can count, and 65'537 is past 16 bits, where
    // a cut length would read 1.
    for (const size_t length : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{65'537}}) {
        Bytes bytes(length);
        // Steps of 7 run through all 256 byte values before repeating, so a lost or shifted byte
        // changes the content.
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        const Key k = key(bytes);
        EXPECT_EQ(k.size(), length);
        EXPECT_EQ(bytes_of(k), bytes) << length;
        Bytes longer = bytes;
        longer.push_back(0);
        // One more zero byte must make the key greater: with equal bytes up front only the length
        // can decide.
        EXPECT_LT(k, key(longer)) << length;
        EXPECT_EQ(k, Key(k)) << length;
    }
}

// Tree nodes and tree ops hand keys around: each holder must keep the cell alive by itself.
TEST(FractionalIndexKey, EveryHolderKeepsTheCellAfterTheOthersAreGone) {
    struct Case {
        const char* name;
        // A plain function pointer; the lambdas below capture nothing and therefore convert to it.
        Key (*take)(const Bytes& bytes);
    };
    const Case cases[] = {
        {"copied", [](const Bytes& bytes) {
             // The first key dies when the function returns, which leaves the copy to keep the
             // bytes alive.
             const Key first = key(bytes);
             Key second(first);
             return second;
         }},
        {"moved", [](const Bytes& bytes) {
             Key first = key(bytes);
             Key second(std::move(first));
             return second;
         }},
        {"copy-assigned over another key", [](const Bytes& bytes) {
             // The target already has a cell of its own, which the assignment has to give up
             // without touching the new one.
             Key out = key({9, 128});
             const Key first = key(bytes);
             out = first;
             return out;
         }},
        {"move-assigned over another key", [](const Bytes& bytes) {
             Key out = key({9, 128});
             out = key(bytes);
             return out;
         }},
        {"assigned to itself", [](const Bytes& bytes) {
             // The old and the new cell are the same one here. Letting go of the old before
             // holding the new would free the bytes that are about to be kept.
             Key out = key(bytes);
             const Key& same = out;
             out = same;
             return out;
         }},
    };
    const Bytes bytes = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 128};
    for (const Case& c : cases) {
        std::vector<Key> holders;
        for (int i = 0; i < 3; ++i)
            holders.push_back(c.take(bytes));
        // A third holder's copy is taken and then all the others are dropped, so the bytes read
        // below belong to kept alone.
        const Key kept = holders[1];
        holders.clear();
        EXPECT_EQ(bytes_of(kept), bytes) << c.name;
    }
}

TEST(FractionalIndexKey, EqualBytesInSeparateCellsAreOneHashKey) {
    const Key a = Key::from_bytes({1, 2});
    const Key b = key({1, 2, 128});
    // The keys must really have separate cells, or the equality and hash checks would prove
    // nothing about comparing bytes.
    EXPECT_FALSE(a.shares_cell_with(b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash_of(a), hash_of(b));
    HashSet<Key> set{a};
    EXPECT_TRUE(set.contains(b));
    // Without the terminator it is a different key, as nothing adds or ignores the 128 on lookup.
    EXPECT_FALSE(set.contains(key({1, 2})));
    // The byte-string rule: length first and no text terminator.
    EXPECT_EQ(hash_of(key({'a', 'b', 'c'})), 0x0668b23a9352fe06ULL);
}

TEST(FractionalIndexKey, DebugForm) {
    EXPECT_EQ(debug(key({128, 3})), "FractionalIndex([128, 3])");
    EXPECT_EQ(debug(Key()), "FractionalIndex([128])");
    EXPECT_EQ(debug(std::optional<Key>(key({7, 128}))), "Some(FractionalIndex([7, 128]))");
}

TEST(FractionalIndexSpread, CountsAndNeighbourOrder) {
    const Key low = key({1, 128});
    const Key high = key({3, 128});
    struct Case {
        const char* name;
        OptKey lower;
        OptKey upper;
        size_t n;
        // Empty means that no list may be returned at all; 0 means that a list is returned and has
        // no keys.
        std::optional<size_t> count;
    };
    // With n at 0 the neighbours do not matter, so even reversed or equal ones give an empty list.
    // From one key on, the neighbours must have room between them, which {128} and {128, 0} do
    // not. The last row asks for 20 keys between neighbours that differ by 1 in their last byte,
    // which works because keys can grow longer.
    const Case cases[] = {
        {"zero keys, reversed neighbours", high, low, 0, 0},
        {"zero keys, equal neighbours", low, low, 0, 0},
        {"reversed neighbours", high, low, 1, std::nullopt},
        {"equal neighbours", low, low, 4, std::nullopt},
        {"no room between", Key(), key({128, 0}), 1, std::nullopt},
        {"one key", low, high, 1, 1},
        {"below", std::nullopt, low, 7, 7},
        {"above", high, std::nullopt, 7, 7},
        {"between", low, high, 50, 50},
        // Equal-length jittered keys that differ in the last byte alone.
        {"between jittered neighbours", key({128, 5}), key({128, 6}), 20, 20},
    };
    for (const auto& c : cases) {
        const auto keys = Key::generate_n_evenly(c.lower, c.upper, c.n);
        ASSERT_EQ(keys.has_value(), c.count.has_value()) << c.name;
        if (!keys) continue;
        EXPECT_EQ(keys->size(), *c.count) << c.name;
        expect_ascending_between(*keys, c.lower, c.upper);
    }
}

TEST(FractionalIndexSpread, MiddleKeyComesFirstAndIsListedInTheMiddle) {
    // The middle key is the default {128}; the others are made around it, {127, 128} before and
    // {129, 128} after. With no neighbours the middle one is even the shared cell.
    const auto keys = Key::generate_n_evenly(std::nullopt, std::nullopt, 3);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 3u);
    EXPECT_EQ(bytes_of((*keys)[0]), (Bytes{127, 128}));
    EXPECT_EQ(bytes_of((*keys)[1]), Bytes{128});
    EXPECT_EQ(bytes_of((*keys)[2]), (Bytes{129, 128}));
    EXPECT_TRUE((*keys)[1].shares_cell_with(Key()));
}

// The first three outputs of ChaCha12 under the zero key have the low bytes 155, 7 and 129.
TEST(FractionalIndexJitter, JitterBytesAreLowBytesOfTheGeneratorOutputs) {
    ChaCha12Rng rng(ChaCha12Rng::Seed{});
    // Jitter goes after the terminator, not before it: the raw {7} is finished as {7, 128} and
    // then gets its three bytes.
    EXPECT_EQ(bytes_of(Key::append_jitter({7}, rng, 3)), (Bytes{7, 128, 155, 7, 129}));

    // Two generators with one seed give the same outputs, so b foretells what a will hand to
    // new_jitter: one next_u32() per jitter byte, cut to its low 8 bits.
    ChaCha12Rng a = ChaCha12Rng::seed_from_u64(42);
    ChaCha12Rng b = ChaCha12Rng::seed_from_u64(42);
    const Key k = *Key::new_jitter(key({1, 128}), key({3, 128}), a, 4);
    Bytes expected = {2, 128};
    for (int i = 0; i < 4; ++i)
        expected.push_back(uint8_t(b.next_u32()));
    EXPECT_EQ(bytes_of(k), expected);
}

TEST(FractionalIndexJitter, NoNeighboursGiveANewKeyNotTheSharedOne) {
    ChaCha12Rng rng(ChaCha12Rng::Seed{});
    // Even with no jitter bytes the new key has the same bytes as the default one but a cell of
    // its own, unlike the result of make().
    const auto k = Key::new_jitter(std::nullopt, std::nullopt, rng, 0);
    ASSERT_TRUE(k);
    EXPECT_EQ(bytes_of(*k), Bytes{128});
    EXPECT_FALSE(k->shares_cell_with(Key()));
}

TEST(FractionalIndexJitter, NoKeyBetweenDrawsNoBytes) {
    ChaCha12Rng rng(ChaCha12Rng::Seed{});
    EXPECT_EQ(Key::new_jitter(key({3, 128}), key({1, 128}), rng, 2), std::nullopt);
    EXPECT_EQ(Key::generate_n_evenly_jitter(key({3, 128}), key({1, 128}), 4, rng, 2), std::nullopt);
    // The next output is still the first of the stream, so neither failed call has drawn from it.
    // Drawing before the check would shift the bytes of every later key.
    EXPECT_EQ(rng.next_u32() & 0xFF, 155u);
}

// Middle first, then the left key, then the right one: the jitter bytes 155, 7, 129 in turn.
TEST(FractionalIndexJitter, SpreadDrawsMiddleThenLeftThenRight) {
    ChaCha12Rng rng(ChaCha12Rng::Seed{});
    const auto keys = Key::generate_n_evenly_jitter(std::nullopt, std::nullopt, 3, rng, 1);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 3u);
    // The draw order shows in the bytes: the middle key has the first, 155, the left one the
    // second, 7, and the right one the third, 129.
    EXPECT_EQ(bytes_of((*keys)[0]), (Bytes{127, 128, 7}));
    EXPECT_EQ(bytes_of((*keys)[1]), (Bytes{128, 155}));
    EXPECT_EQ(bytes_of((*keys)[2]), (Bytes{129, 128, 129}));

    // A count of 0 returns an empty list before the reversed neighbours can make it fail.
    const auto none = Key::generate_n_evenly_jitter(key({3, 128}), key({1, 128}), 0, rng, 1);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// Every new key between two neighbours, one or many, plain or jittered, sorts strictly
// between them whenever a key fits there at all, and none is made otherwise.
void check_pair(const Key& lower, const Key& upper, std::mt19937& pick, ChaCha12Rng& rng) {
    const Bytes lo = bytes_of(lower);
    const Bytes hi = bytes_of(upper);
    const auto label = debug(lower) + " .. " + debug(upper);
    // The expected answer comes from the byte rule above and not from the code under test.
    const bool fits = key_fits_between(lo, hi);
    // Gives 0 to 4 jitter bytes and 1 to 12 keys. Both generators are passed by reference, so each
    // call goes on in their streams and gets new values.
    const auto jitter = uint8_t(pick() % 5);
    const size_t n = 1 + pick() % 12;

    const auto made = Key::make(lower, upper);
    // Checked in both directions: a key must be made if there is room and must be refused if there
    // is none.
    ASSERT_EQ(made.has_value(), fits) << label;
    const auto jittered = Key::new_jitter(lower, upper, rng, jitter);
    ASSERT_EQ(jittered.has_value(), fits) << label;
    const auto spread = Key::generate_n_evenly(lower, upper, n);
    ASSERT_EQ(spread.has_value(), fits) << label;
    const auto spread_jitter = Key::generate_n_evenly_jitter(lower, upper, n, rng, jitter);
    ASSERT_EQ(spread_jitter.has_value(), fits) << label;
    if (!fits) return;

    expect_ascending_between({*made}, lower, upper);
    expect_ascending_between({*jittered}, lower, upper);
    ASSERT_EQ(spread->size(), n) << label;
    expect_ascending_between(*spread, lower, upper);
    ASSERT_EQ(spread_jitter->size(), n) << label;
    expect_ascending_between(*spread_jitter, lower, upper);
    // The order checks only record failures. Turning them into a fatal one lets the caller's
    // ASSERT_NO_FATAL_FAILURE stop at the first bad pair, and the label names that pair.
    if (::testing::Test::HasFailure()) FAIL() << label;
}

TEST(FractionalIndexProperty, KeysMadeByTheConstructorsLeaveRoomBetweenThem) {
    std::mt19937 pick(1234);
    ChaCha12Rng rng = ChaCha12Rng::seed_from_u64(99);
    std::vector<Key> pool = {Key()};
    // Returns a reference into the pool, which a later push_back may move; the callers copy the
    // key at once.
    auto any = [&]() -> const Key& { return pool[pick() % pool.size()]; };
    while (pool.size() < 300) {
        const Key a = any();
        const Key b = any();
        // a and b can be the same key, in which case the functions that take both neighbours find
        // no room and return nothing.
        const OptKey lower = std::min(a, b);
        const OptKey upper = std::max(a, b);
        const auto jitter = uint8_t(pick() % 4);
        OptKey made;
        // The remainders 6 and 7 both fall to the default case, which starts again from no
        // neighbours and always adds a key to the pool.
        switch (pick() % 8) {
            case 0:
                made = Key::make(lower, std::nullopt);
                break;
            case 1:
                made = Key::make(std::nullopt, upper);
                break;
            case 2:
                made = Key::make(lower, upper);
                break;
            case 3:
                made = Key::new_jitter(lower, std::nullopt, rng, jitter);
                break;
            case 4:
                made = Key::new_jitter(std::nullopt, upper, rng, jitter);
                break;
            case 5:
                made = Key::new_jitter(lower, upper, rng, jitter);
                break;
            default:
                made = Key::new_jitter(std::nullopt, std::nullopt, rng, jitter);
                break;
        }
        // Keys made from earlier keys go back into the pool, so later ones grow out of long and
        // jittered neighbours too.
        if (made) pool.push_back(*made);
    }
    for (int round = 0; round < 3000; ++round) {
        Key a = any();
        Key b = any();
        if (b < a) std::swap(a, b);
        ASSERT_NO_FATAL_FAILURE(check_pair(a, b, pick, rng));
        if (!(a == b)) {
            // Swapped neighbours must be refused, for one key as for several.
            EXPECT_EQ(Key::make(b, a), std::nullopt);
            EXPECT_EQ(Key::generate_n_evenly(b, a, 2), std::nullopt);
        }
        // The result is read without a check. That holds for this pool, since its keys contain a
        // terminator and so have a nonzero byte, which leaves room below as well as above.
        EXPECT_LT(a, *Key::make(a, std::nullopt));
        EXPECT_LT(*Key::make(std::nullopt, a), a);
    }
}

// Stored bytes can be anything: short strings of edge bytes, empty ones included.
TEST(FractionalIndexProperty, ArbitraryByteStringsNeverStopTheProgram) {
    // Values at both ends of the byte range and right around the terminator, where steps up or
    // down by one are most likely to go wrong.
    const uint8_t edge_bytes[] = {0, 1, 127, 128, 129, 254, 255};
    std::mt19937 pick(5678);
    ChaCha12Rng rng = ChaCha12Rng::seed_from_u64(3);
    auto any = [&] {
        // Lengths run from 0 to 5, short enough for prefixes and equal strings to turn up often.
        Bytes b(pick() % 6);
        for (auto& x : b)
            x = edge_bytes[pick() % std::size(edge_bytes)];
        return key(std::move(b));
    };
    for (int round = 0; round < 5000; ++round) {
        Key a = any();
        Key b = any();
        if (b < a) std::swap(a, b);
        ASSERT_NO_FATAL_FAILURE(check_pair(a, b, pick, rng));
        // A key above exists for any bytes, so this one may be read directly; the one below may be
        // missing and is checked first.
        EXPECT_LT(a, *Key::make(a, std::nullopt));
        const auto below = Key::make(std::nullopt, a);
        // With the empty string as lower bound the rule says no exactly when a is empty or all
        // zeros.
        EXPECT_EQ(below.has_value(), key_fits_between({}, a.as_bytes())) << debug(a);
        if (below) {
            EXPECT_LT(*below, a);
        }
    }
}

}  // namespace
}  // namespace vorn
