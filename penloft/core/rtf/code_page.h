// Bytes of an RTF text under its code page ("\ansicpg") as characters. Code page 1252 is built
// in, and so is 65001 (UTF-8, an invalid sequence U+FFFD); others come from the system's
// converters, double-byte ones taking a lead and a trail byte.
// A code page the system does not know reads each byte as the code point of its value.
// One per reading; not shared between threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace penloft::core::rtf {

// Bytes 0x80 to 0x9F by Windows-1252; its five unassigned bytes and all others as their value.
char32_t windows_1252(uint8_t byte);

class Converter;

class CodePage {
public:
    explicit CodePage(int64_t number = 1252);
    ~CodePage();
    CodePage(CodePage&&) noexcept;
    CodePage& operator=(CodePage&&) noexcept;
    int64_t number() const { return number_; }
    // The characters the byte completes: none while a double-byte lead or a UTF-8 sequence
    // waits for more, two where a UTF-8 sequence cut short gives U+FFFD before the byte's own.
    // Valid until the next call.
    std::u32string_view feed(uint8_t byte);

private:
    // Per byte: its character, or `lead` for a double-byte lead.
    static constexpr char32_t lead = 0xFFFFFFFF;
    char32_t pair(uint8_t first, uint8_t second) const;
    int64_t number_;
    // Kept for double-byte pairs.
    std::unique_ptr<Converter> converter_;
    std::array<char32_t, 256> table_{};
    std::optional<uint8_t> pending_lead_;
    // Of a UTF-8 sequence under code page 65001: the bits so far and the bytes still to come.
    char32_t utf8_bits_ = 0;
    int utf8_left_ = 0;
    std::u32string_view feed_utf8(uint8_t byte);
    std::optional<char32_t> feed_single(uint8_t byte);
    // What the last call completed.
    std::u32string out_;
};

}  // namespace penloft::core::rtf
