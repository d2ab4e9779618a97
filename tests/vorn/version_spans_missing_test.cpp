// Walking the spans one version vector holds beyond another, one span at a time.
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/version.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using Entries = std::vector<std::pair<PeerID, Counter>>;

// Each call moves `it` past the entry it reports and past those with nothing to report, and an
// empty result ends the loop. The iterator must then stand at the end, even when the last peers of
// `a` yield no span.
std::vector<IdSpan> walk(const VersionVector& a, const VersionVector& b) {
    std::vector<IdSpan> out;
    auto it = a.begin();
    while (const std::optional<IdSpan> span =
               VersionVector::spans_missing_from_next(it, a.end(), b))
        out.push_back(*span);
    EXPECT_EQ(it, a.end());
    return out;
}

// The expected spans, in the walk order of `a`'s table.
std::vector<IdSpan> in_table_order(const VersionVector& a, const std::vector<IdSpan>& spans) {
    std::vector<IdSpan> out;
    // The walk of `a` decides the order, so a case may list its spans in any order. A span whose
    // peer is not in `a` would drop out of the expectation.
    for (const auto& [peer, counter] : a)
        for (const IdSpan& span : spans)
            if (span.peer == peer) out.push_back(span);
    return out;
}

TEST(VersionVector, SpansMissingFromNextYieldsEachPeerBeyondTheOther) {
    struct Case {
        const char* name;
        Entries a;
        Entries b;
        std::vector<IdSpan> spans;
    };
    // A span runs from the other vector's counter, clamped to 0, up to this one's: 3 against 1
    // gives {1, 3}, and 2 against -4 gives {0, 2}. Where the end is not above the start there is
    // no span.
    const Case cases[] = {
        {"one peer ahead", {{1, 5}, {2, 3}}, {{1, 5}, {2, 1}}, {{2, {1, 3}}}},
        {"against an empty vector", {{1, 5}, {2, 3}}, {}, {{1, {0, 5}}, {2, {0, 3}}}},
        {"counters at or below 0 hold nothing", {{1, 0}, {2, -2}, {3, 1}}, {}, {{3, {0, 1}}}},
        {"a negative counter of the other counts as 0", {{1, 2}}, {{1, -4}}, {{1, {0, 2}}}},
        {"the other ahead", {{1, 2}}, {{1, 4}, {2, 9}}, {}},
        {"empty", {}, {{1, 1}}, {}},
    };
    for (const Case& c : cases) {
        const VersionVector a = VersionVector::collect_from(c.a);
        const VersionVector b = VersionVector::collect_from(c.b);
        EXPECT_EQ(walk(a, b), in_table_order(a, c.spans)) << c.name;
        // The call that gathers all spans at once must give the same list, in the same order, as
        // stepping through them.
        EXPECT_EQ(a.spans_beyond(b), in_table_order(a, c.spans)) << c.name;
    }
}

}  // namespace
}  // namespace vorn
