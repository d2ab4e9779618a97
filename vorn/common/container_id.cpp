/*
 * Gives container kinds and ids their byte codes, binary form, display texts and hash input. An
 * id's binary form starts with the kind's byte code, whose top bit is set for a root, and
 * from_bytes uses that bit to choose between the fixed normal layout and the length-prefixed name.
 * Malformed bytes come back as an error from from_bytes, while from_bytes_unwrap and new_root end
 * in a fatal error instead.
 */
#include "vorn/common/container_id.h"

#include <cstring>

#include "vorn/common/errors.h"
#include "vorn/common/fatal.h"
#include "vorn/common/leb128.h"

namespace vorn {

// These codes differ from the enumerator order, so kind_ cannot simply be cast. from_byte is the
// inverse and has to change together with this; unknown kinds survive the round trip from 6
// upwards.
uint8_t ContainerType::to_byte() const {
    switch (kind_) {
        case Kind::Map:
            return 0;
        case Kind::List:
            return 1;
        case Kind::Text:
            return 2;
        case Kind::Tree:
            return 3;
        case Kind::MovableList:
            return 4;
        case Kind::Counter:
            return 5;
        case Kind::Unknown:
            return unknown_;
    }
    fatal("unknown container kind");
}

ContainerType ContainerType::from_byte(uint8_t code) {
    switch (code) {
        case 0:
            return Map;
        case 1:
            return List;
        case 2:
            return Text;
        case 3:
            return Tree;
        case 4:
            return MovableList;
        case 5:
            return Counter;
        default:
            return unknown(code);
    }
}

std::string to_string(ContainerType type) {
    switch (type.kind()) {
        case ContainerType::Kind::Text:
            return "Text";
        case ContainerType::Kind::Map:
            return "Map";
        case ContainerType::Kind::List:
            return "List";
        case ContainerType::Kind::MovableList:
            return "MovableList";
        case ContainerType::Kind::Tree:
            return "Tree";
        case ContainerType::Kind::Counter:
            return "Counter";
        case ContainerType::Kind::Unknown:
            return fmt::format("Unknown({})", type.unknown_kind());
    }
    fatal("unknown container kind");
}

void debug_fmt(DebugOut& out, ContainerType type) {
    out.write(to_string(type));
}

// Feeds the same parts that operator== compares: the extra number counts only for an unknown kind,
// so equal types hash alike.
void hash_key(KeyHasher& h, ContainerType type) {
    h.write_u64(static_cast<uint64_t>(type.kind()));
    if (type.is_unknown()) h.write_u64(type.unknown_kind());
}

// Only new_root applies this check. root and from_bytes take names as they are, which the reserved
// mergeable form needs, since those ids are roots too.
bool ContainerID::is_valid_root_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && !name.starts_with("\xF0\x9F\xA4\x9D:");
}

ContainerID ContainerID::new_root(std::string_view name, ContainerType type) {
    if (!is_valid_root_name(name)) {
        fatal("Invalid root container name, it should not be empty or contain '/' or '\\0'");
    }
    return root(InternalString(name), type);
}

// name() returns a reference, and a normal id holds a peer where the name would be, so one shared
// empty string stands in for it.
const InternalString& ContainerID::no_name() {
    static const InternalString empty;
    return empty;
}

// A root Text named "ab" becomes 82 02 61 62. A normal Map starts with 00, followed by eight peer
// bytes and four counter bytes. The top bit is the root flag, so the kind's code has to fit in the
// low seven bits.
Bytes ContainerID::to_bytes() const {
    Bytes out;
    out.reserve(13);
    if (is_root_) {
        out.push_back(0x80 | type_.to_byte());
        write_len_prefixed_bytes(out, as_bytes(name_.as_str()));
        return out;
    }
    out.push_back(type_.to_byte());
    uint8_t fixed[12];
    // Copies the machine's own byte order, so the little-endian layout relies on a little-endian
    // host.
    std::memcpy(fixed, &peer_, 8);
    std::memcpy(fixed + 8, &counter_, 4);
    out.insert(out.end(), fixed, fixed + 12);
    return out;
}

// Both forms must use up the input exactly: a normal id is 13 bytes, no more and no less, and a
// root fails if anything follows its name.
Result<ContainerID, VornError> ContainerID::from_bytes(ByteSpan bytes) {
    const auto failed = [] {
        return std::unexpected(VornError::DecodeError{"Decode container id failed"});
    };
    if (bytes.empty()) return failed();
    const uint8_t first = bytes[0];
    const ContainerType type = ContainerType::from_byte(first & 0x7F);
    if ((first & 0x80) == 0) {
        if (bytes.size() != 13) return failed();
        PeerID peer;
        Counter counter;
        std::memcpy(&peer, bytes.data() + 1, 8);
        std::memcpy(&counter, bytes.data() + 9, 4);
        return normal(peer, counter, type);
    }
    ByteReader in(bytes.subspan(1));
    const auto name = read_len_prefixed_str(in);
    if (!name || !in.empty()) return failed();
    return root(InternalString(*name), type);
}

ContainerID ContainerID::from_bytes_unwrap(ByteSpan bytes) {
    auto id = from_bytes(bytes);
    if (!id) fatal("a stored container id cannot be decoded");
    return std::move(*id);
}

// The name is not escaped and may contain ':' itself, so only the last ':' separates it from the
// kind.
std::string to_string(const ContainerID& id) {
    if (id.is_root()) {
        return fmt::format("cid:root-{}:{}", id.name().as_str(), to_string(id.container_type()));
    }
    return fmt::format("cid:{}:{}", to_string(id.id()), to_string(id.container_type()));
}

void debug_fmt(DebugOut& out, const ContainerID& id) {
    if (id.is_root()) {
        out.write(
            fmt::format("Root(\"{}\" {})", id.name().as_str(), to_string(id.container_type())));
    } else {
        out.write(fmt::format("Normal({} {})", to_string(id.container_type()), to_string(id.id())));
    }
}

// The leading 0 or 1 keeps roots and normal ids apart. What follows matches the fields operator==
// compares, so a field added there belongs here too.
void hash_key(KeyHasher& h, const ContainerID& id) {
    if (id.is_root()) {
        h.write_u64(0);
        hash_key(h, id.name());
    } else {
        h.write_u64(1);
        hash_key(h, id.peer());
        hash_key(h, id.counter());
    }
    hash_key(h, id.container_type());
}

}  // namespace vorn
