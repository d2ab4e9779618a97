// The memory our engine takes for the automerge-paper trace, measured in a process of its own
// so that nothing else has raised its peak, as bench/js/memory.js measures the JavaScript
// libraries: either typing the trace with a commit per recorded transaction (and writing the
// snapshot to a file), or importing such a snapshot and reading the text once.
//
//     vorn_trace_memory replay SNAPSHOT_OUT
//     vorn_trace_memory load SNAPSHOT_IN
//
// Prints one JSON line: the peak resident memory of the process and its resident memory at the
// end, in MiB.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <sys/resource.h>
#include <unistd.h>

#include "bench_docs.h"
#include "editing_trace.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/doc/vorn_doc.h"

namespace vorn {
namespace {

using namespace bench;

size_t text_chars(const VornDoc& doc) {
    return traces::unicode_len(get_text(doc, kText).get_value().as_string());
}

// The replay, none unless it ends with the trace's text.
std::optional<VornDoc> replay(const traces::EditingTrace& trace) {
    std::optional<VornDoc> doc = replay_trace(trace);
    if (!doc || get_text(*doc, kText).get_value().as_string() != trace.end_content) {
        return std::nullopt;
    }
    return doc;
}

double mib(double bytes) {
    return bytes / (1 << 20);
}

// The resident set now, from /proc/self/statm; 0 when it cannot be read.
double resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    size_t total_pages = 0;
    size_t resident_pages = 0;
    if (!(statm >> total_pages >> resident_pages)) return 0;
    return static_cast<double>(resident_pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void print_usage(std::string_view mode, size_t chars) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "{\"library\":\"ours\",\"mode\":\"%.*s\",\"peak_rss_mib\":%.1f,\"rss_mib\":%.1f,"
        "\"chars\":%zu}\n",
        static_cast<int>(mode.size()), mode.data(),
        mib(static_cast<double>(usage.ru_maxrss) * 1024), mib(resident_bytes()), chars);
}

int run(std::string_view mode, const std::string& file) {
    if (mode == "replay") {
        std::string error;
        const std::optional<traces::EditingTrace> trace =
            traces::load_editing_trace(traces::trace_path("automerge-paper.json.gz"), error);
        if (!trace) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const std::optional<VornDoc> doc = replay(*trace);
        if (!doc) {
            std::fprintf(stderr, "the replay misses the trace's end\n");
            return 1;
        }
        const Result<Bytes, VornEncodeError> snapshot = export_(*doc, ExportMode::snapshot());
        std::ofstream out(file, std::ios::binary);
        if (!snapshot || !out.write(reinterpret_cast<const char*>(snapshot->data()),
                                    static_cast<std::streamsize>(snapshot->size()))) {
            std::fprintf(stderr, "cannot write the snapshot to %s\n", file.c_str());
            return 1;
        }
        print_usage(mode, text_chars(*doc));
        return 0;
    }
    if (mode == "load") {
        std::ifstream in(file, std::ios::binary);
        const Bytes snapshot{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const VornDoc doc = writer_doc(2);
        if (snapshot.empty() || !import(doc, snapshot)) {
            std::fprintf(stderr, "cannot import the snapshot in %s\n", file.c_str());
            return 1;
        }
        print_usage(mode, text_chars(doc));
        return 0;
    }
    std::fprintf(stderr, "usage: vorn_trace_memory replay|load FILE\n");
    return 2;
}

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vorn_trace_memory replay|load FILE\n");
        return 2;
    }
    return vorn::run(argv[1], argv[2]);
}
