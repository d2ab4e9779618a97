// Helpers shared by the columnar tests: encoding a list of values with one strategy, pulling
// every value out of a decoder, and printing columnar errors in failure messages.
#pragma once

#include <ostream>
#include <vector>

#include "vorn/columnar/bool_rle.h"
#include "vorn/columnar/columnar_error.h"
#include "vorn/columnar/delta_of_delta.h"
#include "vorn/columnar/delta_rle.h"
#include "vorn/columnar/rle.h"

namespace vorn::columnar {

inline void PrintTo(const ColumnarError& error, std::ostream* out) {
    *out << debug(error);
}

namespace test {

template <class T>
Bytes rle(const std::vector<T>& values, uint64_t max_run = kMaxRunLength) {
    RleEncoder<T> encoder(max_run);
    for (const T& v : values)
        encoder.push(v);
    return std::move(encoder).finish();
}

template <class T>
Bytes delta(const std::vector<T>& values) {
    DeltaRleEncoder encoder;
    for (const T& v : values)
        encoder.push(v);
    return std::move(encoder).finish();
}

inline Bytes bools(const std::vector<bool>& values, uint64_t max_run = kMaxRunLength) {
    BoolRleEncoder encoder(max_run);
    for (bool v : values)
        encoder.push(v);
    return std::move(encoder).finish();
}

// Values that must all push: an overflow here is a broken test.
inline Bytes dod(const std::vector<int64_t>& values) {
    DeltaOfDeltaEncoder encoder;
    for (int64_t v : values) {
        if (!encoder.push(v)) ADD_FAILURE() << "push failed for " << v;
    }
    return std::move(encoder).finish();
}

// Every value up to the end of the column, or the first error.
template <class Decoder, class Pull>
auto pull_all(Decoder decoder, Pull pull) {
    using T = typename decltype(pull(decoder))::value_type::value_type;
    ColumnarResult<std::vector<T>> out = std::vector<T>{};
    while (true) {
        auto next = pull(decoder);
        if (!next) return ColumnarResult<std::vector<T>>(std::unexpected(next.error()));
        if (!*next) return out;
        out->push_back(**next);
    }
}

template <class Decoder>
auto strict(Decoder decoder) {
    return pull_all(std::move(decoder), [](Decoder& d) { return d.next(); });
}
template <class Decoder>
auto lenient(Decoder decoder) {
    return pull_all(std::move(decoder), [](Decoder& d) { return d.try_next(); });
}

inline Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes to_bytes(ByteSpan span) {
    return Bytes(span.begin(), span.end());
}

// f applied to the value of a result, the error passed on.
template <class T, class Error, class F>
auto map_value(const Result<T, Error>& result, F f) -> Result<decltype(f(*result)), Error> {
    if (!result) return std::unexpected(result.error());
    return f(*result);
}

}  // namespace test
}  // namespace vorn::columnar
