// A commit whose one op continues the document's last local change folds into the stored
// change where it lies, and extends the graph node it extended last without a search; a store
// whose blocks a reader holds takes the general path, copying the block first, and a graph
// whose journal was rolled back searches for the node. Random sessions run both ways, with
// commits that break the run (a message, a late timestamp, a map op), discarded transactions,
// undos and imports from another writer between them, must leave the same history and events
// behind.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/common/debug.h"
#include "vorn/doc/doc_subscriptions.h"
#include "vorn/oplog/oplog.h"
#include "vorn/undo/undo_manager.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using doc_import_test::peer_doc;
using doc_import_test::updates_since;
using doc_import_test::vv_of;

constexpr PeerID kWriter = 7;
constexpr PeerID kOther = 8;

// The containers of each event a document delivers, in delivery order.
class EventLog {
public:
    explicit EventLog(const VornDoc& doc)
        : subscription_(subscribe_document_events(doc, [this](const event::DocEvent& e) {
              std::string line;
              for (const event::ContainerDiffView& view : e.container_diffs)
                  line += debug(*view.id) + " ";
              lines.push_back(std::move(line));
          })) {}
    std::vector<std::string> lines;

private:
    Subscription subscription_;
};

struct Session {
    VornDoc in_place = peer_doc(kWriter);
    VornDoc general = peer_doc(kWriter);
    VornDoc other = peer_doc(kOther);
    EventLog in_place_events{in_place};
    EventLog general_events{general};
    UndoManager in_place_undo{in_place};
    UndoManager general_undo{general};
    std::mt19937 rng;
    std::vector<DagNodeRef> held;

    // Held for the general document, so that no commit of it may change a block in place.
    std::vector<BlockRef> general_blocks;

    explicit Session(uint32_t seed) : rng(seed) {}
    // Sends the general document's next commit down the general paths of the change store
    // and of the graph.
    void hold_general_blocks() {
        auto oplog = general->op_log->lock();
        general_blocks = oplog->change_store().blocks_in_memory();
        // A rolled-back journal that recorded nothing changes nothing but the kept node.
        oplog->dag().begin_journal();
        oplog->dag().rollback_journal();
    }
    uint64_t draw(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng); }
    void both(const std::function<void(const VornDoc&)>& step) {
        step(in_place);
        step(general);
    }
};

Bytes snapshot(const VornDoc& doc) {
    Result<Bytes, VornEncodeError> blob = export_(doc, ExportMode::snapshot());
    EXPECT_TRUE(blob.has_value());
    return blob ? *blob : Bytes();
}

// One step of the writer's session, the same on both documents.
void random_step(Session& s, int64_t& timestamp) {
    const uint64_t len = get_text(s.in_place, "t").len();
    const uint64_t kind = s.draw(24);
    if (kind < 9) {
        static const std::vector<std::string> pieces = {"a", "bc", "\xC3\xA9", "xyz", " "};
        const uint64_t pos = s.draw(3) == 0 ? s.draw(len + 1) : len;
        const std::string& text = pieces[s.draw(pieces.size())];
        s.both([&](const VornDoc& doc) {
            ASSERT_TRUE(
                get_text(doc, "t").insert(pos, text, TextHandler::PosUnit::Unicode).has_value());
        });
    } else if (kind < 12 && len > 0) {
        const uint64_t pos = s.draw(len);
        const uint64_t n = 1 + s.draw(std::min<uint64_t>(len - pos, 3));
        s.both([&](const VornDoc& doc) {
            ASSERT_TRUE(
                get_text(doc, "t").delete_(pos, n, TextHandler::PosUnit::Unicode).has_value());
        });
    } else if (kind < 16) {
        s.both([](const VornDoc& doc) { commit_now(doc); });
    } else if (kind == 16) {
        const std::string key = "k" + std::to_string(s.draw(3));
        s.both([&](const VornDoc& doc) {
            ASSERT_TRUE(get_map(doc, "m").insert(key, VornValue::from_i64(1)).has_value());
        });
    } else if (kind == 17) {
        // Past the merge interval now and then, so the stored change cannot take it.
        timestamp += static_cast<int64_t>(s.draw(1500));
        CommitOptions options;
        options.timestamp = timestamp;
        if (s.draw(3) == 0) options = set_commit_msg(options, "note");
        s.both([&](const VornDoc& doc) { commit_with(doc, options); });
    } else if (kind == 18) {
        ASSERT_TRUE(
            get_text(s.other, "t").insert(0, "o", TextHandler::PosUnit::Unicode).has_value());
        commit_now(s.other);
        const Bytes blob = updates_since(s.other, vv_of(s.in_place));
        s.both([&](const VornDoc& doc) { ASSERT_TRUE(import(doc, blob).has_value()); });
    } else if (kind == 19) {
        // A save writes each block's bytes; reading the history then parses them again, and
        // the next commit changes a block that holds both.
        commit_now(s.other);
        s.both([&](const VornDoc& doc) { snapshot(doc); });
        ASSERT_EQ(updates_since(s.in_place, VersionVector()),
                  updates_since(s.general, VersionVector()));
    } else if (kind == 21) {
        s.both([](const VornDoc& doc) { ASSERT_TRUE(discard_open_txn(doc).has_value()); });
    } else if (kind == 22) {
        const Result<bool, VornError> undone = s.in_place_undo.undo();
        ASSERT_TRUE(undone.has_value());
        const Result<bool, VornError> general = s.general_undo.undo();
        ASSERT_TRUE(general.has_value());
        ASSERT_EQ(*general, *undone);
    } else if (kind == 23) {
        // One transaction over two containers, then one over either: the next table of hints
        // starts as a new one would.
        s.both([&](const VornDoc& doc) {
            ASSERT_TRUE(get_map(doc, "m").insert("two", VornValue::from_i64(2)).has_value());
            ASSERT_TRUE(get_text(doc, "t").insert(0, "2", TextHandler::PosUnit::Unicode));
            commit_now(doc);
        });
    } else {
        // Readers between commits: the other writer pulls, and each document's node of its
        // latest op is held, so that the next commit may not change it where it lies.
        commit_now(s.other);
        const VersionVector known = vv_of(s.other);
        const Bytes blob = updates_since(s.in_place, known);
        ASSERT_EQ(blob, updates_since(s.general, known));
        ASSERT_TRUE(import(s.other, blob).has_value());
        s.held.clear();
        s.both([&](const VornDoc& doc) {
            auto oplog = doc->op_log->lock();
            if (const std::optional<ID> last = oplog->frontiers().as_single())
                s.held.push_back(oplog->dag().get_node(*last));
        });
    }
}

// Written with sorted entries: equal histories may walk their tables in other orders.
std::string sorted_ids(std::vector<ID> ids) {
    std::sort(ids.begin(), ids.end());
    return debug(ids);
}

std::string version_text(const VersionVector& vv) {
    std::vector<ID> entries;
    for (const auto& [peer, counter] : vv)
        entries.push_back({peer, counter});
    return sorted_ids(std::move(entries));
}

std::string node_text(const DagNodeRef& node) {
    if (!node) return "none";
    return debug(node->id_start()) + " lamport " + std::to_string(node->lamport) + " len " +
           std::to_string(node->len) + " deps " + sorted_ids(node->deps.ids()) +
           (node->has_dependents ? " depended on" : "");
}

std::vector<std::string> graph_of(const VornDoc& doc) {
    auto oplog = doc->op_log->lock();
    std::vector<std::string> out;
    for (const DagNodeRef& node : oplog->dag().nodes())
        out.push_back(node_text(node));
    out.push_back(version_text(oplog->vv()));
    out.push_back(sorted_ids(oplog->frontiers().ids()));
    // Answers that read the nodes: the node of the writer's ops, and the version each ends.
    const Counter end = oplog->vv().get_or_zero(kWriter);
    for (Counter c = 0; c < end; c += 1 + c / 4) {
        out.push_back(node_text(oplog->dag().get_node({kWriter, c})));
        const std::optional<ImVersionVector> after = oplog->dag().vv_after_id({kWriter, c});
        out.push_back(after ? version_text(VersionVector::collect_from(*after)) : "none");
    }
    return out;
}

TEST(CommitInPlace, RandomSessionsLeaveTheSameHistoryAsTheGeneralPath) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        Session s(seed);
        int64_t timestamp = 0;
        for (int step = 0; step < 400; ++step) {
            random_step(s, timestamp);
            if (::testing::Test::HasFatalFailure()) return;
            s.hold_general_blocks();
            if (step % 50 == 49) {
                s.both([](const VornDoc& doc) { commit_now(doc); });
                ASSERT_EQ(graph_of(s.in_place), graph_of(s.general)) << "step " << step;
                ASSERT_EQ(snapshot(s.in_place), snapshot(s.general)) << "step " << step;
                ASSERT_EQ(s.in_place_events.lines, s.general_events.lines) << "step " << step;
            }
        }
        s.both([](const VornDoc& doc) { commit_now(doc); });
        EXPECT_EQ(get_text(s.in_place, "t").get_value(), get_text(s.general, "t").get_value());
        EXPECT_EQ(graph_of(s.in_place), graph_of(s.general));
        EXPECT_EQ(snapshot(s.in_place), snapshot(s.general));
        EXPECT_EQ(s.in_place_events.lines, s.general_events.lines);
        EXPECT_EQ(updates_since(s.in_place, VersionVector()),
                  updates_since(s.general, VersionVector()));
    }
}

}  // namespace
}  // namespace vorn
