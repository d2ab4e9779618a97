// ContainerIdx: a container's compact 32-bit name inside one document's shared arena. Bits
// 0-26 hold the slot (the registration order), bits 27-31 the kind, so the kind is read
// without a table lookup. Meaningful only in the arena that issued it; never stored in bytes.
// A plain value.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "vorn/common/container_id.h"
#include "vorn/common/debug.h"
#include "vorn/common/display.h"
#include "vorn/common/key_hasher.h"

namespace vorn {

class ContainerIdx {
public:
    static constexpr uint32_t kSlotBits = 27;
    static constexpr uint32_t kMaxSlots = uint32_t(1) << kSlotBits;

    // The kind code is the type's byte code; an unknown kind k takes 16 + (k mod 16). A slot
    // of kMaxSlots or more would spill into the kind bits: a fatal error.
    static ContainerIdx from_type_and_slot(ContainerType type, uint32_t slot);
    // Whether an index keeps the kind whole: every known kind and the unknown kinds below 16.
    static bool keeps_kind(ContainerType type);
    static constexpr ContainerIdx from_u32(uint32_t raw) { return ContainerIdx(raw); }

    constexpr uint32_t to_u32() const { return raw_; }
    constexpr uint32_t slot() const { return raw_ & (kMaxSlots - 1); }
    // Codes 6-15 are never issued and read back as Unknown with the code itself.
    ContainerType get_type() const;

    friend constexpr auto operator<=>(ContainerIdx, ContainerIdx) = default;

private:
    constexpr explicit ContainerIdx(uint32_t raw) : raw_(raw) {}
    uint32_t raw_;
};

// ContainerIdx(Text 5); also its debug form.
std::string to_string(ContainerIdx idx);
void debug_fmt(DebugOut& out, ContainerIdx idx);
inline void hash_key(KeyHasher& h, ContainerIdx idx) {
    h.write_u64(idx.to_u32());
}

}  // namespace vorn

template <>
struct fmt::formatter<vorn::ContainerIdx> : vorn::DisplayFormatter<vorn::ContainerIdx> {};
