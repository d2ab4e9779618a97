// The errors of the change-block codec and the texts they carry. Plain values; any thread.
#pragma once

#include <expected>
#include <string_view>

#include "vorn/columnar/columnar_error.h"
#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"

namespace vorn {

// Why a block's outer frame, or a stored version vector, could not be split into its fields.
enum class BlockParseError : uint8_t {
    UnexpectedEnd,  // "Hit the end of buffer, expected more data"
    BadVarint,  // "Found a varint that didn't terminate. Is the usize too big for this platform?"
};
std::string_view message(BlockParseError error);
BlockParseError block_parse_error(SerialErrorKind kind);

// The text of a failed LEB128 read inside a block's header: "failed to fill whole buffer" when
// the bytes end inside the number, "The number being read is larger than can be represented"
// otherwise.
std::string_view leb128_error_text(SerialErrorKind kind);

// DecodeDataCorruptionError, as a failed result.
inline std::unexpected<VornError> corrupt() {
    return std::unexpected<VornError>(VornError::DecodeDataCorruptionError{});
}

// DecodeError("Decode block error: <reason>").
VornError block_error(std::string_view reason);
// The column error that caused them is dropped: "Decode block error: invalid deps" and
// "Decode block error: invalid lamport".
VornError block_invalid_deps_error(const columnar::ColumnarError& cause);
VornError block_invalid_lamport_error(const columnar::ColumnarError& cause);
// DecodeError("Failed to read lamport length: <LEB128 error text>"), for readers of a stored
// block's leading numbers.
VornError block_lamport_length_error(SerialErrorKind kind);

// DecodeError("Failed to decode Columnar: <text>") for failures of decoding, run lengths,
// overflow and the varint layer; Unknown(<text>) for the other column errors.
VornError columnar_decode_failed_error(const columnar::ColumnarError& error);
inline VornError columnar_decode_failed_error(SerialErrorKind kind) {
    return columnar_decode_failed_error(columnar::ColumnarError(kind));
}

}  // namespace vorn
