/*
 * Packs a container's kind and slot into one 32-bit number and reads the kind back out of it.
 */
#include "vorn/common/container_idx.h"

#include "vorn/common/fatal.h"

namespace vorn {

ContainerIdx ContainerIdx::from_type_and_slot(ContainerType type, uint32_t slot) {
    if (slot >= kMaxSlots) fatal("a document holds at most 134217728 containers");
    // Bit 4 of the code marks an unknown kind, leaving four bits for its number: kind 23 becomes
    // 16 + 7 and reads back as Unknown(7), which is why keeps_kind(23) is false.
    const uint32_t code = type.is_unknown() ? 16 + (type.unknown_kind() & 0x0F) : type.to_byte();
    return ContainerIdx((code << kSlotBits) | slot);
}

bool ContainerIdx::keeps_kind(ContainerType type) {
    return from_type_and_slot(type, 0).get_type() == type;
}

ContainerType ContainerIdx::get_type() const {
    const uint32_t code = raw_ >> kSlotBits;
    if ((code & 0x10) != 0) return ContainerType::unknown(static_cast<uint8_t>(code & 0x0F));
    return ContainerType::from_byte(static_cast<uint8_t>(code));
}

std::string to_string(ContainerIdx idx) {
    return fmt::format("ContainerIdx({} {})", to_string(idx.get_type()), idx.slot());
}

void debug_fmt(DebugOut& out, ContainerIdx idx) {
    out.write(to_string(idx));
}

}  // namespace vorn
