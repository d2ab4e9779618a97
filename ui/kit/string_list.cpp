/*
 * Filters a fixed list of strings by a typed query, keeping in shown_ the indices of the matches
 * in their original order, so that a row number has to pass through shown_ to reach its string.
 */
#include "ui/kit/string_list.h"

#include <cctype>

#include "ui/element/text.h"

namespace ui {
namespace {

// Takes the earliest fit for each letter and moves past it: "db" fits "Dark Blue" at 0 and 5, but
// "bd" fails because no d follows the b. Spaces in the query are skipped, so an empty query fits
// any item.
bool matches(std::string_view item, std::string_view query) {
    size_t at = 0;
    for (char wanted : query) {
        if (wanted == ' ') continue;
        const int lower = std::tolower(static_cast<unsigned char>(wanted));
        while (at < item.size() && std::tolower(static_cast<unsigned char>(item[at])) != lower)
            ++at;
        if (at == item.size()) return false;
        ++at;
    }
    return true;
}

}  // namespace

StringListDelegate::StringListDelegate(std::vector<std::string> items) : items_(std::move(items)) {
    // An empty search fills shown_ with all the items, so the list has its rows before anyone
    // types.
    perform_search("");
}

AnyElement StringListDelegate::render_item(size_t index, bool, Window&, App&) {
    return AnyElement(text(items_[shown_[index]]));
}

void StringListDelegate::perform_search(std::string_view query) {
    shown_.clear();
    for (size_t index = 0; index < items_.size(); ++index) {
        if (matches(items_[index], query)) shown_.push_back(index);
    }
}

std::optional<size_t> StringListDelegate::row_of(size_t index) const {
    for (size_t row = 0; row < shown_.size(); ++row) {
        if (shown_[row] == index) return row;
    }
    return std::nullopt;
}

}  // namespace ui
