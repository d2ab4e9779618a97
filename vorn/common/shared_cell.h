// SharedCell: a pointer to a cell that counts its holders, for values that keep a header and
// their bytes in one allocation. Copies hold the cell once more; the last holder to let go
// frees it. Copies and drops on any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

namespace vorn {

// `Cell` is an aggregate whose first member is an atomic count `holders`, with `tail` bytes
// of room right after it.
template <class Cell>
class SharedCell {
public:
    SharedCell() = default;
    // A new cell with room for `tail` bytes after it, its other members `fields`, held once.
    template <class... Fields>
    static SharedCell made(size_t tail, Fields... fields) {
        void* memory = ::operator new(sizeof(Cell) + tail);
        return SharedCell(new (memory) Cell{{1}, fields...});
    }
    // One more holder of `cell`, which someone already holds.
    static SharedCell holding(Cell* cell) noexcept {
        hold(cell);
        return SharedCell(cell);
    }

    SharedCell(const SharedCell& other) noexcept : cell_(other.cell_) { hold(cell_); }
    SharedCell(SharedCell&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    SharedCell& operator=(const SharedCell& other) noexcept {
        hold(other.cell_);
        let_go(std::exchange(cell_, other.cell_));
        return *this;
    }
    SharedCell& operator=(SharedCell&& other) noexcept {
        if (this != &other) let_go(std::exchange(cell_, std::exchange(other.cell_, nullptr)));
        return *this;
    }
    ~SharedCell() { let_go(cell_); }

    Cell* get() const noexcept { return cell_; }
    Cell* operator->() const noexcept { return cell_; }
    explicit operator bool() const noexcept { return cell_ != nullptr; }
    // Whether this is the cell's only holder.
    bool alone() const noexcept {
        return cell_ && cell_->holders.load(std::memory_order_acquire) == 1;
    }
    // Stops holding the cell without letting go of it: for a cell that outlives every holder.
    Cell* keep_forever() noexcept { return std::exchange(cell_, nullptr); }

private:
    explicit SharedCell(Cell* held) noexcept : cell_(held) {}
    static void hold(Cell* cell) noexcept {
        if (cell) cell->holders.fetch_add(1, std::memory_order_relaxed);
    }
    static void let_go(Cell* cell) noexcept {
        if (!cell || cell->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        cell->~Cell();
        ::operator delete(cell);
    }

    Cell* cell_ = nullptr;
};

}  // namespace vorn
