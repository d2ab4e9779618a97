/*
 * Run-length coding of a column of values. The stream is a sequence of runs, each opened by a
 * zigzag varint header: a positive n is followed by one value that stands for n, a negative n by
 * that many separate values. The encoder holds back its latest value until the next push shows
 * which kind of run it belongs to, so finish() must be called to get the rest out. The decoder
 * keeps the state of the current run between calls, and next, try_next and take_n share one read
 * that differs only in how it treats a missing header.
 */
#include "vorn/columnar/rle.h"

#include <algorithm>

#include "vorn/columnar/limits.h"

namespace vorn::columnar {

namespace {

// A byte is written raw, not as a varint: 200 takes the one byte C8. read_element has to mirror
// each of these overloads.
void write_element(Bytes& out, uint8_t value) {
    out.push_back(value);
}
void write_element(Bytes& out, uint32_t value) {
    write_leb128(out, value);
}
void write_element(Bytes& out, uint64_t value) {
    write_leb128(out, value);
}
// Zigzag keeps small negative values short: -1 becomes 1 and takes one byte.
void write_element(Bytes& out, i128 value) {
    write_leb128_u128(out, zigzag_encode128(value));
}

template <RleElement T>
SerialResult<T> read_element(ByteReader& in) {
    if constexpr (std::same_as<T, uint8_t>) {
        return in.read_u8();
    } else if constexpr (std::same_as<T, uint32_t>) {
        return read_leb128_u32(in);
    } else if constexpr (std::same_as<T, uint64_t>) {
        return read_leb128_u64(in);
    } else {
        return zigzag_decode128(TRY(read_leb128_u128(in)));
    }
}

}  // namespace

ColumnarError count_too_large(uint64_t count) {
    return ColumnarError::RleDecodeError{fmt::format("decode Rle count is too large : {}", count)};
}

// The number reported is the whole amount asked of take_n, not how many values were lacking.
ColumnarError fewer_than_n(size_t n) {
    return ColumnarError::RleDecodeError{
        fmt::format("The elements of decoder is less than n({})", n)};
}

// value_ is the latest value, not yet written; count_ includes it, while pending_ does not.
// Pushing 5, 5, 5, 7 goes through LoneValue and Run, writes 06 05 when 7 arrives, and finish()
// adds 01 07.
template <RleElement T>
void RleEncoder<T>::push(T value) {
    switch (state_) {
        case State::Empty:
            state_ = State::LoneValue;
            value_ = value;
            return;
        case State::LoneValue:
            if (value_ == value) {
                state_ = State::Run;
                count_ = 2;
            } else {
                state_ = State::LiteralRun;
                pending_.push_back(value_);
                value_ = value;
            }
            return;
        case State::Run:
            if (value_ == value && count_ < max_run_) {
                ++count_;
            } else {
                // Also reached by an equal value when the run is full; that value then starts a
                // new run.
                write_run(value_, count_);
                state_ = State::LoneValue;
                value_ = value;
            }
            return;
        case State::LiteralRun:
            // The repeated value was held out of pending_, so it can move into the new run.
            // Pushing 1, 2, 2 writes the literal 01 01 and leaves a run of two 2s. pending_ is
            // never empty in this state, so no header of 0 is written, which the decoder would
            // reject.
            if (value_ == value) {
                write_literal();
                state_ = State::Run;
                count_ = 2;
                return;
            }
            // pending_ plus the last value must stay a readable literal run.
            if (pending_.size() + 1 == max_run_) write_literal();
            pending_.push_back(value_);
            value_ = value;
            return;
    }
}

// An encoder that got no values returns no bytes, which next() reads as the end of the column;
// there is no end marker.
template <RleElement T>
Bytes RleEncoder<T>::finish() && {
    switch (state_) {
        case State::Empty:
            break;
        case State::LoneValue:
            pending_.push_back(value_);
            write_literal();
            break;
        case State::Run:
            write_run(value_, count_);
            break;
        case State::LiteralRun:
            pending_.push_back(value_);
            write_literal();
            break;
    }
    return std::move(out_);
}

template <RleElement T>
void RleEncoder<T>::write_run(T value, uint64_t count) {
    // A count of 3 gives the header 6, while three literal values give 5, from -3.
    write_leb128(out_, zigzag_encode(static_cast<int64_t>(count)));
    write_element(out_, value);
}

template <RleElement T>
void RleEncoder<T>::write_literal() {
    write_leb128(out_, zigzag_encode(-static_cast<int64_t>(pending_.size())));
    for (const T& v : pending_)
        write_element(out_, v);
    pending_.clear();
}

template <RleElement T>
ColumnarResult<std::optional<T>> RleDecoder<T>::next() {
    return read(HeaderMode::Strict, 0);
}

template <RleElement T>
ColumnarResult<std::optional<T>> RleDecoder<T>::try_next() {
    return read(HeaderMode::Lenient, 0);
}

// The rest starts after the last byte read, even inside a run: for 06 05 01 07 and n = 2 the
// values are 5, 5 and the rest is 01 07. With n = 0 nothing is read.
template <RleElement T>
ColumnarResult<Taken<T>> RleDecoder<T>::take_n(size_t n) {
    Taken<T> out;
    out.values.reserve(std::min(n, kPresizeValues));
    for (size_t i = 0; i < n; ++i) {
        // Counted mode never reports the end of the column: it fails instead.
        out.values.push_back(*TRY(read(HeaderMode::Counted, n)));
    }
    out.rest = reader_.rest();
    return out;
}

template <RleElement T>
ColumnarResult<std::optional<T>> RleDecoder<T>::read(HeaderMode mode, size_t n) {
    if (remaining_ == 0) {
        const auto header = read_leb128_u64(reader_);
        if (!header) {
            switch (mode) {
                case HeaderMode::Lenient:
                    return std::nullopt;
                case HeaderMode::Strict:
                    if (header.error() == SerialErrorKind::UnexpectedEnd) return std::nullopt;
                    return std::unexpected(header.error());
                case HeaderMode::Counted:
                    return std::unexpected(fewer_than_n(n));
            }
        }
        const int64_t h = zigzag_decode(*header);
        if (h == 0) return std::unexpected(ColumnarError::RleDecodeError{"Invalid count"});
        if (h < 0) {
            // Negating in unsigned arithmetic avoids overflow for the lowest int64_t, which
            // becomes 2^63 and fails the limit below.
            const uint64_t k = uint64_t(0) - static_cast<uint64_t>(h);
            if (k > kMaxRunLength) return std::unexpected(count_too_large(k));
            remaining_ = k;
            literal_ = true;
        } else {
            const uint64_t k = static_cast<uint64_t>(h);
            if (k > kMaxRunLength) return std::unexpected(count_too_large(k));
            // Read before remaining_ is set, so that a failure here does not leave an open run
            // with no value of its own to repeat.
            last_ = TRY(read_element<T>(reader_));
            remaining_ = k;
            literal_ = false;
        }
    }
    --remaining_;
    // Literal values are read one per call, so a malformed one fails only when it is reached.
    if (literal_) return TRY(read_element<T>(reader_));
    return *last_;
}

// The template bodies live here, so a further element type needs its own lines here as well as a
// write_element overload and a read_element branch.
template class RleEncoder<uint8_t>;
template class RleEncoder<uint32_t>;
template class RleEncoder<uint64_t>;
template class RleEncoder<i128>;
template class RleDecoder<uint8_t>;
template class RleDecoder<uint32_t>;
template class RleDecoder<uint64_t>;
template class RleDecoder<i128>;

}  // namespace vorn::columnar
