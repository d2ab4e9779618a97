// Arbitrary bytes as the clipboard's HTML: the text is always well-formed UTF-8 and never
// longer than three bytes per byte read.
#include <cstdlib>
#include <string_view>

#include <unicode/utf8.h>

#include "penloft/app/clipboard/html_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text =
        penloft::app::clipboard::html_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (text.size() > size * 3 + 3) std::abort();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) std::abort();
    }
    return 0;
}
