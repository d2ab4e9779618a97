// The bytes of one container's entry in the state key-value store, read in three steps of
// growing cost: the header (kind, depth, parent), the value part (the container's value) and
// the state part (the whole state). Free functions; the decoders take untrusted bytes and
// never crash on them.
//
//   kind         1 byte: 0 Map, 1 List, 2 Text, 3 Tree, 4 MovableList, 5 Counter, else Unknown
//   depth        LEB128 u64 (a root container has depth 1)
//   parent flag  1 byte: 0 none, 1 a parent follows
//   parent       the parent's ContainerID in the value codec's varint form
//   value part   by kind: Text one length-prefixed string; Map LEB128 count, then key
//                (length-prefixed) and value (value codec) pairs; List and MovableList one
//                value sequence; Counter 8 bytes LE double or nothing; Tree and Unknown none
//   state part   by kind, to the end of the entry; Counter none, Unknown never read
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "vorn/common/bytes.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/doc/config.h"
#include "vorn/state/store/cached_value.h"
#include "vorn/state/store/container_state.h"

namespace vorn {

struct EntryHeader {
    std::optional<ContainerID> parent;
    uint64_t depth = 0;
    // Where the value part starts: the header's length.
    size_t value_offset = 0;
    ContainerType kind = ContainerType::Map;
};

// Every failure is the DecodeError "Decode container state failed".
[[nodiscard]] Result<EntryHeader, VornError> decode_entry_header(ByteSpan entry);
void encode_entry_header(ContainerType kind, uint64_t depth,
                         const std::optional<ContainerID>& parent, Bytes& out);

struct DecodedValuePart {
    CachedValue value;
    // Where the state part starts in the entry.
    size_t state_offset = 0;
};

// Reads the value part of any kind but Tree (whose value is its whole state) from
// `value_offset`. Failures are DecodeErrors: "Decode list value failed" (text, list, movable
// list), "Decode map value failed" and "Decode counter value failed".
[[nodiscard]] Result<DecodedValuePart, VornError> decode_value_part(ContainerType kind,
                                                                    ByteSpan entry,
                                                                    size_t value_offset);

// Builds the state of any kind but Tree from its decoded value part and its state part. A
// text shares `text_styles`. Failures are the kind decoders' DecodeErrors, and "Decode map
// state failed" for a map key listed both with a value and as deleted.
[[nodiscard]] Result<ContainerState, VornError> decode_state_part(
    ContainerType kind, const CachedValue& value, ByteSpan state_part, ContainerIdx idx,
    const std::shared_ptr<StyleConfigCell>& text_styles);

// Appends the value part and the state part of `state`. Builds nothing: an unbuilt text is
// written as it is.
void encode_state_parts(const ContainerState& state, Bytes& out);

}  // namespace vorn
