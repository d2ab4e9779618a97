/*
 * Packs compact ids into their never-zero words and writes the identifier types as display and
 * debug text. The debug forms of ID and IdLp reuse the display text, while the larger types are
 * written field by field.
 */
#include "vorn/common/ids.h"

#include "vorn/common/fatal.h"

namespace vorn {

// The xor maps just the one forbidden counter to zero: 5 becomes 0x7FFFFFFA, and -1 becomes
// 0x80000000. The same xor in counter() restores the value.
CompactId::CompactId(PeerID peer, Counter counter)
    : peer_(peer), word_(static_cast<uint32_t>(counter) ^ 0x7FFFFFFFu) {
    if (word_ == 0) fatal("a compact id cannot hold the counter 2147483647");
}

// The complement is zero just for the largest lamport; lamport 0 is stored as 0xFFFFFFFF.
CompactIdLp::CompactIdLp(PeerID peer, Lamport lamport) : peer_(peer), word_(~lamport) {
    if (word_ == 0) fatal("a compact id cannot hold the lamport 4294967295");
}

std::string to_string(ID id) {
    return fmt::format("{}@{}", id.counter, id.peer);
}
std::string to_string(IdLp id) {
    return fmt::format("L{}@{}", id.lamport, id.peer);
}
std::string to_string(TreeID id) {
    return to_string(id.id());
}

void debug_fmt(DebugOut& out, ID id) {
    out.write(to_string(id));
}
void debug_fmt(DebugOut& out, IdLp id) {
    out.write(to_string(id));
}

void debug_fmt(DebugOut& out, const IdFull& id) {
    DebugStruct(out, "IdFull")
        .field("peer", id.peer)
        .field("lamport", id.lamport)
        .field("counter", id.counter)
        .finish();
}

// The end is written as stored, so it is the first counter past the run.
void debug_fmt(DebugOut& out, CounterSpan span) {
    out.value(span.start).write("~").value(span.end);
}

void debug_fmt(DebugOut& out, const IdSpan& span) {
    DebugStruct(out, "IdSpan").field("peer", span.peer).field("counter", span.counter).finish();
}

void debug_fmt(DebugOut& out, TreeID id) {
    DebugStruct(out, "TreeID").field("peer", id.peer).field("counter", id.counter).finish();
}

// Shows the decoded counter, not the stored word.
void debug_fmt(DebugOut& out, const CompactId& id) {
    DebugStruct(out, "CompactId").field("peer", id.peer()).field("counter", id.counter()).finish();
}

void debug_fmt(DebugOut& out, const CompactIdLp& id) {
    DebugStruct(out, "CompactIdLp")
        .field("peer", id.peer())
        .field("lamport", id.lamport())
        .finish();
}

}  // namespace vorn
