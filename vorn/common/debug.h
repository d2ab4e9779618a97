// Debug forms: the one-line (or, on request, multi-line "alternate") text that names an engine
// value and shows its contents. A type takes part by declaring, next to itself,
//     void debug_fmt(DebugOut& out, const T& value);
// Most types build the derived shapes below (record, tuple, list, map); a few write their own
// text. Plain values the caller owns; no shared state, safe on any thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

enum class HexDebug : uint8_t { None, Lower, Upper };

class DebugOut {
public:
    explicit DebugOut(std::string& buf, bool alternate = false, HexDebug hex = HexDebug::None)
        : buf_(buf), alternate_(alternate), hex_(hex) {}

    bool alternate() const { return alternate_; }
    HexDebug hex() const { return hex_; }

    DebugOut& write(std::string_view text) {
        buf_.append(text);
        return *this;
    }
    // Writes the debug form of `value`.
    template <class T>
    DebugOut& value(const T& value);
    // The debug form of `value` with this sink's options, as a separate text.
    template <class T>
    std::string render(const T& value) const;

private:
    std::string& buf_;
    bool alternate_;
    HexDebug hex_;
};

// Name { a: 1, b: 2 }; the name alone when there are no fields.
class DebugStruct {
public:
    DebugStruct(DebugOut& out, std::string_view name) : out_(out) { out_.write(name); }
    template <class T>
    DebugStruct& field(std::string_view name, const T& value) {
        return entry(name, out_.render(value));
    }
    // A field whose value text is already rendered (custom forms embedded in derived ones).
    DebugStruct& entry(std::string_view name, std::string_view rendered);
    void finish();

private:
    DebugOut& out_;
    bool has_fields_ = false;
};

// Name(a, b); the name alone when there are no fields.
class DebugTuple {
public:
    DebugTuple(DebugOut& out, std::string_view name) : out_(out) { out_.write(name); }
    template <class T>
    DebugTuple& field(const T& value) {
        return entry(out_.render(value));
    }
    DebugTuple& entry(std::string_view rendered);
    void finish();

private:
    DebugOut& out_;
    bool has_fields_ = false;
};

// [a, b] for lists, {a, b} for sets.
class DebugList {
public:
    DebugList(DebugOut& out, std::string_view open = "[", std::string_view close = "]")
        : out_(out), close_(close) {
        out_.write(open);
    }
    template <class T>
    DebugList& item(const T& value) {
        return entry(out_.render(value));
    }
    DebugList& entry(std::string_view rendered);
    void finish();

private:
    DebugOut& out_;
    std::string_view close_;
    bool has_items_ = false;
};

// {k: v, k2: v2}
class DebugMap {
public:
    explicit DebugMap(DebugOut& out) : out_(out) { out_.write("{"); }
    template <class K, class V>
    DebugMap& item(const K& key, const V& value) {
        return entry(out_.render(key), out_.render(value));
    }
    DebugMap& entry(std::string_view key, std::string_view value);
    void finish();

private:
    DebugOut& out_;
    bool has_items_ = false;
};

// The unit value, printed ().
struct Unit {
    bool operator==(const Unit&) const = default;
};

// Forms of plain values.
void debug_fmt(DebugOut& out, bool value);
void debug_fmt(DebugOut& out, double value);
void debug_fmt(DebugOut& out, std::string_view text);
void debug_fmt(DebugOut& out, Unit);
void debug_integer(DebugOut& out, uint64_t magnitude, bool negative, int bits);

template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) void debug_fmt(DebugOut& out, T value) {
    if constexpr (std::is_signed_v<T>) {
        if (out.hex() == HexDebug::None && value < 0) {
            debug_integer(out, uint64_t(0) - static_cast<uint64_t>(value), true, sizeof(T) * 8);
            return;
        }
    }
    debug_integer(out, static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value)), false,
                  sizeof(T) * 8);
}
inline void debug_fmt(DebugOut& out, const std::string& text) {
    debug_fmt(out, std::string_view(text));
}
inline void debug_fmt(DebugOut& out, const char* text) {
    debug_fmt(out, std::string_view(text));
}

template <class T>
void debug_fmt(DebugOut& out, const std::optional<T>& value);
template <class T>
void debug_fmt(DebugOut& out, const std::vector<T>& values);
template <class T, size_t N>
void debug_fmt(DebugOut& out, std::span<T, N> values);
template <class A, class B>
void debug_fmt(DebugOut& out, const std::pair<A, B>& pair);
template <class K, class V, class C>
void debug_fmt(DebugOut& out, const std::map<K, V, C>& map);

// A byte buffer: b"k\x01".
void debug_bytes(DebugOut& out, std::span<const uint8_t> bytes);

template <class T>
void debug_fmt(DebugOut& out, const std::optional<T>& value) {
    if (!value) {
        out.write("None");
        return;
    }
    DebugTuple(out, "Some").field(*value).finish();
}

template <class T, size_t N>
void debug_fmt(DebugOut& out, std::span<T, N> values) {
    DebugList list(out);
    for (const auto& v : values)
        list.item(v);
    list.finish();
}

template <class T>
void debug_fmt(DebugOut& out, const std::vector<T>& values) {
    debug_fmt(out, std::span<const T>(values));
}

template <class A, class B>
void debug_fmt(DebugOut& out, const std::pair<A, B>& pair) {
    DebugTuple(out, "").field(pair.first).field(pair.second).finish();
}

template <class K, class V, class C>
void debug_fmt(DebugOut& out, const std::map<K, V, C>& map) {
    DebugMap m(out);
    for (const auto& [k, v] : map)
        m.item(k, v);
    m.finish();
}

template <class T>
DebugOut& DebugOut::value(const T& v) {
    debug_fmt(*this, v);
    return *this;
}

template <class T>
std::string DebugOut::render(const T& v) const {
    std::string text;
    DebugOut nested(text, alternate_, hex_);
    debug_fmt(nested, v);
    return text;
}

// The debug form of a value: compact, alternate (multi-line) or with hexadecimal integers.
template <class T>
std::string debug(const T& value, bool alternate = false, HexDebug hex = HexDebug::None) {
    std::string text;
    DebugOut out(text, alternate, hex);
    debug_fmt(out, value);
    return text;
}

template <class T>
std::string debug_alt(const T& value) {
    return debug(value, true);
}

}  // namespace vorn
