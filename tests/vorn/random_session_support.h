// Several peers editing every container kind at random, each with its own undo manager, that
// exchange their changes in partial, duplicated and reordered batches, check out past versions
// to read them or to go on editing there on a branch of their own, and undo and redo. The
// randomized document tests drive a session step by step and check what they are about between
// steps. The same seed and options give the same session: every peer id is chosen here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "random_edit_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/doc_versions.h"
#include "vorn/doc/document_record.h"
#include "vorn/undo/undo_manager.h"

namespace vorn::random_edit {

using doc_import_test::updates_in;
using doc_import_test::updates_since;
using doc_import_test::vv_of;

struct SessionOptions {
    size_t peers = 3;
    EditOptions edits;
    bool read_only_checkouts = true;
    bool editing_checkouts = true;
    bool undo = true;
    // Undo and redo also in a peer checked out for editing.
    bool undo_while_detached = true;
    // An undo or redo may fail, leaving the value as it was; otherwise every one must succeed.
    bool undo_may_fail = false;
    // Commits stamp their changes with the time.
    bool stamp_changes = false;
};

inline Bytes snapshot_blob(const VornDoc& doc) {
    Result<Bytes, VornEncodeError> blob = export_(doc, ExportMode::snapshot());
    EXPECT_TRUE(blob.has_value()) << blob.error().message();
    return blob ? *blob : Bytes();
}

// A fresh document of `peer` that took `blob`.
inline VornDoc loaded_from(const Bytes& blob, PeerID peer) {
    VornDoc doc = doc_import_test::peer_doc(peer);
    const auto status = import(doc, blob);
    EXPECT_TRUE(status.has_value()) << status.error().message();
    return doc;
}

inline void take(const VornDoc& doc, const Bytes& blob) {
    const auto result = import(doc, blob);
    ASSERT_TRUE(result.has_value()) << result.error().message();
}

// What `doc` showed at `version`, read from a replay of its whole history checked out there.
inline StyledValue value_at(const VornDoc& doc, const Frontiers& version) {
    const VornDoc copy = loaded_from(doc_import_test::updates_since(doc, {}), 1);
    const auto moved = checkout_and_emit(copy, version);
    EXPECT_TRUE(moved.has_value()) << moved.error().message();
    return styled_value(copy);
}

inline VersionVector vv_at(const VornDoc& doc, const Frontiers& version) {
    return doc->op_log->lock()->dag().frontiers_to_vv(version).value_or(VersionVector{});
}

inline Frontiers shrunk(const VornDoc& doc, const Frontiers& version) {
    return doc->op_log->lock()->dag().shrink_frontiers(version).value_or(version);
}

class RandomSession {
public:
    RandomSession(uint32_t seed, SessionOptions options)
        : editor_(seed, options.edits), options_(options) {
        for (PeerID peer = 1; peer <= options.peers; ++peer) {
            VornDoc doc = doc_import_test::peer_doc(peer);
            doc->config.stamp_changes->store(options.stamp_changes);
            peers_.push_back(std::make_unique<Peer>(std::move(doc)));
        }
    }

    RandomEditor& editor() { return editor_; }
    size_t pick(size_t n) { return editor_.pick(n); }
    bool chance(size_t n) { return editor_.chance(n); }
    size_t size() const { return peers_.size(); }
    const VornDoc& doc(size_t k) const { return peers_[k]->doc; }

    // One step: an edit most of the time, else an exchange, a checkout, a return to the
    // latest version, an undo or a redo.
    void step() {
        const size_t k = pick(size());
        switch (pick(16)) {
            case 0:
                return catch_up(k, other(k));
            case 1:
                return single_span(k, other(k));
            case 2:
                return batch(k, other(k));
            case 3:
                if (options_.read_only_checkouts) return checkout_read_only(k);
                return;
            case 4:
                if (options_.editing_checkouts) return checkout_for_editing_at(k);
                return;
            case 5:
                return attach_peer(k);
            case 6:
            case 7:
                if (options_.undo) return undo_or_redo(k, chance(2));
                return;
            default:
                if (peers_[k]->read_only) return;
                return editor_.edit(doc(k));
        }
    }

    // Every peer back at its latest version and every change everywhere: the peers converge.
    void sync_all() {
        for (size_t k = 0; k < size(); ++k)
            attach_peer(k);
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t from = 0; from < size(); ++from) {
                for (size_t to = 0; to < size(); ++to)
                    if (from != to) catch_up(to, from);
            }
        }
        for (size_t k = 0; k < size(); ++k)
            commit_with(doc(k), CommitOptions{});
    }

    // One to three heads anywhere in the op log's history; when not `minimal`, a head may be
    // covered by another one's history. Empty for an empty history.
    Frontiers random_version(const VornDoc& d, bool minimal) {
        const VersionVector vv = vv_of(d);
        std::vector<std::pair<PeerID, Counter>> held(vv.begin(), vv.end());
        std::erase_if(held, [](const auto& entry) { return entry.second == 0; });
        if (held.empty()) return {};
        std::ranges::sort(held);
        std::vector<ID> ids;
        for (size_t n = 1 + pick(3); n > 0; --n) {
            const auto& [peer, end] = held[pick(held.size())];
            ids.push_back(ID{peer, static_cast<Counter>(pick(static_cast<size_t>(end)))});
        }
        const Frontiers version = Frontiers::from_ids(std::move(ids));
        return minimal ? shrunk(d, version) : version;
    }

private:
    struct Peer {
        explicit Peer(VornDoc d) : doc(std::move(d)), undo(doc) {}
        VornDoc doc;
        UndoManager undo;
        // Checked out at a past version to read it: no edits until it returns.
        bool read_only = false;
    };

    size_t other(size_t k) { return (k + 1 + pick(size() - 1)) % size(); }
    PeerID next_peer() { return next_peer_++; }

    void catch_up(size_t to, size_t from) {
        take(doc(to), updates_since(doc(from), vv_of(doc(to))));
    }

    // One span of one peer's changes, perhaps ahead of what the receiver holds.
    void single_span(size_t to, size_t from) {
        commit_with(doc(from), CommitOptions{});
        const VersionVector vv = vv_of(doc(from));
        if (vv.empty()) return;
        std::vector<std::pair<PeerID, Counter>> held(vv.begin(), vv.end());
        std::ranges::sort(held);
        const auto& [peer, end] = held[pick(held.size())];
        if (end == 0) return;
        const Counter lo = static_cast<Counter>(pick(static_cast<size_t>(end)));
        const Counter hi = lo + 1 + static_cast<Counter>(pick(static_cast<size_t>(end - lo)));
        take(doc(to), updates_in(doc(from), {IdSpan{peer, {lo, hi}}}));
    }

    // Updates from several versions, single spans and the whole snapshot, some twice, in any
    // order.
    void batch(size_t to, size_t from) {
        std::vector<Bytes> blobs;
        for (size_t n = 1 + pick(4); n > 0; --n) {
            switch (pick(4)) {
                case 0:
                    blobs.push_back(updates_since(doc(from), vv_of(doc(to))));
                    break;
                case 1:
                    blobs.push_back(updates_since(
                        doc(from), vv_at(doc(from), random_version(doc(from), true))));
                    break;
                case 2:
                    blobs.push_back(snapshot_blob(doc(from)));
                    break;
                default: {
                    const Frontiers version = random_version(doc(from), true);
                    std::vector<IdSpan> spans;
                    version.for_each([&](ID id) {
                        const Counter lo =
                            static_cast<Counter>(pick(static_cast<size_t>(id.counter) + 1));
                        spans.push_back(IdSpan{id.peer, {lo, id.counter + 1}});
                    });
                    if (!spans.empty()) blobs.push_back(updates_in(doc(from), std::move(spans)));
                }
            }
        }
        if (blobs.empty()) return;
        const Bytes twice = blobs[pick(blobs.size())];
        blobs.push_back(twice);
        std::ranges::shuffle(blobs, editor_.rng());
        for (const Bytes& blob : blobs)
            take(doc(to), blob);
    }

    void checkout_read_only(size_t k) {
        const Frontiers version = random_version(doc(k), chance(2));
        if (version.empty()) return;
        set_detached_editing(doc(k), false);
        const auto moved = checkout_and_emit(doc(k), version);
        ASSERT_TRUE(moved.has_value()) << moved.error().message();
        peers_[k]->read_only = doc(k).is_detached();
    }

    void checkout_for_editing_at(size_t k) {
        const Frontiers version = random_version(doc(k), chance(2));
        if (version.empty()) return;
        const auto moved = checkout_for_editing(doc(k), version, next_peer());
        ASSERT_TRUE(moved.has_value()) << moved.error().message();
        peers_[k]->read_only = false;
    }

    // Back at the latest version, under a peer of its own when it edited on a branch.
    void attach_peer(size_t k) {
        if (!doc(k).is_detached()) return;
        const bool edited_detached = doc(k)->config.detached_editing->load();
        checkout_to_latest(doc(k));
        ASSERT_FALSE(doc(k).is_detached());
        peers_[k]->read_only = false;
        if (edited_detached) {
            set_detached_editing(doc(k), false);
            ASSERT_TRUE(doc(k).set_peer_id(next_peer()));
        }
    }

    void undo_or_redo(size_t k, bool undo) {
        Peer& peer = *peers_[k];
        if (peer.read_only) return;
        if (doc(k).is_detached() && !options_.undo_while_detached) return;
        const StyledValue before = styled_value(doc(k));
        const Result<bool, VornError> done = undo ? peer.undo.undo() : peer.undo.redo();
        if (done) return;
        if (!options_.undo_may_fail) {
            FAIL() << (undo ? "undo: " : "redo: ") << done.error().message();
        }
        EXPECT_EQ(styled_value(doc(k)), before) << done.error().message();
    }

    RandomEditor editor_;
    SessionOptions options_;
    std::vector<std::unique_ptr<Peer>> peers_;
    PeerID next_peer_ = 1000;
};

// The seeds and steps of a run: the suite's own unless the environment names others, so that a
// long run by hand is one command.
struct RunSize {
    uint32_t first_seed;
    uint32_t seeds;
    int steps;
};

inline RunSize run_size(uint32_t seeds, int steps) {
    const auto env = [](const char* name, uint64_t fallback) -> uint64_t {
        const char* text = std::getenv(name);
        return text ? std::stoull(text) : fallback;
    };
    return {static_cast<uint32_t>(env("VORN_RANDOM_FIRST_SEED", 0)),
            static_cast<uint32_t>(env("VORN_RANDOM_SEEDS", seeds)),
            static_cast<int>(env("VORN_RANDOM_STEPS", static_cast<uint64_t>(steps)))};
}

}  // namespace vorn::random_edit
