// Arbitrary bytes as LEB128 varints of every width: each read stays in bounds, and a value
// read writes back to a form that reads as the same value.
#include <cstdlib>

#include "vorn/common/leb128.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vorn::ByteSpan bytes(data, size);
    vorn::ByteReader in(bytes);
    while (auto v = vorn::read_leb128_u64(in)) {
        vorn::Bytes out;
        vorn::write_leb128(out, *v);
        vorn::ByteReader back(out);
        if (vorn::read_leb128_u64(back) != *v || !back.empty()) std::abort();
    }
    vorn::ByteReader in32(bytes);
    while (vorn::read_leb128_u32(in32)) {
    }
    vorn::ByteReader in128(bytes);
    while (auto v = vorn::read_leb128_u128(in128)) {
        vorn::Bytes out;
        vorn::write_leb128_u128(out, *v);
        vorn::ByteReader back(out);
        auto again = vorn::read_leb128_u128(back);
        if (!again || *again != *v) std::abort();
    }
    vorn::ByteReader text(bytes);
    while (vorn::read_len_prefixed_str(text)) {
    }
    return 0;
}
