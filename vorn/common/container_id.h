// Container kinds and identities. A container is a root container, named by the application,
// or a normal container, named by the ID of the operation that created it. Plain values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "vorn/common/bytes.h"
#include "vorn/common/debug.h"
#include "vorn/common/display.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/result.h"

namespace vorn {

class VornError;

class ContainerType {
public:
    // Declaration order; the byte codes of to_byte() follow another order.
    enum class Kind : uint8_t { Text, Map, List, MovableList, Tree, Counter, Unknown };

    static const ContainerType Text, Map, List, MovableList, Tree, Counter;
    // A kind this engine does not know, carried along unchanged.
    static constexpr ContainerType unknown(uint8_t kind) { return {Kind::Unknown, kind}; }

    constexpr Kind kind() const { return kind_; }
    constexpr bool is_unknown() const { return kind_ == Kind::Unknown; }
    constexpr uint8_t unknown_kind() const { return unknown_; }

    // Byte codes of the binary forms and the container index: Map 0, List 1, Text 2, Tree 3,
    // MovableList 4, Counter 5, Unknown its kind. A code above 5 reads back as Unknown.
    uint8_t to_byte() const;
    static ContainerType from_byte(uint8_t code);

    friend constexpr bool operator==(ContainerType a, ContainerType b) {
        return a.kind_ == b.kind_ && (a.kind_ != Kind::Unknown || a.unknown_ == b.unknown_);
    }

private:
    constexpr ContainerType(Kind kind, uint8_t unknown) : kind_(kind), unknown_(unknown) {}
    Kind kind_;
    uint8_t unknown_;
};

inline constexpr ContainerType ContainerType::Text{Kind::Text, 0};
inline constexpr ContainerType ContainerType::Map{Kind::Map, 0};
inline constexpr ContainerType ContainerType::List{Kind::List, 0};
inline constexpr ContainerType ContainerType::MovableList{Kind::MovableList, 0};
inline constexpr ContainerType ContainerType::Tree{Kind::Tree, 0};
inline constexpr ContainerType ContainerType::Counter{Kind::Counter, 0};

std::string to_string(ContainerType type);
void debug_fmt(DebugOut& out, ContainerType type);
void hash_key(KeyHasher& h, ContainerType type);

class ContainerID {
public:
    // A root container; the name is not checked (see is_valid_root_name).
    static ContainerID root(InternalString name, ContainerType type) {
        return ContainerID(std::move(name), 0, 0, type, true);
    }
    static ContainerID normal(ID id, ContainerType type) {
        return ContainerID({}, id.peer, id.counter, type, false);
    }
    static ContainerID normal(PeerID peer, Counter counter, ContainerType type) {
        return normal(ID{peer, counter}, type);
    }
    // A plain root from an application's name: the name must pass is_valid_root_name,
    // otherwise this is a fatal error.
    static ContainerID new_root(std::string_view name, ContainerType type);
    // Non-empty, without "/" or NUL, and not in the form reserved for mergeable children.
    static bool is_valid_root_name(std::string_view name);

    bool is_root() const { return is_root_; }
    bool is_normal() const { return !is_root_; }
    ContainerType container_type() const { return type_; }
    // The empty name for a normal id.
    const InternalString& name() const { return is_root_ ? name_ : no_name(); }
    // 0 for a root.
    PeerID peer() const { return is_root_ ? 0 : peer_; }
    Counter counter() const { return counter_; }
    ID id() const { return {peer(), counter_}; }

    // Binary form: normal ids are 13 bytes (type code, peer u64 LE, counter i32 LE); roots are
    // 0x80|code, the name's length as LEB128, then its UTF-8 bytes.
    Bytes to_bytes() const;
    // Fails with DecodeError("Decode container id failed") on any malformed input.
    static Result<ContainerID, VornError> from_bytes(ByteSpan bytes);
    // For keys that this engine wrote itself: a decoding failure is a fatal error.
    static ContainerID from_bytes_unwrap(ByteSpan bytes);

    // Mergeable children of maps: a root id whose name encodes parent map, key and kind, so
    // that every peer asking for the child of kind T at key K of map M gets the same container.
    static ContainerID new_mergeable_child(const ContainerID& parent, std::string_view key,
                                           ContainerType child_type);
    bool is_mergeable() const;
    struct MergeableParent;
    std::optional<MergeableParent> parent_of_mergeable() const;

    friend bool operator==(const ContainerID& a, const ContainerID& b) {
        return a.is_root_ == b.is_root_ && a.type_ == b.type_ &&
               (a.is_root_ ? a.name_ == b.name_ : a.peer_ == b.peer_ && a.counter_ == b.counter_);
    }

    ContainerID(const ContainerID& other)
        : counter_(other.counter_), type_(other.type_), is_root_(other.is_root_) {
        if (is_root_)
            std::construct_at(&name_, other.name_);
        else
            peer_ = other.peer_;
    }
    ContainerID(ContainerID&& other) noexcept
        : counter_(other.counter_), type_(other.type_), is_root_(other.is_root_) {
        if (is_root_)
            std::construct_at(&name_, std::move(other.name_));
        else
            peer_ = other.peer_;
    }
    ContainerID& operator=(const ContainerID& other) {
        if (this != &other) replace_with(ContainerID(other));
        return *this;
    }
    ContainerID& operator=(ContainerID&& other) noexcept {
        if (this != &other) replace_with(std::move(other));
        return *this;
    }
    ~ContainerID() {
        if (is_root_) std::destroy_at(&name_);
    }

private:
    ContainerID(InternalString name, PeerID peer, Counter counter, ContainerType type, bool root)
        : counter_(counter), type_(type), is_root_(root) {
        if (root)
            std::construct_at(&name_, std::move(name));
        else
            peer_ = peer;
    }
    static const InternalString& no_name();
    void replace_with(ContainerID&& other) noexcept {
        std::destroy_at(this);
        std::construct_at(this, std::move(other));
    }

    // A root has a name and a normal id a peer, never both: sharing their word keeps an id,
    // and every value, op and map entry holding one, two words long.
    union {
        InternalString name_;
        PeerID peer_;
    };
    Counter counter_;
    ContainerType type_;
    bool is_root_;
};

static_assert(sizeof(ContainerID) == 16);

struct ContainerID::MergeableParent {
    ContainerID parent;  // always of kind Map
    std::string key;
    ContainerType child_type;
};

// "cid:root-" name ":" type, or "cid:" counter "@" peer ":" type.
std::string to_string(const ContainerID& id);
// Root("name" Map) or Normal(Text 5@12); the name is not escaped.
void debug_fmt(DebugOut& out, const ContainerID& id);
void hash_key(KeyHasher& h, const ContainerID& id);

}  // namespace vorn

template <>
struct fmt::formatter<vorn::ContainerType> : vorn::DisplayFormatter<vorn::ContainerType> {};
template <>
struct fmt::formatter<vorn::ContainerID> : vorn::DisplayFormatter<vorn::ContainerID> {};
