// Bytes of an RTF text under its code page ("\ansicpg") as characters. Code page 1252 is built
// in; others come from the system's converters, double-byte ones taking a lead and a trail byte.
// A code page the system does not know reads each byte as the code point of its value.
// One per reading; not shared between threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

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
    // The character the byte completes, or none while a double-byte lead waits for its trail.
    std::optional<char32_t> feed(uint8_t byte);

private:
    // Per byte: its character, or `lead` for a double-byte lead.
    static constexpr char32_t lead = 0xFFFFFFFF;
    char32_t pair(uint8_t first, uint8_t second) const;
    int64_t number_;
    // Kept for double-byte pairs.
    std::unique_ptr<Converter> converter_;
    std::array<char32_t, 256> table_{};
    std::optional<uint8_t> pending_lead_;
};

}  // namespace penloft::core::rtf
