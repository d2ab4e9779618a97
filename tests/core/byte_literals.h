// Byte strings written out in tests of the binary formats.
#pragma once

#include <initializer_list>

#include "vorn/common/bytes.h"

namespace penloft::core::test {

inline vorn::Bytes bytes(std::initializer_list<int> values) {
    vorn::Bytes out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

inline vorn::Bytes concat(std::initializer_list<vorn::Bytes> parts) {
    vorn::Bytes out;
    for (const vorn::Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace penloft::core::test
