// Arbitrary bytes as "view-state.json": refused, or read into entries whose written text reads
// back as the same entries.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "penloft/app/view_state/file_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace penloft::app::view_state;
    auto entries = read_entries(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!entries) return 0;
    const std::string text = write_entries(*entries);
    auto again = read_entries(text);
    if (!again) std::abort();
    // Heights past a float's range are written as null and so come back absent; every other entry is the same.
    for (auto& [key, record] : *entries) {
        if (record.pane_height && !std::isfinite(*record.pane_height)) record.pane_height.reset();
    }
    if (*again != *entries) std::abort();
    if (write_entries(*again) != text) std::abort();
    return 0;
}
