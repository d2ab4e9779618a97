/*
 * Hands ops out of a vector by move, leaving an all-zero value in each place, and returns whole
 * pages of such values to the system along the way.
 */
#include "vorn/oplog/taken_ops.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace vorn {

Op taken_op() {
    return Op{ListOpContent(ListOpContent::Insert{}), 0, ContainerIdx::from_u32(0)};
}

void give_back_taken(std::vector<Op>& ops, size_t from, size_t to) {
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(ops.data() + from);
    const auto end = reinterpret_cast<uintptr_t>(ops.data() + to);
    // Rounds inwards, so pages shared with other data stay. With 4096-byte pages, 5000 to 13000
    // gives back only 8192 to 12288.
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t last = end & ~(page - 1);
    // Private anonymous pages given back read as zeros from then on.
    if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

Op OpTaker::take(size_t at) {
    constexpr size_t kGiveBackStep = 4096;
    if (at - given_back_ >= kGiveBackStep) {
        give_back_taken(ops_, given_back_, at);
        given_back_ = at;
    }
    return std::exchange(ops_[at], taken_op());
}

}  // namespace vorn
