// Run-length columns: runs of equal values and literal runs of differing ones, for the element
// types the engine stores (u8 as raw bytes, u32 and u64 as LEB128, i128 as zigzag LEB128).
// Encoders and decoders are plain values owned by one caller.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/columnar/columnar_error.h"
#include "vorn/columnar/limits.h"
#include "vorn/common/bytes.h"
#include "vorn/common/leb128.h"

namespace vorn::columnar {

template <class T>
concept RleElement = std::same_as<T, uint8_t> || std::same_as<T, uint32_t> ||
    std::same_as<T, uint64_t> || std::same_as<T, i128>;

// What take_n hands back: the values and the bytes after the last one read.
template <class T>
struct Taken {
    std::vector<T> values;
    ByteSpan rest;
};

// Byte form: a sequence of runs with no count and no terminator. Each run starts with a
// zigzag LEB128 signed header h: h > 0 is one value standing for h equal values, h = -k is a
// literal run of k values written one after another.
//
//     [5, 5, 5, 7]  ->  06 05 | 01 07
//
// The same values always give the same bytes; runs longer than kMaxRunLength are split.
template <RleElement T>
class RleEncoder {
  public:
    // `max_run` bounds the runs written; it is lowered only to test the splitting.
    explicit RleEncoder(uint64_t max_run = kMaxRunLength) : max_run_(max_run) {}

    void push(T value);
    // The bytes; the encoder is spent.
    Bytes finish() &&;

  private:
    enum class State : uint8_t { Empty, LoneValue, Run, LiteralRun };
    void write_run(T value, uint64_t count);
    void write_literal();

    uint64_t max_run_;
    Bytes out_;
    State state_ = State::Empty;
    T value_{};               // the lone value, the run's value or a literal run's last value
    uint64_t count_ = 0;      // Run only
    std::vector<T> pending_;  // LiteralRun only: the values before value_
};

template <RleElement T>
class RleDecoder {
  public:
    explicit RleDecoder(ByteSpan bytes) : reader_(bytes) {}

    // Strict: the column ends where the input ends, also inside a run header; a malformed
    // header is an error.
    ColumnarResult<std::optional<T>> next();
    // Lenient: any header that cannot be read ends the column.
    ColumnarResult<std::optional<T>> try_next();
    // Exactly n values (fewer is an error); values still owed by the last run are dropped.
    // Reserves room for at most kPresizeValues values ahead: n may come from the input.
    ColumnarResult<Taken<T>> take_n(size_t n);

  private:
    enum class HeaderMode : uint8_t { Strict, Lenient, Counted };
    ColumnarResult<std::optional<T>> read(HeaderMode mode, size_t n);

    ByteReader reader_;
    uint64_t remaining_ = 0;
    bool literal_ = false;
    std::optional<T> last_;
};

extern template class RleEncoder<uint8_t>;
extern template class RleEncoder<uint32_t>;
extern template class RleEncoder<uint64_t>;
extern template class RleEncoder<i128>;
extern template class RleDecoder<uint8_t>;
extern template class RleDecoder<uint32_t>;
extern template class RleDecoder<uint64_t>;
extern template class RleDecoder<i128>;

// RleDecodeError("The elements of decoder is less than n(<n>)").
ColumnarError fewer_than_n(size_t n);
// RleDecodeError("decode Rle count is too large : <count>").
ColumnarError count_too_large(uint64_t count);

}  // namespace vorn::columnar
