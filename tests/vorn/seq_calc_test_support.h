// Helpers of the sequence diff calculator tests: an op log holding one list, movable-list or
// text container's history made by up to three peers, a reference tracker fed the same ops by
// the test itself (what each version shows), and the diff between two versions obtained the
// way the diff walk asks a calculator for it.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/common/local_op.h"
#include "vorn/diff_calc/list_calculator.h"
#include "vorn/diff_calc/movable_list_calculator.h"
#include "vorn/diff_calc/richtext_calculator.h"
#include "vorn/encoding/version_ops.h"
#include "vorn/oplog/common_ancestors.h"
#include "vorn/oplog/oplog.h"

namespace vorn::seq_calc_test {

// One atom a version shows: the id of the op that placed it, and its content.
struct Shown {
    IdFull id;
    RichtextChunk content;
};

template <class Diff>
struct DiffRun {
    std::optional<CalculatedDiff<Diff>> result;  // none when the walk visited no op
    std::vector<ContainerID> revived;
};

class SeqHistory {
public:
    explicit SeqHistory(ContainerType type)
        : idx(arena->register_container(ContainerID::root(InternalString("seq"), type))) {}

    // Commits the ops as one change of `peer` made at `at` (which must hold the peer's own
    // last op); `reference` applies them to the reference tracker, checked out at `at`, given
    // the first op's id. Returns the id of the change's first op.
    IdFull commit(PeerID peer, const VersionVector& at, std::vector<LocalOpContent> ops,
                  const std::function<void(Tracker&, IdFull)>& reference) {
        const Counter counter = oplog.vv().get_or_zero(peer);
        Frontiers deps = oplog.dag().vv_to_frontiers(at);
        const Lamport lamport = oplog.dag().next_lamport_after(deps).value();
        Change change{.id = {peer, counter},
                      .lamport = lamport,
                      .deps = std::move(deps),
                      .timestamp = 0,
                      .message = nullptr,
                      .ops = {}};
        Counter next = counter;
        for (LocalOpContent& content : ops) {
            change.ops.push_back(arena->convert_op_content(std::move(content), next, idx));
            next += static_cast<Counter>(op_atom_len(change.ops.back()));
        }
        oplog.insert_new_change(std::move(change), false);
        const IdFull id{peer, lamport, counter};
        ref.checkout(at, false);
        reference(ref, id);
        return id;
    }

    // What the version shows, in order.
    std::vector<Shown> shown_at(const VersionVector& version) {
        ref.checkout(version, false);
        std::vector<Shown> out;
        for (const FugueSpan& span : ref.rope().tree()) {
            if (!span.is_activated() || span.id.peer == kPeerIdMax) continue;
            for (uint32_t k = 0; k < span.rle_len(); ++k) {
                const IdFull id{span.id.peer, span.id.lamport + k,
                                span.id.counter + static_cast<Counter>(k)};
                out.push_back({id, span.content.is_text()
                                       ? RichtextChunk::text(span.content.start() + k,
                                                             span.content.start() + k + 1)
                                       : span.content});
            }
        }
        return out;
    }

    // The search's mode for the move from one version to another, as a one-time computation
    // takes it.
    DiffCalcMode search_mode(const VersionVector& from, const VersionVector& to) {
        const Frontiers from_f = oplog.dag().vv_to_frontiers(from);
        const Frontiers to_f = oplog.dag().vv_to_frontiers(to);
        DiffCalcMode mode = DiffCalcMode::Checkout;
        if (!to_f.empty()) mode = find_common_ancestors(oplog.dag(), from_f, to_f).mode;
        if (mode == DiffCalcMode::Checkout &&
            to.partial_cmp(from) == std::partial_ordering::greater)
            mode = DiffCalcMode::Import;
        return mode;
    }

    // Feeds the calculator as the diff walk does for a move from one version to another, in
    // pass mode `mode`, and asks for the diff.
    template <class Calc>
    auto diff(Calc& calc, const VersionVector& from, const VersionVector& to, DiffCalcMode mode) {
        using Diff =
            decltype(calc.calculate_diff(idx, oplog, std::declval<const DiffCalcVersionInfo&>(),
                                         std::declval<const OnNewContainer&>())
                         .diff);
        DiffRun<Diff> run;
        const Frontiers from_f = oplog.dag().vv_to_frontiers(from);
        const Frontiers to_f = oplog.dag().vv_to_frontiers(to);
        CausalChangeIter iter = oplog.iter_causal_changes(from, from_f, to, to_f);
        const VersionVector base = iter.common_vv();
        bool started = false;
        while (std::optional<CausalChange> item = iter.next()) {
            const Change& change = item->change.change();
            VersionVector vv = *item->vv;
            bool seen_in_change = false;
            for (const Op& whole : change.ops) {
                const auto len = static_cast<Counter>(op_atom_len(whole));
                if (whole.counter + len <= item->start || whole.counter >= item->end) continue;
                const Counter a = std::max<Counter>(item->start - whole.counter, 0);
                const Counter b = std::min<Counter>(item->end - whole.counter, len);
                const Op op = a > 0 || b < len ? op_slice(whole, a, b) : whole;
                if (op.counter > 0) vv_raise_to(vv, change.id.peer, op.counter);
                if (!started) {
                    calc.begin_pass(oplog, base, mode);
                    started = true;
                }
                const std::partial_ordering order = vv.partial_cmp(from);
                if (order == std::partial_ordering::less ||
                    order == std::partial_ordering::unordered)
                    calc.set_op_not_after_from(from.includes_id({change.id.peer, op.counter}));
                const OpInChange in{
                    op,
                    change.id.peer,
                    change.timestamp,
                    0,
                    op_atom_len(op),
                    change.lamport + static_cast<Lamport>(op.counter - change.id.counter)};
                calc.visit_op(oplog, in, seen_in_change ? nullptr : &vv);
                seen_in_change = true;
            }
        }
        if (!started) return run;
        run.result = calc.calculate_diff(idx, oplog, {from, to, from_f, to_f, base},
                                         [&](const ContainerID& id) { run.revived.push_back(id); });
        calc.end_pass();
        return run;
    }

    // Positions and ids of the reference at a version.
    uint32_t len_at(const VersionVector& version) {
        return static_cast<uint32_t>(shown_at(version).size());
    }

    std::shared_ptr<SharedArena> arena = testing::new_arena();
    ContainerIdx idx;
    OpLog oplog{arena, DocConfig::new_default()};
    Tracker ref;
};

// Peers 1 to 3 each working at what they know, now and then taking in what another knows;
// every version they pass through is kept.
class Peers {
public:
    explicit Peers(uint32_t seed) : rng(seed) {}

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
    bool chance(size_t one_in) { return pick(one_in) == 0; }

    // The peer to act next, after it maybe caught up with another.
    PeerID next_peer() {
        const PeerID peer = 1 + pick(3);
        if (chance(3)) {
            vv_merge(known[peer], known[1 + pick(3)]);
            versions.push_back(known[peer]);
        }
        return peer;
    }
    void acted(PeerID peer, const VersionVector& after) {
        known[peer] = after;
        versions.push_back(after);
    }
    VersionVector some_version() {
        const size_t i = pick(versions.size() + 1);
        return i == versions.size() ? VersionVector{} : versions[i];
    }

    std::mt19937 rng;
    VersionVector known[4];
    std::vector<VersionVector> versions;
};

// The version after the peer's ops [counter, end) made at `at`.
inline VersionVector after(VersionVector at, PeerID peer, Counter end) {
    vv_raise_to(at, peer, end);
    return at;
}

// A delete of the run of shown atoms from `pos` on whose ids follow one another, at most
// `max_len` long: one delete op names consecutive ids of one peer.
struct DeleteRun {
    uint32_t pos = 0;
    uint32_t len = 0;
    ID first;
};
inline DeleteRun delete_run(const std::vector<Shown>& shown, uint32_t pos, uint32_t max_len) {
    DeleteRun run{pos, 1, shown[pos].id.id()};
    while (run.len < max_len && pos + run.len < shown.size()) {
        const IdFull next = shown[pos + run.len].id;
        if (next.peer != run.first.peer ||
            next.counter != run.first.counter + static_cast<Counter>(run.len))
            break;
        ++run.len;
    }
    return run;
}

// The delete op content and its application to a reference tracker.
inline LocalOpContent delete_content(const DeleteRun& run, bool reversed) {
    const auto n = static_cast<int64_t>(run.len);
    const int64_t pos = reversed ? run.pos + n - 1 : run.pos;
    return ListOpContent::Delete{{run.first, DeleteSpan{pos, reversed ? -n : n}}};
}

// Commits `run` deleted by `peer` standing at `at`, and feeds the reference tracker the same.
inline void commit_delete(SeqHistory& h, Peers& peers, PeerID peer, const VersionVector& at,
                          const DeleteRun& run, bool reversed) {
    const Counter counter = h.oplog.vv().get_or_zero(peer);
    h.commit(peer, at, {delete_content(run, reversed)}, [&](Tracker& t, IdFull first) {
        t.delete_(first.id(), run.first, run.pos, run.len, reversed);
    });
    peers.acted(peer, after(at, peer, counter + static_cast<Counter>(run.len)));
}

// 40 random histories of 30 steps: after each step, a random pair of versions is diffed
// both ways through one calculator kept for every checkout (its tracker reused where it can
// be), and forwards through a calculator made for that one computation, in the mode the
// search gives.
template <class History, class Calculator>
void expect_any_version_reaches_any_other() {
    for (uint32_t seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(seed);
        History history(seed);
        Calculator kept(history.h.idx);
        for (int i = 0; i < 30; ++i) {
            history.random_step();
            const VersionVector a = history.peers.some_version();
            const VersionVector b = history.peers.some_version();
            history.expect_reaches(kept, a, b, DiffCalcMode::Checkout);
            history.expect_reaches(kept, b, a, DiffCalcMode::Checkout);
            Calculator once(history.h.idx);
            history.expect_reaches(once, a, b, history.h.search_mode(a, b));
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace vorn::seq_calc_test
