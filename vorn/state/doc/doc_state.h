// DocState: the current state of every container of one document, the version that state
// shows, and the recorder that turns its changes into document events. The document owns one
// behind its state lock; every call runs with that lock held by the caller, and the state takes
// no lock of its own (the arena and the key-value store lock themselves per step).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/local_op.h"
#include "vorn/common/op.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/common/version.h"
#include "vorn/doc/config.h"
#include "vorn/state/diff.h"
#include "vorn/state/doc/event_recorder.h"
#include "vorn/state/doc/state_event.h"
#include "vorn/state/richtext/pos_unit.h"
#include "vorn/state/richtext/richtext_elem.h"
#include "vorn/state/store/container_store.h"
#include "vorn/state/tree/tree_parent.h"

namespace vorn::richtext {
class RichtextElem;
}  // namespace vorn::richtext

namespace vorn {

struct NewTreeChild;  // vorn/state/tree/tree_state.h

// The containers reachable from the roots, each once, in the order walked; shared between the
// cache and the snapshot writers, never changed once handed out.
using AliveContainers = std::shared_ptr<const std::vector<ContainerIdx>>;

class DocState {
public:
    // Empty, showing the empty version, not recording; a new store over the document's arena,
    // configuration and peer cell.
    DocState(std::shared_ptr<SharedArena> arena, DocConfig config, PeerCell peer);

    const Frontiers& frontiers() const { return frontiers_; }
    // A transaction's ops move the version as they are applied, ahead of the op log's change.
    void set_frontiers(Frontiers frontiers) { frontiers_ = std::move(frontiers); }
    ContainerStore& store() { return *store_; }
    SharedArena& arena() { return *arena_; }

    // --- Transactions ---

    bool is_in_txn() const { return in_txn_; }
    // Set by the transaction start (after pre_txn) and cleared at its end.
    void set_in_txn(bool in_txn) {
        in_txn_ = in_txn;
        if (!in_txn) txn_start_.reset();
    }
    // The open transaction's first op id: the containers its peer makes from there on are new
    // to it, and a rollback drops them whole, so they are not counted among those it changed.
    void set_txn_start(ID start) { txn_start_ = start; }
    const HashSet<ContainerIdx>& txn_changed_containers() const;
    // Keeps the memory of a single container's entry for the next transaction.
    void clear_txn_changed_containers();
    // Takes back the open transaction's ops: each container of `rebuilt` gets a new state, its
    // base (its state at the shallow root, or empty) with the entries of `diffs` that name it
    // applied, `diffs` running from the base version to `version`; the containers of `dropped`,
    // which the ops created, lose their states. The state then shows `version`, outside any
    // transaction, with nothing recorded. Every new state is built before one is swapped in: a
    // base that does not decode or a diff that does not fit is returned and changes nothing.
    [[nodiscard]] Result<void, VornError> restore_before_txn(
        const HashSet<ContainerIdx>& rebuilt, std::vector<CalcContainerDiff> diffs,
        const std::vector<ContainerIdx>& dropped, Frontiers version);

    // Cached answers to whether a container is deleted; applying diffs and ops invalidates them.
    std::optional<bool> cached_deleted(ContainerIdx idx) const;
    void cache_deleted(ContainerIdx idx, bool deleted) { dead_containers_cache_[idx] = deleted; }

    // --- Diffs and events ---

    // Moves the states to `batch.new_version`. Every diff that could be refused (a list, text
    // or movable-list diff that does not fit, a stored state that does not decode) is tested
    // before anything changes, so a refused batch changes nothing: not the states, the
    // recorder, the dead-container answers nor the version. A container that only came into
    // view and whose stored state does not decode is left out of the recorded batch. Inside a
    // transaction it is the TransactionError "apply_diff should not be called in a transaction".
    // With recording on, the batch is recorded in resolved form, with whole-state diffs for the
    // containers that came into view.
    [[nodiscard]] Result<void, VornError> apply_diff(DiffBatch batch, DiffCalcMode mode);
    // Keeps a batch of resolved diffs for the next event (recording on, some container changed).
    void record_diff(DiffBatch batch);
    // Called before a batch starts: closes the current event when the origin or trigger differs.
    void pre_txn(const InternalString& origin, EventTrigger trigger);
    // Turns on recording from the current version; nothing when it is on.
    void start_recording() { recorder_.start(frontiers_); }
    // Turns recording off, dropping what was recorded and not taken.
    void stop_recording() { recorder_.stop(); }
    // Whether the batches recorded from now on report a child that a movable list's move
    // carries with its whole content, as views that mirror events need (the default), or with
    // only its own changes, as a revert computed from them needs.
    void report_moved_children_whole(bool whole) { moved_children_whole_ = whole; }
    // What the batches recorded from now on give restyled text (StyleReport).
    void report_styles(StyleReport report) { style_report_ = report; }
    const EventRecorder& recorder() const { return recorder_; }
    // Closes the recorded batches into one pending event.
    void diffs_to_events();
    // The pending events, the recorded batches closed first; nothing with recording off.
    std::vector<StateEvent> take_events();
    // The same with each container's path from its root read off `path_of`: for a caller
    // that knows where some containers stood at the version the events end at while the state
    // shows them elsewhere.
    std::vector<StateEvent> take_events(const PathOfFn& path_of);
    // The container's path from its root in the current state; none when a link is missing.
    std::optional<std::vector<PathStep>> path_of(ContainerIdx idx);
    // Where the parent's current state holds the child; none when it does not.
    std::optional<ChildKey> child_position(ContainerIdx parent, const ContainerID& child);
    // Back to an empty state after a failed snapshot load; recording stays as it was.
    void reset_to_empty();

    // A store and the version it shows, set aside by set_store_aside.
    struct KeptStore {
        std::unique_ptr<ContainerStore> store;
        Frontiers version;
    };
    // The store's entries, every changed container written first.
    kv::SharedBytes encoded_entries();
    // Hands `visit` the text's elements in document order, changing nothing; false when the
    // state holds no such text.
    bool visit_text_elems(ContainerIdx idx,
                          const std::function<bool(const richtext::RichtextElem&)>& visit);
    // The text's element holding entity index `pos`, valid until the state changes; none past
    // the text's end or when the state holds no such text. Builds a text still as decoded.
    std::optional<richtext::ElemAt> text_elem_at(ContainerIdx idx, uint64_t pos);
    // The list's items, a movable list's counted visible or not; 0 when the state holds no
    // such list.
    uint64_t list_len(ContainerIdx idx);
    // Sets the store aside and goes on with a copy decoded from `entries` (empty without them;
    // a stored "fr" is ignored), over the same shallow root, showing `copy_version`. A writer
    // that moves the state through the history and back puts the original in place again: a
    // loaded state need not be what its history computes, and a way there and back would leave
    // what the history computes. Entries that do not decode are returned as their error, with
    // nothing changed.
    [[nodiscard]] Result<KeptStore, VornError> set_store_aside(
        const std::optional<kv::SharedBytes>& entries, Frontiers copy_version);
    // The kept store back in place, showing its version again; the copy is dropped.
    void restore_store(KeptStore kept);

    // The entries of the state at a version it showed, as a snapshot's state section holds
    // them: a writer that needs the state at that version while another is shown starts from
    // them instead of moving the shown state there. Kept until replaced or the state is reset.
    struct EntriesAt {
        kv::SharedBytes entries;
        Frontiers version;
    };
    const std::optional<EntriesAt>& kept_entries() const { return kept_entries_; }
    void keep_entries(EntriesAt kept) { kept_entries_ = std::move(kept); }

    // --- Local operations and reads ---

    // One op of the open transaction: `raw` as the handler made it, `op` the same after its
    // content moved into the arena, `id` its first atom. Links and creates the child
    // containers it brings in, then lets the target's state apply it; the state's error is
    // returned unchanged.
    [[nodiscard]] Result<void, VornError> apply_local_op(const LocalOpContent& raw, const Op& op,
                                                         IdFull id);
    // The creates of a run of new nodes of `tree` under `parent`, the n-th made by `first`
    // moved on by n: the same links and state as apply_local_op for each in turn, the tree
    // taking the run at once. False, with nothing changed, when the tree's state does not take
    // the run so (TreeState::takes_new_run). When given, `metas` gets each node's attribute
    // map as registered, in order.
    [[nodiscard]] Result<bool, VornError> apply_local_tree_run(
        ContainerIdx tree, const TreeParent& parent, std::span<const NewTreeChild> run,
        std::vector<ContainerIdx>* metas = nullptr);
    // Counts the container among those the open transaction changed, as apply_local_op does,
    // for a caller that applies a text op to the container's state itself.
    void note_txn_change(ContainerIdx container);
    // A list's or movable list's length; 0 when it has no state anywhere.
    uint64_t list_len_of(ContainerIdx idx);
    // A text's length in the unit; 0 when it has no state anywhere. Only the entity unit
    // decodes the state.
    uint64_t text_len_of(ContainerIdx idx, richtext::PosUnit unit);
    uint64_t text_unicode_len_of(ContainerIdx idx) {
        return text_len_of(idx, richtext::PosUnit::Unicode);
    }
    bool container_exists(const ContainerID& id);
    // Reachable from a plain root through parents that hold their children.
    bool is_container_alive(const ContainerID& id);
    // Nothing at all: no transaction, an empty arena and state store, only empty states.
    bool is_empty();

    // --- Values, positions and snapshots ---

    // The container's value with every child container replaced by its own deep value; the
    // kind's empty value when it has no state anywhere. A container that holds itself keeps
    // its reference there.
    VornValue get_deep_value_of(ContainerIdx idx);
    // The current position of a stable cursor in its list, movable list or text: at its anchor
    // element, or without one at the start (side -1) or the end. None when the anchor is gone
    // or the container has no state.
    std::optional<uint64_t> find_position_of_id(const ContainerID& container,
                                                std::optional<ID> anchor, int8_t side,
                                                bool event_index);
    // The Unicode index of each of `ids` in the text, none for one it does not hold now; all
    // none when the text has no state.
    std::vector<std::optional<uint64_t>> find_text_positions_of_ids(const ContainerID& text,
                                                                    std::span<const ID> ids);
    // The root containers registered or stored, in the arena's order.
    std::vector<ContainerIdx> existing_root_containers();
    // Walks every container reachable from the roots, checking each one's parent, and makes
    // sure the store holds each; cached per version and root list outside transactions.
    [[nodiscard]] Result<AliveContainers, VornError> prepare_snapshot_state();

private:
    struct SnapshotCache {
        Frontiers version;
        std::vector<ContainerIdx> roots;
        AliveContainers alive;
    };

    // The container's state at the shallow root, or an empty one when the root holds none.
    [[nodiscard]] Result<ContainerState, VornError> base_state(ContainerIdx idx);
    // The decoded state at `idx`, none when it exists nowhere; a state that does not decode
    // is a fatal error.
    ContainerState* decoded_state(ContainerIdx idx);
    // The state for a change; one that does not decode is a fatal error.
    ContainerState& state_mut(ContainerIdx idx);
    PathOfFn path_fn();
    std::optional<ChildKey> mergeable_child_position(ContainerIdx parent,
                                                     const ContainerID::MergeableParent& named);
    // The shallow value of a container, none when it has no state anywhere.
    [[nodiscard]] Result<std::optional<VornValue>, VornError> shallow_value(ContainerIdx idx);
    // Pushes the child containers of a shallow value.
    std::vector<ContainerID> value_children(ContainerIdx idx, const VornValue& value);

    // The arena's parent questions go to the store in place.
    void point_parents_at_store();
    // Drops the cached answers that the store in place gave.
    void forget_store_answers();

    Frontiers frontiers_;
    EventRecorder recorder_;
    bool moved_children_whole_ = true;
    StyleReport style_report_ = StyleReport::InForce;
    std::optional<SnapshotCache> snapshot_cache_;
    std::optional<EntriesAt> kept_entries_;
    std::unique_ptr<ContainerStore> store_;
    PeerCell peer_;
    std::shared_ptr<SharedArena> arena_;
    DocConfig config_;
    HashSet<ContainerIdx> txn_changed_containers_;
    // The set's only entry is the last transaction's, kept for the next one's first container.
    bool txn_changed_kept_ = false;
    // true = deleted.
    HashMap<ContainerIdx, bool> dead_containers_cache_;
    bool in_txn_ = false;
    std::optional<ID> txn_start_;
    // The roots stored in the key-value store have been registered in the arena.
    bool roots_loaded_ = false;
};

// The containers named by a map's values, plus its mergeable children: (key, child id) for
// every entry holding a marker of a child of `parent`, in the map's order.
std::vector<std::pair<InternalString, ContainerID>> mergeable_children_of_map(
    const ContainerID& parent, const ValueMap& entries);

}  // namespace vorn
