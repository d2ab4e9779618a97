// Several threads share one document: two editors on every container kind, an exporter in
// every mode, an importer of another peer's changes, a thread that checks out earlier versions
// and returns, and one that subscribes and unsubscribes while reading the document from its
// callbacks, and an undo manager's thread. Nothing stops the program, every call that should
// succeed does, and at the end the document equals a fresh replay of its own history. Fixed seeds
// and counts; the ThreadSanitizer build (PENLOFT_TSAN) runs the same test to find races and
// lock-order inversions.
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/doc_subscriptions.h"
#include "vorn/oplog/log.h"
#include "vorn/undo/undo_manager.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using namespace doc_import_test;
using PosUnit = TextHandler::PosUnit;

constexpr int kEdits = 300;
constexpr int kRounds = 40;

VornValue doc_value(const VornDoc& doc) {
    ValueMap out;
    out.emplace("m", get_map(doc, "m").get_deep_value());
    out.emplace("l", get_list(doc, "l").get_deep_value());
    out.emplace("t", get_text(doc, "t").get_value());
    out.emplace("c", get_counter(doc, "c").get_value());
    out.emplace("ml", get_movable_list(doc, "ml").get_deep_value());
    out.emplace("tr", get_tree(doc, "tr").get_deep_value());
    return VornValue::from_map(std::move(out));
}

// What another thread may make of a position or a node between the read and the edit.
bool expected_edit_error(const VornError& error) {
    return error.get<VornError::AutoCommitNotStarted>() || error.get<VornError::OutOfBound>() ||
           error.get<VornError::TreeError>() || error.get<VornError::ContainerDeleted>();
}

// What a checkout on another thread may make of an undo: a detached document refuses it.
bool expected_undo_error(const VornError& error) {
    return error.get<VornError::EditWhenDetached>() || expected_edit_error(error);
}

class SharedDoc {
public:
    SharedDoc() : doc(peer_doc(1)), other(peer_doc(2)) {}

    void edit(uint32_t seed) {
        std::mt19937 rng(seed);
        const auto pick = [&](uint64_t n) {
            return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng);
        };
        const auto value = [&] { return VornValue::from_i64(static_cast<int64_t>(pick(100))); };
        for (int i = 0; i < kEdits; ++i) {
            Result<void, VornError> done;
            switch (pick(7)) {
                case 0:
                    done = get_map(doc, "m").insert("k" + std::to_string(pick(6)), value());
                    break;
                case 1: {
                    const ListHandler list = get_list(doc, "l");
                    const uint64_t len = list.len();
                    done = len > 4 && pick(3) == 0 ? list.delete_(pick(len), 1)
                                                   : list.insert(pick(len + 1), value());
                    break;
                }
                case 2: {
                    const TextHandler text = get_text(doc, "t");
                    const uint64_t len = text.len_in_unit(PosUnit::Unicode);
                    if (len > 2 && pick(3) == 0) {
                        done = text.mark(0, 1 + pick(len - 1), "bold", value(), PosUnit::Unicode);
                    } else if (len > 8 && pick(3) == 0) {
                        done = text.delete_(pick(len - 1), 1, PosUnit::Unicode);
                    } else {
                        done = text.insert(pick(len + 1), "ab", PosUnit::Unicode);
                    }
                    break;
                }
                case 3:
                    done = get_counter(doc, "c").increment(1);
                    break;
                case 4: {
                    const MovableListHandler list = get_movable_list(doc, "ml");
                    const uint64_t len = list.len();
                    done = len > 2 && pick(2) == 0 ? list.move(pick(len), pick(len))
                                                   : list.insert(pick(len + 1), value());
                    break;
                }
                case 5: {
                    const TreeHandler tree = get_tree(doc, "tr");
                    const std::vector<TreeID> roots =
                        tree.children(TreeParent::root()).value_or(std::vector<TreeID>{});
                    if (roots.size() > 3 && pick(2) == 0) {
                        const TreeID node = roots[pick(roots.size())];
                        if (pick(2) == 0) {
                            done = tree.delete_node(node);
                        } else if (Result<MapHandler, VornError> meta = tree.meta_map(node)) {
                            done = meta->insert("name", value());
                        } else {
                            done = std::unexpected(meta.error());
                        }
                    } else {
                        Result<TreeID, VornError> made = tree.create_at(TreeParent::root(), 0);
                        if (!made) done = std::unexpected(made.error());
                    }
                    break;
                }
                default:
                    commit(doc);
                    break;
            }
            if (!done && !expected_edit_error(done.error())) ADD_FAILURE() << done.error().message();
        }
    }

    void export_all_modes(uint32_t seed) {
        std::mt19937 rng(seed);
        std::vector<Frontiers> seen;
        for (int i = 0; i < kRounds; ++i) {
            const Frontiers latest = doc.oplog_frontiers();
            // Versions with history behind them: a trimmed start needs one.
            if (!latest.empty()) seen.push_back(latest);
            if (seen.empty()) continue;
            const Frontiers& earlier = seen[rng() % seen.size()];
            const VersionVector half = [&] {
                VersionVector vv = vv_of(doc);
                for (const auto& [peer, counter] : VersionVector(vv))
                    vv.set(peer, counter / 2);
                return vv;
            }();
            std::vector<ExportMode> modes = {
                ExportMode::snapshot(),
                ExportMode::updates(VersionVector()),
                ExportMode::updates(half),
                {ExportMode::StateOnly{std::nullopt}},
                {ExportMode::StateOnly{earlier}},
                {ExportMode::SnapshotAt{earlier}},
            };
            if (const Counter end = half.get_or_zero(1); end > 0)
                modes.push_back(ExportMode::updates_in_range({IdSpan{1, CounterSpan{0, end}}}));
            // The costliest mode, now and then.
            if (i % 8 == 0) modes.push_back({ExportMode::ShallowSnapshot{earlier}});
            for (const ExportMode& mode : modes) {
                Result<Bytes, VornEncodeError> blob = export_(doc, mode);
                if (!blob) ADD_FAILURE() << debug(mode) << ": " << blob.error().message();
            }
        }
    }

    void import_from_other(uint32_t seed) {
        std::mt19937 rng(seed);
        for (int i = 0; i < kRounds; ++i) {
            const VersionVector known = vv_of(doc);
            ASSERT_TRUE(get_text(other, "t").insert(0, "xy", PosUnit::Unicode));
            ASSERT_TRUE(get_counter(other, "c").increment(2));
            ASSERT_TRUE(get_map(other, "m").insert("o" + std::to_string(rng() % 4),
                                                   VornValue::from_i64(i)));
            if (Result<ImportStatus, VornError> taken = import(doc, updates_since(other, known));
                !taken)
                ADD_FAILURE() << taken.error().message();
            if (i % 4 == 0) {
                if (Result<ImportStatus, VornError> back =
                        import(other, updates_since(doc, vv_of(other)));
                    !back)
                    ADD_FAILURE() << back.error().message();
            }
        }
    }

    void check_out_and_back(uint32_t seed) {
        std::mt19937 rng(seed);
        std::vector<Frontiers> seen;
        for (int i = 0; i < kRounds; ++i) {
            seen.push_back(doc.oplog_frontiers());
            const Frontiers& target = seen[rng() % seen.size()];
            if (i % 10 == 3) set_detached_editing(doc, true);
            if (i % 10 == 7) set_detached_editing(doc, false);
            if (Result<void, VornError> moved = checkout_and_emit(doc, target); !moved)
                ADD_FAILURE() << moved.error().message();
            // Readers see one version or another, never a stop.
            (void)doc_value(doc);
            if (rng() % 3 == 0) detach(doc);
            if (rng() % 2 == 0) attach(doc);
        }
        set_detached_editing(doc, false);
        attach(doc);
    }

    void subscribe_and_read(uint32_t seed) {
        std::mt19937 rng(seed);
        const VornDoc* shared = &doc;
        std::vector<Subscription> held;
        const ContainerID text = ContainerID::new_root("t", ContainerType::Text);
        for (int i = 0; i < kRounds * 4; ++i) {
            switch (rng() % 6) {
                case 0:
                    held.push_back(subscribe_document_events(doc, [this, shared](const auto&) {
                        (void)get_counter(*shared, "c").get_value();
                        events.fetch_add(1);
                    }));
                    break;
                case 1:
                    held.push_back(subscribe_container(
                        doc, text, [this](const auto&) { events.fetch_add(1); }));
                    break;
                case 2:
                    held.push_back(subscribe_before_commit(doc, [this](const PreCommitPayload&) {
                        notices.fetch_add(1);
                        return true;
                    }));
                    break;
                case 3:
                    held.push_back(subscribe_peer_changes(doc, [this](const ID&) {
                        notices.fetch_add(1);
                        return true;
                    }));
                    break;
                default:
                    if (!held.empty()) held.erase(held.begin() + (rng() % held.size()));
                    break;
            }
            (void)get_text(doc, "t").get_value();
            (void)get_tree(doc, "tr").get_deep_value();
            std::this_thread::yield();
        }
    }

    // The undo manager lives on this thread, and now and then the document takes a new peer,
    // which starts the manager afresh from the peer-change callback.
    void undo_and_redo(uint32_t seed) {
        std::mt19937 rng(seed);
        UndoManager undo(doc);
        undo.set_on_pop([](UndoKind, CounterSpan, const UndoMeta&) {});
        for (int i = 0; i < kRounds; ++i) {
            if (Result<void, VornError> written =
                    get_map(doc, "m").insert("u", VornValue::from_i64(i));
                !written && !expected_edit_error(written.error()))
                ADD_FAILURE() << written.error().message();
            commit(doc);
            const Result<bool, VornError> taken = rng() % 3 == 0 ? undo.redo() : undo.undo();
            if (!taken && !expected_undo_error(taken.error()))
                ADD_FAILURE() << taken.error().message();
            if (i % 10 == 9) {
                ASSERT_TRUE(doc.set_peer_id(10 + static_cast<PeerID>(i)));
            }
        }
    }

    VornDoc doc;
    VornDoc other;
    std::atomic<int64_t> events{0};
    std::atomic<int64_t> notices{0};
};

// The contract of the calls that need the slot held: the caller's own thread must hold it, not
// just some thread.
TEST(DocThreads, ACheckoutWithTheSlotHeldByAnotherThreadIsRefused) {
    const VornDoc doc = peer_doc(1);
    ASSERT_TRUE(get_counter(doc, "c").increment(1));
    commit(doc);
    const Frontiers first = doc.oplog_frontiers();
    ASSERT_TRUE(get_counter(doc, "c").increment(1));
    commit(doc);
    const Frontiers latest = doc.oplog_frontiers();

    CommitOutcome held = commit_internal(doc, CommitOptions{}, true);
    std::optional<Result<void, VornError>> moved;
    std::thread([&] {
        moved = checkout(doc, first, true, kCheckoutOrigin, EventTrigger::Checkout);
    }).join();
    held.txn_lock->release();
    renew_auto_commit_txn(doc, std::move(held.carried));
    ASSERT_TRUE(moved && !*moved);
    EXPECT_TRUE(moved->error().get<VornError::TransactionError>());
    EXPECT_EQ(doc.state_frontiers(), latest);
    EXPECT_FALSE(doc.is_detached());
}

// An import delivers its events while its thread holds the slot: an edit from the callback is
// refused instead of waiting for a slot that its own thread holds.
TEST(DocThreads, AnEditFromAnImportsEventCallbackIsRefused) {
    const VornDoc doc = peer_doc(1);
    const VornDoc source = peer_doc(2);
    ASSERT_TRUE(get_counter(source, "c").increment(5));
    std::vector<Result<void, VornError>> edits;
    const Subscription subscription =
        subscribe_document_events(doc, [&](const event::DocEvent&) {
            edits.push_back(get_counter(doc, "c").increment(1));
        });
    ASSERT_TRUE(import(doc, updates_since(source, VersionVector())));
    ASSERT_EQ(edits.size(), 1u);
    ASSERT_FALSE(edits[0]);
    EXPECT_TRUE(edits[0].error().get<VornError::TransactionError>());
    // Outside the callback the document takes edits as ever.
    ASSERT_TRUE(get_counter(doc, "c").increment(1));
    EXPECT_EQ(get_counter(doc, "c").get_value(), VornValue::from_double(6));
}

// Every call that takes the slot, made from a callback whose thread holds it: each is refused
// with the name of what it would have done, and the document goes on as before.
TEST(DocThreads, CallsFromACallbackRunUnderTheSlotAreRefused) {
    struct Case {
        const char* trigger;
        std::function<Subscription(const VornDoc&, std::function<void()>)> subscribe;
        std::function<void(const VornDoc&, const Frontiers&)> fire;
    };
    const VornDoc source = peer_doc(9);
    ASSERT_TRUE(get_counter(source, "c").increment(5));
    const auto on_event = [](const VornDoc& doc, std::function<void()> call) {
        return subscribe_document_events(doc, [call](const event::DocEvent&) { call(); });
    };
    const std::vector<Case> cases = {
        {"import", on_event,
         [&](const VornDoc& doc, const Frontiers&) {
             ASSERT_TRUE(import(doc, updates_since(source, VersionVector())));
         }},
        {"checkout", on_event,
         [](const VornDoc& doc, const Frontiers& first) {
             ASSERT_TRUE(checkout_and_emit(doc, first));
         }},
        {"before commit",
         [](const VornDoc& doc, std::function<void()> call) {
             return subscribe_before_commit(doc, [call](const PreCommitPayload&) {
                 call();
                 return true;
             });
         },
         [](const VornDoc& doc, const Frontiers&) {
             ASSERT_TRUE(get_counter(doc, "c").increment(1));
             commit(doc);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        const VornDoc doc = peer_doc(1);
        ASSERT_TRUE(get_counter(doc, "c").increment(1));
        commit(doc);
        const Frontiers first = doc.oplog_frontiers();
        ASSERT_TRUE(get_counter(doc, "c").increment(1));
        commit(doc);
        std::vector<std::string> refused;
        const auto call = [&] {
            if (refused.size() >= 4) return;
            const Result<void, VornError> edited = get_counter(doc, "c").increment(1);
            const Result<ImportStatus, VornError> imported =
                import(doc, updates_since(source, VersionVector()));
            const Result<Bytes, VornEncodeError> exported = export_(doc, ExportMode::snapshot());
            const Result<void, VornError> moved = checkout_and_emit(doc, first);
            refused.push_back(edited ? "" : edited.error().message());
            refused.push_back(imported ? "" : imported.error().message());
            refused.push_back(exported ? "" : exported.error().message());
            refused.push_back(moved ? "" : moved.error().message());
        };
        const Subscription subscription = c.subscribe(doc, call);
        c.fire(doc, first);
        ASSERT_EQ(refused.size(), 4u);
        for (const char* what : {"edit", "import", "export", "check out"}) {
            const std::string text =
                std::string("cannot ") + what + " while this thread holds the transaction mutex";
            EXPECT_TRUE(std::ranges::any_of(refused, [&](const std::string& message) {
                return message.find(text) != std::string::npos;
            })) << text;
        }
        attach(doc);
        ASSERT_TRUE(get_counter(doc, "c").increment(1));
        commit(doc);
        EXPECT_EQ(doc.state_frontiers(), doc.oplog_frontiers());
    }
}

TEST(DocThreads, ConcurrentEditsExportsImportsCheckoutsAndSubscriptionsKeepOneHistory) {
    SharedDoc run;
    std::vector<std::thread> threads;
    const std::vector<std::function<void()>> jobs = {
        [&] { run.edit(1); },
        [&] { run.edit(2); },
        [&] { run.export_all_modes(3); },
        [&] { run.import_from_other(4); },
        [&] { run.check_out_and_back(5); },
        [&] { run.subscribe_and_read(6); },
        [&] { run.undo_and_redo(7); },
    };
    for (const std::function<void()>& job : jobs)
        threads.emplace_back(job);
    for (std::thread& thread : threads)
        thread.join();

    attach(run.doc);
    commit(run.doc);
    EXPECT_FALSE(run.doc.is_detached());
    EXPECT_EQ(run.doc.state_frontiers(), run.doc.oplog_frontiers());

    const VornValue value = doc_value(run.doc);
    VornDoc replay = peer_doc(3);
    ASSERT_TRUE(import(replay, updates_since(run.doc, VersionVector())));
    EXPECT_EQ(doc_value(replay), value);
    VornDoc loaded = peer_doc(4);
    Result<Bytes, VornEncodeError> snapshot = export_(run.doc, ExportMode::snapshot());
    ASSERT_TRUE(snapshot);
    ASSERT_TRUE(import(loaded, *snapshot));
    EXPECT_EQ(doc_value(loaded), value);
    ASSERT_TRUE(import(run.other, updates_since(run.doc, vv_of(run.other))));
    EXPECT_EQ(doc_value(run.other), value);
}

// An undo computes its revert at the version it committed to and applies it as edits: another
// thread's edit between the two would leave the revert's positions stale, out of bound or on
// other characters. Its edits go in with no other edit between, and never fail for it.
TEST(DocThreads, AnUndoBesideAnotherThreadsTypingAppliesWhereItWasComputed) {
    const VornDoc doc = peer_doc(1);
    const TextHandler text = get_text(doc, "t");
    ASSERT_TRUE(text.insert(0, "some text to edit", PosUnit::Unicode));
    commit(doc);
    UndoManager undo(doc);
    std::vector<std::string> failures;
    const LogSink previous = set_log_sink([&](const LogEvent& e) {
        if (e.message.starts_with("Undo Failed")) failures.push_back(e.fields);
    });
    std::atomic<bool> done{false};
    std::thread typist([&] {
        std::mt19937 rng(3);
        while (!done.load()) {
            const uint64_t len = text.len();
            const uint64_t at = len == 0 ? 0 : rng() % len;
            // Reads and edits race with the undo thread's: a refused edit is no fault here.
            if (rng() % 2 == 0 || len < 4) {
                (void)text.insert(at, "ab", PosUnit::Unicode);
            } else {
                (void)text.delete_(at, std::min<uint64_t>(2, len - at), PosUnit::Unicode);
            }
            commit(doc);
        }
    });
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(text.insert(0, "u", PosUnit::Unicode).has_value());
        commit(doc);
        const Result<bool, VornError> taken = i % 3 == 2 ? undo.redo() : undo.undo();
        EXPECT_TRUE(taken.has_value()) << taken.error().message();
    }
    done.store(true);
    typist.join();
    set_log_sink(previous);
    EXPECT_TRUE(failures.empty()) << failures.size() << " reverts failed, the first: "
                                  << failures.front();
    const VornDoc replay = peer_doc(3);
    ASSERT_TRUE(import(replay, updates_since(doc, VersionVector())));
    EXPECT_EQ(get_text(replay, "t").get_value(), text.get_value());
}

// The manager's listeners run under its lock and may read the document, while a commit on
// another thread takes the document's locks and then the manager's to record its step: undo
// and redo must take them in that same order, so that neither thread waits on the other.
TEST(DocThreads, UndoListenersReadTheDocumentBesideAnotherThreadsCommits) {
    const VornDoc doc = peer_doc(1);
    const TextHandler text = get_text(doc, "t");
    ASSERT_TRUE(text.insert(0, "some text", PosUnit::Unicode));
    commit(doc);
    UndoManager undo(doc);
    std::atomic<uint64_t> reads{0};
    undo.set_on_push([&](UndoKind, CounterSpan, const event::DocEvent*) {
        reads += text.len();
        return UndoMeta{};
    });
    undo.set_on_pop([&](UndoKind, CounterSpan, const UndoMeta&) { reads += text.len(); });
    std::atomic<bool> done{false};
    std::thread typist([&] {
        while (!done.load()) {
            (void)text.insert(0, "ab", PosUnit::Unicode);
            commit(doc);
        }
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(text.insert(0, "u", PosUnit::Unicode).has_value());
        commit(doc);
        const Result<bool, VornError> taken = i % 3 == 2 ? undo.redo() : undo.undo();
        EXPECT_TRUE(taken.has_value()) << taken.error().message();
    }
    done.store(true);
    typist.join();
    EXPECT_GT(reads.load(), 0u);
}

// The locks of an undo beside other threads: a commit delivers its events, and the manager's
// callback takes the manager's lock under the document's delivery; an import delivers its own
// with the transaction slot held; subscribers read the document from their callbacks; the
// manager's listeners read the document and the manager, and edit the document. Nothing may be
// called out of the manager while its lock is held, or two threads could wait on each other.
// Short: the ThreadSanitizer build checks the order of the locks taken here, and repeated runs
// by hand shake out rarer interleavings.
TEST(DocThreads, UndoBesideCommitsImportsAndCallbacksIntoTheDocumentTakesLocksInOneOrder) {
    const VornDoc doc = peer_doc(1);
    const VornDoc other = peer_doc(2);
    const TextHandler text = get_text(doc, "t");
    const auto counted = [&] { return get_counter(doc, "c").get_value().as_double() > 0 ? 1 : 0; };
    ASSERT_TRUE(text.insert(0, "some text", PosUnit::Unicode).has_value());
    commit(doc);
    UndoManager undo(doc);
    std::atomic<uint64_t> reads{0};
    // The step an undo pushes is heard outside any delivery of the document's: there the
    // listener may even edit, while the importer holds the transaction slot and waits for the
    // manager's callback.
    undo.set_on_push([&](UndoKind kind, CounterSpan, const event::DocEvent*) {
        reads += text.len() + (undo.can_undo() ? 1 : 0);
        if (kind == UndoKind::Redo) {
            EXPECT_TRUE(get_counter(doc, "c").increment(1).has_value());
        }
        return UndoMeta{};
    });
    undo.set_on_pop([&](UndoKind, CounterSpan, const UndoMeta&) { reads += counted(); });
    const Subscription on_events =
        subscribe_document_events(doc, [&](const event::DocEvent&) { reads += text.len(); });
    const Subscription on_text =
        subscribe_container(doc, ContainerID::new_root("t", ContainerType::Text),
                            [&](const auto&) { reads += counted(); });

    std::atomic<bool> done{false};
    std::thread typist([&] {
        for (int i = 0; i < 400 && !done.load(); ++i) {
            (void)text.insert(0, "ab", PosUnit::Unicode);
            commit(doc);
        }
    });
    std::thread importer([&] {
        for (int i = 0; i < 200 && !done.load(); ++i) {
            const VersionVector known = vv_of(doc);
            ASSERT_TRUE(get_text(other, "t").insert(0, "xy", PosUnit::Unicode));
            if (Result<ImportStatus, VornError> taken = import(doc, updates_since(other, known));
                !taken)
                ADD_FAILURE() << taken.error().message();
        }
    });
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(text.insert(0, "u", PosUnit::Unicode).has_value());
        ASSERT_TRUE(get_counter(doc, "c").increment(1).has_value());
        commit(doc);
        const Result<bool, VornError> taken = i % 3 == 2 ? undo.redo() : undo.undo();
        EXPECT_TRUE(taken.has_value()) << taken.error().message();
    }
    done.store(true);
    typist.join();
    importer.join();
    commit(doc);
    EXPECT_GT(reads.load(), 0u);
    const VornDoc replay = peer_doc(3);
    ASSERT_TRUE(import(replay, updates_since(doc, VersionVector())));
    EXPECT_EQ(get_text(replay, "t").get_value(), text.get_value());
    EXPECT_EQ(get_counter(replay, "c").get_value(), get_counter(doc, "c").get_value());
}

}  // namespace
}  // namespace vorn
