// Arbitrary bytes as RTF from a file or the clipboard: blocks or a refusal, never a stop; the
// blocks make a document and are written out again.
#include <string_view>

#include "penloft/core/html/writer.h"
#include "penloft/core/rtf/reader.h"
#include "penloft/core/rtf/writer.h"

using namespace penloft::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto blocks = rtf::read(vorn::ByteSpan(data, size));
    if (!blocks) return 0;
    import::to_document(*blocks);
    const std::string written = rtf::write(*blocks);
    rtf::read(vorn::as_bytes(std::string_view(written)));
    html::write(*blocks);
    return 0;
}
