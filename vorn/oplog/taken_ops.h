// Ops taken one by one out of a list that stays alive until the last is taken, as when a change
// is cut into pieces or a long list moves to a larger buffer: the room under those already
// taken goes back to the system as the taking goes on, so what they are moved into does not
// need as much again beside the list.
#pragma once

#include <cstddef>
#include <vector>

#include "vorn/common/op.h"

namespace vorn {

// What a taken op is left as: a value whose bytes are all zero, so that a page of them given
// back reads back as the same values.
Op taken_op();

// Gives back the whole pages under ops [from, to), each of which must hold taken_op(). The list
// stays as it is to its owner, who may read or drop those ops as usual.
void give_back_taken(std::vector<Op>& ops, size_t from, size_t to);

// Takes the ops of a list in ascending order, each left as taken_op(), giving back the pages
// under those taken every few thousand. The list must outlive the taker and not move.
class OpTaker {
public:
    explicit OpTaker(std::vector<Op>& ops) : ops_(ops) {}
    // The op at `at`, at or after the one taken last.
    Op take(size_t at);

private:
    std::vector<Op>& ops_;
    // The ops before it lie on pages given back, or on the page they share with the next.
    size_t given_back_ = 0;
};

}  // namespace vorn
