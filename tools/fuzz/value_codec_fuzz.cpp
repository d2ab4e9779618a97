// Arbitrary bytes through the value codec: every input decodes or fails, and what decodes
// encodes and decodes again to an equal value.
#include <cstdlib>

#include "vorn/common/value_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn::ByteReader in(vorn::ByteSpan(data, size));
    auto value = vorn::decode_value(in);
    if (!value) return 0;
    vorn::Bytes again;
    vorn::encode_value(*value, again);
    vorn::ByteReader reread(again);
    auto back = vorn::decode_value(reread);
    if (!back || !(*back == *value)) std::abort();
    vorn::ByteReader seq(vorn::ByteSpan(data, size));
    (void)vorn::decode_value_seq(seq);
    return 0;
}
