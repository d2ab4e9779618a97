// Bound: one end of a key range of a scan: an included key, an excluded key or no bound.
// A plain value.
#pragma once

#include "vorn/kv_store/shared_bytes.h"

namespace vorn::kv {

struct Bound {
    enum class Kind : uint8_t { Included, Excluded, Unbounded };
    Kind kind = Kind::Unbounded;
    SharedBytes key;  // empty when unbounded

    static Bound included(ByteSpan key) { return {Kind::Included, SharedBytes::copy_of(key)}; }
    static Bound excluded(ByteSpan key) { return {Kind::Excluded, SharedBytes::copy_of(key)}; }
    static Bound unbounded() { return {}; }
    bool is_unbounded() const { return kind == Kind::Unbounded; }
};

}  // namespace vorn::kv
