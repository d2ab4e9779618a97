// InternalString: the engine's immutable text for recurring names (root container names, map
// keys, style keys, commit origins). A text of up to 7 bytes lives inside the 8-byte handle;
// a longer one is stored once per process in a global intern set and shared by every handle.
// Handles are cheap to copy and compare by their text; any thread may use them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vorn/common/debug.h"
#include "vorn/common/key_hasher.h"

namespace vorn {

class InternalString {
public:
    InternalString() : raw_(1) {}  // the empty text, inline
    explicit InternalString(std::string_view text);
    static InternalString from_str(std::string_view text) { return InternalString(text); }

    InternalString(const InternalString& other) : raw_(other.raw_) {
        if (!is_inline()) retain();
    }
    InternalString(InternalString&& other) noexcept : raw_(other.raw_) { other.raw_ = 1; }
    InternalString& operator=(const InternalString& other);
    InternalString& operator=(InternalString&& other) noexcept;
    // Most handles are inline: they leave without a call.
    ~InternalString() {
        if (!is_inline()) release();
    }

    std::string_view as_str() const;
    std::string str() const { return std::string(as_str()); }
    size_t size() const { return as_str().size(); }
    bool empty() const { return as_str().empty(); }
    bool is_inline() const { return (raw_ & 0x0F) == 1; }

    // The 8 bytes of an inline handle: byte 0 is length * 16 + 1, then the text, zero-filled.
    std::optional<std::array<uint8_t, 8>> inline_form() const;
    // Whether two shared handles refer to the same entry of the intern set.
    bool shares_entry_with(const InternalString& other) const {
        return !is_inline() && raw_ == other.raw_;
    }
    // Number of entries in the global intern set (a diagnostic).
    static size_t interned_count();

    friend bool operator==(const InternalString& a, const InternalString& b) {
        return a.raw_ == b.raw_ || a.as_str() == b.as_str();
    }
    friend bool operator==(const InternalString& a, std::string_view b) { return a.as_str() == b; }
    friend auto operator<=>(const InternalString& a, const InternalString& b) {
        return a.as_str() <=> b.as_str();
    }

    struct Entry;  // an entry of the intern set, private to internal_string.cpp

private:
    Entry* entry() const { return reinterpret_cast<Entry*>(raw_); }
    // The shared entry's count, up by one; down by one, the entry going with its last holder.
    void retain();
    void release();

    // Inline form as above, or a pointer to an entry (8-byte aligned, so its low nibble is 0).
    uintptr_t raw_;
};

inline void hash_key(KeyHasher& h, const InternalString& s) {
    h.write_text(s.as_str());
}
void debug_fmt(DebugOut& out, const InternalString& s);

}  // namespace vorn

// The display text is the text itself; width and alignment apply as for any text.
template <>
struct fmt::formatter<vorn::InternalString> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const vorn::InternalString& s, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(s.as_str(), ctx);
    }
};
