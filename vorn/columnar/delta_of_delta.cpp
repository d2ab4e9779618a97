/*
 * Codes integers by how much their step changes, and rebuilds them by adding up twice. The encoder
 * keeps the first value apart as the head, turns each later one into a variable-length bit code,
 * and collects the codes in 64-bit words that finish writes out as bytes. The decoder mirrors
 * this: create parses the header, then take_values pulls codes through read_bits and updates the
 * running delta and value. That state lives in the decoder, so a second take continues where the
 * first one stopped.
 */
#include "vorn/columnar/delta_of_delta.h"

#include <algorithm>

#include "vorn/columnar/limits.h"

namespace vorn::columnar {

namespace {

// The decoder's side of the ranges in push: each bias here is the negative of the offset added
// there, so the two must change together.
struct CodeClass {
    int payload_bits;
    int64_t bias;  // dod = payload + bias
};

// Indexed by the number of 1 bits after the leading 1 of a non-zero code.
constexpr CodeClass kClasses[] = {
    {7, -63}, {9, -255}, {12, -2047}, {21, -1048575}, {64, 0},
};

// Adds through unsigned because signed overflow is undefined, while a decoded stream may hold any
// dod. INT64_MAX + 1 gives INT64_MIN.
int64_t wrapping_add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace

ColumnarResult<void> DeltaOfDeltaEncoder::push(int64_t value) {
    if (!head_) {
        // previous_delta_ stays 0 here, so the second value's dod is its whole delta: 100 then 101
        // gives 1.
        head_ = value;
        previous_ = value;
        return {};
    }
    has_bits_ = true;
    int64_t delta;
    if (__builtin_sub_overflow(value, previous_, &delta)) {
        return std::unexpected(ColumnarError::RleEncodeError{"delta overflow 64 bits"});
    }
    int64_t dod;
    if (__builtin_sub_overflow(delta, previous_delta_, &dod)) {
        return std::unexpected(ColumnarError::RleEncodeError{"delta of delta overflow 64 bits"});
    }
    // Updated only after both overflow checks, so a failed push leaves the next delta measured
    // from the last accepted value.
    previous_ = value;
    previous_delta_ = delta;
    if (dod == 0) {
        write_bits(0b0, 1);
    } else if (dod >= -63 && dod <= 64) {
        write_bits(0b10, 2);
        // The offset maps the range onto unsigned 7-bit payloads: -63 becomes 0 and 64 becomes
        // 127. The wider classes work the same way.
        write_bits(static_cast<uint64_t>(dod + 63), 7);
    } else if (dod >= -255 && dod <= 256) {
        write_bits(0b110, 3);
        write_bits(static_cast<uint64_t>(dod + 255), 9);
    } else if (dod >= -2047 && dod <= 2048) {
        write_bits(0b1110, 4);
        write_bits(static_cast<uint64_t>(dod + 2047), 12);
    } else if (dod >= -1048575 && dod <= 1048576) {
        write_bits(0b11110, 5);
        write_bits(static_cast<uint64_t>(dod + 1048575), 21);
    } else {
        write_bits(0b11111, 5);
        write_bits(static_cast<uint64_t>(dod), 64);
    }
    return {};
}

// Appends the low `count` bits, 1 to 64 of them, highest first. Words fill from the top down.
void DeltaOfDeltaEncoder::write_bits(uint64_t bits, int count) {
    // A shift by 64 would be undefined, so a full-width value skips the mask.
    if (count < 64) bits &= (uint64_t(1) << count) - 1;
    // A new word is started only when there are bits for it, so the last word is empty only when
    // the whole stream is. finish relies on this to count the bytes.
    if (used_ == 64) {
        words_.push_back(0);
        used_ = 0;
    }
    const int room = 64 - used_;
    if (count <= room) {
        words_.back() |= bits << (room - count);
        used_ += count;
        return;
    }
    // The high bits fill this word, the low ones start the next.
    const int low = count - room;
    words_.back() |= bits >> low;
    words_.push_back(bits << (64 - low));
    used_ = low;
}

Bytes DeltaOfDeltaEncoder::finish() && {
    Bytes out;
    if (head_) {
        out.push_back(1);
        write_leb128(out, zigzag_encode(*head_));
    } else {
        out.push_back(0);
    }
    const uint64_t total = (words_.size() - 1) * 64 + static_cast<uint64_t>(used_);
    // A stream that ends on a byte boundary reports 8, which keeps 0 for a stream without codes.
    // For 19 bits this gives 3, for 16 bits 8.
    const uint8_t last_bits = total % 8 != 0 ? total % 8 : (has_bits_ ? 8 : 0);
    out.push_back(last_bits);
    const auto write_word = [&](uint64_t word, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(word >> (56 - 8 * i)));
    };
    for (size_t i = 0; i + 1 < words_.size(); ++i)
        write_word(words_[i], 8);
    // Only the bytes in use are written: 19 bits take 3 bytes, an empty stream none.
    write_word(words_.back(), (used_ + 7) / 8);
    return out;
}

ColumnarResult<DeltaOfDeltaDecoder> DeltaOfDeltaDecoder::create(ByteSpan bytes) {
    ByteReader in(bytes);
    const uint8_t tag = TRY(in.read_u8());
    std::optional<int64_t> head;
    if (tag == 1) {
        head = zigzag_decode(TRY(read_leb128_u64(in)));
    } else if (tag != 0) {
        return std::unexpected(SerialErrorKind::BadOption);
    }
    const auto last_bits = in.read_u8();
    // A count above 8 would let the reader run past the last byte.
    if (!last_bits || *last_bits > 8) {
        return std::unexpected(ColumnarError::RleDecodeError{"Invalid DeltaOfDelta input"});
    }
    return DeltaOfDeltaDecoder(head, in.rest(), *last_bits);
}

// Takes `count` bits, highest first, or none at all: the length check comes before any state
// moves.
std::optional<uint64_t> DeltaOfDeltaDecoder::read_bits(int count) {
    if (index_ >= bits_.size()) return std::nullopt;
    // Leaves out the padding of the slice's final byte: 3 bytes with a last-byte count of 3 give
    // 24 - 5 = 19 bits.
    const int64_t available =
        8 * static_cast<int64_t>(bits_.size() - index_) - offset_ - (8 - last_bits_);
    if (count > available) return std::nullopt;
    uint64_t out = 0;
    while (count > 0) {
        const int left_in_byte = 8 - offset_;
        const int take = std::min(count, left_in_byte);
        // For 7 bits at offset 6, the first round takes the 2 low bits of this byte and the second
        // the 5 high bits of the next, shifted down by 3.
        const uint64_t chunk = (bits_[index_] >> (left_in_byte - take)) & ((1u << take) - 1);
        out = (out << take) | chunk;
        count -= take;
        offset_ += take;
        if (offset_ == 8) {
            ++index_;
            offset_ = 0;
        }
    }
    return out;
}

ColumnarResult<Taken<uint32_t>> DeltaOfDeltaDecoder::take_n(size_t n) {
    return take_values<uint32_t>(n);
}

ColumnarResult<Taken<int64_t>> DeltaOfDeltaDecoder::take_n_i64(size_t n) {
    return take_values<int64_t>(n);
}

template <class T>
ColumnarResult<Taken<T>> DeltaOfDeltaDecoder::take_values(size_t n) {
    Taken<T> out;
    out.values.reserve(std::min(n, kPresizeValues));
    for (size_t i = 0; i < n; ++i) {
        if (head_) {
            value_ = *head_;
            head_.reset();
        } else {
            const auto flag = read_bits(1);
            if (!flag) {
                return std::unexpected(ColumnarError::RleDecodeError{
                    fmt::format("The elements of decoder is less than n ({})", n)});
            }
            int64_t dod = 0;
            if (*flag == 1) {
                const auto cut_short = [] {
                    return std::unexpected(
                        ColumnarError::RleDecodeError{"DeltaOfDelta value is cut short"});
                };
                size_t ones = 0;
                // Stops at four ones because the widest class, 11111, has no closing 0; reading a
                // fifth bit would eat into its payload.
                while (ones < 4) {
                    const auto bit = read_bits(1);
                    if (!bit) return cut_short();
                    if (*bit == 0) break;
                    ++ones;
                }
                const CodeClass& code = kClasses[ones];
                const auto payload = read_bits(code.payload_bits);
                if (!payload) return cut_short();
                dod = wrapping_add(static_cast<int64_t>(*payload), code.bias);
            }
            // A dod of 0 repeats the last delta, so a steady sequence costs one bit per value.
            delta_ = wrapping_add(delta_, dod);
            value_ = wrapping_add(value_, delta_);
        }
        out.values.push_back(TRY(narrow_from_i128<T>(value_)));
    }
    // A partly read byte counts as used up: stopping at byte 2, bit 3 makes the rest start at byte
    // 3.
    out.rest = bits_.subspan(std::min(bits_.size(), index_ + (offset_ != 0 ? 1 : 0)));
    return out;
}

}  // namespace vorn::columnar
