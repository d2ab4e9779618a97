// Arbitrary bytes as a command line (arguments split at NUL) and as the desktop's open
// requests (split at newlines): the reader keeps its rules whatever comes, and every path an
// open request gives is absolute and holds no NUL.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/app/open_files/open_requests.h"
#include "penloft/app/startup/launch_args.h"

namespace {

std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == at) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace penloft::app;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto args = split(text, '\0');
    const startup::LaunchArgs read = startup::read_launch_args(args);
    if (read.path && read.path->starts_with('-')) {
        // Only --file takes a value that begins with "-".
        bool after_file = false;
        for (size_t i = 0; i + 1 < args.size(); ++i) after_file |= args[i] == "--file" && args[i + 1] == *read.path;
        if (!after_file) std::abort();
    }
    const auto refused = startup::refused_sharing_options(read);
    if (refused.has_value() != (read.share || read.join || read.role)) std::abort();

    open_files::OpenRequests requests;
    std::vector<std::string> texts;
    for (const auto part : split(text, '\n')) texts.emplace_back(part);
    open_files::accept(requests, texts);
    if (requests.pending().size() > texts.size()) std::abort();
    for (const auto& path : requests.pending()) {
        if (!path.starts_with('/') || path.find('\0') != std::string::npos) std::abort();
    }
    return 0;
}
