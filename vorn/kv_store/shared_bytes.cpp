/*
 * Wraps a byte buffer in a shared pointer and cuts slices that point into it without copying.
 */
#include "vorn/kv_store/shared_bytes.h"

#include "vorn/common/fatal.h"

namespace vorn::kv {

SharedBytes::SharedBytes(Bytes bytes) : len_(bytes.size()) {
    if (!bytes.empty()) buf_ = std::make_shared<const Bytes>(std::move(bytes));
}

SharedBytes SharedBytes::slice(size_t start, size_t end) const {
    if (start > end || end > len_) fatal("a byte string slice lies within the string");
    SharedBytes out;
    // An empty slice holds no reference, so it keeps no buffer alive.
    if (start == end) return out;
    out.buf_ = buf_;
    out.start_ = start_ + start;
    out.len_ = end - start;
    return out;
}

}  // namespace vorn::kv
