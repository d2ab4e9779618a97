#include "vorn/diff_calc/tracker_rebuild.h"

#include <algorithm>
#include <compare>
#include <optional>
#include <span>
#include <vector>

#include "vorn/common/fatal.h"
#include "vorn/diff_calc/retreated_text.h"
#include "vorn/diff_calc/shallow_root_reads.h"

namespace vorn {

namespace {

// A change of a walk after some containers' ops, cut to [start, end) of its counters.
struct WalkedChange {
    BlockChangeRef change;
    Counter start = 0;
    Counter end = 0;
    DagNodeRef node;
};

// Where a change stands in the order of the walk: one that every walk of a subset of the
// containers keeps, so that texts rebuilt together take their ops as each alone would.
std::pair<Lamport, PeerID> lamport_of(const WalkedChange& walked) {
    const Change& change = walked.change.change();
    return {change.lamport + static_cast<Lamport>(walked.start - change.id.counter), change.id.peer};
}

// The changes of `peer` in [from, to) whose ops touch one of `wanted`, in counter order. The
// blocks the history was loaded with that touch none of them are passed over unparsed: the
// walk costs the containers' own changes and those made since the load, not the history.
void changes_touching(OpLog& oplog, PeerID peer, Counter from, Counter to,
                      const HashSet<ContainerIdx>& wanted,
                      std::span<const ContainerID> wanted_ids, std::vector<WalkedChange>& out) {
    ChangeStore& store = oplog.change_store();
    for (Counter at = from; at < to;) {
        if (const std::optional<Counter> past = store.loaded_span_end_without({peer, at}, wanted_ids)) {
            at = *past;
            continue;
        }
        std::optional<BlockChangeRef> found = store.get_change({peer, at});
        if (!found) fatal("a change of the walk should be in the change store");
        const Change& change = found->change();
        const int64_t change_end = int64_t{change.id.counter} + static_cast<int64_t>(change.atom_len());
        const auto end = static_cast<Counter>(std::min<int64_t>(change_end, to));
        const bool touches = std::ranges::any_of(change.ops, [&](const Op& op) {
            return op.counter < end &&
                   int64_t{op.counter} + static_cast<int64_t>(op_atom_len(op)) > at &&
                   wanted.contains(op.container);
        });
        if (touches) out.push_back({std::move(*found), at, end, nullptr});
        at = static_cast<Counter>(change_end);
    }
}

VersionVector walk_start(VornDag& dag, const VersionVector& since) {
    const VersionVector shallow_start = VersionVector::collect_from(dag.shallow_start_vv());
    const std::partial_ordering against_root = since.partial_cmp(shallow_start);
    if (against_root != std::partial_ordering::less &&
        against_root != std::partial_ordering::unordered)
        return since;
    return dag.frontiers_to_vv(dag.shallow_root_frontiers()).value_or(shallow_start);
}

// Hands `visit` every op inside `target` that `since` lacks and whose container is one of
// `wanted`, in causal order, cut to the range.
void visit_ops_between(OpLog& oplog, const VersionVector& since, const VersionVector& target,
                       std::span<const ContainerIdx> wanted, const RangeOpVisitor& visit) {
    const HashSet<ContainerIdx> wanted_set(wanted.begin(), wanted.end());
    std::vector<ContainerID> wanted_ids;
    for (const ContainerIdx idx : wanted_set) {
        std::optional<ContainerID> id = oplog.arena()->idx_to_id(idx);
        if (!id) fatal("a container of the op log should have an id");
        wanted_ids.push_back(std::move(*id));
    }
    VornDag& dag = oplog.dag();
    // A trimmed history walks from its root at the earliest.
    const VersionVector lower = dag.is_shallow() ? walk_start(dag, since) : since;
    // Each peer's changes in counter order; a step hands out, of the peers' firsts that no other
    // comes before, the one of the least lamport. The ops `since` holds are not handed out again, even where the
    // new ones are concurrent with them.
    std::vector<std::vector<WalkedChange>> peers;
    for (const auto& [peer, end] : target) {
        const Counter from = std::max<Counter>(lower.get_or_zero(peer), 0);
        if (from >= end) continue;
        std::vector<WalkedChange> changes;
        changes_touching(oplog, peer, from, end, wanted_set, wanted_ids, changes);
        if (changes.empty()) continue;
        for (WalkedChange& change : changes) {
            change.node = dag.get_node({peer, change.start});
            if (!change.node) fatal("a change of the walk should be in the dag");
        }
        std::reverse(changes.begin(), changes.end());
        peers.push_back(std::move(changes));
    }
    std::vector<ImVersionVector> pasts(peers.size());
    for (size_t k = 0; k < peers.size(); ++k) pasts[k] = dag.node_vv(peers[k].back().node);
    // The version before the change, its node's past and the peer's earlier ops.
    VersionVector vv;
    DagNodeRef vv_node;
    while (!peers.empty()) {
        size_t next = peers.size();
        for (size_t k = 0; k < peers.size(); ++k) {
            if (next < peers.size() && !(lamport_of(peers[k].back()) < lamport_of(peers[next].back())))
                continue;
            bool first = true;
            for (size_t j = 0; j < peers.size() && first; ++j) {
                const WalkedChange& other = peers[j].back();
                first = j == k || pasts[k].get_or_zero(other.node->peer) <= other.start;
            }
            if (first) next = k;
        }
        if (next == peers.size()) fatal("the changes of a history should have a causal order");
        WalkedChange item = std::move(peers[next].back());
        peers[next].pop_back();
        if (item.node != vv_node) {
            vv = VersionVector::collect_from(pasts[next]);
            vv_node = item.node;
        }
        if (peers[next].empty()) {
            peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(next));
            pasts.erase(pasts.begin() + static_cast<std::ptrdiff_t>(next));
        } else if (peers[next].back().node != item.node) {
            pasts[next] = dag.node_vv(peers[next].back().node);
        }
        const Change& change = item.change.change();
        const PeerID peer = change.id.peer;
        // The first op whose last atom reaches the range.
        const auto first =
            std::partition_point(change.ops.begin(), change.ops.end(), [&](const Op& op) {
                return op.counter + static_cast<Counter>(op_atom_len(op)) <= item.start;
            });
        for (auto it = first; it != change.ops.end() && it->counter < item.end; ++it) {
            if (!wanted_set.contains(it->container)) continue;
            const auto len = static_cast<Counter>(op_atom_len(*it));
            const Counter from = std::max<Counter>(item.start - it->counter, 0);
            const Counter until = std::min<Counter>(item.end - it->counter, len);
            std::optional<Op> cut;
            if (from > 0 || until < len) cut = op_slice(*it, from, until);
            const Op& op = cut ? *cut : *it;
            if (op.counter > vv.get_or_zero(peer)) vv.set(peer, op.counter);
            visit(OpInChange{op, peer, change.timestamp, 0, op_atom_len(op),
                             change.lamport + static_cast<Lamport>(op.counter - change.id.counter)},
                  vv);
        }
    }
}

// A version that every op of the texts inside `target` follows: the ops the op that made them
// saw, where all were made by an op that `target` holds; otherwise the empty version. A text
// made late in a long history is then rebuilt from its own few changes, not a walk of all.
VersionVector before_ops_of(OpLog& oplog, std::span<const ContainerIdx> texts,
                            const VersionVector& target) {
    if (oplog.dag().is_shallow()) return {};
    std::optional<VersionVector> common;
    for (const ContainerIdx idx : texts) {
        const std::optional<ContainerID> id = oplog.arena()->idx_to_id(idx);
        if (!id || !id->is_normal()) return {};
        const ID made{id->peer(), id->counter()};
        if (!target.includes_id(made)) return {};
        std::optional<VersionVector> saw = oplog.dag().frontiers_to_vv(Frontiers(made));
        if (!saw) return {};
        if (!common) {
            common = std::move(*saw);
            continue;
        }
        std::vector<VersionVector::Entry> both;
        for (const auto& [peer, end] : *common)
            both.emplace_back(peer, std::min(end, saw->get_or_zero(peer)));
        common = VersionVector::collect_from(both);
    }
    return common.value_or(VersionVector());
}

}  // namespace

void for_each_op_in_range(ContainerIdx idx, OpLog& oplog, const VersionVector& target,
                          const RangeOpVisitor& visit) {
    for_each_op_between(idx, oplog, {}, target, visit);
}

void for_each_op_between(ContainerIdx idx, OpLog& oplog, const VersionVector& since,
                         const VersionVector& target, const RangeOpVisitor& visit) {
    visit_ops_between(oplog, since, target, std::span(&idx, 1), visit);
}

Tracker rebuild_list_tracker(ContainerIdx idx, OpLog& oplog, const VersionVector& target) {
    Tracker tracker;
    for_each_op_in_range(idx, oplog, target,
                         [&](const OpInChange& op, const VersionVector& vv_before) {
                             tracker.checkout(vv_before, false);
                             apply_list_op_to_tracker(tracker, op);
                         });
    return tracker;
}

namespace {

// One piece of the root's text entering a seeded tracker.
struct SeedSpan {
    PeerID peer = 0;
    Lamport lamport = 0;
    Counter counter = 0;
    uint64_t order = 0;  // among the kept pieces, in document order
    RichtextChunk content = RichtextChunk::unknown(0);
};

// Prefix sums over document order, so that pieces inserted in id order land in place.
class Fenwick {
public:
    explicit Fenwick(size_t n) : sums_(n + 1, 0) {}
    void add(size_t i, uint64_t v) {
        for (++i; i < sums_.size(); i += i & (~i + 1))
            sums_[i] += v;
    }
    // The sum of the entries before i.
    uint64_t before(size_t i) const {
        uint64_t total = 0;
        for (; i > 0; i -= i & (~i + 1))
            total += sums_[i];
        return total;
    }

private:
    std::vector<uint64_t> sums_;
};

VersionVector seeding_version(OpLog& oplog, const VersionVector& version) {
    VornDag& dag = oplog.dag();
    VersionVector seed = dag.frontiers_to_vv(dag.shallow_root_frontiers())
                             .value_or(VersionVector::collect_from(dag.shallow_start_vv()));
    const std::partial_ordering order = version.partial_cmp(seed);
    if (order == std::partial_ordering::less || order == std::partial_ordering::unordered)
        return version;
    return seed;
}

// The root's pieces that `v` holds, with the styles their anchors name, in document order.
std::vector<SeedSpan> collect_seed_spans(ContainerIdx idx, OpLog& oplog, const VersionVector& v,
                                         std::vector<TrackedStyle>& styles) {
    std::vector<SeedSpan> spans;
    HashMap<ID, uint32_t> style_index;
    uint64_t p = 0;
    for (const richtext::RichtextElem& elem : root_richtext_elems(oplog, idx)) {
        if (const richtext::TextChunk* text = elem.as_text()) {
            const IdFull& id = text->id();
            const int64_t below = int64_t{v.get_or_zero(id.peer)} - id.counter;
            if (below <= 0) continue;
            const auto kept = static_cast<uint32_t>(std::min<int64_t>(below, text->unicode_len()));
            spans.push_back(
                {id.peer, id.lamport, id.counter, spans.size(), RichtextChunk::unknown(kept)});
            p += kept;
            continue;
        }
        const richtext::StyleAnchor& anchor = *elem.as_anchor();
        const richtext::StyleOp& style = *anchor.style;
        const bool is_start = anchor.anchor_type == AnchorType::Start;
        const Counter counter = style_anchor_counter(anchor);
        if (counter >= v.get_or_zero(style.peer)) continue;
        const auto [at, added] = style_index.try_emplace(ID{style.peer, style.cnt},
                                                         static_cast<uint32_t>(styles.size()));
        if (added) styles.push_back({anchor.style, p});
        if (!is_start) styles[at->second].end = p == 0 ? 0 : p - 1;
        spans.push_back({style.peer, style.lamport + static_cast<Lamport>(counter - style.cnt),
                         counter, spans.size(),
                         RichtextChunk::style_anchor(at->second, anchor.anchor_type)});
        p += 1;
    }
    return spans;
}

}  // namespace

void seed_richtext_tracker(ContainerIdx idx, OpLog& oplog, Tracker& tracker,
                           std::vector<TrackedStyle>& styles, const VersionVector& version) {
    if (oplog.dag().shallow_start_vv().empty()) return;
    tracker = Tracker();
    styles.clear();
    const VersionVector v = seeding_version(oplog, version);
    std::vector<SeedSpan> spans = collect_seed_spans(idx, oplog, v, styles);

    // Ids come once: of two pieces of a peer that overlap, the later one keeps only its tail.
    std::stable_sort(spans.begin(), spans.end(), [](const SeedSpan& a, const SeedSpan& b) {
        return a.peer != b.peer ? a.peer < b.peer : a.counter < b.counter;
    });
    Fenwick placed(spans.size());
    HashMap<PeerID, int64_t> covered;
    for (SeedSpan& span : spans) {
        const uint32_t len = span.content.length();
        int64_t& upto = covered.try_emplace(span.peer, 0).first->second;
        const int64_t end = int64_t{span.counter} + len;
        if (end <= upto) continue;
        if (span.counter < upto) {
            const auto cut = static_cast<uint32_t>(upto - span.counter);
            span.content = span.content.slice(cut, len);
            span.lamport += cut;
            span.counter = static_cast<Counter>(upto);
        }
        upto = end;
        const uint64_t at = placed.before(span.order);
        if (at > UINT32_MAX) fatal("a seeded text should fit the tracker");
        tracker.integrate(static_cast<uint32_t>(at), span.content,
                          IdFull{span.peer, span.lamport, span.counter}, false);
        placed.add(span.order, span.content.length());
    }
    tracker.set_versions(v);
}

namespace {

// One op of a text's history into its rebuilt tracker, at the version just before it.
void take_into_rebuilt(RebuiltRichtext& out, OpLog& oplog, bool whole, const OpInChange& op,
                       const VersionVector& vv_before) {
    out.tracker.checkout(vv_before, false);
    if (whole && text_op_is_damaged(out.tracker, list_op_content(op))) out.damaged_op = true;
    apply_richtext_op_to_tracker(oplog, out.tracker, out.styles, op);
}

}  // namespace

RebuiltRichtext rebuild_richtext_tracker(ContainerIdx idx, OpLog& oplog,
                                         const VersionVector& target) {
    RebuiltRichtext out;
    seed_richtext_tracker(idx, oplog, out.tracker, out.styles, target);
    const bool whole = !oplog.dag().is_shallow();
    for_each_op_between(idx, oplog, before_ops_of(oplog, std::span(&idx, 1), target), target,
                        [&](const OpInChange& op, const VersionVector& vv_before) {
                            take_into_rebuilt(out, oplog, whole, op, vv_before);
                        });
    return out;
}

HashMap<ContainerIdx, RebuiltRichtext> rebuild_richtext_trackers(
    std::span<const ContainerIdx> texts, OpLog& oplog, const VersionVector& target) {
    HashMap<ContainerIdx, RebuiltRichtext> rebuilt;
    for (const ContainerIdx idx : texts) {
        RebuiltRichtext& out = rebuilt[idx];
        seed_richtext_tracker(idx, oplog, out.tracker, out.styles, target);
    }
    const bool whole = !oplog.dag().is_shallow();
    visit_ops_between(
        oplog, before_ops_of(oplog, texts, target), target, texts,
        [&](const OpInChange& op, const VersionVector& vv_before) {
            take_into_rebuilt(rebuilt.at(op.op.container), oplog, whole, op, vv_before);
        });
    return rebuilt;
}

std::vector<CrdtRopeDelta> tracker_diff(Tracker& tracker, const VersionVector& from,
                                        const VersionVector& to) {
    tracker.checkout(from, false);
    tracker.checkout(to, true);
    std::vector<CrdtRopeDelta> items;
    CrdtRopeDiffIter iter = tracker.get_diff();
    while (std::optional<CrdtRopeDelta> item = iter.next())
        items.push_back(std::move(*item));
    tracker.checkout(to, false);
    return items;
}

}  // namespace vorn
