// Editing traces: real writing sessions recorded keystroke by keystroke, which tests and
// benchmarks replay. A trace file is gzipped JSON
//     {"startContent": "...", "endContent": "...", "txns": [{"patches": [[pos, del, "text"]]}]}
// whose positions count Unicode scalar values; applying every patch in order to startContent
// (empty when absent) gives endContent. Traces of several writers give each txn an `agent` and
// the `parents` it starts from. Plain values; loading reads the whole file once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::traces {

// At `pos`, delete `del` characters, then insert `insert` there.
struct TracePatch {
    uint64_t pos = 0;
    uint64_t del = 0;
    std::string insert;
};

// One transaction of one writer.
struct TraceTxn {
    std::vector<TracePatch> patches;
    // 0 in a trace of one writer.
    uint32_t agent = 0;
    // Indexes of earlier txns whose merged state this one starts from; in a trace of one
    // writer, empty: each txn follows the one before.
    std::vector<uint32_t> parents;
};

struct EditingTrace {
    std::string start_content;
    std::string end_content;
    std::vector<TraceTxn> txns;
    // Distinct agents: one past the largest agent of a txn.
    uint32_t agent_count = 1;

    size_t patch_count() const;
};

// The path of a trace file by name: in $PENLOFT_TRACE_DIR when set, else in the shared data
// folder beside the source tree, else in the build machines' shared data folder.
std::string trace_path(std::string_view name);

// Reads a trace; none (with the reason in `error`) when the file is missing or malformed.
std::optional<EditingTrace> load_editing_trace(const std::string& path, std::string& error);

// Characters (Unicode scalar values) of UTF-8 text.
uint64_t unicode_len(std::string_view text);

}  // namespace vorn::traces
