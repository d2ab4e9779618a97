// Arbitrary bytes as the release service's answer: read or refused with a reason, never a
// crash, and a release that is read always names a file.
#include <cstdlib>
#include <string_view>

#include "penloft/app/updates/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace penloft::app::updates;
    static const Version running{0, 3, 2, "", ""};
    auto read = read_answer(std::string_view(reinterpret_cast<const char*>(data), size), running);
    if (read && read->has_value()) {
        const Release& release = **read;
        if (release.file_name.empty() || !(release.version > running)) std::abort();
    }
    if (!read && read.error().message().empty()) std::abort();
    return 0;
}
