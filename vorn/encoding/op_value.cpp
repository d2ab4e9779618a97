/*
 * Converts between value-type bytes and kinds, and turns values borrowed from a block into owned
 * ones.
 */
#include "vorn/encoding/op_value.h"

#include "vorn/common/op.h"
#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

constexpr uint8_t kFirstUnknownCode = 17;

}  // namespace

// 0x8B has code 11, Nested; 0x91 has code 17, the first Unknown. Comparing before the cast keeps
// the result inside the enum.
OpValueKindCode op_value_kind_from_byte(uint8_t byte) {
    const uint8_t code = byte & 0x7F;
    const OpValueKind kind =
        code >= kFirstUnknownCode ? OpValueKind::Unknown : static_cast<OpValueKind>(code);
    return {kind, code};
}

OwnedOpValue to_owned(OpValue value) {
    using V = OpValue;
    using O = OwnedOpValue;
    const auto copy = [](ByteSpan bytes) { return Bytes(bytes.begin(), bytes.end()); };
    // Only the kinds holding views need a copy; the others have the same type in both variants and
    // are moved.
    return std::visit(Overloaded{
                          [](V::Str& str) -> O { return O::Str{std::string(str.text)}; },
                          [&](V::Binary& bin) -> O { return O::Binary{copy(bin.bytes)}; },
                          [&](V::Unknown& unknown) -> O {
                              return O::Unknown{unknown.code, copy(unknown.bytes)};
                          },
                          [](auto& same) -> O { return std::move(same); },
                      },
                      value.variant());
}

uint8_t op_value_type_byte(const OwnedOpValue& value) {
    // The kind of an Unknown is 17 whatever its code, so the payload's code is used: 20 gives
    // 0x94.
    if (const auto* unknown = value.get<OwnedOpValue::Unknown>()) return unknown->code | 0x80;
    return static_cast<uint8_t>(value.kind());
}

bool operator==(const FutureContent::Unknown& a, const FutureContent::Unknown& b) {
    if (a.prop != b.prop) return false;
    return a.value == b.value || *a.value == *b.value;
}

}  // namespace vorn
