/*
 * Turns the engine's resolved diffs into the values that subscribers read. to_public_event walks
 * the delivered changes, and diff_to_public picks a conversion by the alternative the diff holds.
 * The list, text and map converters copy their contents, while a tree diff is only pointed at, so
 * the result mixes owned data with pointers into the event and must not outlive it. The document
 * is passed down just to attach child containers.
 */
#include "vorn/doc/doc_event.h"

#include "vorn/common/overloaded.h"

namespace vorn::event {

namespace {

// Only the value's own kind is tested: a container nested inside a list or map value is not looked
// for and stays as it is.
VornItem to_item(const VornValue& value, const VornDoc& doc) {
    if (value.kind() == VornValue::Kind::Container)
        return VornContainer(Handler::new_attached(value.as_container(), doc));
    return value;
}

std::optional<StyleMap> attributes_of(const TextMeta& meta) {
    if (meta.map.empty()) return std::nullopt;
    return meta.map;
}

std::vector<ListDeltaItem> list_to_public(const ListDeltaRope<VornValue>& rope,
                                          const VornDoc& doc) {
    std::vector<ListDeltaItem> out;
    for (const auto& item : rope) {
        if (const auto* retain = item.as_retain()) {
            out.emplace_back(ListRetain{retain->len});
            continue;
        }
        // An item that is not a retain is taken as a replace, so the pointer is used without a
        // check.
        const auto& replace = *item.as_replace();
        // One replace may both insert and delete at the same place. The insert goes out first and
        // an empty half is left out: 3 values replacing 2 after a retain of 4 give retain 4,
        // insert 3, delete 2.
        if (replace.value.size() > 0) {
            ListInsert insert{{}, replace.attr.from_move};
            insert.insert.reserve(replace.value.size());
            for (const VornValue& value : replace.value)
                insert.insert.push_back(to_item(value, doc));
            out.emplace_back(std::move(insert));
        }
        if (replace.delete_ > 0) out.emplace_back(ListDelete{replace.delete_});
    }
    return out;
}

MapDelta map_to_public(const ResolvedMapDelta& delta, const VornDoc& doc) {
    MapDelta out;
    out.updated.reserve(delta.updated.size());
    for (const auto& [key, entry] : delta.updated) {
        // Stays empty for a deleted key, which is still entered below so that the deletion is
        // told. A key set to a null value differs: it holds an item.
        std::optional<VornItem> item;
        if (entry.value) item = to_item(*entry.value, doc);
        out.updated.insert_or_assign(key.str(), std::move(item));
    }
    return out;
}

}  // namespace

std::vector<TextDelta> text_to_public(const TextDeltaRope& rope) {
    std::vector<TextDelta> out;
    for (const TextDeltaItem& item : rope) {
        if (const auto* retain = item.as_retain()) {
            out.emplace_back(TextDeltaRetain{retain->len, attributes_of(retain->attr)});
            continue;
        }
        const auto& replace = *item.as_replace();
        // Same order as for lists: "xyz" replacing two units gives insert "xyz", then delete 2. A
        // pure deletion yields no empty insert.
        if (!replace.value.empty())
            out.emplace_back(
                TextDeltaInsert{std::string(replace.value.as_str()), attributes_of(replace.attr)});
        if (replace.delete_ > 0) out.emplace_back(TextDeltaDelete{replace.delete_});
    }
    return out;
}

const TreeDiff& TreeChange::get() const {
    if (const TreeDiff* const* borrowed = std::get_if<const TreeDiff*>(&diff_)) return **borrowed;
    return std::get<TreeDiff>(diff_);
}

TreeDiff TreeChange::take() && {
    // A borrowed diff still belongs to the event, which others may be reading, so it is copied. An
    // owned one is moved out and leaves this object spent, hence the call on an rvalue only.
    if (const TreeDiff* const* borrowed = std::get_if<const TreeDiff*>(&diff_)) return **borrowed;
    return std::move(std::get<TreeDiff>(diff_));
}

Diff diff_to_public(const ResolvedDiff& diff, const VornDoc& doc) {
    // Each lambda names Diff as its return type because std::visit needs one type from all of
    // them. The tree branch keeps the address of its argument, so `diff` has to outlive the
    // result.
    return std::visit(
        Overloaded{
            [&](const ListDeltaRope<VornValue>& list) -> Diff { return list_to_public(list, doc); },
            [&](const TextDeltaRope& text) -> Diff { return text_to_public(text); },
            [&](const ResolvedMapDelta& map) -> Diff { return map_to_public(map, doc); },
            [&](const TreeDiff& tree) -> Diff { return TreeChange::borrowed(tree); },
            [&](const CounterDiff& counter) -> Diff { return counter.amount.value(); },
            [&](const UnknownDiff&) -> Diff { return UnknownChange{}; },
        },
        diff);
}

DocEvent to_public_event(const SubscriberEvent& event, const VornDoc& doc) {
    DocEvent out;
    out.target = event.target;
    // A view into the event's own string, not a copy; the id pointer and path below borrow in the
    // same way.
    out.origin = event.event.origin.as_str();
    out.trigger = event.event.trigger;
    out.container_diffs.reserve(event.diffs.size());
    for (const ContainerChange* change : event.diffs) {
        out.container_diffs.push_back(ContainerDiffView{diff_to_public(change->diff, doc),
                                                        &change->container, change->path,
                                                        change->unknown_kind});
    }
    return out;
}

}  // namespace vorn::event
