// Version vectors against a plain map: every write, merge and read of a random run of operations,
// the walk over their entries, and copies of the long-kept form that must not see later writes.
#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/version.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using Model = std::map<PeerID, Counter>;

// Emplacing into a map would quietly swallow a second visit to a peer, so the result is checked:
// the first counter seen stays, the failure is recorded and the walk goes on.
Model model_of(const auto& vv) {
    Model out;
    for (const auto& [peer, counter] : vv) {
        EXPECT_TRUE(out.emplace(peer, counter).second) << "peer " << peer << " walked twice";
    }
    return out;
}

// The walk visits each entry once, ascending by peer.
template <class V>
void expect_walk_matches(const V& vv, const Model& model) {
    // Copying the walk into a vector keeps its order and its repeats, which a map would hide; the
    // model's own iteration supplies the ascending order to compare with.
    const std::vector<std::pair<PeerID, Counter>> walked(vv.begin(), vv.end());
    const std::vector<std::pair<PeerID, Counter>> want(model.begin(), model.end());
    EXPECT_EQ(walked, want);
    EXPECT_EQ(vv.size(), model.size());
}

// A counter at or below zero in `from` neither creates an entry nor changes one: merging {3: 0}
// into {3: -2} leaves -2, and into an empty map leaves it empty. A positive counter is inserted
// for a new peer, and otherwise the larger one stays.
void model_extend_max(Model& into, const Model& from) {
    for (const auto& [peer, counter] : from) {
        if (counter <= 0) continue;
        const auto [it, inserted] = into.try_emplace(peer, counter);
        if (!inserted) it->second = std::max(it->second, counter);
    }
}

// Both maps have to be walked, because a peer held by just one side is seen only from that side.
// With a = {2: 4} and b = {2: 4, 9: 1} the first loop finds no difference and the second stops at
// 1 against 0; with {9: -1} instead both sides clamp to 0 and the maps are equal.
bool model_equal(const Model& a, const Model& b) {
    const auto clamped_at = [](const Model& m, PeerID peer) {
        const auto it = m.find(peer);
        return it == m.end() ? 0 : std::max<Counter>(it->second, 0);
    };
    for (const auto& [peer, counter] : a)
        if (std::max<Counter>(counter, 0) != clamped_at(b, peer)) return false;
    for (const auto& [peer, counter] : b)
        if (std::max<Counter>(counter, 0) != clamped_at(a, peer)) return false;
    return true;
}

TEST(VersionVectorEntries, RandomOperationsMatchAMapModel) {
    // The seed is fixed, so a failing run repeats with the same standard library.
    std::mt19937_64 rng(0xe28);
    // Forty peers against batches of up to twelve entries let batches repeat a peer and overlap
    // what is already stored, and the counter range reaches below zero so that the clamping rules
    // are exercised.
    std::uniform_int_distribution<PeerID> peer(1, 40);
    std::uniform_int_distribution<Counter> counter(-3, 30);
    std::uniform_int_distribution<int> op(0, 5);
    std::uniform_int_distribution<int> batch(0, 12);

    const auto random_entries = [&] {
        std::vector<std::pair<PeerID, Counter>> out;
        for (int i = batch(rng); i > 0; --i)
            out.emplace_back(peer(rng), counter(rng));
        return out;
    };

    for (int round = 0; round < 200; ++round) {
        VersionVector vv;
        ImVersionVector im;
        Model model;
        // The two vectors need separate models: remove, whole replacement and the merge of a plain
        // VersionVector are applied to `vv` alone, so the contents drift apart within a round.
        Model im_model;
        for (int step = 0; step < 60; ++step) {
            const PeerID p = peer(rng);
            const Counter c = counter(rng);
            const auto entries = random_entries();
            Model other;
            // Assignment keeps the last counter of a repeated peer, as collect_from does: entries
            // (4, 7) then (4, 2) give 2. Using emplace here would keep 7 and make the model
            // disagree.
            for (const auto& [ep, ec] : entries)
                other[ep] = ec;
            switch (op(rng)) {
                case 0:
                    vv.set(p, c);
                    model[p] = c;
                    im.set(p, c);
                    im_model[p] = c;
                    break;
                case 1:
                    vv.remove(p);
                    model.erase(p);
                    break;
                case 2:
                    // This merge takes a VersionVector and the next case takes an ImVersionVector;
                    // both argument types must follow the same rule in model_extend_max.
                    vv.extend_max(VersionVector::collect_from(entries));
                    model_extend_max(model, other);
                    break;
                case 3:
                    vv.extend_max(ImVersionVector::from_vv(VersionVector::collect_from(entries)));
                    model_extend_max(model, other);
                    im.extend_max(ImVersionVector::from_vv(VersionVector::collect_from(entries)));
                    model_extend_max(im_model, other);
                    break;
                case 4:
                    vv = VersionVector::collect_from(entries);
                    model = other;
                    break;
                // Nothing is changed here: the vector is compared with an unrelated one, and
                // equality and the partial order have to agree with the model and so with each
                // other.
                default: {
                    const VersionVector that = VersionVector::collect_from(entries);
                    ASSERT_EQ(vv == that, model_equal(model, other));
                    ASSERT_EQ(vv.partial_cmp(that) == std::partial_ordering::equivalent,
                              model_equal(model, other));
                    break;
                }
            }
            // After a set or a remove this reads the very peer just touched; after the other
            // operations it is a random probe. A stored counter is expected back unclamped, so -2
            // reads as -2 and not as absent.
            const auto found = model.find(p);
            ASSERT_EQ(vv.get(p),
                      found == model.end() ? std::nullopt : std::optional<Counter>(found->second));
            const auto im_found = im_model.find(p);
            ASSERT_EQ(im.get(p), im_found == im_model.end()
                                     ? std::nullopt
                                     : std::optional<Counter>(im_found->second));
            // The whole content is compared after each step, so a failure stops at the operation
            // that caused it. Walk order is left to the check at the end of the round, since
            // model_of sorts what it collects.
            ASSERT_EQ(model_of(vv), model);
        }
        expect_walk_matches(vv, model);
        expect_walk_matches(im, im_model);
        // The two forms hold different histories by now, so the expected answer is computed from
        // the models with the same clamping and not assumed to be true.
        EXPECT_EQ(ImVersionVector::from_vv(vv) == im, model_equal(model, im_model));
    }
}

TEST(VersionVectorEntries, EqualityReadsCountersAtOrBelowZeroAsAbsent) {
    struct Case {
        const char* name;
        std::vector<std::pair<PeerID, Counter>> a;
        std::vector<std::pair<PeerID, Counter>> b;
        bool equal;
    };
    const Case cases[] = {
        {"a zero entry against none", {{3, 0}}, {}, true},
        {"a negative entry against a zero one", {{3, -2}}, {{3, 0}}, true},
        {"a leading absent peer", {{1, 0}, {2, 4}}, {{2, 4}}, true},
        {"a trailing absent peer", {{2, 4}}, {{2, 4}, {9, -1}}, true},
        {"one entry above zero", {{2, 4}}, {{2, 4}, {9, 1}}, false},
        {"disjoint peers", {{1, 1}}, {{2, 1}}, false},
    };
    for (const Case& c : cases) {
        const VersionVector a = VersionVector::collect_from(c.a);
        const VersionVector b = VersionVector::collect_from(c.b);
        EXPECT_EQ(a == b, c.equal) << c.name;
        // Asking the other way round puts the extra peer on the opposite side, so an equality that
        // walked only its left operand would fail one of the two checks.
        EXPECT_EQ(b == a, c.equal) << c.name;
        EXPECT_EQ(ImVersionVector::from_vv(a) == ImVersionVector::from_vv(b), c.equal) << c.name;
    }
}

TEST(ImVersionVector, WritesToACopyLeaveTheOthersTable) {
    const ImVersionVector original = ImVersionVector::from_vv(
        VersionVector::collect_from(std::vector<std::pair<PeerID, Counter>>{{1, 4}, {5, 2}}));
    // The first write below overwrites an existing entry and the second inserts a new peer between
    // two others, so both ways of changing a table are tried on a copy.
    ImVersionVector set_copy = original;
    set_copy.set(5, 9);
    set_copy.set(3, 1);
    // Taken after set_copy was written, this copy must still start from {1: 4, 5: 2}; the merge
    // then raises peer 5 from 2 to 9 and adds peer 3.
    ImVersionVector raised_copy = original;
    raised_copy.extend_max(set_copy);

    expect_walk_matches(original, {{1, 4}, {5, 2}});
    expect_walk_matches(set_copy, {{1, 4}, {3, 1}, {5, 9}});
    expect_walk_matches(raised_copy, {{1, 4}, {3, 1}, {5, 9}});
}

}  // namespace
}  // namespace vorn
