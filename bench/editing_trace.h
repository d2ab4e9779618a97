// Editing traces: real writing sessions recorded keystroke by keystroke, which benchmarks
// replay. A trace file is gzipped JSON
//     {"startContent": "...", "endContent": "...", "txns": [{"patches": [[pos, del, "text"]]}]}
// whose positions count Unicode scalar values; applying every patch in order to startContent
// gives endContent. Plain values; loading reads the whole file once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::bench {

// At `pos`, delete `del` characters, then insert `insert` there.
struct TracePatch {
    uint64_t pos = 0;
    uint64_t del = 0;
    std::string insert;
};

struct EditingTrace {
    std::string start_content;
    std::string end_content;
    std::vector<TracePatch> patches;  // of every transaction, in order
};

// The path of a trace file by name: $PENLOFT_TRACE_DIR/<name>, by default in the shared data
// folder of the build machines.
std::string trace_path(std::string_view name);

// Reads a trace; none (with the reason in `error`) when the file is missing or malformed.
std::optional<EditingTrace> load_editing_trace(const std::string& path, std::string& error);

}  // namespace vorn::bench
