// Arbitrary bytes as a container id's binary form and as its varint form: decode or fail,
// and what decodes writes back to bytes that decode to the same id.
#include <cstdlib>

#include "vorn/common/container_id.h"
#include "vorn/common/errors.h"
#include "vorn/common/value_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vorn::ByteSpan bytes(data, size);
    if (auto id = vorn::ContainerID::from_bytes(bytes)) {
        auto back = vorn::ContainerID::from_bytes(id->to_bytes());
        if (!back || !(*back == *id)) std::abort();
    }
    vorn::ByteReader in(bytes);
    if (auto id = vorn::decode_container_id_varint(in)) {
        vorn::Bytes again;
        vorn::encode_container_id_varint(*id, again);
        vorn::ByteReader reread(again);
        auto back = vorn::decode_container_id_varint(reread);
        if (!back || !(*back == *id)) std::abort();
    }
    return 0;
}
