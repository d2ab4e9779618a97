// Arbitrary bytes as a clipboard fragment from another process: read or fail, never stop; a
// fragment checked for pasting writes a text that reads back into the same fragment.
#include <cstdlib>
#include <string_view>

#include "penloft/core/format/fragment.h"

using namespace penloft::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto fragment = fragment_from_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!fragment) return 0;
    const auto checked = checked_fragment(std::move(*fragment));
    if (!checked) return 0;
    const auto back = fragment_from_json(fragment_to_json(*checked));
    if (!back || !(*back == *checked)) std::abort();
    return 0;
}
