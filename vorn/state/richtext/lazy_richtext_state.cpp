/*
 * Answers questions about a rich text that may still be an unbuilt loader. Queries that need
 * positions in other units or style ranges go through get(), which builds the full state on first
 * use and keeps it. Length, text and id lookups take the state as const and walk its elements with
 * a callback that returns false to stop early.
 */
#include "vorn/state/richtext/lazy_richtext_state.h"

#include <algorithm>
#include <utility>

#include "vorn/common/fatal.h"

namespace vorn::richtext {

// A text never edited since it was read stays a loader, and pays for nothing larger.
static_assert(sizeof(LazyRichtextState) < sizeof(RichtextState));

// The first call replaces the loader with a heap-allocated state; later calls skip the build and
// return that same object. The loader is moved to a local first, and unbuilt must not be used
// after the assignment, which destroys what it points to.
RichtextState& LazyRichtextState::get() {
    if (RichtextStateLoader* unbuilt = std::get_if<RichtextStateLoader>(&inner_)) {
        RichtextStateLoader taken = std::move(*unbuilt);
        inner_ = std::make_unique<RichtextState>(RichtextState::from_loader(std::move(taken)));
    }
    Built* built = std::get_if<Built>(&inner_);
    if (built == nullptr) fatal("internal error: entered unreachable code");
    return **built;
}

// A built state is asked for its length directly; otherwise the lengths of the elements are
// summed, which costs a full walk.
uint64_t LazyRichtextState::entity_len() const {
    if (const RichtextState* state = built()) return state->len(PosUnit::Entity);
    uint64_t len = 0;
    for_each_elem([&](const RichtextElem& elem) {
        len += elem.entity_len();
        return true;
    });
    return len;
}

// Walks twice: the first pass adds up the byte lengths so that the string is allocated once, the
// second appends the chunks. Style anchors add nothing.
VornValue LazyRichtextState::get_text_value() const {
    size_t bytes = 0;
    for_each_elem([&](const RichtextElem& elem) {
        if (const TextChunk* text = elem.as_text()) bytes += text->byte_len();
        return true;
    });
    std::string text;
    text.reserve(bytes);
    for_each_elem([&](const RichtextElem& elem) {
        if (const TextChunk* chunk = elem.as_text()) text.append(chunk->text().as_str());
        return true;
    });
    return VornValue::from_str(text);
}

uint64_t lazy_richtext_index_to_event_index(LazyRichtextState& state, uint64_t pos, PosUnit unit) {
    return state.get().index_to_event_index(pos, unit);
}

bool lazy_richtext_has_key_in_range(LazyRichtextState& state, uint64_t start, uint64_t end,
                                    std::string_view key) {
    // May build the state, hence the non-const parameter. A null map means there are no style
    // ranges, so the answer is false.
    const StyleRangeMap* styles = state.get().style_ranges();
    return styles != nullptr && styles->has_key_in_range(start, end, key);
}

bool lazy_richtext_range_has_value(LazyRichtextState& state, uint64_t start, uint64_t end,
                                   std::string_view key, const VornValue& value) {
    const StyleRangeMap* styles = state.get().style_ranges();
    return styles != nullptr && styles->range_has_value(start, end, key, value);
}

MarkRange lazy_richtext_entity_range_for_mark(LazyRichtextState& state, uint64_t start,
                                              uint64_t end, PosUnit unit) {
    return state.get().entity_range_for_mark(start, end, unit);
}

// The index counts unicode characters of text before the id; anchors have no width. With a
// two-character chunk at counter 5, an anchor at 7 and a two-character chunk at 8, counter 9 gives
// 2 + (9 - 8) = 3 and the anchor gives 2. An id that no element holds gives an empty result.
std::optional<uint64_t> richtext_find_index_of_id(const LazyRichtextState& state, PeerID peer,
                                                  Counter counter) {
    std::optional<uint64_t> found;
    uint64_t unicode = 0;
    state.for_each_elem([&](const RichtextElem& elem) {
        if (const TextChunk* text = elem.as_text()) {
            const int64_t first = text->id().counter;
            if (text->id().peer == peer && counter >= first &&
                counter < first + int64_t{text->unicode_len()}) {
                found = unicode + static_cast<uint64_t>(counter - first);
                return false;
            }
            unicode += static_cast<uint64_t>(text->unicode_len());
            return true;
        }
        const StyleOp& op = *elem.as_anchor()->style;
        if (op.peer == peer && op.cnt == counter) {
            found = unicode;
            return false;
        }
        return true;
    });
    return found;
}

// Resolves many ids in a single walk, with the same index rules as richtext_find_index_of_id.
// Results keep the order of ids, repeated ids each get their answer, and ids not found stay empty.
std::vector<std::optional<uint64_t>> richtext_find_indexes_of_ids(const LazyRichtextState& state,
                                                                  std::span<const ID> ids) {
    std::vector<std::optional<uint64_t>> found(ids.size());
    if (ids.empty()) return found;
    // The sought ids in the ids' order, each with its slot, for a range lookup per element.
    std::vector<std::pair<ID, size_t>> sought;
    sought.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        sought.emplace_back(ids[i], i);
    std::ranges::sort(sought);
    const auto from = [&](PeerID peer, Counter counter) {
        // Slot 0 is the smallest partner an id can have, so the search lands on the first entry
        // even when the id was asked for several times.
        return std::ranges::lower_bound(sought, std::pair(ID{peer, counter}, size_t{0}));
    };
    size_t left = ids.size();
    uint64_t unicode = 0;
    state.for_each_elem([&](const RichtextElem& elem) {
        if (const TextChunk* text = elem.as_text()) {
            const ID first = text->id().id();
            const int64_t end = int64_t{first.counter} + int64_t{text->unicode_len()};
            for (auto at = from(first.peer, first.counter);
                 at != sought.end() && at->first.peer == first.peer && at->first.counter < end;
                 ++at) {
                // The first match stands, and left drops once per slot, so it reaches 0 exactly
                // when all slots are filled and the walk can stop.
                if (found[at->second]) continue;
                found[at->second] =
                    unicode + static_cast<uint64_t>(at->first.counter - first.counter);
                --left;
            }
            unicode += static_cast<uint64_t>(text->unicode_len());
            return left > 0;
        }
        const StyleOp& op = *elem.as_anchor()->style;
        for (auto at = from(op.peer, op.cnt);
             at != sought.end() && at->first == ID{op.peer, op.cnt}; ++at) {
            if (found[at->second]) continue;
            found[at->second] = unicode;
            --left;
        }
        return left > 0;
    });
    return found;
}

}  // namespace vorn::richtext
