// The values of a change block's ops: each op's row names a value kind and the values section
// holds its payload. OpValue is what the reader hands back (texts and bytes borrowed from the
// block); OwnedOpValue is the same with its own copies, the form in which an op of an unknown
// container kind keeps its value. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vorn/common/bytes.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/value.h"

namespace vorn {

// Kind codes 0-16; a byte whose low seven bits are 17-127 is Unknown and keeps its code.
enum class OpValueKind : uint8_t {
    Null,
    True,
    False,
    I64,
    F64,
    Str,
    Binary,
    ContainerIdx,
    DeleteEntry,
    DeleteRange,
    I32,
    Nested,
    StyleAnchor,
    IndexedMove,
    ElementMove,
    ElementSet,
    TreeMovePeer,
    Unknown,
};

// The kind of a row's value-type byte (its top bit ignored) and its seven-bit code.
struct OpValueKindCode {
    OpValueKind kind;
    uint8_t code;
};
OpValueKindCode op_value_kind_from_byte(uint8_t byte);

// The payloads of the kinds. Indexes of peers, keys and positions refer to the tables of the
// block the value was read from.
namespace op_value {

struct Null {
    bool operator==(const Null&) const = default;
};
struct True {
    bool operator==(const True&) const = default;
};
struct False {
    bool operator==(const False&) const = default;
};
struct I64 {
    int64_t value = 0;
    bool operator==(const I64&) const = default;
};
struct F64 {
    double value = 0;
    bool operator==(const F64&) const = default;
};
template <class Text>
struct Str {
    Text text;
    bool operator==(const Str&) const = default;
};
template <class Blob>
struct Binary {
    Blob bytes;
    bool operator==(const Binary&) const = default;
};
struct ContainerIdx {
    uint64_t index = 0;
    bool operator==(const ContainerIdx&) const = default;
};
struct DeleteEntry {
    bool operator==(const DeleteEntry&) const = default;
};
struct DeleteRange {
    bool operator==(const DeleteRange&) const = default;
};
struct I32 {
    int32_t value = 0;
    bool operator==(const I32&) const = default;
};
struct Nested {
    VornValue value;
    bool operator==(const Nested&) const = default;
};
struct StyleAnchor {
    uint8_t info = 0;
    uint32_t len = 0;
    InternalString key;
    VornValue value;
    bool operator==(const StyleAnchor&) const = default;
};
struct IndexedMove {
    uint64_t first = 0;
    uint64_t second = 0;
    std::optional<uint64_t> third;  // absent when the flag byte is set
    bool operator==(const IndexedMove&) const = default;
};
struct ElementMove {
    uint64_t from = 0;
    uint64_t peer_idx = 0;
    uint64_t lamport = 0;
    bool operator==(const ElementMove&) const = default;
};
struct ElementSet {
    uint64_t peer_idx = 0;
    uint32_t lamport = 0;
    VornValue value;
    bool operator==(const ElementSet&) const = default;
};
struct TreeParent {
    uint64_t peer_idx = 0;
    int32_t counter = 0;
    bool operator==(const TreeParent&) const = default;
};
struct TreeMovePeer {
    uint64_t target_peer_idx = 0;
    int32_t target_counter = 0;
    uint64_t position_idx = 0;
    std::optional<TreeParent> parent;  // absent: the node sits at the top level
    bool operator==(const TreeMovePeer&) const = default;
};
template <class Blob>
struct Unknown {
    uint8_t code = 0;  // 17-127
    Blob bytes;
    bool operator==(const Unknown&) const = default;
};

}  // namespace op_value

// Text and Blob are borrowed views (OpValue) or owned copies (OwnedOpValue).
template <class Text, class Blob>
class BasicOpValue {
public:
    using Null = op_value::Null;
    using True = op_value::True;
    using False = op_value::False;
    using I64 = op_value::I64;
    using F64 = op_value::F64;
    using Str = op_value::Str<Text>;
    using Binary = op_value::Binary<Blob>;
    using ContainerIdx = op_value::ContainerIdx;
    using DeleteEntry = op_value::DeleteEntry;
    using DeleteRange = op_value::DeleteRange;
    using I32 = op_value::I32;
    using Nested = op_value::Nested;
    using StyleAnchor = op_value::StyleAnchor;
    using IndexedMove = op_value::IndexedMove;
    using ElementMove = op_value::ElementMove;
    using ElementSet = op_value::ElementSet;
    using TreeParent = op_value::TreeParent;
    using TreeMovePeer = op_value::TreeMovePeer;
    using Unknown = op_value::Unknown<Blob>;

    // Alternative i is the kind with code i.
    using Variant = std::variant<Null, True, False, I64, F64, Str, Binary, ContainerIdx,
                                 DeleteEntry, DeleteRange, I32, Nested, StyleAnchor, IndexedMove,
                                 ElementMove, ElementSet, TreeMovePeer, Unknown>;

    template <class T>
    requires std::is_constructible_v<Variant, T> BasicOpValue(T value) : value_(std::move(value)) {}

    OpValueKind kind() const { return static_cast<OpValueKind>(value_.index()); }
    const Variant& variant() const { return value_; }
    Variant& variant() { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    template <class T>
    T* get() {
        return std::get_if<T>(&value_);
    }

private:
    Variant value_;
};

// Texts and bytes borrowed from the block.
using OpValue = BasicOpValue<std::string_view, ByteSpan>;

struct OwnedOpValue : BasicOpValue<std::string, Bytes> {
    using BasicOpValue::BasicOpValue;
    friend bool operator==(const OwnedOpValue& a, const OwnedOpValue& b) {
        return a.variant() == b.variant();
    }
};

// Copies the texts and bytes out of the block.
OwnedOpValue to_owned(OpValue value);

// The row byte under which a value is written: its kind's code, an Unknown's code with the top
// bit set.
uint8_t op_value_type_byte(const OwnedOpValue& value);

}  // namespace vorn
