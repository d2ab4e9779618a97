// Identifiers of peers and operations. Every operation is named by its peer and a per-peer
// counter, and carries a Lamport time. Plain values: copied freely, compared field by field.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "vorn/common/debug.h"
#include "vorn/common/display.h"
#include "vorn/common/key_hasher.h"

namespace vorn {

using PeerID = uint64_t;
using Counter = int32_t;
using Lamport = uint32_t;

// Reserved for the engine's own use; never the peer of a document.
inline constexpr PeerID kPeerIdMax = UINT64_MAX;

// One operation of one peer. Displayed counter "@" peer: 5@12.
struct ID {
    PeerID peer = 0;
    Counter counter = 0;
    auto operator<=>(const ID&) const = default;
};

// One operation named by its Lamport time; ordered by lamport, then peer. Displayed L7@12.
struct IdLp {
    Lamport lamport = 0;
    PeerID peer = 0;
    auto operator<=>(const IdLp&) const = default;
};

// Both names of one operation.
struct IdFull {
    PeerID peer = 0;
    Lamport lamport = 0;
    Counter counter = 0;
    bool operator==(const IdFull&) const = default;
    ID id() const { return {peer, counter}; }
    IdLp idlp() const { return {lamport, peer}; }
};

// A run of counters of one peer, [start, end).
struct CounterSpan {
    Counter start = 0;
    Counter end = 0;
    bool operator==(const CounterSpan&) const = default;
};

// A run of operations of one peer.
struct IdSpan {
    PeerID peer = 0;
    CounterSpan counter;
    bool operator==(const IdSpan&) const = default;
};

// A tree node, named by the ID of the operation that created it.
struct TreeID {
    PeerID peer = 0;
    Counter counter = 0;
    auto operator<=>(const TreeID&) const = default;
    static TreeID from_id(ID id) { return {id.peer, id.counter}; }
    ID id() const { return {peer, counter}; }
};

// Compact IDs keep their second field in a never-zero word, so an absent one is a zero word.
// A CompactId cannot hold the counter 0x7FFFFFFF, a CompactIdLp not the lamport 0xFFFFFFFF.
class CompactId {
public:
    CompactId(PeerID peer, Counter counter);
    PeerID peer() const { return peer_; }
    Counter counter() const { return static_cast<Counter>(word_ ^ 0x7FFFFFFFu); }
    ID id() const { return {peer_, counter()}; }
    bool operator==(const CompactId&) const = default;

private:
    PeerID peer_;
    uint32_t word_;
};

class CompactIdLp {
public:
    CompactIdLp(PeerID peer, Lamport lamport);
    PeerID peer() const { return peer_; }
    Lamport lamport() const { return ~word_; }
    IdLp idlp() const { return {lamport(), peer_}; }
    bool operator==(const CompactIdLp&) const = default;

private:
    PeerID peer_;
    uint32_t word_;
};

std::string to_string(ID id);
std::string to_string(IdLp id);
std::string to_string(TreeID id);

void debug_fmt(DebugOut& out, ID id);
void debug_fmt(DebugOut& out, IdLp id);
void debug_fmt(DebugOut& out, const IdFull& id);
void debug_fmt(DebugOut& out, CounterSpan span);
void debug_fmt(DebugOut& out, const IdSpan& span);
void debug_fmt(DebugOut& out, TreeID id);
void debug_fmt(DebugOut& out, const CompactId& id);
void debug_fmt(DebugOut& out, const CompactIdLp& id);

inline void hash_key(KeyHasher& h, ID id) {
    hash_key(h, id.peer);
    hash_key(h, id.counter);
}
inline void hash_key(KeyHasher& h, TreeID id) {
    hash_key(h, id.id());
}
inline void hash_key(KeyHasher& h, IdLp id) {
    hash_key(h, id.lamport);
    hash_key(h, id.peer);
}

}  // namespace vorn

template <>
struct fmt::formatter<vorn::ID> : vorn::DisplayFormatter<vorn::ID> {};
template <>
struct fmt::formatter<vorn::IdLp> : vorn::DisplayFormatter<vorn::IdLp> {};
template <>
struct fmt::formatter<vorn::TreeID> : vorn::DisplayFormatter<vorn::TreeID> {};
