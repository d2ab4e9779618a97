#include "vorn/common/string_payload.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "vorn/common/fatal.h"

namespace vorn {

StringPayload::StringPayload(std::string_view text) : cell_(new_cell(text, text.size())) {}

SharedCell<StringPayload::Cell> StringPayload::new_cell(std::string_view text, size_t capacity) {
    // A node's 26-character id takes a 48-byte chunk with this header; a wider one would cost
    // the next chunk size.
    static_assert(sizeof(Cell) == 12);
    if (capacity > UINT32_MAX) fatal("a string value is longer than 4 GiB");
    auto cell = SharedCell<Cell>::made(capacity, static_cast<uint32_t>(text.size()),
                                       static_cast<uint32_t>(capacity));
    std::copy(text.begin(), text.end(), cell->chars());
    return cell;
}

void StringPayload::append(std::string_view more) {
    const std::string_view held = view();
    const size_t size = held.size() + more.size();
    const bool alone = cell_.alone();
    if (alone && size <= cell_->capacity) {
        std::copy(more.begin(), more.end(), cell_->chars() + cell_->size);
        cell_->size = static_cast<uint32_t>(size);
        return;
    }
    const size_t room = alone ? std::max(size, 2 * size_t{cell_->capacity}) : size;
    SharedCell<Cell> grown = new_cell(held, room);
    // Copied before the old cell goes: `more` may lie in it.
    std::copy(more.begin(), more.end(), grown->chars() + held.size());
    grown->size = static_cast<uint32_t>(size);
    cell_ = std::move(grown);
}

}  // namespace vorn
