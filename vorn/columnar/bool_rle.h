// Boolean run-length columns: the lengths of alternating runs of false and true. Encoders and
// decoders are plain values owned by one caller.
#pragma once

#include <cstdint>
#include <optional>

#include "vorn/columnar/columnar_error.h"
#include "vorn/columnar/rle.h"

namespace vorn::columnar {

// Byte form: LEB128 run lengths, the first run being of false (length 0 when the first flag is
// true). A run longer than kMaxRunLength is cut by an empty run of the other flag.
//
//     [true, true, false]  ->  00 02 01
class BoolRleEncoder {
  public:
    // `max_run` bounds the runs written; it is lowered only to test the splitting.
    explicit BoolRleEncoder(uint64_t max_run = kMaxRunLength) : max_run_(max_run) {}

    void push(bool value);
    Bytes finish() &&;

  private:
    uint64_t max_run_;
    Bytes out_;
    bool value_ = false;
    uint64_t length_ = 0;
};

class BoolRleDecoder {
  public:
    explicit BoolRleDecoder(ByteSpan bytes) : reader_(bytes) {}

    // Strict: the column ends where the input ends; a malformed length is an error.
    ColumnarResult<std::optional<bool>> next() { return read(true); }
    // Lenient: any length that cannot be read ends the column.
    ColumnarResult<std::optional<bool>> try_next() { return read(false); }
    // Exactly n flags (fewer is an error). Reserves room for at most kPresizeValues ahead.
    ColumnarResult<Taken<bool>> take_n(size_t n);

  private:
    ColumnarResult<std::optional<bool>> read(bool strict);

    ByteReader reader_;
    uint64_t owed_ = 0;
    bool value_ = true;  // flipped before the first run, which is of false
};

}  // namespace vorn::columnar
