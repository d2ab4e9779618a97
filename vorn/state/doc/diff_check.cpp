#include "vorn/state/doc/diff_check.h"

#include <fmt/format.h>

#include "vorn/common/overloaded.h"

namespace vorn {

Result<void, VornError> check_richtext_diff(const RichtextState& state,
                                            const richtext::RichtextDiff& diff) {
    uint64_t spanned = 0;
    for (const richtext::RichtextDiffItem& item : diff) {
        if (const auto* retain = item.as_retain()) {
            spanned += retain->len;
        } else {
            spanned += item.as_replace()->delete_;
        }
    }
    uint64_t len = 0;
    state.inner().for_each_elem([&](const richtext::RichtextElem& elem) {
        len += elem.entity_len();
        return true;
    });
    if (spanned <= len) return {};
    return std::unexpected(VornError::Unknown{
        fmt::format("text diff spans {} entities but state only has {}", spanned, len)});
}

Result<void, VornError> check_movable_list_diff(const MovableListState& state,
                                                const MovableListInnerDelta& diff) {
    uint64_t spanned = 0;
    for (const MovableListDeltaItem& item : diff.list) {
        std::visit(Overloaded{
                       [&](const MovableListDeltaItem::Retain& r) { spanned += r.len; },
                       [&](const MovableListDeltaItem::Delete& d) { spanned += d.len; },
                       [](const MovableListDeltaItem::Insert&) {},
                   },
                   item.variant());
    }
    const uint64_t len = state.list_item_count();
    if (spanned <= len) return {};
    return std::unexpected(VornError::Unknown{
        fmt::format("movable list diff spans {} items but state only has {}", spanned, len)});
}

}  // namespace vorn
