/*
 * Compares and slices stored ops; op_slice checks the range, then leaves the cutting to
 * op_content_slice_checked.
 */
#include "vorn/common/op.h"

#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/common/op_atoms.h"
#include "vorn/common/overloaded.h"

namespace vorn {

// Every stored op pays for each byte here: a document of short paragraphs holds millions.
static_assert(sizeof(Op) <= 64);

bool operator==(const OpContent& a, const OpContent& b) {
    const TreeOpRef* x = a.get<TreeOpRef>();
    const TreeOpRef* y = b.get<TreeOpRef>();
    // The same pointer settles it at once; otherwise both must be set before their records are
    // compared, so null equals just null. Two different kinds fall through to the held contents.
    if (x && y) return *x == *y || (*x != nullptr && *y != nullptr && **x == **y);
    return a.list_ == b.list_;
}

uint64_t op_atom_len(const Op& op) {
    return op_atoms(op);
}

Op op_slice(const Op& op, uint64_t from, uint64_t to) {
    if (from >= to) fatal(fmt::format("{} should be greater than {}", to, from));
    if (to > op_atom_len(op)) fatal("an op cannot be sliced beyond its atoms");
    // The slice keeps its atoms' counters: cutting [2, 5) from an op at counter 10 gives one at
    // 12.
    return Op{op_content_slice_checked(op.content, from, to),
              static_cast<Counter>(op.counter + static_cast<int64_t>(from)), op.container};
}

OpContent op_content_slice_checked(const OpContent& content, uint64_t from, uint64_t to) {
    if (const auto* list = content.get<ListOpContent>()) {
        return slice_list_op_content(*list, from, to);
    }
    if (from != 0 || to != 1) fatal("a one-atom op can only be taken whole");
    return content;
}

}  // namespace vorn
