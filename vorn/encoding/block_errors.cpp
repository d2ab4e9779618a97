/*
 * Turns failures from the layers below the block codec into the error values its callers see. A
 * failed read arrives as a SerialErrorKind and becomes a BlockParseError or a text, while a column
 * failure arrives as a ColumnarError. The dependency and lamport cases go through block_error,
 * which adds their common prefix. The functions share no state and need no order of calls.
 */
#include "vorn/encoding/block_errors.h"

#include <string>

namespace vorn {

std::string_view message(BlockParseError error) {
    switch (error) {
        case BlockParseError::UnexpectedEnd:
            return "Hit the end of buffer, expected more data";
        case BlockParseError::BadVarint:
            return "Found a varint that didn't terminate. Is the usize too big for this "
                   "platform?";
    }
    return "";
}

BlockParseError block_parse_error(SerialErrorKind kind) {
    // The split is two-way: a kind other than UnexpectedEnd, DeserializeCustom included, comes out
    // as BadVarint.
    return kind == SerialErrorKind::UnexpectedEnd ? BlockParseError::UnexpectedEnd
                                                  : BlockParseError::BadVarint;
}

std::string_view leb128_error_text(SerialErrorKind kind) {
    return kind == SerialErrorKind::UnexpectedEnd
               ? "failed to fill whole buffer"
               : "The number being read is larger than can be represented";
}

VornError block_error(std::string_view reason) {
    return VornError::DecodeError{"Decode block error: " + std::string(reason)};
}

VornError block_invalid_deps_error(const columnar::ColumnarError&) {
    return block_error("invalid deps");
}

VornError block_invalid_lamport_error(const columnar::ColumnarError&) {
    return block_error("invalid lamport");
}

VornError block_lamport_length_error(SerialErrorKind kind) {
    return VornError::DecodeError{"Failed to read lamport length: " +
                                  std::string(leb128_error_text(kind))};
}

VornError columnar_decode_failed_error(const columnar::ColumnarError& error) {
    using E = columnar::ColumnarError;
    // The alternative the error holds decides the outcome, not its text. The SerialErrorKind
    // overload wraps its kind in a ColumnarError and lands here too.
    const bool decoding = error.get<E::SerializeError>() || error.get<E::ColumnarDecodeError>() ||
                          error.get<E::RleEncodeError>() || error.get<E::RleDecodeError>() ||
                          error.get<E::OverflowError>();
    if (!decoding) return VornError::Unknown{error.message()};
    return VornError::DecodeError{"Failed to decode Columnar: " + error.message()};
}

}  // namespace vorn
