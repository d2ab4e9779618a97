// Arbitrary bytes as HTML from the clipboard: blocks, never a stop, however deep or broken the
// markup; the blocks make a document and are written out and read again.
#include <string_view>

#include "penloft/core/html/reader.h"
#include "penloft/core/html/writer.h"

using namespace penloft::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto blocks = html::read(std::string_view(reinterpret_cast<const char*>(data), size));
    import::to_document(blocks);
    html::read(html::write(blocks));
    return 0;
}
