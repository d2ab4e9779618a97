/*
 * Copies list, movable-list and text content out of the state stored at the history's root, so
 * that diff code can use it in place of ops. Every read goes through with_root_state, which holds
 * the locks only while its callback copies. The style and text reads then search or cut the copied
 * elements after the locks are released. Without a root or a state the callback does not run, and
 * the result stays empty.
 */
#include "vorn/diff_calc/shallow_root_reads.h"

#include <algorithm>
#include <mutex>

#include "vorn/common/fatal.h"
#include "vorn/state/list/list_state.h"
#include "vorn/state/movable_list/movable_list_state.h"
#include "vorn/state/richtext_state.h"
#include "vorn/state/store/shallow_root_store.h"

namespace vorn {

namespace {


// Runs `read` on the container's state at the root, under both mutexes; nothing when there is
// no root or no state.
template <class Read>
void with_root_state(OpLog& oplog, ContainerIdx idx, Read&& read) {
    std::lock_guard history(oplog.history_mutex());
    // A reference into the history cache, not a copy of the pointer, so the history mutex has to
    // stay held for as long as root is used.
    const std::shared_ptr<ShallowRootStore>& root = oplog.history_cache().shallow_root();
    if (!root) return;
    std::lock_guard lock(root->mutex);
    if (ContainerState* state = root->state_for_diff(idx)) read(*state);
}

}  // namespace

std::vector<richtext::RichtextElem> root_richtext_elems(OpLog& oplog, ContainerIdx idx) {
    std::vector<richtext::RichtextElem> out;
    with_root_state(oplog, idx, [&](ContainerState& state) {
        const RichtextState* text = state.get<RichtextState>();
        if (!text) fatal(kUnreachable);
        text->inner().for_each_elem([&](const richtext::RichtextElem& elem) {
            out.push_back(elem);
            return true;
        });
    });
    return out;
}

std::optional<TrackedStyle> root_style_start(OpLog& oplog, ContainerIdx idx, ID start) {
    uint64_t position = 0;
    for (const richtext::RichtextElem& elem : root_richtext_elems(oplog, idx)) {
        if (const richtext::StyleAnchor* anchor = elem.as_anchor()) {
            const richtext::StyleOp& style = *anchor->style;
            // An end anchor shares the style op of its start, so it is matched by the start's own
            // id, not by the counter after it.
            if (anchor->anchor_type == AnchorType::End && style.peer == start.peer &&
                style.cnt == start.counter) {
                // Undoes the placement in apply_richtext_op_to_tracker, which puts the end anchor
                // at end + 1: an anchor at 6 gives end 5. At 0 the unsigned subtraction would
                // wrap.
                return TrackedStyle{anchor->style, position == 0 ? 0 : position - 1};
            }
        }
        position += elem.entity_len();
    }
    return std::nullopt;
}

std::vector<SliceWithId> root_list_elements(OpLog& oplog, ContainerIdx idx, PeerID peer,
                                            Counter from, Counter to) {
    std::vector<SliceWithId> out;
    const auto wanted = [&](const IdFull& id) {
        return id.peer == peer && id.counter >= from && id.counter < to;
    };
    with_root_state(oplog, idx, [&](ContainerState& state) {
        if (const ListState* list = state.get<ListState>()) {
            list->for_each_item([&](const ListStateItem& item) {
                if (wanted(item.id)) out.push_back(SliceWithId{item.value, std::nullopt, item.id});
            });
        } else if (const MovableListState* movable = state.get<MovableListState>()) {
            for (const MovableListItem& item : movable->list()) {
                // The id tested is the item's own, so a moved item is found by its move op.
                if (!item.pointed_by || !wanted(item.id)) continue;
                const MovableListElement* element = movable->get_element(item.pointed_by->idlp());
                if (!element) continue;
                // Without its element, an item a move made would be read as an element of
                // its own, which the list never held.
                std::optional<CompactIdLp> moved;
                // An element inserted at lamport 4 and moved at lamport 9 sits on an item with
                // lamport 9; the ids differ, so moved is set.
                if (item.pointed_by->idlp() != item.id.idlp()) moved = item.pointed_by;
                out.push_back(SliceWithId{element->value, moved, item.id});
            }
        } else {
            fatal(kUnreachable);
        }
    });
    // Items were gathered in list order, which need not follow the counters.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.id.counter < b.id.counter; });
    return out;
}

std::vector<richtext::TextChunk> root_text_chunks(OpLog& oplog, ContainerIdx idx, PeerID peer,
                                                  Counter from, Counter to) {
    std::vector<richtext::TextChunk> out;
    for (const richtext::RichtextElem& elem : root_richtext_elems(oplog, idx)) {
        const richtext::TextChunk* text = elem.as_text();
        if (!text || text->id().peer != peer) continue;
        const int64_t first = text->id().counter;
        const int64_t end = first + text->unicode_len();
        const int64_t lo = std::max<int64_t>(first, from);
        const int64_t hi = std::min<int64_t>(end, to);
        if (lo >= hi) continue;
        // Offsets are relative to the chunk: counters 10 to 14 asked for [12, 20) give lo 12 and
        // hi 15, hence slice(2, 5).
        out.push_back(
            text->slice(static_cast<uint32_t>(lo - first), static_cast<uint32_t>(hi - first)));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.id().counter < b.id().counter; });
    return out;
}

}  // namespace vorn
