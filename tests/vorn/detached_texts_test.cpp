// Moving many texts at once: a checkout whose texts rebuild their trackers in one walk of the
// history, one into the past that reads texts off the state it leaves, and the full snapshot of
// a detached document, which starts from the state kept at the latest version it left. Each
// must equal what a fresh document computes forwards from the history up to the same version,
// over a table of seeds and every version the history passed.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/common/debug.h"
#include "vorn/diff_calc/diff_calculator.h"
#include "vorn/diff_calc/seq_op_intake.h"
#include "vorn/diff_calc/tracker_rebuild.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/doc_versions.h"
#include "vorn/state/diff_debug.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using doc_import_test::peer_doc;
using doc_import_test::updates_in;
using doc_import_test::updates_since;
using PosUnit = TextHandler::PosUnit;

constexpr int kTexts = 6;
constexpr PeerID kPeers[] = {11, 22, 33};
constexpr uint32_t kSeeds[] = {1, 2, 3, 4, 5, 6};

std::string text_name(int i) {
    return "t" + std::to_string(i);
}

// Which edits a history makes: any, or inserts and styles alone, which delete no atom.
enum class Edits { Any, Keeping };

// One committed edit of a random text: an insert, a delete or a style over a range.
void random_edit(const VornDoc& doc, std::mt19937& rng, Edits edits = Edits::Any) {
    static const char* const words[] = {"ab", "cde", "f", "ghij", " "};
    const TextHandler text = get_text(doc, text_name(static_cast<int>(rng() % kTexts)));
    const uint64_t len = text.len_in_unit(PosUnit::Unicode);
    const uint64_t pos = rng() % (len + 1);
    uint32_t kind = len < 2 ? 0 : rng() % 4;
    if (edits == Edits::Keeping && kind == 2) kind = 0;
    switch (kind) {
        case 2:
            ASSERT_TRUE(text.delete_(std::min(pos, len - 1), 1 + rng() % std::min<uint64_t>(
                                                                     3, len - std::min(pos, len - 1)),
                                     PosUnit::Unicode));
            break;
        case 3: {
            const uint64_t start = std::min(pos, len - 1);
            const uint64_t end = start + 1 + rng() % (len - start);
            ASSERT_TRUE(text.mark(start, end, rng() % 2 ? "bold" : "link",
                                  VornValue::from_bool(true), PosUnit::Unicode));
            break;
        }
        default:
            ASSERT_TRUE(text.insert(pos, words[rng() % std::size(words)], PosUnit::Unicode));
    }
    commit_with(doc, CommitOptions{});
}

// Three peers edit six texts in rounds and between rounds take part of what the others wrote,
// so that the history holds concurrent edits; the first peer ends holding all of it. Every
// peer's version after every round is kept.
struct WrittenHistory {
    VornDoc full;
    std::vector<Frontiers> versions;
};

WrittenHistory write_history(uint32_t seed, Edits edits = Edits::Any) {
    std::mt19937 rng(seed);
    std::vector<VornDoc> peers;
    for (const PeerID peer : kPeers)
        peers.push_back(peer_doc(peer));
    std::vector<Frontiers> versions;
    for (int round = 0; round < 8; ++round) {
        for (const VornDoc& doc : peers) {
            for (int i = 0; i < 6; ++i)
                random_edit(doc, rng, edits);
            versions.push_back(doc.oplog_frontiers());
        }
        const VornDoc& from = peers[rng() % peers.size()];
        const VornDoc& to = peers[rng() % peers.size()];
        if (&from != &to) {
            EXPECT_TRUE(import(to, updates_since(from, to.oplog_vv())));
        }
    }
    for (size_t i = 1; i < peers.size(); ++i)
        EXPECT_TRUE(import(peers[0], updates_since(peers[i], peers[0].oplog_vv())));
    // The latest version is no branch to stand on.
    std::erase(versions, peers[0].oplog_frontiers());
    std::shuffle(versions.begin(), versions.end(), rng);
    return {peers[0], std::move(versions)};
}

// Each text's content with its styles, in the debug form that a failure prints.
std::vector<std::string> texts_of(const VornDoc& doc) {
    std::vector<std::string> values;
    for (int i = 0; i < kTexts; ++i)
        values.push_back(debug(get_text(doc, text_name(i)).get_delta()));
    return values;
}

// What a fresh document shows after importing the history up to `version`, computed forwards.
std::vector<std::string> replayed_up_to(const VornDoc& doc, const Frontiers& version) {
    std::vector<IdSpan> spans;
    const std::optional<VersionVector> vv = doc.frontiers_to_vv(version);
    EXPECT_TRUE(vv.has_value());
    for (const auto& [peer, end] : vv.value_or(VersionVector()))
        if (end > 0) spans.push_back(IdSpan{peer, {0, end}});
    const VornDoc fresh = peer_doc(99);
    const auto imported = import(fresh, updates_in(doc, std::move(spans)));
    EXPECT_TRUE(imported.has_value());
    EXPECT_EQ(fresh.oplog_vv(), vv) << debug(version);
    return texts_of(fresh);
}

// A new document loaded from the full snapshot of `doc`, as a file opens.
VornDoc loaded_copy(const VornDoc& doc) {
    const VornDoc copy = peer_doc(77);
    EXPECT_TRUE(import(copy, *export_(doc, ExportMode::snapshot())));
    return copy;
}

TEST(DetachedTexts, TextsRebuiltTogetherEqualEachRebuiltAlone) {
    for (const uint32_t seed : kSeeds) {
        const WrittenHistory history = write_history(seed);
        std::vector<ContainerIdx> texts;
        for (int i = 0; i < kTexts; ++i)
            texts.push_back(*history.full->arena->id_to_idx(
                ContainerID::new_root(text_name(i), ContainerType::Text)));
        auto oplog = history.full->op_log->lock();
        for (const Frontiers& version : history.versions) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " at " + debug(version));
            const VersionVector vv = *oplog->dag().frontiers_to_vv(version);
            auto together = rebuild_richtext_trackers(texts, *oplog, vv);
            ASSERT_EQ(together.size(), texts.size());
            for (const ContainerIdx idx : texts) {
                RebuiltRichtext alone = rebuild_richtext_tracker(idx, *oplog, vv);
                RebuiltRichtext& same = together.at(idx);
                EXPECT_EQ(tracker_diff(same.tracker, {}, vv), tracker_diff(alone.tracker, {}, vv));
                EXPECT_EQ(same.damaged_op, alone.damaged_op);
                ASSERT_EQ(same.styles.size(), alone.styles.size());
                for (size_t i = 0; i < alone.styles.size(); ++i) {
                    EXPECT_EQ(*same.styles[i].style, *alone.styles[i].style);
                    EXPECT_EQ(same.styles[i].end, alone.styles[i].end);
                }
            }
        }
    }
}

// Texts made late in the history, as a map's children, rebuild their trackers from the changes
// after the ops that made them: alone and together, equal to a tracker fed every op of the text
// from the empty version, at every version the history passed.
TEST(DetachedTexts, TextsMadeLateRebuildAsFromTheWholeHistory) {
    struct Case {
        const char* name;
        // Per round, the peer that makes a new text in it, or none.
        std::vector<int> makers;
    };
    const Case cases[] = {
        {"one text made after rounds of typing elsewhere", {-1, -1, -1, 0, -1, -1}},
        {"texts made by each peer at different rounds", {-1, 1, -1, 2, 0, -1}},
        {"a text made in every round by the same peer", {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        std::vector<VornDoc> peers;
        for (const PeerID peer : kPeers)
            peers.push_back(peer_doc(peer));
        std::vector<ContainerID> made;
        std::vector<Frontiers> versions;
        for (const int maker : c.makers) {
            if (maker >= 0) {
                const VornDoc& doc = peers[static_cast<size_t>(maker)];
                const Result<Handler, VornError> text = get_map(doc, "m").insert_container(
                    "late" + std::to_string(made.size()), TextHandler::new_detached());
                ASSERT_TRUE(text && text->as_text());
                ASSERT_TRUE(text->as_text()->insert(0, "new", PosUnit::Unicode));
                made.push_back(text->id());
                commit_with(doc, CommitOptions{});
            }
            for (const VornDoc& doc : peers) {
                for (int i = 0; i < 4; ++i) {
                    random_edit(doc, rng);
                    for (const ContainerID& id : made) {
                        // A text another peer made is typed in once its making arrived.
                        const std::optional<TextHandler> text = try_get_text(doc, id);
                        if (!text) continue;
                        const uint64_t len = text->len_in_unit(PosUnit::Unicode);
                        if (len > 2 && rng() % 3 == 0) {
                            ASSERT_TRUE(text->delete_(rng() % (len - 1), 1, PosUnit::Unicode));
                        } else {
                            ASSERT_TRUE(text->insert(rng() % (len + 1), "xy", PosUnit::Unicode));
                        }
                    }
                    commit_with(doc, CommitOptions{});
                }
                versions.push_back(doc.oplog_frontiers());
            }
            for (const VornDoc& from : peers) {
                for (const VornDoc& to : peers) {
                    if (&from != &to && rng() % 2 == 0) {
                        ASSERT_TRUE(import(to, updates_since(from, to.oplog_vv())));
                    }
                }
            }
        }
        for (size_t i = 1; i < peers.size(); ++i)
            ASSERT_TRUE(import(peers[0], updates_since(peers[i], peers[0].oplog_vv())));
        versions.push_back(peers[0].oplog_frontiers());
        ASSERT_FALSE(made.empty());

        std::vector<ContainerIdx> texts;
        for (const ContainerID& id : made)
            texts.push_back(*peers[0]->arena->id_to_idx(id));
        auto oplog = peers[0]->op_log->lock();
        for (const Frontiers& version : versions) {
            SCOPED_TRACE(debug(version));
            const VersionVector vv = *oplog->dag().frontiers_to_vv(version);
            auto together = rebuild_richtext_trackers(texts, *oplog, vv);
            for (const ContainerIdx idx : texts) {
                RebuiltRichtext whole;
                for_each_op_in_range(idx, *oplog, vv, [&](const OpInChange& op,
                                                          const VersionVector& vv_before) {
                    whole.tracker.checkout(vv_before, false);
                    apply_richtext_op_to_tracker(*oplog, whole.tracker, whole.styles, op);
                });
                const auto want = tracker_diff(whole.tracker, {}, vv);
                RebuiltRichtext alone = rebuild_richtext_tracker(idx, *oplog, vv);
                EXPECT_EQ(tracker_diff(alone.tracker, {}, vv), want);
                EXPECT_EQ(alone.styles.size(), whole.styles.size());
                if (texts.size() > 1) {
                    EXPECT_EQ(tracker_diff(together.at(idx).tracker, {}, vv), want);
                }
            }
        }
    }
}

// A kept tracker catching up takes a text's ops between two versions: exactly those the later
// one holds beyond the earlier, also where they are concurrent with the earlier one's own.
TEST(DetachedTexts, TheOpsBetweenTwoVersionsAreOnlyTheLaterOnesNewOnes) {
    size_t handed = 0;
    for (const uint32_t seed : kSeeds) {
        const WrittenHistory history = write_history(seed);
        auto oplog = history.full->op_log->lock();
        const VersionVector latest = oplog->vv();
        for (int i = 0; i < kTexts; ++i) {
            const ContainerIdx idx = *history.full->arena->id_to_idx(
                ContainerID::new_root(text_name(i), ContainerType::Text));
            for (const Frontiers& version : history.versions) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " at " + debug(version));
                const VersionVector since = *oplog->dag().frontiers_to_vv(version);
                uint64_t want = 0;
                // An op may run on across the version's end: only its atoms beyond count.
                for_each_op_in_range(idx, *oplog, latest, [&](const OpInChange& op, const auto&) {
                    const int64_t end = int64_t{op.op.counter} + int64_t(op_atom_len(op.op));
                    const int64_t held = std::max(since.get_or_zero(op.peer), op.op.counter);
                    want += static_cast<uint64_t>(std::max<int64_t>(end - held, 0));
                });
                uint64_t got = 0;
                for_each_op_between(idx, *oplog, since, latest,
                                    [&](const OpInChange& op, const auto&) {
                                        EXPECT_FALSE(since.includes_id({op.peer, op.op.counter}));
                                        got += op_atom_len(op.op);
                                    });
                EXPECT_EQ(got, want);
                handed += got;
            }
        }
    }
    EXPECT_GT(handed, 0u);
}

TEST(DetachedTexts, ACheckoutEqualsTheHistoryReplayedUpToItsVersion) {
    for (const uint32_t seed : kSeeds) {
        const WrittenHistory history = write_history(seed);
        // One document moving from version to version, whose trackers are kept between
        // checkouts, and for each version a freshly loaded one, whose trackers start empty.
        const VornDoc moving = loaded_copy(history.full);
        for (const Frontiers& version : history.versions) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " at " + debug(version));
            const std::vector<std::string> expected = replayed_up_to(history.full, version);
            ASSERT_TRUE(checkout_and_emit(moving, version));
            EXPECT_EQ(texts_of(moving), expected);
            const VornDoc loaded = loaded_copy(history.full);
            ASSERT_TRUE(checkout_and_emit(loaded, version));
            EXPECT_EQ(texts_of(loaded), expected);
        }
        checkout_to_latest(moving);
        EXPECT_EQ(texts_of(moving), texts_of(history.full));
    }
}

// Each container's diff in its debug form, by container.
std::map<ContainerIdx, std::string> diffs_by_container(const DiffCalcResult& result) {
    std::map<ContainerIdx, std::string> diffs;
    for (const CalcContainerDiff& entry : result.diffs) {
        const InnerDiff* inner = std::get_if<InnerDiff>(&entry.diff);
        diffs.emplace(entry.idx, inner ? debug(*inner) : "none");
    }
    return diffs;
}

TEST(DetachedTexts, ADiffIntoThePastReadOffTheStateEqualsTheReplayedOne) {
    // Without deletes every text is read off the state; with them, the texts whose atoms of
    // the earlier version a later op deletes are replayed beside those read.
    for (const Edits edits : {Edits::Keeping, Edits::Any}) {
        for (const uint32_t seed : kSeeds) {
            const WrittenHistory history = write_history(seed, edits);
            const VornDoc doc = loaded_copy(history.full);
            auto oplog = doc->op_log->lock();
            auto state = doc->state->lock();
            const Frontiers latest = state->frontiers();
            const VersionVector latest_vv = *oplog->dag().frontiers_to_vv(latest);
            const SourceTextReader read = [&](ContainerIdx idx, const TextElemVisitor& visit) {
                return state->visit_text_elems(idx, visit);
            };
            for (const Frontiers& version : history.versions) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " at " + debug(version) +
                             (edits == Edits::Any ? " with deletes" : ""));
                const VersionVector vv = *oplog->dag().frontiers_to_vv(version);
                DiffCalculator read_off(DiffCalculator::RetainMode::Reusable);
                DiffCalculator replayed(DiffCalculator::RetainMode::Reusable);
                const DiffCalcResult by_state = read_off.calc_diff(*oplog, latest_vv, latest, vv,
                                                                   version, nullptr, nullptr, read);
                const DiffCalcResult by_history =
                    replayed.calc_diff(*oplog, latest_vv, latest, vv, version);
                EXPECT_EQ(diffs_by_container(by_state), diffs_by_container(by_history));
                EXPECT_EQ(by_state.mode, by_history.mode);
            }
        }
    }
}

TEST(DetachedTexts, ACheckoutOfHistoryWithoutDeletesEqualsTheReplay) {
    for (const uint32_t seed : kSeeds) {
        const WrittenHistory history = write_history(seed, Edits::Keeping);
        for (const Frontiers& version : history.versions) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " at " + debug(version));
            const VornDoc loaded = loaded_copy(history.full);
            ASSERT_TRUE(checkout_and_emit(loaded, version));
            EXPECT_EQ(texts_of(loaded), replayed_up_to(history.full, version));
            checkout_to_latest(loaded);
            EXPECT_EQ(texts_of(loaded), texts_of(history.full));
        }
    }
}

// A detached document's snapshot loads into the latest state while the document keeps showing
// its own version; `reference` is that latest state computed forwards from the history.
void expect_snapshot_of_latest(const VornDoc& doc) {
    const std::vector<std::string> shown = texts_of(doc);
    const Frontiers at = doc.state_frontiers();
    const Bytes snapshot = *export_(doc, ExportMode::snapshot());
    EXPECT_EQ(texts_of(doc), shown);
    EXPECT_EQ(doc.state_frontiers(), at);
    EXPECT_TRUE(doc.is_detached());
    const VornDoc loaded = peer_doc(55);
    ASSERT_TRUE(import(loaded, snapshot));
    EXPECT_EQ(texts_of(loaded), replayed_up_to(doc, doc.oplog_frontiers()));
}

TEST(DetachedTexts, ASnapshotOnABranchStoresTheLatestStateBeforeAndAfterEditsThere) {
    for (const uint32_t seed : kSeeds) {
        const WrittenHistory history = write_history(seed);
        std::mt19937 rng(seed);
        const VornDoc doc = loaded_copy(history.full);
        const Frontiers& branch = history.versions.front();
        SCOPED_TRACE("seed " + std::to_string(seed) + " on " + debug(branch));
        ASSERT_TRUE(checkout_for_editing(doc, branch, 1000 + seed));
        // The state kept as the document left the latest version, then the same moved forwards
        // by the edits on the branch, then kept again.
        expect_snapshot_of_latest(doc);
        for (int i = 0; i < 5; ++i)
            random_edit(doc, rng);
        expect_snapshot_of_latest(doc);
        expect_snapshot_of_latest(doc);
    }
}

TEST(DetachedTexts, AKeptStateThatDoesNotDecodeGivesWayToTheShownState) {
    const WrittenHistory history = write_history(kSeeds[0]);
    const VornDoc doc = loaded_copy(history.full);
    ASSERT_TRUE(checkout_for_editing(doc, history.versions.front(), 1000));
    doc->state->lock()->keep_entries(
        DocState::EntriesAt{kv::SharedBytes::copy_of(as_bytes(std::string_view("not a state"))), history.versions[1]});
    expect_snapshot_of_latest(doc);
}

}  // namespace
}  // namespace vorn
