// The snapshot body of an export blob (mode 3): the op log, the document state and the state at
// a shallow root, each as a key-value store blob behind its length. Writers build the sections
// from a locked op log and state; the reader splits a body without decoding the sections.
// Plain functions; the section encoders run under the lock of what they read.
//
// Body, nothing before, between or after the fields:
//   op log length            u32 LE
//   op log                   the change store's blob
//   state length             u32 LE
//   state                    the state store's blob, or the one byte 'E' when there is none
//   shallow-root length      u32 LE
//   shallow-root state       the state at the shallow root; empty in a full snapshot
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <source_location>
#include <span>

#include "vorn/common/bytes.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/result.h"
#include "vorn/kv_store/kv_store.h"
#include "vorn/kv_store/shared_bytes.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/doc/doc_state.h"

namespace vorn {

// The state section of a snapshot that carries no state.
inline constexpr uint8_t kNoStateMarker = 0x45;

// The three sections of a snapshot body. Read from a body, all three share one copy of it.
struct FastSnapshot {
    kv::SharedBytes oplog;
    // Absent: the snapshot carries no state and the loader computes it from the history.
    std::optional<kv::SharedBytes> state;
    // Empty unless the history starts at a shallow root.
    kv::SharedBytes shallow_root_state;
};

// The body's size: 12 bytes of lengths and the sections.
size_t fast_snapshot_body_len(const FastSnapshot& snapshot);
// A section of 2^32 bytes or more cannot stand behind its length: InternalError "snapshot
// length overflow" with the place of the caller.
[[nodiscard]] Result<void, VornEncodeError> check_fast_snapshot_lengths(
    const FastSnapshot& snapshot, std::source_location where = std::source_location::current());
// Appends the body; the caller has checked the lengths.
void write_fast_snapshot_body(const FastSnapshot& snapshot, Bytes& out);
// A whole mode-3 blob, allocated once at its final size; the lengths are checked first.
[[nodiscard]] Result<Bytes, VornEncodeError> encode_snapshot_blob(
    const FastSnapshot& snapshot, std::source_location where = std::source_location::current());

// Splits a body into its sections, each a view into one copy of the body. A length that does
// not fit, a body ending inside a length field or bytes after the third section are
// DecodeErrors whose texts begin "decode_snapshot: "; nothing is decoded here.
[[nodiscard]] Result<FastSnapshot, VornError> read_fast_snapshot_body(ByteSpan body);

// A whole snapshot blob rebuilt from the first bytes of one whose end is missing, when they
// hold its header and its whole op log: the state is left to be computed from the history.
// None otherwise. Nothing is checked but the framing: the caller must check what it opens.
std::optional<Bytes> snapshot_from_prefix(ByteSpan prefix);

// The op log section: the change store with its modified blocks flushed, exported whole. The
// op log's lock is held by the caller.
kv::SharedBytes encode_oplog_section(OpLog& oplog);
// The state section: every changed container written into the state store, then the store
// exported whole. The state's lock is held by the caller.
kv::SharedBytes encode_state_section(DocState& state);

// An independent copy of a shared store, taken under its mutex, so that an export can trim and
// export it without holding the document's locks.
kv::SharedKvStore clone_kv_store_locked(const kv::SharedKvStore& store);
// The binary ids of the containers, the keys of their entries in a state store; an index the
// arena does not know is fatal.
std::set<kv::SharedBytes> container_key_set(const SharedArena& arena,
                                            std::span<const ContainerIdx> containers);
// Whether any of the containers is of a kind this version does not know.
bool has_unknown_container(std::span<const ContainerIdx> containers);

}  // namespace vorn
