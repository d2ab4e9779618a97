/*
 * Turns a batch of public changes, keyed by container, into the internal diffs that the replay
 * code takes, and starts that replay. A batch is filled by push, which keeps a map of changes and
 * a separate list of their order in step. apply_diff first has check read the lengths without
 * altering anything, then to_internal moves the content out, and apply_diff_batch makes the edits.
 * Conversion empties the batch, so the check has to come first.
 */
#include "vorn/doc/change_batch.h"

#include <limits>
#include <string>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/overloaded.h"

namespace vorn::event {

namespace {

constexpr uint64_t kMaxLen = std::numeric_limits<uint64_t>::max();

// Adds a retain or delete length; false once the sum would pass 2^64 - 1.
bool add_len(uint64_t& sum, uint64_t len) {
    // Compares with the room left, because sum + len could wrap round and look small. With sum at
    // 2^64 - 3, a len of 2 just fits and a len of 3 is refused, leaving sum as it was.
    if (len > kMaxLen - sum) return false;
    sum += len;
    return true;
}

// Inserts are passed over: only retains and deletes count towards the total, and an empty list
// fits.
bool lengths_fit(const std::vector<ListDeltaItem>& items) {
    uint64_t sum = 0;
    for (const ListDeltaItem& item : items) {
        if (const auto* retain = std::get_if<ListRetain>(&item)) {
            if (!add_len(sum, retain->retain)) return false;
        } else if (const auto* del = std::get_if<ListDelete>(&item)) {
            if (!add_len(sum, del->delete_)) return false;
        }
    }
    return true;
}

bool lengths_fit(const std::vector<TextDelta>& items) {
    uint64_t sum = 0;
    for (const TextDelta& item : items) {
        if (const auto* retain = std::get_if<TextDeltaRetain>(&item)) {
            if (!add_len(sum, retain->retain)) return false;
        } else if (const auto* del = std::get_if<TextDeltaDelete>(&item)) {
            if (!add_len(sum, del->delete_)) return false;
        }
    }
    return true;
}

// A child container travels as a reference to its id: replaying it makes a new container of
// that kind and remaps the id to it.
VornValue to_internal_value(VornItem item) {
    // A plain value is moved out, so a large one is not copied.
    if (auto* value = std::get_if<VornValue>(&item)) return std::move(*value);
    return VornValue::from_container(std::get<VornContainer>(item).id());
}

TextMeta meta_of(std::optional<StyleMap> attributes) {
    if (!attributes) return {};
    return TextMeta{std::move(*attributes)};
}

// The helpers take their items' content; the items are left moved from.
ListDeltaRope<VornValue> list_to_internal(std::vector<ListDeltaItem>& items) {
    ListDeltaRopeBuilder<VornValue> builder;
    for (ListDeltaItem& item : items) {
        if (auto* insert = std::get_if<ListInsert>(&item)) {
            std::vector<VornValue> values;
            values.reserve(insert->insert.size());
            for (VornItem& value : insert->insert)
                values.push_back(to_internal_value(std::move(value)));
            // One public insert may become several runs, so each run is given the insert's move
            // flag.
            for (ListValueRun<VornValue>& run : list_values_to_delta_runs<VornValue>(values))
                builder.insert(std::move(run), ListDeltaMeta{insert->from_move});
        } else if (const auto* del = std::get_if<ListDelete>(&item)) {
            builder.delete_(del->delete_);
        } else {
            builder.retain(std::get<ListRetain>(item).retain);
        }
    }
    return std::move(builder).build();
}

TextDeltaRope text_to_internal(std::vector<TextDelta>& items) {
    TextDeltaRopeBuilder builder;
    for (TextDelta& item : items) {
        if (auto* retain = std::get_if<TextDeltaRetain>(&item)) {
            // A retain can carry styles to set on the text it passes over, so its attributes go
            // along with its length.
            builder.retain(retain->retain, meta_of(std::move(retain->attributes)));
        } else if (auto* insert = std::get_if<TextDeltaInsert>(&item)) {
            // Owned with no spare room: only the room a delete made takes later inserts in.
            builder.insert(StringSlice::owned(insert->insert),
                           meta_of(std::move(insert->attributes)));
        } else {
            builder.delete_(std::get<TextDeltaDelete>(item).delete_);
        }
    }
    return std::move(builder).build();
}

ResolvedMapDelta map_to_internal(MapDelta& delta) {
    ResolvedMapDelta out;
    out.updated.reserve(delta.updated.size());
    for (auto& [key, item] : delta.updated) {
        // A key without an item stays in the result with an empty value. Given "a" with an item
        // and "b" without, both keys come out, and the replay can still see that "b" changed.
        std::optional<VornValue> value;
        if (item) value = to_internal_value(std::move(*item));
        out.updated.insert_or_assign(InternalString(key), ResolvedMapValue{std::move(value), {}});
    }
    return out;
}

// Takes the change's content; the change is left moved from.
ResolvedDiff take_internal(Diff& diff) {
    // The alternatives with content are taken by non-const reference, so that the helpers can move
    // out of the caller's diff.
    return std::visit(
        Overloaded{
            [](std::vector<ListDeltaItem>& list) -> ResolvedDiff { return list_to_internal(list); },
            [](std::vector<TextDelta>& text) -> ResolvedDiff { return text_to_internal(text); },
            [](MapDelta& map) -> ResolvedDiff { return map_to_internal(map); },
            [](TreeChange& tree) -> ResolvedDiff { return std::move(tree).take(); },
            [](double amount) -> ResolvedDiff { return CounterDiff{amount}; },
            [](UnknownChange) -> ResolvedDiff { return UnknownDiff{}; },
        },
        diff);
}

}  // namespace

std::optional<Diff> ChangeBatch::push(ContainerID id, Diff diff) {
    if (changes_.contains(id)) return diff;
    // The id is copied into the map before it is moved into the order; the other way round the map
    // would get a moved-from key.
    changes_.emplace(id, std::move(diff));
    order_.push_back(std::move(id));
    return std::nullopt;
}

Result<void, VornError> ChangeBatch::check() const {
    for (const ContainerID& id : order_) {
        auto entry = changes_.find(id);
        // push adds to the map and the order together, so an ordered id without a change means a
        // broken invariant, not bad input.
        if (entry == changes_.end()) fatal("no entry found for key");
        const Diff& diff = entry->second;
        bool fits = true;
        if (const auto* list = std::get_if<std::vector<ListDeltaItem>>(&diff)) {
            fits = lengths_fit(*list);
        } else if (const auto* text = std::get_if<std::vector<TextDelta>>(&diff)) {
            fits = lengths_fit(*text);
        }
        if (!fits)
            return std::unexpected(
                VornError(VornError::OutOfBound{kMaxLen, kMaxLen, "apply_diff"}));
    }
    return {};
}

ApplyDiffBatch ChangeBatch::to_internal() && {
    ApplyDiffBatch out;
    out.diffs.reserve(changes_.size());
    // The map's own iteration order does not matter here, since the replay follows the order list
    // moved over below.
    for (auto& [id, diff] : changes_)
        out.diffs.emplace(id, take_internal(diff));
    out.order = std::move(order_);
    changes_.clear();
    return out;
}

ResolvedDiff diff_to_internal(Diff diff) {
    return take_internal(diff);
}

}  // namespace vorn::event

namespace vorn {

Result<void, VornError> apply_diff(const VornDoc& doc, event::ChangeBatch batch) {
    TRY(batch.check());
    // Lives for this one call, so a child made by its parent's change is found under its old id
    // only by changes later in the same batch. A child ordered before its parent, and not alive
    // yet, is skipped.
    ContainerRemap remap;
    return apply_diff_batch(doc, std::move(batch).to_internal(), remap, true);
}

}  // namespace vorn
