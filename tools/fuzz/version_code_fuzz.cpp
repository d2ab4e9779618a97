// Text pasted into the code field or read from the clipboard: finding a version code in it
// never fails, and a code found names itself again when written out.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "penloft/core/history/version_code.h"

namespace {

// Most inputs are drawn from the characters a code and a path are made of, so that codes, near
// codes and extensions turn up often; the rest are the bytes as given.
std::string text_of(const uint8_t* data, size_t size) {
    if (size == 0 || data[0] % 4 == 0) return std::string(reinterpret_cast<const char*>(data), size);
    static constexpr std::string_view kAlphabet = "0123456789abcdefABCDEF-./\\ \t\n\xe2\x80\x83x";
    std::string text;
    for (size_t i = 1; i < size; ++i) text += kAlphabet[data[i] % kAlphabet.size()];
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace penloft::core::versions;
    const std::string text = text_of(data, size);
    const auto code = code_in_name(text);
    if (!code) return 0;
    if (code->millisecond >= (uint64_t{1} << 48)) std::abort();
    if (code->number < 0) std::abort();
    const std::string written = code->to_string();
    if (code_in_name(written) != code) std::abort();
    if (parse_code(written, written.size()) != code) std::abort();
    // The same name in a folder, with an extension.
    if (code_in_name("/folder/x " + written + ".docx") != code) std::abort();
    return 0;
}
