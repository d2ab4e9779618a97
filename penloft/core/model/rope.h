// Rope: the text of a text node, counted in Unicode scalar values. Copies share one immutable
// UTF-8 buffer, so a document copies cheaply. Plain value.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "vorn/common/shared_cell.h"

namespace penloft::core {

class Rope {
public:
    Rope() = default;
    // `utf8` must be valid UTF-8.
    explicit Rope(std::string utf8);
    // The three one after another, copied once; together valid UTF-8.
    static Rope spliced(std::string_view before, std::string_view inserted, std::string_view after);
    Rope(const Rope& other) noexcept = default;
    Rope(Rope&& other) noexcept
        : block_(std::move(other.block_)), chars_(std::exchange(other.chars_, 0)) {}
    Rope& operator=(const Rope& other) noexcept {
        Rope(other).swap(*this);
        return *this;
    }
    Rope& operator=(Rope&& other) noexcept {
        Rope(std::move(other)).swap(*this);
        return *this;
    }
    ~Rope() = default;
    void swap(Rope& other) noexcept {
        std::swap(block_, other.block_);
        std::swap(chars_, other.chars_);
    }

    std::string_view str() const {
        return block_ ? std::string_view(block_->bytes(), block_->size) : std::string_view();
    }
    size_t char_count() const { return chars_; }
    bool empty() const { return chars_ == 0; }
    // The byte offset of character `index`; the byte length at or past the end.
    size_t byte_offset(size_t index) const;
    // Characters [start, end), both clamped to the text.
    std::string_view slice(size_t start, size_t end) const;

    bool operator==(const Rope& other) const { return str() == other.str(); }

private:
    // The holders' count, the length and the bytes in one allocation: a document of many short
    // paragraphs holds a text apiece, where a shared string would cost a control block and a
    // string object around the bytes of each.
    struct Block {
        std::atomic<uint32_t> holders;
        size_t size;
        char* bytes() { return reinterpret_cast<char*>(this + 1); }
    };

    vorn::SharedCell<Block> block_;
    size_t chars_ = 0;
};

// Unicode scalar values in valid UTF-8: the bytes that are not continuation bytes.
size_t utf8_char_count(std::string_view utf8);

}  // namespace penloft::core
