// Three peers edit every container kind (styled text in several scripts, maps, lists, movable
// lists, trees with meta maps, counters, and child containers of each kind), exchange their
// changes in partial, duplicated and reordered batches, check out past versions to read them or
// to edit on a branch, and undo and redo, each with an undo manager of its own. Between steps a
// peer exports in a random mode at a random version; a fresh document takes the blob and shows
// what the exporter showed at that version, with that version, and the exporter stays where it
// was. After a full exchange the peers converge.
//
// The suite runs a few fixed seeds. A long run by hand, from the build folder:
//   VORN_RANDOM_SEEDS=2000 tests/vorn_tests --gtest_filter=DocRandomVersions.*
// VORN_RANDOM_STEPS sets the steps of a seed, VORN_RANDOM_FIRST_SEED the first seed (one seed
// alone: VORN_RANDOM_SEEDS=1).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random_session_support.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace random_edit;
using doc_import_test::updates_in;
using doc_import_test::updates_since;

struct ExportFeatures {
    bool full_snapshot = true;
    bool snapshot_at = true;
    bool state_only = true;
    bool shallow = true;
    bool updates = true;
    // Versions with a head that another head's history already covers.
    bool redundant_heads = true;
    // A document loaded from an export saves a full snapshot that loads back the same.
    bool reload_loaded = true;
};

struct Features {
    SessionOptions session;
    ExportFeatures exports;
};

// The suite's features: every export mode, undo in detached documents, and undo that must
// succeed.
Features suite_features() {
    Features f;
    f.session.edits = {.any_text = true, .movable_list_children = true, .commit_messages = true};
    f.session.undo_while_detached = true;
    f.session.undo_may_fail = false;
    f.exports.snapshot_at = true;
    f.exports.state_only = true;
    f.exports.shallow = true;
    f.exports.redundant_heads = true;
    f.exports.reload_loaded = true;
    return f;
}

enum class Mode { Full, At, StateOnly, Shallow, Updates };

const char* mode_name(Mode mode) {
    static const char* const names[] = {"full snapshot", "snapshot at", "state only", "shallow",
                                        "updates"};
    return names[static_cast<int>(mode)];
}

// What a loaded export must show.
struct Expected {
    StyledValue value;
    VersionVector vv;
    Frontiers frontiers;
};

// Every change up to `version`, as a blob of updates.
Bytes updates_up_to(const VornDoc& doc, const VersionVector& version) {
    std::vector<IdSpan> spans;
    for (const auto& [peer, end] : version)
        if (end > 0) spans.push_back(IdSpan{peer, {0, end}});
    return updates_in(doc, std::move(spans));
}

class ExportCheck {
public:
    ExportCheck(RandomSession& session, const ExportFeatures& features)
        : s_(session), f_(features) {}

    void run() {
        std::vector<Mode> modes;
        if (f_.full_snapshot) modes.push_back(Mode::Full);
        if (f_.snapshot_at) modes.push_back(Mode::At);
        if (f_.state_only) modes.push_back(Mode::StateOnly);
        if (f_.shallow) modes.push_back(Mode::Shallow);
        if (f_.updates) modes.push_back(Mode::Updates);
        if (modes.empty()) return;
        const Mode mode = modes[s_.pick(modes.size())];
        const VornDoc& exporter = s_.doc(s_.pick(s_.size()));
        commit_with(exporter, CommitOptions{});
        const Frontiers version =
            s_.chance(5) ? exporter.oplog_frontiers()
                         : s_.random_version(exporter, !f_.redundant_heads || s_.chance(2));
        if (version.empty()) return;
        SCOPED_TRACE(std::string(mode_name(mode)) + " at " + debug(version));

        const Frontiers state_before = exporter.state_frontiers();
        const bool detached_before = exporter.is_detached();
        const StyledValue shown_before = styled_value(exporter);
        check(exporter, mode, version);
        EXPECT_EQ(exporter.state_frontiers(), state_before);
        EXPECT_EQ(exporter.is_detached(), detached_before);
        EXPECT_EQ(styled_value(exporter), shown_before);
    }

private:
    void check(const VornDoc& exporter, Mode mode, const Frontiers& version) {
        const Frontiers latest = exporter.oplog_frontiers();
        const Expected at_latest{expected_value(exporter, latest), vv_of(exporter), latest};
        const Expected at_version{expected_value(exporter, version), vv_at(exporter, version),
                                  shrunk(exporter, version)};
        switch (mode) {
            case Mode::Full:
                (void)check_loaded(exported(exporter, ExportMode::snapshot()), at_latest);
                return;
            case Mode::At: {
                const VornDoc copy =
                    check_loaded(exported(exporter, {ExportMode::SnapshotAt{version}}), at_version);
                // The whole history up to the version: the rest follows as updates.
                take(copy, updates_since(exporter, vv_of(copy)));
                return expect_shows(copy, at_latest);
            }
            case Mode::StateOnly:
                (void)check_loaded(exported(exporter, {ExportMode::StateOnly{version}}),
                                   at_version);
                return;
            case Mode::Shallow:
                (void)check_loaded(exported(exporter, {ExportMode::ShallowSnapshot{version}}),
                                   at_latest);
                return;
            case Mode::Updates: {
                const VornDoc copy =
                    check_loaded(updates_up_to(exporter, at_version.vv), at_version);
                take(copy, updates_since(exporter, at_version.vv));
                return expect_shows(copy, at_latest);
            }
        }
    }

    // The exporter's own value where its state stands there; else a replay's. A replay to the
    // state's version must show the state.
    static StyledValue expected_value(const VornDoc& exporter, const Frontiers& version) {
        const StyledValue replayed = value_at(exporter, version);
        if (shrunk(exporter, version) == exporter.state_frontiers()) {
            EXPECT_EQ(replayed, styled_value(exporter)) << "a replay differs from the state";
        }
        return replayed;
    }

    static Bytes exported(const VornDoc& exporter, const ExportMode& mode) {
        Result<Bytes, VornEncodeError> blob = export_(exporter, mode);
        EXPECT_TRUE(blob.has_value()) << blob.error().message();
        return blob ? *blob : Bytes();
    }

    static void expect_shows(const VornDoc& doc, const Expected& want) {
        EXPECT_EQ(styled_value(doc), want.value);
        EXPECT_EQ(vv_of(doc), want.vv) << debug(vv_of(doc)) << " for " << debug(want.vv);
        EXPECT_EQ(doc.oplog_frontiers(), want.frontiers)
            << debug(doc.oplog_frontiers()) << " for " << debug(want.frontiers);
        EXPECT_EQ(doc.state_frontiers(), want.frontiers)
            << debug(doc.state_frontiers()) << " for " << debug(want.frontiers);
        EXPECT_FALSE(doc.is_detached());
    }

    VornDoc check_loaded(const Bytes& blob, const Expected& want) {
        const VornDoc copy = loaded_from(blob, 2);
        expect_shows(copy, want);
        if (f_.reload_loaded) {
            SCOPED_TRACE("saved and loaded again");
            expect_shows(loaded_from(snapshot_blob(copy), 3), want);
        }
        return copy;
    }

    RandomSession& s_;
    const ExportFeatures& f_;
};

void run_seed(uint32_t seed, int steps, const Features& features) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomSession session(seed, features.session);
    for (int i = 0; i < steps; ++i) {
        if (session.chance(6)) {
            ExportCheck(session, features.exports).run();
        } else {
            session.step();
        }
        if (::testing::Test::HasFailure()) return;
    }
    session.sync_all();
    const StyledValue want = styled_value(session.doc(0));
    for (size_t k = 0; k < session.size(); ++k) {
        SCOPED_TRACE(k);
        const VornDoc& doc = session.doc(k);
        EXPECT_EQ(vv_of(doc), vv_of(session.doc(0)));
        EXPECT_EQ(doc.oplog_frontiers(), session.doc(0).oplog_frontiers());
        EXPECT_EQ(doc->op_log->lock()->pending_changes().size(), 0u);
        EXPECT_EQ(styled_value(doc), want);
    }
}

TEST(DocRandomVersions, ExportsAtRandomVersionsLoadWhatTheExporterShowed) {
    const Features features = suite_features();
    const RunSize run = run_size(10, 120);
    for (uint32_t seed = run.first_seed; seed < run.first_seed + run.seeds; ++seed) {
        run_seed(seed, run.steps, features);
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace vorn
