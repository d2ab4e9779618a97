// Documents that many writers edit, passing their changes on to one another at random: a
// document checked out at another writer's version shows what that writer shows, and back at
// its latest it shows what a copy of the whole history shows. Walks between such versions
// step across many peers at once, where the diff calculator reads only the version entries
// that moved.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random_edit_support.h"
#include "snapshot_test_support.h"
#include "vorn/doc/checkout.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace snapshot_test;

constexpr PeerID kWriters = 12;

void take(const VornDoc& doc, const Bytes& blob) {
    const auto status = import(doc, blob);
    ASSERT_TRUE(status.has_value()) << status.error().message();
}

AllValues values_of_copy(const VornDoc& source) {
    const VornDoc copy = peer_doc(90);
    take(copy, updates_since(source, VersionVector()));
    return all_values(copy);
}

TEST(ManyPeersRandom, CheckoutAtAnotherWritersVersionShowsWhatItShows) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        random_edit::RandomEditor editor(seed);
        std::vector<VornDoc> writers;
        for (PeerID peer = 1; peer <= kWriters; ++peer)
            writers.push_back(peer_doc(peer));
        for (int step = 0; step < 240; ++step) {
            const VornDoc& doc = writers[editor.pick(writers.size())];
            if (editor.chance(3)) {
                const VornDoc& from = writers[editor.pick(writers.size())];
                take(doc, updates_since(from, vv_of(doc)));
            } else {
                editor.edit(doc);
            }
        }
        const VornDoc& reader = writers.front();
        for (const VornDoc& doc : writers) {
            commit_with(doc, CommitOptions{});
            take(reader, updates_since(doc, vv_of(reader)));
        }
        const AllValues latest = values_of_copy(reader);
        for (size_t k = 1; k < writers.size(); ++k) {
            const VornDoc& other = writers[k];
            SCOPED_TRACE(debug(other.oplog_frontiers()));
            ASSERT_TRUE(checkout_and_emit(reader, other.oplog_frontiers()).has_value());
            EXPECT_EQ(all_values(reader), values_of_copy(other));
            checkout_to_latest(reader);
            EXPECT_EQ(all_values(reader), latest);
        }
    }
}

}  // namespace
}  // namespace vorn
