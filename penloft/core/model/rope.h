// Rope: the text of a text node, counted in Unicode scalar values. Copies share one immutable
// UTF-8 buffer, so a document copies cheaply. Plain value.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace penloft::core {

class Rope {
public:
    Rope() = default;
    // `utf8` must be valid UTF-8.
    explicit Rope(std::string utf8);

    std::string_view str() const { return utf8_ ? std::string_view(*utf8_) : std::string_view(); }
    size_t char_count() const { return chars_; }
    bool empty() const { return chars_ == 0; }
    // The byte offset of character `index`; the byte length at or past the end.
    size_t byte_offset(size_t index) const;
    // Characters [start, end), both clamped to the text.
    std::string_view slice(size_t start, size_t end) const;

    bool operator==(const Rope& other) const { return str() == other.str(); }

private:
    std::shared_ptr<const std::string> utf8_;
    size_t chars_ = 0;
};

// Unicode scalar values in valid UTF-8: the bytes that are not continuation bytes.
size_t utf8_char_count(std::string_view utf8);

}  // namespace penloft::core
