// Arbitrary bytes as a cursor from another peer: decode or fail, never name a container
// without positions, and what decodes writes back to bytes that decode to the same cursor.
#include <cstdlib>

#include "vorn/common/cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto cursor = vorn::Cursor::decode(vorn::ByteSpan(data, size));
    if (!cursor) return 0;
    switch (cursor->container.container_type().kind()) {
        case vorn::ContainerType::Kind::Map:
        case vorn::ContainerType::Kind::Tree:
        case vorn::ContainerType::Kind::Counter:
            std::abort();
        default:
            break;
    }
    const auto back = vorn::Cursor::decode(cursor->encode());
    if (!back || !(*back == *cursor)) std::abort();
    return 0;
}
