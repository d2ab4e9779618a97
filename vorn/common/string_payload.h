// StringPayload: the characters of a String value, shared by reference count between the
// copies of the value. Copies and drops on any thread; append is for the one thread that owns
// the value it changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "vorn/common/shared_cell.h"

namespace vorn {

class StringPayload {
public:
    // A new payload holding a copy of `text`, with one holder.
    explicit StringPayload(std::string_view text);

    // Empty for a payload moved from.
    std::string_view view() const {
        return cell_ ? std::string_view(cell_->chars(), cell_->size) : std::string_view();
    }
    // Appends `more`, first copying the characters when another holder shares them, so that
    // no other copy sees the change. The room grows by doubling: appending run after run
    // stays linear.
    void append(std::string_view more);
    bool shares_cell_with(const StringPayload& other) const {
        return cell_.get() == other.cell_.get();
    }

private:
    // The count, the length and the characters in one allocation, the characters right after
    // the header: a value made once holds no spare room and needs no second allocation.
    struct Cell {
        std::atomic<uint32_t> holders;
        uint32_t size;
        uint32_t capacity;
        char* chars() { return reinterpret_cast<char*>(this + 1); }
        const char* chars() const { return reinterpret_cast<const char*>(this + 1); }
    };

    // A new cell with one holder, room for `capacity` characters and `text` at its start.
    static SharedCell<Cell> new_cell(std::string_view text, size_t capacity);

    SharedCell<Cell> cell_;
};

// A payload is a pointer to its cell: a String value is no larger than its other kinds.
static_assert(sizeof(StringPayload) == sizeof(void*));

}  // namespace vorn
