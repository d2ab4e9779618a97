// Shallow snapshots under random editing: three peers edit every container kind (text with
// marks over multi-byte characters, map, list, movable list, tree with meta maps, counter),
// branch off older versions with detached editing and sync at random. Shallow snapshots are
// exported at random versions and loaded into fresh documents, which must show what a full peer
// shows at the latest version and at the root, export themselves again, and go on editing and
// converging with the full peer. PENLOFT_SHALLOW_SEEDS="first count" runs other seeds by hand.
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random_edit_support.h"
#include "snapshot_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace snapshot_test;

// A document's value, the styles of every text included, and its version.
struct Seen {
    random_edit::StyledValue value;
    VersionVector vv;
    bool operator==(const Seen&) const = default;
};

Seen seen(const VornDoc& doc) {
    return {random_edit::styled_value(doc), vv_of(doc)};
}

std::string describe(const Seen& s) {
    std::ostringstream out;
    PrintTo(s.value, &out);
    out << "\n  vv " << debug(s.vv);
    return out.str();
}

// Failures so far in the running test.
int failures() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

class ShallowSearch {
public:
    explicit ShallowSearch(uint32_t seed) : editor_(seed, {.any_text = true}) {
        for (PeerID peer = 1; peer <= 3; ++peer)
            peers_.push_back(peer_doc(peer));
    }

    // The first fault found, if any.
    std::optional<std::string> run(int steps) {
        for (int i = 0; i < steps && !fault_; ++i)
            step();
        return fault_;
    }

private:
    size_t pick(size_t n) { return editor_.pick(n); }
    bool chance(size_t n) { return editor_.chance(n); }

    void fail(std::string what) {
        if (!fault_) fault_ = std::move(what);
    }

    template <typename T>
    bool ok(const Result<T, VornError>& r, const char* what) {
        if (!r) fail(std::string(what) + ": " + r.error().message());
        return r.has_value();
    }

    void step() {
        const size_t what = pick(20);
        const VornDoc& d = peers_[pick(3)];
        if (what == 0) {
            sync_pair();
        } else if (what == 1) {
            branch(d);
        } else if (what == 2) {
            if (d.is_detached()) {
                checkout_to_latest(d);
                next_peer(d);
            }
        } else if (what == 3) {
            check_shallow_export(d);
        } else if (what == 4) {
            sync_all();
        } else {
            edit(d);
        }
    }

    // Detached editing from one of the versions the op log holds.
    void branch(const VornDoc& d) {
        commit_with(d, CommitOptions{});
        const std::optional<Frontiers> at = random_version(d);
        if (!at) return;
        set_detached_editing(d, true);
        (void)ok(checkout_and_emit(d, *at), "checkout for a branch");
        next_peer(d);
    }

    // Detached editing draws a random peer; the run takes one of its own so that it repeats.
    void next_peer(const VornDoc& d) { (void)ok(d.set_peer_id(peer_++), "peer"); }

    // A version all peers shared once, a single ID of the op log, or its latest version.
    std::optional<Frontiers> random_version(const VornDoc& d) {
        if (!shared_.empty() && chance(2)) return shared_[pick(shared_.size())];
        const VersionVector vv = vv_of(d);
        std::vector<std::pair<PeerID, Counter>> ends(vv.begin(), vv.end());
        if (ends.empty()) return std::nullopt;
        if (chance(4)) return d.oplog_frontiers();
        const auto [peer, end] = ends[pick(ends.size())];
        if (end <= 0) return std::nullopt;
        return Frontiers(ID{peer, static_cast<Counter>(pick(static_cast<size_t>(end)))});
    }

    // Every peer takes what the others hold; the version they then share is a root that later
    // concurrent edits all descend from.
    void sync_all() {
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t from = 0; from < 3; ++from) {
                commit_with(peers_[from], CommitOptions{});
                for (size_t to = 0; to < 3; ++to) {
                    if (from == to) continue;
                    const auto taken =
                        import(peers_[to], updates_since(peers_[from], vv_of(peers_[to])));
                    if (!ok(taken, "sync")) return;
                }
            }
        }
        shared_.push_back(peers_[0].oplog_frontiers());
    }

    void sync_pair() {
        const size_t from = pick(3);
        const size_t to = (from + 1 + pick(2)) % 3;
        commit_with(peers_[from], CommitOptions{});
        (void)ok(import(peers_[to], updates_since(peers_[from], vv_of(peers_[to]))), "sync");
    }

    // A detached document takes edits only with detached editing on.
    void edit(const VornDoc& d) {
        if (d.is_detached() && !d->config.detached_editing->load()) return;
        const int before = failures();
        editor_.edit(d);
        if (failures() != before) fail("an edit failed");
    }

    // The document's latest version as a full peer shows it, and at `at`.
    std::optional<Seen> full_at(const VornDoc& full, const Frontiers& at) {
        if (!ok(checkout_and_emit(full, at), "full checkout")) return std::nullopt;
        Seen out = seen(full);
        checkout_to_latest(full);
        return out;
    }

    void compare(const Seen& got, const Seen& want, const std::string& where) {
        if (got == want) return;
        fail(where + ":\nshallow " + describe(got) + "\nfull    " + describe(want));
    }

    void check_shallow_export(const VornDoc& e) {
        commit_with(e, CommitOptions{});
        const std::optional<Frontiers> at = random_version(e);
        if (!at) return;
        const std::string where = "shallow at " + debug(*at);
        const Result<Bytes, VornEncodeError> blob =
            export_(e, ExportMode{ExportMode::ShallowSnapshot{*at}});
        if (!blob) return fail(where + ": export: " + blob.error().message());
        const VornDoc shallow = peer_doc(90);
        if (!ok(import(shallow, *blob), (where + ": import").c_str())) return;
        const VornDoc full = peer_doc(91);
        if (!ok(import(full, updates_since(e, VersionVector())), "full copy")) return;

        compare(seen(shallow), seen(full), where + ", latest");
        const Frontiers root = shallow.shallow_start_frontiers();
        if (!ok(checkout_and_emit(shallow, root), (where + ": checkout to the root").c_str()))
            return;
        if (const std::optional<Seen> want = full_at(full, root))
            compare(seen(shallow), *want, where + ", root " + debug(root));
        checkout_to_latest(shallow);
        if (fault_) return;

        // What the shallow copy exports loads back the same.
        for (const bool at_root : {true, false}) {
            const Result<Bytes, VornEncodeError> again =
                at_root ? export_(shallow, ExportMode{ExportMode::ShallowSnapshot{root}})
                        : export_(shallow, ExportMode::snapshot());
            if (!again)
                return fail(where + ": export from the shallow copy: " + again.error().message());
            const VornDoc copy = peer_doc(92);
            if (!ok(import(copy, *again), (where + ": import of the copy's export").c_str()))
                return;
            compare(seen(copy), seen(full), where + ", re-exported");
        }

        // Both go on editing and converge.
        for (int round = 0; round < 3 && !fault_; ++round) {
            for (int i = 0; i < 4; ++i) {
                edit(shallow);
                edit(full);
            }
            commit_with(shallow, CommitOptions{});
            commit_with(full, CommitOptions{});
            const VersionVector shallow_vv = vv_of(shallow);
            if (!ok(import(shallow, updates_since(full, shallow_vv)),
                    (where + ": sync to shallow").c_str()))
                return;
            if (!ok(import(full, updates_since(shallow, vv_of(full))),
                    (where + ": sync to full").c_str()))
                return;
            compare(seen(shallow), seen(full), where + ", after more edits");
        }
    }

    random_edit::RandomEditor editor_;
    std::vector<VornDoc> peers_;
    std::vector<Frontiers> shared_;
    std::optional<std::string> fault_;
    PeerID peer_ = 1000;
};

std::optional<std::string> run_seed(uint32_t seed) {
    return ShallowSearch(seed).run(200);
}

TEST(ShallowRandom, ExportsAtRandomVersionsLoadAndConverge) {
    uint32_t first = 0;
    uint32_t count = 12;
    if (const char* env = std::getenv("PENLOFT_SHALLOW_SEEDS")) {
        std::istringstream(env) >> first >> count;
    }
    int faults = 0;
    for (uint32_t seed = first; seed < first + count; ++seed) {
        if (const std::optional<std::string> fault = run_seed(seed)) {
            ++faults;
            ADD_FAILURE() << "seed " << seed << ": " << *fault;
        }
    }
    EXPECT_EQ(faults, 0) << "of " << count << " seeds";
}

}  // namespace
}  // namespace vorn
