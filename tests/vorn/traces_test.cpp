// Real editing sessions replayed through the text handler, one commit per recorded transaction:
// one writer drafting a paper, whose updates and snapshot must each carry the whole text to
// another document, and two writers typing at once, each on its own document that merges the
// other's work exactly when the trace says, all replicas ending on the recorded text.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "editing_trace.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using namespace doc_import_test;
using richtext::PosUnit;
using traces::EditingTrace;
using traces::TraceTxn;

constexpr std::string_view kText = "text";

// The recorded sessions live beside the source tree; a checkout without them has nothing to
// replay.
bool trace_missing(std::string_view name) {
    std::error_code ignored;
    return !std::filesystem::exists(traces::trace_path(name), ignored);
}

std::optional<EditingTrace> load(std::string_view name) {
    std::string error;
    std::optional<EditingTrace> trace = traces::load_editing_trace(traces::trace_path(name), error);
    EXPECT_TRUE(trace.has_value()) << error;
    return trace;
}

std::string text_of(const VornDoc& doc) {
    return std::string(get_text(doc, kText).get_value().as_string());
}

// The txn's patches as typing makes them, then its commit.
void type_txn(const VornDoc& doc, const TraceTxn& txn) {
    const TextHandler text = get_text(doc, kText);
    for (const traces::TracePatch& patch : txn.patches) {
        if (patch.del > 0) {
            const Result<void, VornError> deleted =
                text.delete_(patch.pos, patch.del, PosUnit::Unicode);
            ASSERT_TRUE(deleted.has_value()) << deleted.error().message();
        }
        if (!patch.insert.empty()) {
            const Result<void, VornError> inserted =
                text.insert(patch.pos, patch.insert, PosUnit::Unicode);
            ASSERT_TRUE(inserted.has_value()) << inserted.error().message();
        }
    }
    commit_now(doc);
}

TEST(Traces, OneWriterReachesTheEndAndExportsIt) {
    if (trace_missing("automerge-paper.json.gz"))
        GTEST_SKIP() << "no trace at " << traces::trace_path("automerge-paper.json.gz");
    const std::optional<EditingTrace> trace = load("automerge-paper.json.gz");
    ASSERT_TRUE(trace);
    const VornDoc doc = peer_doc(A);
    ASSERT_TRUE(get_text(doc, kText).insert(0, trace->start_content, PosUnit::Unicode));
    for (const TraceTxn& txn : trace->txns) {
        type_txn(doc, txn);
        if (HasFatalFailure()) return;
    }
    ASSERT_EQ(text_of(doc), trace->end_content);

    // Both blobs that carry the whole history: the changes alone, and the snapshot with the
    // state beside them.
    for (const ExportMode& mode : {ExportMode::updates({}), ExportMode::snapshot()}) {
        SCOPED_TRACE(debug(mode));
        const Result<Bytes, VornEncodeError> blob = export_(doc, mode);
        ASSERT_TRUE(blob.has_value());
        const VornDoc copy = peer_doc(B);
        const Result<ImportStatus, VornError> status = import(copy, *blob);
        ASSERT_TRUE(status.has_value()) << status.error().message();
        EXPECT_EQ(text_of(copy), trace->end_content);
        EXPECT_EQ(vv_of(copy), vv_of(doc));
        EXPECT_EQ(copy.oplog_frontiers(), doc.oplog_frontiers());
    }
}

// Writer w edits under peer w + 1; a version is the counter each writer's peer reached.
using WriterVersion = std::vector<Counter>;

PeerID writer_peer(size_t writer) {
    return static_cast<PeerID>(writer + 1);
}

WriterVersion version_of(const VornDoc& doc, size_t writers) {
    const VersionVector vv = vv_of(doc);
    WriterVersion out(writers);
    for (size_t w = 0; w < writers; ++w)
        out[w] = vv.get_or_zero(writer_peer(w));
    return out;
}

// Imports into `docs[writer]` exactly the other writers' changes that `target` holds and it
// lacks, each from the document of the writer who made them.
void merge_up_to(const std::vector<VornDoc>& docs, size_t writer, const WriterVersion& target) {
    const VornDoc& doc = docs[writer];
    const WriterVersion have = version_of(doc, docs.size());
    for (size_t w = 0; w < docs.size(); ++w) {
        if (w == writer || target[w] <= have[w]) continue;
        const Result<ImportStatus, VornError> status =
            import(doc, updates_in(docs[w], {IdSpan{writer_peer(w), {have[w], target[w]}}}));
        ASSERT_TRUE(status.has_value()) << status.error().message();
        ASSERT_FALSE(status->pending);
    }
}

TEST(Traces, TwoWritersForkAndMergeAsRecorded) {
    if (trace_missing("friendsforever.json.gz"))
        GTEST_SKIP() << "no trace at " << traces::trace_path("friendsforever.json.gz");
    const std::optional<EditingTrace> trace = load("friendsforever.json.gz");
    ASSERT_TRUE(trace);
    ASSERT_TRUE(trace->start_content.empty());
    const size_t writers = trace->agent_count;
    ASSERT_EQ(writers, 2u);
    std::vector<VornDoc> docs;
    for (size_t w = 0; w < writers; ++w)
        docs.push_back(peer_doc(writer_peer(w)));

    // Per txn, the version its writer's document reached by it.
    std::vector<WriterVersion> reached;
    reached.reserve(trace->txns.size());
    for (const TraceTxn& txn : trace->txns) {
        WriterVersion start(writers);
        for (const uint32_t parent : txn.parents)
            for (size_t w = 0; w < writers; ++w)
                start[w] = std::max(start[w], reached[parent][w]);
        merge_up_to(docs, txn.agent, start);
        if (HasFatalFailure()) return;
        // Nothing the parents lack: the writer's own earlier txns always lie among them.
        ASSERT_EQ(version_of(docs[txn.agent], writers), start) << "txn " << reached.size();
        type_txn(docs[txn.agent], txn);
        if (HasFatalFailure()) return;
        reached.push_back(version_of(docs[txn.agent], writers));
    }

    for (size_t to = 0; to < writers; ++to) {
        for (size_t from = 0; from < writers; ++from) {
            if (from == to) continue;
            const Result<ImportStatus, VornError> status =
                import(docs[to], updates_since(docs[from], vv_of(docs[to])));
            ASSERT_TRUE(status.has_value()) << status.error().message();
        }
    }
    for (size_t w = 0; w < writers; ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(text_of(docs[w]), trace->end_content);
        EXPECT_EQ(vv_of(docs[w]), vv_of(docs[0]));
    }
}

}  // namespace
}  // namespace vorn
