// Delta-of-delta columns: a bit-packed code for integer sequences whose step rarely changes.
// The reader must be told how many values to read. Plain values owned by one caller.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/columnar/columnar_error.h"
#include "vorn/columnar/rle.h"

namespace vorn::columnar {

// Byte form:
//
//     +------+------------------+-----------+------------------------------+
//     | 0|1  | [zigzag LEB128   | last-byte | bit stream, MSB first:       |
//     |      |  head]           | bit count | one code per value after the |
//     |      |                  | (0..8)    | head, zero-padded            |
//     +------+------------------+-----------+------------------------------+
//
// Each code holds dod = (delta - previous delta):
//     0                      dod = 0
//     10    + 7 bits         dod + 63          (-63 .. 64)
//     110   + 9 bits         dod + 255         (-255 .. 256)
//     1110  + 12 bits        dod + 2047        (-2047 .. 2048)
//     11110 + 21 bits        dod + 1048575     (-1048575 .. 1048576)
//     11111 + 64 bits        dod, two's complement
//
//     [100, 101, 102, 104]  ->  01 C8 01 | 03 | A0 28 00
class DeltaOfDeltaEncoder {
  public:
    // Fails with RleEncodeError when the delta or the delta of deltas overflows 64 bits; the
    // encoder is then left as it was, apart from counting as having written bits.
    ColumnarResult<void> push(int64_t value);
    Bytes finish() &&;

  private:
    void write_bits(uint64_t bits, int count);

    std::optional<int64_t> head_;
    std::vector<uint64_t> words_{0};
    int used_ = 0;  // bits used in words_.back()
    bool has_bits_ = false;
    int64_t previous_ = 0;
    int64_t previous_delta_ = 0;
};

class DeltaOfDeltaDecoder {
  public:
    // Reads the head and the last-byte bit count; the bit stream is read by take_n. Bytes
    // after the stream stay in the slice and come back as take_n's rest.
    static ColumnarResult<DeltaOfDeltaDecoder> create(ByteSpan bytes);

    // n values, each within 0..4294967295; the rest starts after the last byte touched.
    // Reserves room for at most kPresizeValues values ahead.
    ColumnarResult<Taken<uint32_t>> take_n(size_t n);
    // The same for columns of signed 64-bit values (timestamps).
    ColumnarResult<Taken<int64_t>> take_n_i64(size_t n);

  private:
    template <class T>
    ColumnarResult<Taken<T>> take_values(size_t n);
    DeltaOfDeltaDecoder(std::optional<int64_t> head, ByteSpan bits, uint8_t last_bits)
        : head_(head), bits_(bits), last_bits_(last_bits) {}
    std::optional<uint64_t> read_bits(int count);

    std::optional<int64_t> head_;
    ByteSpan bits_;
    uint8_t last_bits_;
    size_t index_ = 0;
    int offset_ = 0;  // bits of bits_[index_] already taken
    int64_t value_ = 0;
    int64_t delta_ = 0;
};

}  // namespace vorn::columnar
