#include "vorn/undo/undo_manager.h"

#include <chrono>
#include <memory>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/doc_subscriptions.h"
#include "vorn/doc/document_record.h"
#include "vorn/undo/undo_internal.h"

namespace vorn {

namespace {

// Whether `now` lies less than `interval` after `last`. A clock that went back is never within
// it, and neither is anything when the interval is 0: merging unrelated steps must be asked for.
bool within_interval(int64_t now, int64_t last, int64_t interval) {
    if (interval <= 0 || now < last) return false;
    const uint64_t elapsed = static_cast<uint64_t>(now) - static_cast<uint64_t>(last);
    return elapsed < static_cast<uint64_t>(interval);
}

bool starts_with_any(std::string_view origin, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes) {
        if (origin.starts_with(prefix)) return true;
    }
    return false;
}

// The manager whose listener the calling thread is running, if any.
thread_local const UndoShared* listening_to = nullptr;

// Records the peer's ops below `latest` as a step. The push listener and the clock are called
// with no lock held; a record or a checkout that lands meanwhile moves where the step starts,
// and the step is then taken again from there. A commit heard while an undo or redo runs is no
// step, nor is one of a peer the manager no longer follows.
void record(UndoShared& shared, PeerID peer, Counter latest, const SubscriberEvent* event,
            const std::weak_ptr<DocumentRecord>& doc) {
    std::optional<event::DocEvent> public_event;
    for (;;) {
        Counter from = 0;
        UndoPushListener on_push;
        UndoClock clock;
        {
            auto lock = lock_for_change(shared);
            UndoState& state = shared.state;
            if (shared.peer.load() != peer || (event && state.busy)) return;
            if (!state.recorded_end) {
                state.recorded_end = latest;
                return;
            }
            // Ops below the end are accounted for already: a late event of a commit that a
            // record on another thread took in has nothing new.
            if (*state.recorded_end >= latest) return;
            from = *state.recorded_end;
            on_push = state.on_push;
            clock = state.clock;
        }
        const int64_t now = clock();
        const CounterSpan span{from, latest};
        UndoMeta meta;
        if (on_push) {
            const ListenerScope listening(shared);
            std::shared_ptr<DocumentRecord> live = doc.lock();
            if (event && live && !public_event)
                public_event.emplace(event::to_public_event(*event, VornDoc(std::move(live))));
            meta = on_push(UndoKind::Undo, span, public_event ? &*public_event : nullptr);
        }

        auto lock = lock_for_change(shared);
        UndoState& state = shared.state;
        if (shared.peer.load() != peer || (event && state.busy)) return;
        if (state.recorded_end != from) continue;
        if (state.open_group && event) {
            for (const ContainerChange& change : event->event.changes)
                state.open_group->touched_containers.insert(change.container);
        }
        const bool timely = within_interval(now, state.last_record_time, state.merge_interval);
        if (state.open_group) {
            const bool merge = !state.undo_stack.is_empty() &&
                               (timely || *state.recorded_end != state.open_group->start);
            state.undo_stack.push(span, std::move(meta), merge,
                                  merge ? &*state.open_group : nullptr);
            if (!merge) state.last_record_time = now;
        } else if (timely && !state.undo_stack.is_empty()) {
            state.undo_stack.push(span, std::move(meta), true, nullptr);
        } else {
            state.last_record_time = now;
            state.undo_stack.push(span, std::move(meta), false, nullptr);
        }
        state.recorded_end = latest;
        state.redo_stack.clear();
        while (state.undo_stack.len() > state.max_undo_steps)
            state.undo_stack.drop_oldest();
        return;
    }
}

void absorb_everywhere(UndoState& state, std::span<const ContainerChange> changes) {
    state.undo_stack.absorb_remote(changes);
    state.redo_stack.absorb_remote(changes);
}

void on_local_commit(UndoShared& shared, const SubscriberEvent& event,
                     const std::weak_ptr<DocumentRecord>& doc) {
    const PeerID peer = shared.peer.load();
    std::optional<Counter> last;
    event.event.to.for_each([&](ID id) {
        if (id.peer == peer) last = id.counter;
    });
    if (!last) return;
    {
        std::lock_guard lock(shared.mutex);
        UndoState& state = shared.state;
        // Even from a pop listener, within the step an undo or redo makes, such a commit is
        // a change the steps left on the stacks did not make, which their reverts must pass.
        if (starts_with_any(event.event.origin.as_str(), state.excluded_origin_prefixes)) {
            absorb_everywhere(state, event.event.changes);
            if (!state.busy) state.recorded_end = *last + 1;
            return;
        }
        if (state.busy) return;
    }
    record(shared, peer, *last + 1, &event, doc);
}

// After a checkout or a peer change no step is left, and neither is any need of the containers
// undo re-created: a checkout may even bring back the very container one replaced, which must
// then be edited itself.
void start_afresh(UndoShared& shared, std::optional<Counter> recorded_end) {
    shared.state.undo_stack.clear();
    shared.state.redo_stack.clear();
    shared.state.recorded_end = recorded_end;
    std::lock_guard lock(shared.replaced_mutex);
    shared.replaced = std::make_shared<const ContainerRemap>();
    ++shared.replaced_resets;
}

void on_import(UndoShared& shared, const SubscriberEvent& event) {
    UndoState& state = shared.state;
    {
        // A remote create can bring back a node whose meta map an undo replaced.
        std::lock_guard lock(shared.replaced_mutex);
        std::shared_ptr<ContainerRemap> kept;
        for (const ContainerChange& change : event.event.changes) {
            const auto* tree = std::get_if<TreeDiff>(&change.diff);
            if (!tree) continue;
            for (const TreeDiffItem& item : tree->diff) {
                if (!item.action.get<TreeDiffAction::Create>()) continue;
                const ContainerID meta = ContainerID::normal(item.target.id(), ContainerType::Map);
                if (!(kept ? kept->contains(meta) : shared.replaced->contains(meta))) continue;
                if (!kept) kept = std::make_shared<ContainerRemap>(*shared.replaced);
                kept->erase(meta);
            }
        }
        if (kept) shared.replaced = std::move(kept);
    }
    bool disjoint = false;
    if (state.open_group) {
        const HashSet<ContainerID>& touched = state.open_group->touched_containers;
        disjoint = true;
        for (const ContainerChange& change : event.event.changes) {
            if (touched.contains(change.container)) disjoint = false;
        }
    }
    absorb_everywhere(state, event.event.changes);
    if (!disjoint) state.open_group.reset();
}

}  // namespace

int64_t wall_clock_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

std::unique_lock<std::recursive_mutex> lock_for_change(UndoShared& shared) {
    if (listening_to == &shared) fatal("the undo manager was changed from its own listener");
    return std::unique_lock(shared.mutex);
}

ListenerScope::ListenerScope(const UndoShared& shared) : outer_(listening_to) {
    listening_to = &shared;
}

ListenerScope::~ListenerScope() {
    listening_to = outer_;
}

UndoManager::UndoManager(const VornDoc& doc) : doc_(doc) {
    const PeerID peer = doc.peer_id();
    shared_ = std::make_shared<UndoShared>(peer, counter_end(doc, peer));

    EventObserver::Callback on_event =
        [shared = shared_,
         doc_record = std::weak_ptr<DocumentRecord>(doc.record())](const SubscriberEvent& event) {
            if (event.event.trigger == EventTrigger::Local) {
                on_local_commit(*shared, event, doc_record);
                return;
            }
            std::lock_guard lock(shared->mutex);
            if (event.event.trigger == EventTrigger::Import) {
                on_import(*shared, event);
            } else {
                start_afresh(*shared, std::nullopt);
            }
        };
    {
        auto state = doc->state->lock();
        state->start_recording();
        InsertedSubscriber inserted =
            doc->observer->insert(SubscriptionTarget::root(), std::move(on_event));
        inserted.enable();
        events_ = std::move(inserted.subscription);
    }
    peer_changes_ = subscribe_peer_changes(doc, [shared = shared_](const ID& next) {
        std::lock_guard lock(shared->mutex);
        start_afresh(*shared, next.counter);
        shared->peer.store(next.peer);
        return true;
    });
}

void UndoManager::set_max_undo_steps(uint64_t count) {
    auto lock = lock_for_change(*shared_);
    shared_->state.max_undo_steps = count;
}

void UndoManager::set_merge_interval(int64_t interval_ms) {
    auto lock = lock_for_change(*shared_);
    shared_->state.merge_interval = interval_ms;
}

void UndoManager::add_exclude_origin_prefix(std::string_view prefix) {
    auto lock = lock_for_change(*shared_);
    shared_->state.excluded_origin_prefixes.emplace_back(prefix);
}

void UndoManager::set_clock(UndoClock clock) {
    auto lock = lock_for_change(*shared_);
    shared_->state.clock = std::move(clock);
}

void UndoManager::set_on_push(UndoPushListener listener) {
    auto lock = lock_for_change(*shared_);
    shared_->state.on_push = std::move(listener);
}

void UndoManager::set_on_pop(UndoPopListener listener) {
    auto lock = lock_for_change(*shared_);
    shared_->state.on_pop = std::move(listener);
}

Result<void, VornError> UndoManager::group_start() {
    auto lock = lock_for_change(*shared_);
    UndoState& state = shared_->state;
    if (state.open_group) return std::unexpected(VornError(VornError::UndoGroupAlreadyStarted{}));
    if (!state.recorded_end)
        return std::unexpected(VornError(VornError::Unknown{"UndoManager is not ready"}));
    state.open_group = UndoGroup{{}, *state.recorded_end};
    return {};
}

void UndoManager::group_end() {
    auto lock = lock_for_change(*shared_);
    shared_->state.open_group.reset();
}

bool UndoManager::can_undo() const {
    std::lock_guard lock(shared_->mutex);
    return !shared_->state.undo_stack.is_empty();
}

uint64_t UndoManager::undo_count() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.undo_stack.len();
}

uint64_t UndoManager::redo_count() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.redo_stack.len();
}

std::optional<CounterSpan> UndoManager::newest_undo_span() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.undo_stack.newest_span();
}

void UndoManager::commit_and_record() {
    CommitOutcome outcome = commit_internal(doc_, CommitOptions{}, true);
    if (outcome.txn_lock) outcome.txn_lock->release();
    renew_auto_commit_txn(doc_, std::move(outcome.carried));
    // A change of peer after the read starts the manager afresh at the new peer's counter: an
    // end of the old peer's ops means nothing there, and record leaves it.
    const PeerID peer = shared_->peer.load();
    record(*shared_, peer, counter_end(doc_, peer), nullptr, doc_.record());
}

}  // namespace vorn
