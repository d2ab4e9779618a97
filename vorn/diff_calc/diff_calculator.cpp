#include "vorn/diff_calc/diff_calculator.h"

#include <algorithm>
#include <compare>
#include <span>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/diff_calc/richtext_calculator.h"
#include "vorn/diff_calc/tracker_rebuild.h"
#include "vorn/encoding/version_ops.h"

namespace vorn {

namespace {

// The ops of `change` that hold a counter of [start, end), in counter order: from the first
// whose last counter is at or after `start`.
std::span<const Op> ops_in_range(const Change& change, Counter start, Counter end) {
    const std::vector<Op>& ops = change.ops;
    const auto first = std::partition_point(ops.begin(), ops.end(), [&](const Op& op) {
        return int64_t{op.counter} + static_cast<int64_t>(op_atom_len(op)) - 1 < start;
    });
    const auto last =
        std::partition_point(first, ops.end(), [&](const Op& op) { return op.counter < end; });
    return {first, last};
}

// The containers touched by ops that one version holds and the other lacks, and among them
// the texts that an op of the source alone deletes an atom of the target from.
struct Affected {
    HashSet<ContainerIdx> containers;
    HashSet<ContainerIdx> deleting_target_atoms;
};

// Calls `visit` with every op that holds a counter of `spans`, uncut.
template <class Visit>
void for_each_op_in_spans(OpLog& oplog, const std::vector<IdSpan>& spans, Visit&& visit) {
    for (const IdSpan& span : spans) {
        for (const BlockChangeRange& range : oplog.change_store().get_blocks_in_span(span)) {
            const std::vector<Change>& changes = range.block->parsed();
            if (range.to > changes.size()) fatal("a change range should lie in its block");
            for (size_t i = range.from; i < range.to; ++i) {
                const Change& change = changes[i];
                const Counter start = std::max(change.id.counter, span.counter.start);
                for (const Op& op : ops_in_range(change, start, span.counter.end))
                    visit(op);
            }
        }
    }
}

Affected affected_containers(OpLog& oplog, const VersionVector& from_vv,
                             const VersionVector& to_vv) {
    Affected affected;
    // Runs of ops on one container are the rule: the set is asked once per run.
    std::optional<ContainerIdx> previous;
    const auto note = [&](ContainerIdx idx) {
        if (idx == previous) return;
        previous = idx;
        affected.containers.insert(idx);
    };
    for_each_op_in_spans(oplog, from_vv.spans_beyond(to_vv), [&](const Op& op) {
        if (deletes_atoms_of(op, to_vv)) affected.deleting_target_atoms.insert(op.container);
        note(op.container);
    });
    for_each_op_in_spans(oplog, to_vv.spans_beyond(from_vv),
                         [&](const Op& op) { note(op.container); });
    return affected;
}

// Back into the source's past: the diffs of the affected texts that need no replay, read off
// the source state (see retreated_text_diff).
HashMap<ContainerIdx, richtext::RichtextDiff> retreated_text_diffs(const Affected& affected,
                                                                   const SourceTextReader& source,
                                                                   const VersionVector& to_vv,
                                                                   const ContainerFilter& filter) {
    HashMap<ContainerIdx, richtext::RichtextDiff> diffs;
    for (const ContainerIdx idx : affected.containers) {
        if (idx.get_type().kind() != ContainerType::Kind::Text ||
            affected.deleting_target_atoms.contains(idx) || (filter && !filter(idx)))
            continue;
        if (std::optional<richtext::RichtextDiff> diff = retreated_text_diff(idx, source, to_vv))
            diffs.emplace(idx, std::move(*diff));
    }
    return diffs;
}

bool is_sequence(ContainerIdx idx) {
    const ContainerType::Kind kind = idx.get_type().kind();
    return kind == ContainerType::Kind::List || kind == ContainerType::Kind::Text ||
           kind == ContainerType::Kind::MovableList;
}

bool includes(const VersionVector& vv, const VersionVector& other) {
    const std::partial_ordering order = vv.partial_cmp(other);
    return order == std::partial_ordering::greater || order == std::partial_ordering::equivalent;
}

// Whether the version before an op of the walk includes the source version. Both are closed
// under their ops' deps, so the source's heads tell it in a few lookups where a comparison
// walks every peer; heads that do not name the source leave it to the comparison.
class SourceInclusion {
public:
    SourceInclusion(VornDag& dag, const VersionVector& from_vv, const Frontiers& from_frontiers)
        : dag_(dag), from_vv_(from_vv), from_frontiers_(from_frontiers) {}

    bool included_in(const VersionVector& vv) {
        if (heads_ == Heads::Unread) {
            heads_ =
                dag_.frontiers_name(from_frontiers_, from_vv_) ? Heads::NameSource : Heads::Other;
        }
        if (heads_ == Heads::Other) return includes(vv, from_vv_);
        bool held = true;
        from_frontiers_.for_each([&](ID head) { held = held && vv.includes_id(head); });
        return held;
    }

private:
    VornDag& dag_;
    const VersionVector& from_vv_;
    const Frontiers& from_frontiers_;
    enum class Heads : uint8_t { Unread, NameSource, Other };
    Heads heads_ = Heads::Unread;
};

ContainerDepth depth_of(SharedArena& arena, ContainerIdx idx) {
    const uint16_t depth = arena.get_depth(idx);
    if (depth == 0) return std::nullopt;
    return depth;
}

// Absent depths first, then shallower ones; equal depths keep their order.
void sort_by_depth(std::vector<std::pair<ContainerDepth, ContainerIdx>>& all) {
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace

void DiffCalculator::rebuild_texts_together(OpLog& oplog, std::span<const ContainerIdx> started,
                                            const DiffCalcVersionInfo& info) {
    std::vector<ContainerIdx> texts;
    for (const ContainerIdx idx : started) {
        const RichtextCalculator* text = container_calcs_.at(idx).calc.get<RichtextCalculator>();
        if (text && text->needs_rebuild(oplog, info)) texts.push_back(idx);
    }
    // One text rebuilds alone as cheaply.
    if (texts.size() < 2) return;
    VersionVector all = info.from_vv;
    vv_merge(all, info.to_vv);
    for (auto& [idx, rebuilt] : rebuild_richtext_trackers(texts, oplog, all))
        container_calcs_.at(idx).calc.get<RichtextCalculator>()->take_rebuilt(std::move(rebuilt));
}

bool DiffCalculator::trackers_hold_source(OpLog& oplog, const VersionVector& from_vv,
                                          const VersionVector& to_vv,
                                          const ContainerFilter& filter) {
    if (from_vv.empty() || oplog.dag().is_shallow() || !to_vv.at_or_above(from_vv)) return false;
    HashSet<ContainerIdx> touched;
    for_each_op_in_spans(oplog, to_vv.spans_beyond(from_vv),
                         [&](const Op& op) { touched.insert(op.container); });
    return std::ranges::all_of(touched, [&](ContainerIdx idx) {
        if (filter && !filter(idx)) return true;
        const auto entry = container_calcs_.find(idx);
        if (entry == container_calcs_.end()) return false;
        const RichtextCalculator* text = entry->second.calc.get<RichtextCalculator>();
        return text && text->holds_whole_history();
    });
}

DiffCalculator::Entry& DiffCalculator::get_or_create_calc(ContainerIdx idx, ContainerDepth depth) {
    // Looked up first: a text's calculator is costly to make, and most calls find one.
    if (const auto found = container_calcs_.find(idx); found != container_calcs_.end())
        return found->second;
    return container_calcs_.emplace(idx, Entry{depth, ContainerCalculator(idx), false}).first->second;
}

const DiffCalculator::Entry* DiffCalculator::find_calc(ContainerIdx idx) const {
    const auto it = container_calcs_.find(idx);
    return it == container_calcs_.end() ? nullptr : &it->second;
}

void DiffCalculator::adopt_text_trackers(KeptTextTrackers kept) {
    for (auto& [idx, state] : kept) {
        RichtextCalculator* text =
            get_or_create_calc(idx, std::nullopt).calc.get<RichtextCalculator>();
        if (!text) fatal("a kept tracker should belong to a text container");
        text->adopt(std::move(state));
    }
}

KeptTextTrackers DiffCalculator::release_text_trackers() {
    KeptTextTrackers kept;
    for (auto& [idx, entry] : container_calcs_) {
        RichtextCalculator* text = entry.calc.get<RichtextCalculator>();
        if (!text) continue;
        if (std::optional<detail::RichtextCrdtState> state = text->release_whole_history())
            kept.emplace(idx, std::move(*state));
    }
    return kept;
}

DiffCalcResult DiffCalculator::calc_diff(OpLog& oplog, const VersionVector& from_vv,
                                         const Frontiers& from_frontiers,
                                         const VersionVector& to_vv, const Frontiers& to_frontiers,
                                         const ContainerFilter& filter,
                                         const ContainerFilter& diffed,
                                         const SourceTextReader& source_texts) {
    if (from_vv == to_vv) return {{}, DiffCalcMode::Linear};

    SharedArena& arena = *oplog.arena();
    CausalChangeIter walk =
        trackers_hold_source(oplog, from_vv, to_vv, filter)
            ? oplog.iter_changes_beyond(from_vv, from_frontiers, to_vv, to_frontiers)
            : oplog.iter_causal_changes(from_vv, from_frontiers, to_vv, to_frontiers);
    const VersionVector& base = walk.common_vv();
    const DiffCalcMode mode = walk.mode();

    // When the target lies after the source every op of the walk counts; otherwise only the
    // containers whose history differs between the two.
    std::optional<HashSet<ContainerIdx>> affected;
    HashMap<ContainerIdx, richtext::RichtextDiff> retreated;
    if (base != from_vv) {
        Affected found = affected_containers(oplog, from_vv, to_vv);
        if (source_texts && from_vv.at_or_above(to_vv) && !oplog.dag().is_shallow())
            retreated = retreated_text_diffs(found, source_texts, to_vv, filter);
        affected = std::move(found.containers);
    }

    DiffCalcMode pass_mode = DiffCalcMode::Checkout;
    if (retain_mode_ == RetainMode::Once) {
        if (used_) fatal("DiffCalculator with retain_mode Once can only be used once");
        used_ = true;
        pass_mode = mode;
    }

    // Away from the source's future a text's tracker answers only when it holds the whole
    // history; any other is rebuilt from it for the diff, and the walk's ops would go to waste.
    const bool not_forward = !to_vv.at_or_above(from_vv);

    // Only then does the source state show where a text's pass starts.
    const bool starts_at_source =
        pass_mode == DiffCalcMode::Linear && !base.empty() && base == from_vv;
    const bool checks_against_source = source_elems_ && starts_at_source;

    // Every op first, then every diff: a calculator sees all of its ops before its diff.
    std::vector<ContainerIdx> started_order;
    HashSet<ContainerIdx> started;
    HashSet<ContainerIdx> seen_in_change;
    SourceInclusion source(oplog.dag(), from_vv, from_frontiers);
    // Where the walk's version stood at each container's last op given a version.
    HashMap<ContainerIdx, size_t> vv_marks;
    while (std::optional<CausalChange> item = walk.next()) {
        const Change& change = item->change.change();
        const VersionVector& vv = *item->vv;
        seen_in_change.clear();
        for (const Op& op : ops_in_range(change, item->start, item->end)) {
            if (affected && !affected->contains(op.container)) continue;
            if (filter && !filter(op.container)) continue;
            if (retreated.contains(op.container)) continue;

            const uint64_t len = op_atom_len(op);
            std::optional<Op> slice;
            if (op.counter < item->start ||
                int64_t{op.counter} + static_cast<int64_t>(len) > int64_t{item->end}) {
                const uint64_t from = static_cast<uint64_t>(std::max(item->start - op.counter, 0));
                const uint64_t to =
                    std::min(static_cast<uint64_t>(int64_t{item->end} - op.counter), len);
                slice = op_slice(op, from, to);
            }
            const Op& visited = slice ? *slice : op;
            // Now the version just before this op.
            walk.raise_vv_to(visited.counter);

            const ContainerDepth depth = depth_of(arena, op.container);
            Entry& entry = get_or_create_calc(op.container, depth);
            entry.depth = depth;
            if (started.insert(op.container).second) {
                started_order.push_back(op.container);
                entry.calc.begin_pass(oplog, base, pass_mode);
                RichtextCalculator* text = entry.calc.get<RichtextCalculator>();
                if (text && checks_against_source) text->check_base_against(source_elems_);
                if (text && source_elems_ && pass_mode != DiffCalcMode::Linear)
                    text->check_beside_source(source_elems_);
                if (source_list_len_ && starts_at_source) {
                    if (ListCalculator* list = entry.calc.get<ListCalculator>())
                        list->check_base_against(source_list_len_(op.container));
                    if (MovableListCalculator* list = entry.calc.get<MovableListCalculator>())
                        list->check_base_against(source_list_len_(op.container));
                }
                entry.rebuilds_text =
                    not_forward && text && text->part() && !text->holds_whole_history();
            }
            if (entry.rebuilds_text) continue;

            // Only the sequence kinds care. An op the source holds is not after it, which one
            // lookup tells; only the others need the comparison, which walks every peer.
            if (is_sequence(op.container)) {
                const bool held_by_source = from_vv.includes_id({change.id.peer, visited.counter});
                if (held_by_source || !source.included_in(vv))
                    entry.calc.set_op_not_after_from(held_by_source);
            }

            const OpInChange in{
                .op = visited,
                .peer = change.id.peer,
                .timestamp = change.timestamp,
                .start = 0,
                .end = op_atom_len(visited),
                .lamport =
                    change.lamport + static_cast<Lamport>(visited.counter - change.id.counter),
            };
            // A calculator needs the version only before its first op of a change.
            if (seen_in_change.insert(op.container).second) {
                const auto [mark, first] = vv_marks.try_emplace(op.container, 0);
                entry.calc.set_vv_changes(first ? std::nullopt
                                                : walk.vv_changes_since(mark->second));
                entry.calc.visit_op(oplog, in, &vv);
                mark->second = walk.vv_mark();
            } else {
                entry.calc.visit_op(oplog, in, nullptr);
            }
        }
    }

    std::vector<std::pair<ContainerDepth, ContainerIdx>> all;
    all.reserve(started_order.size());
    for (const ContainerIdx idx : started_order) {
        all.emplace_back(container_calcs_.at(idx).depth, idx);
    }
    for (const auto& [idx, diff] : retreated)
        all.emplace_back(depth_of(arena, idx), idx);

    const DiffCalcVersionInfo info{from_vv, to_vv, from_frontiers, to_frontiers, base};
    rebuild_texts_together(oplog, started_order, info);
    std::vector<std::pair<ContainerDepth, CalcContainerDiff>> results;
    HashSet<ContainerIdx> in_results;
    HashSet<ContainerID> revived_ids;
    HashMap<ContainerID, ContainerDepth> revived_depths;
    // Parents before children, so that a child a parent's diff brings into view is known to
    // be revived when its own turn comes.
    while (!all.empty()) {
        sort_by_depth(all);
        for (const auto& [pair_depth, idx] : std::exchange(all, {})) {
            if (in_results.contains(idx)) continue;
            if (const auto read = retreated.find(idx); read != retreated.end()) {
                const std::optional<ContainerID> id = arena.idx_to_id(idx);
                if (!id) fatal("a computed container has an id in the arena");
                const bool revived = revived_ids.erase(*id) > 0;
                InnerDiff diff = std::move(read->second);
                if (!is_empty(diff) || revived) {
                    in_results.insert(idx);
                    results.emplace_back(pair_depth,
                                         CalcContainerDiff{.diff = std::move(diff),
                                                           .idx = idx,
                                                           .revived = revived,
                                                           .mode = DiffCalcMode::Checkout});
                }
                continue;
            }
            const auto found = container_calcs_.find(idx);
            if (found == container_calcs_.end()) fatal("a started container has a calculator");
            Entry& entry = found->second;
            if (!entry.depth) {
                if (const ContainerDepth known = depth_of(arena, idx)) {
                    entry.depth = known;
                    all.emplace_back(known, idx);
                    continue;
                }
            }
            if (diffed && !diffed(idx)) {
                if (entry.calc.diff_checks_more(oplog, info))
                    (void)entry.calc.calculate_diff(idx, oplog, info, [](const ContainerID&) {});
                entry.calc.end_pass();
                in_results.insert(idx);
                continue;
            }
            const std::optional<ContainerID> id = arena.idx_to_id(idx);
            if (!id) fatal("a computed container has an id in the arena");
            const bool revived = revived_ids.erase(*id) > 0;

            const ContainerDepth parent_depth = entry.depth;
            const OnNewContainer on_new_container = [&](const ContainerID& child) {
                revived_ids.insert(child);
                ContainerDepth child_depth;
                if (parent_depth && *parent_depth != UINT16_MAX)
                    child_depth = static_cast<uint16_t>(*parent_depth + 1);
                revived_depths.insert_or_assign(child, child_depth);
                arena.register_container(child);
            };
            CalculatedDiff<InnerDiff> diff =
                entry.calc.calculate_diff(idx, oplog, info, on_new_container);
            entry.calc.end_pass();
            if (!is_empty(diff.diff) || revived) {
                in_results.insert(idx);
                results.emplace_back(entry.depth, CalcContainerDiff{.diff = std::move(diff.diff),
                                                                    .idx = idx,
                                                                    .revived = revived,
                                                                    .mode = diff.mode});
            }
        }
    }

    // Children in view without a diff of their own: the state reports them whole.
    for (const ContainerID& id : revived_ids) {
        const ContainerIdx idx = arena.register_container(id);
        if (in_results.contains(idx)) continue;
        const auto depth = revived_depths.find(id);
        if (depth == revived_depths.end()) fatal("a revived container has a recorded depth");
        results.emplace_back(
            depth->second,
            CalcContainerDiff{
                .diff = NoDiff{}, .idx = idx, .revived = true, .mode = DiffCalcMode::Checkout});
        in_results.insert(idx);
    }

    std::stable_sort(results.begin(), results.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    DiffCalcResult out{{}, mode};
    for (const ContainerIdx idx : started_order)
        out.saw_damaged_op = out.saw_damaged_op || container_calcs_.at(idx).calc.saw_damaged_op();
    out.diffs.reserve(results.size());
    for (auto& [depth, diff] : results)
        out.diffs.push_back(std::move(diff));
    return out;
}

}  // namespace vorn
