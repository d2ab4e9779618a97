/*
 * Gathers local edits into one change and commits it to the op log. Opening marks the state as in
 * a transaction and takes the first counter and lamport from the op log; each edit then goes to
 * the state, moves the counters and version on, and leaves an op and an event hint. Committing
 * wraps the ops in a change, turns the hints into diffs if the state records events, and may open
 * the next transaction under the same locks. The op log is locked before the state throughout, and
 * `finished_` decides whether there is still anything to commit.
 */
#include "vorn/doc/transaction.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"
#include "vorn/common/mergeable.h"
#include "vorn/common/overloaded.h"
#include "vorn/doc/after_commit.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/oplog/change.h"
#include "vorn/oplog/local_op.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/doc/doc_state.h"
#include "vorn/state/richtext_state.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn {

namespace {

// Whole seconds since the Unix epoch, a half second rounding up.
int64_t now_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    if (ms < 0) fatal("the system clock lies before the Unix epoch");
    // Adding 500 before dividing rounds at the half: 1499 ms gives 1.999 and is cut to 1, while
    // 1500 ms gives 2.0 and stays 2.
    const double rounded = (static_cast<double>(ms) + 500.0) / 1000.0;
    // The limit becomes 2^63 as a double, which an int64_t cannot hold, so the test must include
    // equality for the cast below to stay defined.
    if (rounded >= static_cast<double>(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(rounded);
}

// The bucket count of a new hint table after its first entry.
size_t first_hint_bucket_count() {
    // Measured once on a throwaway table, because the count depends on the hash table's
    // implementation.
    static const size_t count = [] {
        HashMap<ContainerIdx, std::vector<EventHint>> table;
        table[ContainerIdx::from_u32(0)];
        return table.bucket_count();
    }();
    return count;
}

// The diff one hint and the ops it took stand for; none for a hint that shows nothing.
ResolvedDiff hint_to_diff(const EventHint& hint, const std::vector<const Op*>& ops,
                          const SharedArena& arena, ContainerIdx container, IdLp id) {
    return std::visit(
        Overloaded{
            [&](const EventHint::Mark& mark) -> ResolvedDiff {
                TextDeltaRope delta;
                // Leading retains of zero length are left out. A mark from 2 to 5 becomes a retain
                // of 2 and a styled retain of 3.
                if (mark.start > 0) delta.push_retain(mark.start);
                TextMeta style;
                style.map.emplace(mark.key.str(), mark.value);
                delta.push_retain(mark.end - mark.start, std::move(style));
                return delta;
            },
            [&](const EventHint::InsertText& insert) -> ResolvedDiff {
                TextDeltaRope delta;
                if (insert.pos > 0) delta.push_retain(insert.pos);
                // A merged hint can cover several ops; their texts are pushed in op order after
                // the one retain, all with the hint's styles.
                for (const Op* op : ops) {
                    const ListOpContent* list = op->content.get<ListOpContent>();
                    const ListOpContent::InsertText* text =
                        list ? list->get<ListOpContent::InsertText>() : nullptr;
                    if (!text) fatal("internal error: entered unreachable code");
                    delta.push_insert(StringSlice::shared(text->slice), TextMeta{insert.styles});
                }
                return delta;
            },
            [&](const EventHint::DeleteText& del) -> ResolvedDiff {
                const DeleteSpan& span = del.span;
                TextDeltaRope delta;
                // A negative length runs backwards from its position, so the start is the lowest
                // index covered: position 5 with signed length -3 starts at 5 - 3 + 1 = 3 and
                // covers 3, 4 and 5. A positive length starts at its position.
                const int64_t start =
                    span.signed_len >= 1 ? span.pos : span.pos + span.signed_len + 1;
                if (start > 0) delta.push_retain(static_cast<uint64_t>(start));
                delta.push_delete(span.len());
                return delta;
            },
            [&](const EventHint::InsertList& insert) -> ResolvedDiff {
                ListDeltaRopeBuilder<VornValue> delta;
                delta.retain(insert.pos);
                for (const Op* op : ops) {
                    const ListOpContent* list = op->content.get<ListOpContent>();
                    const ListOpContent::Insert* values =
                        list ? list->get<ListOpContent::Insert>() : nullptr;
                    if (!values) fatal("internal error: entered unreachable code");
                    // The op holds just a range into the arena, so the values are fetched from
                    // there and split into the runs the delta takes.
                    for (ListValueRun<VornValue>& run : list_values_to_delta_runs<VornValue>(
                             arena.get_values(values->slice.start, values->slice.end)))
                        delta.insert(std::move(run));
                }
                return std::move(delta).build();
            },
            [&](const EventHint::Move& move) -> ResolvedDiff {
                // Built as two deltas and composed, because `to` counts in the list with the
                // element already taken out. Moving from 1 to 3 in a, b, c, d first leaves a, c, d
                // and then gives a, c, d, b.
                ListDeltaRopeBuilder<VornValue> taken;
                taken.retain(move.from).delete_(1);
                ListValueRun<VornValue> value;
                value.push_back(move.value);
                ListDeltaRopeBuilder<VornValue> placed;
                placed.retain(move.to).insert(std::move(value), ListDeltaMeta{true});
                ListDeltaRope<VornValue> delta = std::move(taken).build();
                delta.compose(std::move(placed).build());
                return delta;
            },
            [&](const EventHint::DeleteList& del) -> ResolvedDiff {
                const DeleteSpan& span = del.span;
                ListDeltaRopeBuilder<VornValue> delta;
                // The start is found as for deleted text: the lowest index the span covers,
                // whichever way it runs.
                delta.retain(static_cast<uint64_t>(
                    span.signed_len >= 1 ? span.pos : span.pos + span.signed_len + 1));
                delta.delete_(span.len());
                return std::move(delta).build();
            },
            [&](const EventHint::Map& set) -> ResolvedDiff {
                std::optional<VornValue> value = set.value;
                // A hint without a value stays without one in the delta. A present value is passed
                // through `child_container_id` with the map's own id and the key, provided the
                // arena knows that id.
                if (value) {
                    if (std::optional<ContainerID> map = arena.idx_to_id(container))
                        value = child_container_id(*map, set.key.as_str(), std::move(*value));
                }
                ResolvedMapDelta delta;
                delta.updated.emplace(set.key, ResolvedMapValue{std::move(value), id});
                return delta;
            },
            [&](const EventHint::MarkEnd&) -> ResolvedDiff {
                // `hints_to_diffs` skips these hints before it calls here.
                fatal("internal error: entered unreachable code");
            },
            [&](const EventHint::Counter& counter) -> ResolvedDiff {
                return CounterDiff{counter.amount};
            },
            [&](const EventHint::Tree& tree) -> ResolvedDiff { return TreeDiff{{tree.item}}; },
        },
        hint.variant());
}

}  // namespace

CommitOptions set_commit_origin(CommitOptions options, std::string_view origin) {
    options.origin = InternalString(origin);
    return options;
}

CommitOptions set_commit_msg(CommitOptions options, std::string_view message) {
    options.commit_msg = std::make_shared<const std::string>(message);
    return options;
}

// If the start fails, the error is returned and the local transaction goes as a finished one,
// without committing.
Result<Transaction, VornError> Transaction::open(const std::shared_ptr<DocumentRecord>& doc,
                                                 std::string_view origin) {
    Transaction txn;
    // Until it has started, nothing is there to commit when it goes.
    txn.finished_ = true;
    TRY(txn.start(doc, origin));
    return txn;
}

// Reuses the object, and with it the memory its op buffer and hint table kept from the transaction
// before.
Result<void, VornError> Transaction::reopen(const std::shared_ptr<DocumentRecord>& doc,
                                            std::string_view origin) {
    if (!finished_) fatal("assertion failed: only a finished transaction opens again");
    return start(doc, origin);
}

Result<void, VornError> Transaction::start(const std::shared_ptr<DocumentRecord>& doc,
                                           std::string_view origin) {
    OpLocks locks = lock_for_ops(*doc);
    return start_locked(doc, origin, *locks.op_log, *locks.state);
}

// Expects both locks to be held by the caller, which lets a commit renew without releasing them.
// The transaction's own members are written after the last step that can fail, so an error leaves
// it finished.
Result<void, VornError> Transaction::start_locked(const std::shared_ptr<DocumentRecord>& doc,
                                                  std::string_view origin, OpLog& oplog,
                                                  DocState& state) {
    // The state's flag admits one open transaction at a time; a commit must lower it before it
    // renews.
    if (state.is_in_txn()) return std::unexpected(VornError::DuplicatedTransactionError{});
    static const InternalString no_origin;
    if (origin.empty()) {
        // The automatic renewal's case: no string to intern and none to let go.
        state.pre_txn(no_origin, EventTrigger::Local);
    } else {
        state.pre_txn(InternalString(origin), EventTrigger::Local);
    }
    state.set_in_txn(true);

    const PeerID peer = doc->peer->load();
    Result<TxnStartPoint, VornError> start =
        oplog.txn_start_point(peer, state.frontiers(), doc->config.detached_editing->load());
    if (!start) {
        // The flag was raised above; left up, it would make every later start fail as a duplicate.
        state.set_in_txn(false);
        return std::unexpected(std::move(start.error()));
    }
    frontiers_ = state.frontiers();
    peer_ = peer;
    if (arena_ != doc->arena) arena_ = doc->arena;
    // Two weak pointers share an owner when neither orders before the other, so this assigns only
    // when the document is a different one.
    if (doc_.owner_before(doc) || doc.owner_before(doc_)) doc_ = doc;
    // Compared as handles first: the empty text has one handle, so no text is read.
    if (origin_ != no_origin) origin_ = InternalString();
    timestamp_.reset();
    commit_msg_.reset();
    // The commit walks the hints in the table's order, which its bucket count decides: a
    // table that grew past a new one's first size starts afresh, so the order is a new one's.
    if (event_hints_.bucket_count() > first_hint_bucket_count()) {
        // A new table moved in: assigning `{}` would only clear, keeping the buckets.
        event_hints_ = HashMap<ContainerIdx, std::vector<EventHint>>();
        hints_kept_ = false;
    } else if (!event_hints_.empty() && !hints_kept_) {
        // Hints can be left from an earlier run. A table marked as kept has already been emptied
        // and needs no second pass.
        clear_hints();
    }
    local_ops_.clear();
    // The transaction covers counters from start up to but not including next, so equal values
    // mean no ops. Starting at 10, ops of length 3 and 2 bring next to 15 and the span to 10
    // through 14.
    start_counter_ = next_counter_ = start->next_counter;
    state.set_txn_start(ID{peer, start_counter_});
    start_lamport_ = next_lamport_ = start->next_lamport;
    latest_timestamp_ = start->base_time;
    is_peer_first_appearance_ = false;
    muted_ = false;
    // Lowered last: from here on the destructor commits whatever the transaction holds.
    finished_ = false;
    return {};
}

Transaction::Transaction(Transaction&& other) noexcept
    : origin_(std::move(other.origin_)),
      timestamp_(other.timestamp_),
      frontiers_(std::move(other.frontiers_)),
      doc_(std::move(other.doc_)),
      event_hints_(std::move(other.event_hints_)),
      arena_(std::move(other.arena_)),
      peer_(other.peer_),
      local_ops_(std::move(other.local_ops_)),
      commit_msg_(std::move(other.commit_msg_)),
      latest_timestamp_(other.latest_timestamp_),
      start_counter_(other.start_counter_),
      next_counter_(other.next_counter_),
      start_lamport_(other.start_lamport_),
      next_lamport_(other.next_lamport_),
      finished_(other.finished_),
      is_peer_first_appearance_(other.is_peer_first_appearance_),
      hints_kept_(other.hints_kept_),
      muted_(other.muted_) {
    // The source is an empty shell now: it must not commit when it goes.
    other.finished_ = true;
}

// A transaction that goes out of scope unfinished is committed, not dropped. A destructor cannot
// return the error, so a failed commit ends the program. The commit takes the document's locks
// itself.
Transaction::~Transaction() {
    if (finished_) return;
    Result<std::optional<CommitOptions>, VornError> committed = commit();
    if (!committed) fatal(debug(committed.error()));
}

// The one order for taking both locks: op log, then state. A path taking them the other way round
// could deadlock with this one.
Transaction::OpLocks Transaction::lock_for_ops(DocumentRecord& doc) {
    VornGuard<OpLog> op_log = doc.op_log->lock();
    return OpLocks{std::move(op_log), doc.state->lock()};
}

Result<void, VornError> Transaction::apply_local_op(DocumentRecord& doc, ContainerIdx container,
                                                    LocalOpContent content, EventHint hint) {
    OpLocks locks = lock_for_ops(doc);
    return apply_local_op(locks, container, std::move(content), std::move(hint));
}

// Refuses an edit to a container whose creating op is not part of the version being edited. Root
// containers have no creating op and pass. For others the id names that op, and it counts as seen
// if its counter lies below the version's end for its peer: with an end of 7, counter 6 is seen
// and 7 is not.
Result<void, VornError> Transaction::refuse_unmade(OpLocks& locks, ContainerIdx container) {
    const std::optional<ContainerID> id = arena_->idx_to_id(container);
    if (!id) fatal("called `Option::unwrap()` on a `None` value");
    if (!id->is_root()) {
        const ID made{id->peer(), id->counter()};
        VornDag& dag = locks.op_log->dag();
        bool seen = false;
        // With the state at the op log's tip, the log's own version answers directly, and it
        // already includes this transaction's ops.
        if (locks.state->frontiers() == dag.frontiers()) {
            // This covers a container made on the tip by any peer, including one made a moment ago
            // by this transaction.
            seen = made.counter < dag.vv().get_or_zero(made.peer);
        } else if (made.peer == peer_ && made.counter >= start_counter_) {
            // On a detached version, a container made within this transaction is not in the base
            // version, so it is checked against the transaction's own counters.
            seen = made.counter < next_counter_;
        } else {
            // Anything older must be in the version the transaction started from. If that version
            // cannot be resolved, the container counts as unseen.
            const std::optional<VersionVector> base = dag.frontiers_to_vv(frontiers_);
            seen = base && made.counter < base->get_or_zero(made.peer);
        }
        if (!seen) return std::unexpected(VornError::ContainerDeleted{*id});
    }
    return {};
}

// The state is asked before the transaction records anything: if it refuses, the counters, hints
// and op list are as before. The op and the id given to the state both use `next_counter_`, so
// `advance` has to come after them.
Result<void, VornError> Transaction::apply_local_op(OpLocks& locks, ContainerIdx container,
                                                    LocalOpContent content, EventHint hint) {
    TRY(refuse_unmade(locks, container));
    // The length and a copy of the content are taken first, because the conversion consumes the
    // content while the state needs both the raw and the converted form.
    const uint64_t len = local_op_len(content);
    const LocalOpContent raw = content;
    Op op = arena_->convert_op_content(std::move(content), next_counter_, container);
    TRY(locks.state->apply_local_op(raw, op, IdFull{peer_, next_lamport_, next_counter_}));
    advance(locks, len);
    add_hint(container, std::move(hint));
    local_ops_.push_back(std::move(op));
    return {};
}

// Creates a run of sibling nodes in one call to the state, then records one op and one hint for
// each. When the state answers false, the function returns false with no op recorded and no
// counter moved.
Result<bool, VornError> Transaction::apply_local_tree_creates(
    DocumentRecord& doc, ContainerIdx tree, const TreeParent& parent,
    std::optional<TreeID> op_parent, size_t index, std::span<const FractionalIndex> keys,
    std::vector<ContainerIdx>* metas) {
    OpLocks locks = lock_for_ops(doc);
    TRY(refuse_unmade(locks, tree));
    std::vector<NewTreeChild> run;
    run.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // The ids are worked out ahead of the ops: with next counter 20, next lamport 35 and three
        // keys, the nodes get counters 20, 21, 22 and lamports 35, 36, 37.
        const Counter counter = next_counter_ + static_cast<Counter>(i);
        run.push_back(NewTreeChild{TreeID{peer_, counter}, keys[i],
                                   IdFull{peer_, next_lamport_ + static_cast<Lamport>(i), counter}});
    }
    if (!TRY(locks.state->apply_local_tree_run(tree, parent, run, metas))) return false;
    // The records share small blocks: an allocation and a count of its own would add a quarter
    // to each, and a block lives as long as any op of it, so it holds few.
    constexpr size_t kRecordsPerBlock = 64;
    std::shared_ptr<TreeOp[]> records;
    for (size_t i = 0; i < run.size(); ++i) {
        const NewTreeChild& child = run[i];
        // A new block starts every 64 records, and the last is cut to what remains: 130 keys use
        // blocks of 64, 64 and 2.
        const size_t slot = i % kRecordsPerBlock;
        if (slot == 0)
            records = std::make_shared<TreeOp[]>(std::min(kRecordsPerBlock, run.size() - i));
        records[slot] = TreeOp{TreeOp::Kind::Create, child.target, op_parent, child.position};
        local_ops_.push_back(
            arena_->convert_op_content(TreeOpRef(records, &records[slot]), next_counter_, tree));
        // One step per node keeps `next_counter_` equal to the counter already given to the next
        // node in the run; a different step would part the ops from their tree ids.
        advance(locks, 1);
        add_hint(tree, EventHint::Tree{TreeDiffItem{
                           child.target, TreeDiffAction::Create{parent, index + i, child.position}}});
    }
    return true;
}

// The direct way for text: the caller hands over the text's state and holds the locks, so the
// insert skips the general conversion and the state's own dispatch. The container check comes
// first, before the arena or the op list is touched.
Result<void, VornError> Transaction::apply_local_text_insert(OpLocks& locks,
                                                             ContainerIdx container,
                                                             RichtextState& text,
                                                             std::string_view inserted,
                                                             uint32_t chars, uint32_t entity_pos,
                                                             EventHint::InsertText hint) {
    TRY(refuse_unmade(locks, container));
    StrArena::Alloc stored = arena_->alloc_str(inserted);
    // The character count becomes the op's length and moves the counters, so it must agree with
    // the number of Unicode characters the arena counted.
    if (stored.unicode_end - stored.unicode_start != chars)
        fatal("a text insert's length does not match its text");
    // The op is recorded first and the text reads its content from there. The reference points
    // into `local_ops_` and holds until that vector grows again.
    const Op& op = local_ops_.emplace_back(
        ListOpContent(ListOpContent::InsertText{std::move(stored.slice), stored.unicode_start,
                                                chars, entity_pos}),
        next_counter_, container);
    // The edit goes straight to the text, not through the state's `apply_local_op`, so the state
    // is told of the change here.
    locks.state->note_txn_change(container);
    text.apply_local_insert(*op.content.get<ListOpContent>()->get<ListOpContent::InsertText>(),
                            IdFull{peer_, next_lamport_, next_counter_});
    advance(locks, chars);
    add_hint(container, std::move(hint));
    return {};
}

Result<void, VornError> Transaction::apply_local_text_delete(OpLocks& locks,
                                                             ContainerIdx container,
                                                             RichtextState& text,
                                                             DeleteSpanWithId span,
                                                             EventHint::DeleteText hint) {
    TRY(refuse_unmade(locks, container));
    // A delete uses one counter for each element it removes, so its length moves the counters just
    // as an insert's does.
    const uint64_t len = span.span.len();
    locks.state->note_txn_change(container);
    // The text is given the positions alone, while the recorded op keeps the ids of what was
    // deleted as well.
    text.apply_local_delete(span.span);
    local_ops_.emplace_back(ListOpContent(ListOpContent::Delete{span}), next_counter_, container);
    advance(locks, len);
    add_hint(container, std::move(hint));
    return {};
}

void Transaction::advance(OpLocks& locks, uint64_t len) {
    DocState& state = *locks.state;
    // Only an op the state took moves the counters and the version.
    const ID start{peer_, next_counter_};
    // The op log is given the state's frontiers from before this op, so this call must precede the
    // update of the frontiers below.
    if (locks.op_log->apply_local_op(start, len, next_lamport_, state.frontiers()))
        is_peer_first_appearance_ = true;
    // The new version is the op's last atom: from counter 10, a length of 3 sets the frontier to
    // 12 and the next counter to 13.
    state.set_frontiers(Frontiers(ID{peer_, next_counter_ + static_cast<Counter>(len) - 1}));
    next_counter_ += static_cast<Counter>(len);
    next_lamport_ += static_cast<Lamport>(len);
}

template <class Hint>
void Transaction::add_hint(ContainerIdx container, Hint&& hint) {
    // A muted transaction keeps no hints; its commit insists that the state records no events.
    if (muted_) return;
    std::vector<EventHint>& hints = hints_of(container);
    // Built in its place at once: the first hint of a transaction, the usual one, never joins.
    hints.emplace_back(std::forward<Hint>(hint));
    const size_t count = hints.size();
    // Merging looks at the last two hints of the container alone, so their order still follows the
    // order of the ops. A merged hint covers the ops of both, which `hints_to_diffs` later counts
    // off by length.
    if (count > 1 && hints[count - 2].can_merge(hints[count - 1])) {
        hints[count - 2].merge(hints[count - 1]);
        hints.pop_back();
    }
}

// Refused while the state records events, since the hints dropped from here on could not be turned
// into diffs. The commit checks again, in case recording began in between.
void Transaction::mute(const DocumentRecord& doc) {
    if (doc.state->lock()->recorder().recording())
        fatal("assertion failed: a muted transaction has nobody listening");
    muted_ = true;
}

// Replaces all three settings: an option that is absent clears the one set before.
void Transaction::set_options(const CommitOptions& options) {
    origin_ = options.origin.value_or(InternalString());
    commit_msg_ = options.commit_msg.value_or(nullptr);
    timestamp_ = options.timestamp;
}

// Changes just the options that are present and leaves the others as they stand.
void Transaction::override_with(const CommitOptions& options) {
    if (options.origin) origin_ = *options.origin;
    if (options.timestamp) timestamp_ = options.timestamp;
    if (options.commit_msg) commit_msg_ = *options.commit_msg;
}

// Gives back nothing when there is nothing left to do or the change went in, and the carried
// options when the transaction held no ops. If the document is already gone, the ops have nowhere
// to go and the call returns quietly.
Result<std::optional<CommitOptions>, VornError> Transaction::commit() {
    if (finished_) return std::nullopt;
    const std::shared_ptr<DocumentRecord> doc = doc_.lock();
    if (!doc) return std::nullopt;
    // An empty transaction leaves the state's events to their next taker.
    if (local_ops_.empty()) return commit_impl(doc, nullptr, false);
    // Read before the commit: the span it records.
    const IdSpan span{peer_, CounterSpan{start_counter_, next_counter_}};
    std::vector<StateEvent> events;
    Result<std::optional<CommitOptions>, VornError> committed = commit_impl(doc, &events, false);
    if (!committed) return committed;
    // The announcement comes after `commit_impl` has released its locks, and this thread must not
    // hold the transaction lock either.
    if (doc->txn->held_by_this_thread()) fatal("assertion failed: !doc.txn.is_locked()");
    notify_commit(*doc, std::move(events), span);
    return committed;
}

// Hands the events to the caller, who is left to announce them, and can open the next transaction
// in the same step.
Result<std::optional<CommitOptions>, VornError> Transaction::commit_taking_events(
    const std::shared_ptr<DocumentRecord>& doc, std::vector<StateEvent>& events,
    bool reopen_after) {
    if (finished_) return std::nullopt;
    return commit_impl(doc, &events, reopen_after);
}

Result<std::optional<CommitOptions>, VornError> Transaction::commit_impl(
    const std::shared_ptr<DocumentRecord>& doc, std::vector<StateEvent>* taken, bool reopen_after) {
    // Set before anything else, because a renewal further down lowers it again for the new
    // transaction.
    finished_ = true;
    // The next automatic transaction opens where this one's change leaves the locks.
    const auto renew = [&](OpLog& oplog, DocState& state) {
        // Runs with both locks held, hence `start_locked`. A document that does not accept edits
        // at this point gets no new transaction, while a start that fails is fatal.
        if (!reopen_after || !accepts_edits(*doc)) return;
        if (Result<void, VornError> opened = start_locked(doc, "", oplog, state); !opened)
            fatal("auto-commit should be able to renew a transaction: " + debug(opened.error()));
    };

    // With no ops there is no change to insert. The origin, message and timestamp are copied out
    // for the caller to carry over, and this must happen before the renewal, which resets them.
    if (local_ops_.empty()) {
        CommitOptions carried;
        carried.immediate_renew = true;
        if (!origin_.as_str().empty()) carried = set_commit_origin(carried, origin_.as_str());
        if (commit_msg_) carried.commit_msg = commit_msg_;
        carried.timestamp = timestamp_;
        if (reopen_after) {
            OpLocks locks = lock_for_ops(*doc);
            locks.state->set_in_txn(false);
            // Reopening is asked for through `commit_taking_events` alone, which always passes a
            // place for the events, so there is no null check as in the other branch.
            if (locks.state->recorder().recording()) *taken = locks.state->take_events();
            renew(*locks.op_log, *locks.state);
        } else {
            auto state = doc->state->lock();
            state->set_in_txn(false);
            if (taken && state->recorder().recording()) *taken = state->take_events();
        }
        return carried;
    }

    // The op log's config shares the record's cells: reading one atomic takes no lock.
    int64_t timestamp = 0;
    // A timestamp set by hand wins, then the clock if the document stamps its changes, then zero.
    if (timestamp_) {
        timestamp = *timestamp_;
    } else if (doc->config.stamp_changes->load()) {
        timestamp = now_seconds();
    }
    // The dependencies are the frontiers from the start of the transaction, not the state's
    // present ones, which its own ops have moved. The timestamp never falls below the base time
    // taken at the start: 100 against a base of 250 is stored as 250.
    Change change{.id = ID{peer_, start_counter_},
                  .lamport = start_lamport_,
                  .deps = std::move(frontiers_),
                  .timestamp = std::max(timestamp, latest_timestamp_),
                  .message = std::move(commit_msg_),
                  .ops = {}};
    change.ops.swap(local_ops_);

    // The subscribers run before this function takes its locks.
    if (!doc->before_commit->is_empty()) {
        auto modifier = std::make_shared<ChangeModifier>();
        doc->before_commit->emit(SingleKey{}, PreCommitPayload{ChangeSummary::from_change(change),
                                                               origin_.str(), modifier});
        if (std::optional<std::shared_ptr<const std::string>> message = modifier->new_message())
            change.message = std::move(*message);
        // A timestamp from a subscriber is stored as given, without the raise to the base time.
        if (std::optional<int64_t> stamp = modifier->new_timestamp()) change.timestamp = *stamp;
    }

    // Read before a renewal moves the counters on.
    const ID last{peer_, next_counter_ - 1};
    {
        auto oplog = doc->op_log->lock();
        auto state = doc->state->lock();
        const bool recording = state->recorder().recording();
        if (recording && muted_)
            fatal("assertion failed: nobody started listening to a muted transaction");
        if (recording) {
            // The op log's version already holds the transaction's ops.
            std::vector<CalcContainerDiff> diffs = hints_to_diffs(change);
            if (!diffs.empty())
                state->record_diff(
                    DiffBatch{origin_, oplog->frontiers(), std::move(diffs), EventTrigger::Local});
        }
        // The diffs have been read from the hints by now, and the table must be empty before a
        // renewal.
        clear_hints();
        oplog->insert_local_change(change);
        // Empty now; the buffer the op log may have handed back serves the next transaction.
        local_ops_.swap(change.ops);
        // Must come before `renew`, which would otherwise meet its own flag and fail as a
        // duplicate transaction.
        state->set_in_txn(false);
        state->clear_txn_changed_containers();
        // Each op moved the state's version on: only a state that something else moved is set.
        if (state->frontiers().as_single() != last) state->set_frontiers(Frontiers(last));
        // Taken with the change: events left in the state would be another thread's to take.
        if (recording) *taken = state->take_events();
        // Renewing under the same locks leaves no gap in which another thread could open a
        // transaction or change the state.
        renew(*oplog, *state);
    }
    return std::nullopt;
}

// Drops the recorded ops and hints without committing. It works on this object alone: it takes no
// lock and does not touch the state or the op log.
void Transaction::abandon() {
    finished_ = true;
    local_ops_.clear();
    clear_hints();
    is_peer_first_appearance_ = false;
}

// A kept entry is spare memory from an earlier transaction, so callers are shown an empty table
// instead of a container that has no hints.
const HashMap<ContainerIdx, std::vector<EventHint>>& Transaction::event_hints() const {
    static const HashMap<ContainerIdx, std::vector<EventHint>> none;
    return hints_kept_ ? none : event_hints_;
}

// Finds or makes the hint list of a container and clears the kept mark when it takes over the
// spare entry, since the caller is about to add a hint.
std::vector<EventHint>& Transaction::hints_of(ContainerIdx container) {
    // The usual table holds one container, the one every op of the transaction edits, and
    // the one the transaction before edited.
    if (event_hints_.size() == 1) {
        const auto only = event_hints_.begin();
        if (only->first == container) {
            hints_kept_ = false;
            return only->second;
        }
        if (hints_kept_) {
            hints_kept_ = false;
            // Placed as operator[] would place a new entry: the table's order stays a new one's.
            auto kept = event_hints_.extract(only);
            // The extracted node gets the new key and goes back in, so the entry and its vector's
            // memory serve the new container without a fresh allocation.
            kept.key() = container;
            return event_hints_.insert(std::move(kept)).position->second;
        }
    }
    return event_hints_[container];
}

void Transaction::clear_hints() {
    // A table of one container, the usual one, keeps that entry and its memory for the next.
    if (event_hints_.size() == 1) {
        event_hints_.begin()->second.clear();
        hints_kept_ = true;
    } else {
        event_hints_.clear();
    }
}

// Pairs hints with ops again by length. Ops are grouped by container in their order, and each hint
// takes ops until their atoms add up to its own length: a hint of length 5 may take ops of 1, 1
// and 3. Any disagreement is fatal, as the events would no longer describe the change.
std::vector<CalcContainerDiff> Transaction::hints_to_diffs(const Change& change) const {
    HashMap<ContainerIdx, std::vector<const Op*>> by_container;
    for (const Op& op : change.ops)
        by_container[op.container].push_back(&op);
    std::vector<CalcContainerDiff> diffs;
    diffs.reserve(change.ops.size());
    for (const auto& [container, hints] : event_hints_) {
        const auto found = by_container.find(container);
        if (found == by_container.end()) continue;
        const std::vector<const Op*>& ops = found->second;
        size_t next = 0;
        for (const EventHint& hint : hints) {
            if (next == ops.size()) break;
            std::vector<const Op*> taken;
            uint64_t total = 0;
            while (total < hint.len()) {
                if (next == ops.size()) fatal("index out of bounds: the hint outruns its ops");
                total += op_atom_len(*ops[next]);
                taken.push_back(ops[next++]);
            }
            if (total != hint.len())
                fatal("assertion `left == right` failed: Op/hint length mismatch");
            // A style's closing op shows nothing of its own.
            if (hint.get<EventHint::MarkEnd>()) continue;
            // The lamport of the hint's own first op, whatever order the containers come in.
            const Lamport lamport =
                change.lamport + static_cast<Lamport>(taken.front()->counter - change.id.counter);
            diffs.push_back(CalcContainerDiff{
                hint_to_diff(hint, taken, *arena_, container, IdLp{lamport, change.id.peer}),
                container, false, DiffCalcMode::Linear});
        }
        // Ops left over would be edits that no event mentions.
        if (next != ops.size())
            fatal("internal error: entered unreachable code: Missing hint for op");
    }
    return diffs;
}

}  // namespace vorn
