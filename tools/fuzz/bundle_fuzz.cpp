// Arbitrary bytes opened as a legacy zip bundle: the archive, its entries and their caps never
// stop the program; and as a bare "checkpoints.json", so that the fuzzer need not forge the
// archive's checksums to reach the history reader.
#include <string_view>

#include "penloft/core/format/legacy_history.h"
#include "penloft/core/storage/read_bundle.h"

using namespace penloft::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)storage::read_bundle(vorn::ByteSpan(data, size));
    (void)file::read_legacy_history(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
