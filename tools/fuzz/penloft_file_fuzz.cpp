// Arbitrary bytes opened as a binary document file: the container, "Head", "Read" and "Hist"
// never stop the program, and a document that reads writes back to bytes that read as it.
#include <cstdlib>

#include "penloft/core/format/document.h"
#include "penloft/core/format/file.h"
#include "penloft/core/storage/read_binary.h"

namespace format = penloft::core::format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const format::ByteSpan bytes(data, size);
    // As a whole file, and as a bare Read payload so that the fuzzer need not forge checks.
    (void)penloft::core::storage::read_binary(bytes);
    const auto doc = format::document::decode(bytes);
    if (!doc) return 0;
    const format::Bytes again = format::document::encode(*doc);
    const auto back = format::document::decode(again);
    if (!back || format::document::encode(*back) != again) std::abort();
    return 0;
}
