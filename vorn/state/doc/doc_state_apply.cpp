// Applying a batch of per-container diffs: checked first, then parents before children, with
// the containers that come into view reported whole while recording (those a move only carries
// unless the recording asks for their own changes).
#include <algorithm>
#include <utility>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/oplog/log.h"
#include "vorn/state/doc/diff_check.h"
#include "vorn/state/doc/diff_children.h"
#include "vorn/state/doc/doc_state.h"

namespace vorn {

namespace {

// The length the fit checks count in: list items, text entities, movable-list items visible
// or not; none for kinds whose diffs always fit.
std::optional<uint64_t> fit_len(const ContainerState& state) {
    if (const ListState* list = state.get<ListState>()) return list->len();
    if (const MovableListState* list = state.get<MovableListState>())
        return list->list_item_count();
    if (const RichtextState* text = state.get<RichtextState>()) return text->inner().entity_len();
    return std::nullopt;
}

// The container's length after `diff`, or the error of a diff that does not fit.
Result<uint64_t, VornError> check_fits(uint64_t len, const InnerDiff& diff) {
    if (const auto* delta = std::get_if<Delta>(&diff)) return check_list_diff(len, *delta);
    if (const auto* text = std::get_if<richtext::RichtextDiff>(&diff))
        return check_richtext_diff(len, *text);
    if (const auto* moves = std::get_if<MovableListInnerDelta>(&diff))
        return check_movable_list_diff(len, *moves);
    return len;
}

struct RevivedEntry {
    ContainerIdx idx;
    ResolvedDiff diff;
};

}  // namespace

Result<void, VornError> DocState::apply_diff(DiffBatch batch, DiffCalcMode mode) {
    if (in_txn_) {
        return std::unexpected(
            VornError::TransactionError{"apply_diff should not be called in a transaction"});
    }
    const bool is_recording = recorder_.recording();
    std::vector<CalcContainerDiff> entries = std::exchange(batch.container_diffs, {});

    // Everything that could refuse the batch is asked before anything changes. A container
    // met twice is checked against the length the first diff leaves.
    HashMap<ContainerIdx, std::optional<uint64_t>> lengths;
    for (const CalcContainerDiff& entry : entries) {
        const InnerDiff* diff = std::get_if<InnerDiff>(&entry.diff);
        if (!diff) continue;
        auto at = lengths.find(entry.idx);
        if (at == lengths.end()) {
            std::optional<uint64_t> len;
            if (ContainerWrapper* wrapper = store_->inner().get_mut(entry.idx)) {
                TRY(decode_container_state(*wrapper, entry.idx, config_.text_styles,
                                           peer_->load()));
                len = fit_len(*wrapper->state());
            } else {
                len = fit_len(ContainerState(entry.idx, config_.text_styles, peer_->load()));
            }
            at = lengths.emplace(entry.idx, len).first;
        }
        if (at->second) at->second = TRY(check_fits(*at->second, *diff));
    }

    if (mode == DiffCalcMode::Checkout) {
        dead_containers_cache_.clear();
    } else {
        std::erase_if(dead_containers_cache_, [](const auto& entry) { return !entry.second; });
    }
    pre_txn(batch.origin, batch.trigger);

    if (entries.size() >= 2) {
        std::vector<std::pair<uint16_t, size_t>> keys;
        keys.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            keys.emplace_back(arena_->get_depth(entries[i].idx), i);
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<CalcContainerDiff> sorted;
        sorted.reserve(entries.size());
        for (const auto& [depth, i] : keys)
            sorted.push_back(std::move(entries[i]));
        entries = std::move(sorted);
    }

    HashSet<ContainerIdx> revive_now;
    HashSet<ContainerIdx> revive_next;
    uint16_t last_depth = 0;
    std::vector<CalcContainerDiff> out;
    out.reserve(entries.size());

    // The whole state of a container that came into view. One whose stored state does not
    // decode is left out of the report: the batch itself has landed by then.
    const auto whole_state = [&](ContainerIdx idx) -> ContainerState* {
        Result<ContainerState*, VornError> state = store_->with_state_mut(idx);
        if (state) return *state;
        log_warning(kStateLogTarget, "Revived container does not decode",
                    debug(arena_->idx_to_id(idx)) + ": " + state.error().message());
        return nullptr;
    };
    // Reports the containers of `to_create` whole; `keep_empty` keeps empty reports too.
    const auto revive = [&](const HashSet<ContainerIdx>& to_create, bool keep_empty) {
        for (ContainerIdx idx : to_create) {
            ContainerState* state = whole_state(idx);
            if (!state || state->is_empty()) continue;
            ResolvedDiff diff = state->to_diff(*arena_);
            add_resolved_diff_children(diff, idx, *arena_, revive_next, moved_children_whole_);
            if (keep_empty || !vorn::is_empty(diff))
                out.push_back(
                    CalcContainerDiff{std::move(diff), idx, true, DiffCalcMode::Checkout});
        }
    };

    for (CalcContainerDiff& entry : entries) {
        const uint16_t depth = arena_->get_depth(entry.idx);
        if (depth == 0) {
            log_warning(kStateLogTarget,
                        debug(arena_->idx_to_id(entry.idx)) +
                            " is not in arena. It could be a dangling container that was deleted "
                            "before the shallow start version.");
            continue;
        }
        while (depth > last_depth) {
            const HashSet<ContainerIdx> to_create = std::exchange(revive_now, {});
            revive_now = std::exchange(revive_next, {});
            revive(to_create, true);
            ++last_depth;
        }

        DiffPayload payload = std::exchange(entry.diff, NoDiff{});
        if (std::holds_alternative<NoDiff>(payload)) {
            if (ContainerState* state = is_recording ? whole_state(entry.idx) : nullptr) {
                ResolvedDiff diff = state->to_diff(*arena_);
                add_resolved_diff_children(diff, entry.idx, *arena_, revive_next,
                                           moved_children_whole_);
                entry.diff = std::move(diff);
            }
        } else if (InnerDiff* diff = std::get_if<InnerDiff>(&payload)) {
            // Linked before their store entries are made: an entry takes its parent from the
            // arena.
            for (const ContainerID& child : inner_diff_children(*diff, *arena_)) {
                link_child(*arena_, child, entry.idx);
                store_->ensure_container(child);
            }
            ContainerState& state = state_mut(entry.idx);
            if (!is_recording) {
                TRY(state.apply_diff(std::move(*diff), *arena_, entry.mode));
            } else {
                ResolvedDiff resolved;
                if (entry.revived || revive_now.contains(entry.idx)) {
                    TRY(state.apply_diff(std::move(*diff), *arena_, entry.mode));
                    resolved = state.to_diff(*arena_);
                } else {
                    resolved = TRY(state.apply_diff_and_convert(std::move(*diff), *arena_,
                                                                entry.mode, style_report_));
                }
                add_resolved_diff_children(resolved, entry.idx, *arena_, revive_next,
                                           moved_children_whole_);
                entry.diff = std::move(resolved);
            }
        } else {
            fatal("internal error: entered unreachable code");
        }
        revive_now.erase(entry.idx);

        const ResolvedDiff* resolved = std::get_if<ResolvedDiff>(&entry.diff);
        if (resolved && !vorn::is_empty(*resolved)) out.push_back(std::move(entry));
    }

    while (!revive_now.empty() || !revive_next.empty()) {
        const HashSet<ContainerIdx> to_create = std::exchange(revive_now, {});
        revive(to_create, false);
        revive_now = std::exchange(revive_next, {});
    }

    batch.container_diffs = std::move(out);
    frontiers_ = batch.new_version;
    if (recorder_.recording()) record_diff(std::move(batch));
    return {};
}

}  // namespace vorn
