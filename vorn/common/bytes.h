// Byte buffers and the bounds-checked reader that every decoder of the engine reads through.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vorn/common/result.h"

namespace vorn {

using Bytes = std::vector<uint8_t>;
using ByteSpan = std::span<const uint8_t>;

// Failure kinds of the engine's compact varint serialisation.
enum class SerialErrorKind : uint8_t {
    UnexpectedEnd,      // the input ended before the value was complete
    BadVarint,          // a varint longer than its width allows, or holding bits beyond it
    BadOption,          // an optional value's tag is neither 0 nor 1
    SerializeCustom,    // a caller's failure while writing
    DeserializeCustom,  // a caller's failure while reading (a record short of fields, ...)
    BadBool,            // a boolean byte other than 0 or 1
    BadUtf8,            // a text that is not UTF-8
};

std::string_view message(SerialErrorKind kind);
std::string_view debug_name(SerialErrorKind kind);

template <class T>
using SerialResult = Result<T, SerialErrorKind>;

// Reads from the front of a borrowed byte slice. Never reads past its end: every read checks
// first and fails with UnexpectedEnd, leaving the position where it was.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(ByteSpan bytes) : bytes_(bytes) {}

    size_t position() const { return pos_; }
    size_t remaining() const { return bytes_.size() - pos_; }
    bool empty() const { return pos_ == bytes_.size(); }
    ByteSpan rest() const { return bytes_.subspan(pos_); }

    SerialResult<uint8_t> read_u8() {
        if (empty()) return std::unexpected(SerialErrorKind::UnexpectedEnd);
        return bytes_[pos_++];
    }
    // The next n bytes as one borrowed slice.
    SerialResult<ByteSpan> take(size_t n) {
        if (n > remaining()) return std::unexpected(SerialErrorKind::UnexpectedEnd);
        ByteSpan out = bytes_.subspan(pos_, n);
        pos_ += n;
        return out;
    }

private:
    ByteSpan bytes_;
    size_t pos_ = 0;
};

inline ByteSpan as_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
inline std::string_view as_text(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(ByteSpan bytes);

}  // namespace vorn
