// Arbitrary bytes as a JSON document file: read or fail with an error, never stop; what reads
// writes a text that reads back into the same text.
#include <cstdlib>
#include <string_view>

#include "penloft/core/format/json_file_reader.h"
#include "penloft/core/format/json_file_writer.h"

using namespace penloft::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const file::ReadLimits limits{.rebuilt_state_bytes = 1 << 20,
                                  .rebuilt_state_bytes_per_file_byte = 8};
    const auto loaded = file::read_json(text, limits);
    if (!loaded) return 0;
    const std::string written = file::write_json(*loaded);
    const auto back = file::read_json(written);
    if (!back || file::write_json(*back) != written) std::abort();
    return 0;
}
