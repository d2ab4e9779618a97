/*
 * Packs flags into alternating run lengths and unpacks them again. The encoder holds back the open
 * run until the flag changes, the run is full or finish is called, so finish comes last. The
 * decoder flips its flag at each length it reads, then pays the run out one flag per call.
 */
#include "vorn/columnar/bool_rle.h"

#include <algorithm>

#include "vorn/columnar/limits.h"

namespace vorn::columnar {

void BoolRleEncoder::push(bool value) {
    if (value == value_) {
        if (length_ < max_run_) {
            ++length_;
            return;
        }
        // With a limit of 2, three false flags become 02 00 01: the empty run of true keeps the
        // alternation intact.
        write_leb128(out_, length_);
        write_leb128(out_, 0);
        length_ = 1;
        return;
    }
    write_leb128(out_, length_);
    value_ = value;
    length_ = 1;
}

Bytes BoolRleEncoder::finish() && {
    if (length_ > 0) write_leb128(out_, length_);
    return std::move(out_);
}

ColumnarResult<Taken<bool>> BoolRleDecoder::take_n(size_t n) {
    Taken<bool> out;
    out.values.reserve(std::min(n, kPresizeValues));
    for (size_t i = 0; i < n; ++i) {
        const std::optional<bool> flag = TRY(try_next());
        if (!flag) return std::unexpected(fewer_than_n(n));
        out.values.push_back(*flag);
    }
    out.rest = reader_.rest();
    return out;
}

ColumnarResult<std::optional<bool>> BoolRleDecoder::read(bool strict) {
    if (owed_ > 0) {
        --owed_;
        return value_;
    }
    // Every empty run costs a byte, so this ends with the input.
    while (true) {
        const auto length = read_leb128_u64(reader_);
        if (!length) {
            if (strict && length.error() != SerialErrorKind::UnexpectedEnd) {
                return std::unexpected(length.error());
            }
            return std::nullopt;
        }
        if (*length > kMaxRunLength) {
            return std::unexpected(count_too_large(*length));
        }
        value_ = !value_;
        if (*length == 0) continue;
        // This call returns the run's first flag itself, so a length of 3 leaves 2 owed.
        owed_ = *length - 1;
        return value_;
    }
}

}  // namespace vorn::columnar
