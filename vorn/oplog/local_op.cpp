/*
 * Sizes a local op by visiting its content variant, with a generic branch for kinds not listed.
 */
#include "vorn/oplog/local_op.h"

#include "vorn/common/overloaded.h"

namespace vorn {

uint64_t local_op_len(const LocalOpContent& content) {
    return std::visit(
        Overloaded{
            [](const LocalOpContent::Insert& insert) -> uint64_t { return insert.values.size(); },
            [](const LocalOpContent::InsertText& text) -> uint64_t { return text.unicode_len; },
            [](const ListOpContent::Delete& del) -> uint64_t {
                // Negating in unsigned arithmetic keeps even the lowest int64 from overflowing: -3
                // becomes 0 - (2^64 - 3) = 3.
                const int64_t len = del.span.span.signed_len;
                return len < 0 ? uint64_t(0) - static_cast<uint64_t>(len)
                               : static_cast<uint64_t>(len);
            },
            [](const auto&) -> uint64_t { return 1; },
        },
        content.variant());
}

}  // namespace vorn
