// Two peers edit every container kind with commit messages, commit times of their own choosing
// and times the document stamps, exchange their changes, undo and redo, and check out past
// versions to read them or to edit on a branch. At random points a peer is saved as a full
// snapshot and as updates; each save loads into a fresh document, which is saved both ways and
// loaded once more. Every load shows the saved peer's latest value, version vector and
// frontiers, and every change with its lamport, deps, time and message.
//
// The suite runs a few fixed seeds. A long run by hand, from the build folder:
//   VORN_RANDOM_SEEDS=2000 tests/vorn_tests --gtest_filter=DocRandomReload.*
// VORN_RANDOM_STEPS sets the steps of a seed, VORN_RANDOM_FIRST_SEED the first seed (one seed
// alone: VORN_RANDOM_SEEDS=1).
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random_session_support.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace random_edit;

// The suite's options. Those that meet known faults stay off until their fixes are in; a run by
// hand asks for them by name.
SessionOptions suite_options() {
    SessionOptions options;
    options.peers = 2;
    options.stamp_changes = true;
    options.edits = {.any_text = true,
                     .movable_list_children = true,
                     .commit_messages = true,
                     .commit_times = true};
    options.undo_while_detached = true;
    options.undo_may_fail = false;
    return options;
}

// A change as its history records it.
struct ChangeMeta {
    ID id;
    Counter end = 0;
    Lamport lamport = 0;
    Frontiers deps;
    int64_t timestamp = 0;
    std::optional<std::string> message;
    bool operator==(const ChangeMeta&) const = default;
};

void PrintTo(const ChangeMeta& c, std::ostream* os) {
    *os << debug(c.id) << ".." << c.end << " lamport " << c.lamport << " deps " << debug(c.deps)
        << " at " << c.timestamp << " " << c.message.value_or("(no message)");
}

std::vector<ChangeMeta> changes_of(const VornDoc& doc) {
    std::vector<ChangeMeta> out;
    auto oplog = doc->op_log->lock();
    const VersionVector vv = oplog->vv();
    std::vector<std::pair<PeerID, Counter>> held(vv.begin(), vv.end());
    std::ranges::sort(held);
    for (const auto& [peer, end] : held) {
        for (Counter at = 0; at < end;) {
            const std::optional<BlockChangeRef> found =
                oplog->change_store().get_change({peer, at});
            if (!found) {
                ADD_FAILURE() << "no change holds " << debug(ID{peer, at});
                break;
            }
            const Change change = found->change();
            out.push_back(
                {change.id, change.ctr_end(), change.lamport, change.deps, change.timestamp,
                 change.message ? std::optional<std::string>(*change.message) : std::nullopt});
            at = change.ctr_end();
        }
    }
    return out;
}

struct Saved {
    StyledValue value;
    VersionVector vv;
    Frontiers frontiers;
    std::vector<ChangeMeta> changes;
};

void expect_holds(const VornDoc& doc, const Saved& want) {
    EXPECT_EQ(styled_value(doc), want.value);
    EXPECT_EQ(vv_of(doc), want.vv) << debug(vv_of(doc)) << " for " << debug(want.vv);
    EXPECT_EQ(doc.oplog_frontiers(), want.frontiers)
        << debug(doc.oplog_frontiers()) << " for " << debug(want.frontiers);
    EXPECT_EQ(doc.state_frontiers(), want.frontiers)
        << debug(doc.state_frontiers()) << " for " << debug(want.frontiers);
    EXPECT_FALSE(doc.is_detached());
    EXPECT_EQ(changes_of(doc), want.changes);
}

enum class Form { Snapshot, Updates };

Bytes saved_as(const VornDoc& doc, Form form) {
    return form == Form::Snapshot ? snapshot_blob(doc) : updates_since(doc, {});
}

// Saves both ways, loads, saves the load both ways and loads again.
void check_reload(const VornDoc& doc) {
    commit_with(doc, CommitOptions{});
    const Frontiers latest = doc.oplog_frontiers();
    const Saved want{doc.is_detached() ? value_at(doc, latest) : styled_value(doc), vv_of(doc),
                     latest, changes_of(doc)};
    for (const Form first : {Form::Snapshot, Form::Updates}) {
        SCOPED_TRACE(first == Form::Snapshot ? "from a snapshot" : "from updates");
        const VornDoc loaded = loaded_from(saved_as(doc, first), 7);
        expect_holds(loaded, want);
        for (const Form second : {Form::Snapshot, Form::Updates}) {
            SCOPED_TRACE(second == Form::Snapshot ? "again from a snapshot" : "again from updates");
            expect_holds(loaded_from(saved_as(loaded, second), 8), want);
        }
    }
}

void run_seed(uint32_t seed, int steps, const SessionOptions& options) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomSession session(seed, options);
    for (int i = 0; i < steps; ++i) {
        if (session.chance(10)) {
            check_reload(session.doc(session.pick(session.size())));
        } else {
            session.step();
        }
        if (::testing::Test::HasFailure()) return;
    }
    session.sync_all();
    for (size_t k = 0; k < session.size(); ++k)
        check_reload(session.doc(k));
}

TEST(DocRandomReload, SavedDocumentsLoadBackWithTheirHistory) {
    const SessionOptions options = suite_options();
    const RunSize run = run_size(10, 120);
    for (uint32_t seed = run.first_seed; seed < run.first_seed + run.seeds; ++seed) {
        run_seed(seed, run.steps, options);
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace vorn
