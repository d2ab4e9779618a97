// Arbitrary bytes as a minisign public key and as a signature text: parsed or refused, never a
// crash.
#include <cstdlib>
#include <string_view>

#include "penloft/app/updates/signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace penloft::app::updates;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view line = key_line_of(text);
    if (line.size() > text.size()) std::abort();
    (void)parse_public_key(line);
    (void)parse_public_key(text);
    if (auto signature = parse_signature(text)) {
        if (signature->trusted_comment.size() > text.size()) std::abort();
    }
    return 0;
}
