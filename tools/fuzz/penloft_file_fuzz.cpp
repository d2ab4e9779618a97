// Arbitrary bytes opened as a document file, as a window opens one: read, then the engine
// document restored from it, which never stops the program whatever the history chunks and
// the engine's snapshot hold. And a document that reads writes back to bytes that read as it.
#include <cstdlib>

#include "penloft/core/format/document.h"
#include "penloft/core/storage/read.h"
#include "penloft/core/storage/restore.h"

namespace format = penloft::core::format;
namespace storage = penloft::core::storage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const format::ByteSpan bytes(data, size);
    // As a whole file, and as a bare Read payload so that the fuzzer need not forge checks.
    if (auto loaded = storage::read(bytes)) (void)storage::restore(std::move(*loaded));
    const auto doc = format::document::decode(bytes);
    if (!doc) return 0;
    const format::Bytes again = format::document::encode(*doc);
    const auto back = format::document::decode(again);
    if (!back || format::document::encode(*back) != again) std::abort();
    return 0;
}
