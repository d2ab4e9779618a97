#include "vorn/doc/snapshot_import.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/common/background_task.h"
#include "vorn/diff_calc/diff_calculator.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/concurrent_text_replay.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/loaded_text_check.h"
#include "vorn/doc/text_id_replay.h"
#include "vorn/kv_store/mem_store.h"
#include "vorn/state/counter_state.h"
#include "vorn/state/locked_kv.h"
#include "vorn/state/richtext_state.h"
#include "vorn/state/store/container_state.h"
#include "vorn/state/store/container_wrapper.h"
#include "vorn/state/store/decode_states.h"
#include "vorn/state/store/shallow_root_store.h"

namespace vorn {

namespace {

// The document must hold nothing the snapshot could clash with.
Result<void, VornError> check_empty(const VornDoc& doc, OpLog& oplog, DocState& state) {
    const SharedArena& arena = *doc->arena;
    if (!oplog.vv().empty() || !arena.is_empty() || arena.lengths().container_count != 0)
        return std::unexpected(
            decode_error("decode_snapshot: cannot import snapshot into a non-empty doc"));
    if (state.is_in_txn()) return std::unexpected(decode_error("State is in txn"));
    if (!state.is_empty())
        return std::unexpected(decode_error("State is not empty, cannot import snapshot directly"));
    if (!state.frontiers().empty())
        return std::unexpected(
            decode_error("decode_snapshot: app state frontiers must be empty before import"));
    if (!oplog.frontiers().empty())
        return std::unexpected(
            decode_error("decode_snapshot: oplog frontiers must be empty before import"));
    return {};
}

// A loaded state is read lazily, and an entry that fails to decode then has no caller to tell:
// every entry is decoded whole once here, and the decoded states dropped, so that a damaged one
// refuses the load. The store has checked each key and header already and holds no "fr".
Result<void, VornError> check_state_entries(const kv::SharedKvStore& kv,
                                            const std::shared_ptr<StyleConfigCell>& text_styles) {
    for (const kv::KvPair& entry : lock_kv_entries(kv)) {
        const ContainerID id = TRY(ContainerID::from_bytes(entry.first));
        ContainerWrapper wrapper = TRY(ContainerWrapper::new_from_bytes(entry.second));
        TRY(decode_container_state(
            wrapper, ContainerIdx::from_type_and_slot(id.container_type(), 0), text_styles, 0));
    }
    return {};
}

// The same check for the document's own store, whose decoded states are kept: whoever opens
// a document reads them all, and the walk of the containers from the roots reads their values.
// Its texts' states were left to this check when the store decoded.
Result<void, VornError> decode_loaded_state(ContainerStore& store,
                                            const std::shared_ptr<StyleConfigCell>& text_styles) {
    InnerStore& inner = store.inner();
    inner.load_all();
    std::vector<HeldContainer> held;
    held.reserve(inner.slot_count());
    for (size_t slot = 0; slot < inner.slot_count(); ++slot) {
        if (ContainerWrapper* wrapper = inner.slot_at(slot)) {
            held.push_back(HeldContainer{
                wrapper,
                ContainerIdx::from_type_and_slot(wrapper->kind(), static_cast<uint32_t>(slot))});
        }
    }
    return decode_container_states(held, text_styles, store.peer());
}

// Subscribers hear of a loaded state as one import batch holding every container whole.
Result<void, VornError> record_loaded_state(DocState& state, const Frontiers& version,
                                            const InternalString& origin) {
    state.pre_txn(InternalString(), EventTrigger::Import);
    if (!state.recorder().recording()) return {};
    state.store().inner().load_all();
    std::vector<std::pair<ContainerIdx, ResolvedDiff>> whole = TRY(state.store().all_state_diffs());
    std::vector<CalcContainerDiff> diffs;
    diffs.reserve(whole.size());
    for (auto& [idx, diff] : whole) {
        diffs.push_back(CalcContainerDiff{
            .diff = std::move(diff), .idx = idx, .revived = false, .mode = DiffCalcMode::Import});
    }
    state.record_diff(DiffBatch{.origin = origin,
                                .new_version = version,
                                .container_diffs = std::move(diffs),
                                .trigger = EventTrigger::Import});
    return {};
}

// The states at the shallow root, kept apart for the diffs of the trimmed history: its own
// store over the document's arena, and the section as stored, with "fr" naming the root.
Result<std::shared_ptr<ShallowRootStore>, VornError> shallow_root_store_of(
    const DocumentRecord& record, const Frontiers& root, const kv::SharedBytes& section) {
    ContainerStore states(record.arena, record.config, record.peer);
    const std::optional<Frontiers> stored_root = TRY(states.inner().decode(section));
    TRY(check_state_entries(states.inner().kv(), record.config.text_styles));
    kv::SharedBytes stored = section;
    if (stored_root != root) {
        const kv::SharedKvStore& kv = states.inner().kv();
        const ByteSpan key = as_bytes(InnerStore::kFrontiersKey);
        lock_kv_set(kv, key, kv::SharedBytes(encode_frontiers(root)));
        stored = lock_kv_export_all(kv);
        lock_kv_remove(kv, key);
    }
    return std::make_shared<ShallowRootStore>(root, std::move(stored), std::move(states));
}

// The state at the shallow root with the snapshot's state laid over it, into the state's store;
// returns the version the root section records under "fr", if any.
Result<std::optional<Frontiers>, VornError> fill_over_shallow_root(DocState& state,
                                                                   const FastSnapshot& snapshot) {
    const ByteSpan frontiers_key = as_bytes(InnerStore::kFrontiersKey);
    kv::MemKvStore merged;
    if (Result<void, std::string> done = merged.import_all(snapshot.shallow_root_state); !done)
        return std::unexpected(decode_error(done.error()));
    std::optional<Frontiers> root_version;
    if (const std::optional<kv::SharedBytes> stored = merged.remove(frontiers_key))
        root_version = TRY(decode_frontiers(*stored));
    if (snapshot.state) {
        if (Result<void, std::string> done = merged.import_all(*snapshot.state); !done)
            return std::unexpected(decode_error(done.error()));
        (void)merged.remove(frontiers_key);
    }
    (void)TRY(state.store().inner().decode(merged.export_all(), InnerStore::TextCheck::ByCaller));
    return root_version;
}

// An import replays the texts' ops and refuses a delete whose position names other atoms than
// its ids: applied by position it removes what it should not, and a peer replaying the history
// refuses it. A loaded state is not computed from the history, so the texts' ops are replayed
// here for the same check, and each text's loaded state must hold what the replay leaves, by
// ids alone, over the ops the load's check of the blocks kept: on trackers where edits were
// concurrent or styles were set, else as runs of ids. A history whose changes that check could
// not put in order, or whose lists are replayed, goes through the diff calculator.
// Lists are replayed for their inserts, which may land past the list's end, unless every one
// goes in at the start. A trimmed history names no atom before its root: no check.
struct ReplayedTexts {
    std::vector<std::pair<ContainerIdx, richtext::RichtextDiff>> by_calculator;
    std::vector<std::pair<ContainerIdx, ReplayedTextIds>> by_ids;
};

Result<ReplayedTexts, VornError> replay_history(OpLog& oplog, const StoredOpKinds& kinds) {
    if (oplog.dag().is_shallow() || oplog.vv().empty()) return ReplayedTexts{};
    if (!kinds.texts && kinds.lists_inserted_past_start.empty()) return ReplayedTexts{};
    ReplayedTexts out;
    if (kinds.lists_inserted_past_start.empty() && kinds.text_history) {
        const StoredTextHistory& history = *kinds.text_history;
        std::optional<std::vector<ReplayedTextIds>> replayed =
            history.changes.empty() ? replay_text_ids(history.ops)
                                    : replay_concurrent_text_ids(history, oplog.vv());
        if (!replayed) return std::unexpected(VornError::DecodeDataCorruptionError{});
        for (size_t i = 0; i < replayed->size(); ++i) {
            out.by_ids.emplace_back(oplog.arena()->register_container(history.ops.texts[i]),
                                    std::move((*replayed)[i]));
        }
        return out;
    }
    HashSet<ContainerIdx> lists;
    for (const ContainerID& id : kinds.lists_inserted_past_start)
        lists.insert(oplog.arena()->register_container(id));
    const auto is_text = [](ContainerIdx idx) { return idx.get_type() == ContainerType::Text; };
    DiffCalculator calculator(DiffCalculator::RetainMode::Once);
    // The lists' diffs would be dropped: they are replayed for the check alone.
    DiffCalcResult replayed = calculator.calc_diff(
        oplog, {}, {}, oplog.vv(), oplog.frontiers(),
        [&](ContainerIdx idx) { return is_text(idx) || lists.contains(idx); }, is_text);
    if (replayed.saw_damaged_op) return std::unexpected(VornError::DecodeDataCorruptionError{});
    for (CalcContainerDiff& entry : replayed.diffs) {
        auto* inner = std::get_if<InnerDiff>(&entry.diff);
        if (auto* text = inner ? std::get_if<richtext::RichtextDiff>(inner) : nullptr)
            out.by_calculator.emplace_back(entry.idx, std::move(*text));
    }
    return out;
}

// Each replayed text's loaded state must hold what its replay leaves. A save writes every
// container's state, deleted ones too: a text the state lacks must be empty.
Result<void, VornError> check_replayed_texts(DocState& state, const ReplayedTexts& texts,
                                             const StoredOpKinds& kinds) {
    const auto loaded_text = [&](ContainerIdx idx) -> Result<const RichtextState*, VornError> {
        ContainerState* loaded = TRY(state.store().get_state_mut_if_exists(idx));
        return loaded ? loaded->get<RichtextState>() : nullptr;
    };
    for (const auto& [idx, replayed] : texts.by_calculator) {
        const RichtextState* text = TRY(loaded_text(idx));
        if (!loaded_text_matches(text ? &text->inner() : nullptr, replayed))
            return std::unexpected(VornError::DecodeDataCorruptionError{});
    }
    for (const auto& [idx, replayed] : texts.by_ids) {
        const RichtextState* text = TRY(loaded_text(idx));
        if (!loaded_text_holds_ids(text ? &text->inner() : nullptr, replayed,
                                   kinds.text_history->ops))
            return std::unexpected(VornError::DecodeDataCorruptionError{});
    }
    return {};
}

// Each loaded counter must read the sum of its history's increments, and takes that exact sum,
// unless the history is trimmed. Older writers added the increments up in doubles: a value that
// strays from the exact sum by less than such an addition can is theirs, and is kept. A save
// writes every container's state, deleted ones too: a counter the state lacks must read 0.
Result<void, VornError> check_counters(DocState& state, OpLog& oplog, const StoredOpKinds& kinds) {
    if (oplog.dag().is_shallow()) return {};
    for (const auto& [id, history] : kinds.counters) {
        const ContainerIdx idx = oplog.arena()->register_container(id);
        ContainerState* loaded = TRY(state.store().get_state_mut_if_exists(idx));
        CounterState* counter = loaded ? loaded->get<CounterState>() : nullptr;
        const double stored = counter ? counter->value() : 0.0;
        const double exact = history.sum.value();
        const double slack = static_cast<double>(history.terms) * history.magnitude * 0x1p-52;
        const bool same = stored == exact || (std::isnan(stored) && std::isnan(exact)) ||
                          std::abs(stored - exact) <= slack;
        if (!same) return std::unexpected(VornError::DecodeDataCorruptionError{});
        if (counter) counter->restore_sum(history.sum);
    }
    return {};
}

// A save writes every container's state, also those no op writes: such a counter must read 0
// and such a text hold no character, as their history gives, unless the history is trimmed.
Result<void, VornError> check_unwritten(DocState& state, OpLog& oplog, const StoredOpKinds& kinds,
                                        const ReplayedTexts& texts) {
    if (oplog.dag().is_shallow()) return {};
    HashSet<ContainerIdx> replayed;
    for (const auto& [idx, diff] : texts.by_calculator)
        replayed.insert(idx);
    for (const auto& [idx, ids] : texts.by_ids)
        replayed.insert(idx);
    InnerStore& inner = state.store().inner();
    for (size_t slot = 0; slot < inner.slot_count(); ++slot) {
        const ContainerWrapper* wrapper = inner.slot_at(slot);
        const ContainerType kind = wrapper ? wrapper->kind() : ContainerType::Map;
        if (kind != ContainerType::Counter && kind != ContainerType::Text) continue;
        const ContainerIdx idx =
            ContainerIdx::from_type_and_slot(kind, static_cast<uint32_t>(slot));
        ContainerState* loaded = TRY(state.store().get_state_mut_if_exists(idx));
        if (const CounterState* counter = loaded ? loaded->get<CounterState>() : nullptr) {
            const std::optional<ContainerID> id = oplog.arena()->idx_to_id(idx);
            if ((!id || !kinds.counters.contains(*id)) && counter->value() != 0)
                return std::unexpected(VornError::DecodeDataCorruptionError{});
        }
        const RichtextState* text = loaded ? loaded->get<RichtextState>() : nullptr;
        if (text && !replayed.contains(idx) && !loaded_text_matches(&text->inner(), {}))
            return std::unexpected(VornError::DecodeDataCorruptionError{});
    }
    return {};
}

// The op log section, then the state; the first failure ends the load, and the arena gets its
// containers in that order. A state section without a shallow root is read and checked on
// another thread meanwhile, which touches neither the document nor its arena.
Result<void, VornError> load_sections(const DocumentRecord& record, OpLog& oplog, DocState& state,
                                      FastSnapshot snapshot, const InternalString& origin,
                                      SnapshotSource source) {
    using StateRead = Result<InnerStore::CheckedBlob, VornError>;
    std::optional<BackgroundTask<StateRead>> state_read;
    if (snapshot.shallow_root_state.empty() && snapshot.state) {
        state_read.emplace([section = *snapshot.state] {
            return InnerStore::read_blob(section, InnerStore::TextCheck::ByCaller);
        });
    }
    const StoredOpKinds op_kinds = TRY(oplog.load_oplog_section(snapshot.oplog));
    const bool checked = source == SnapshotSource::Outside;
    ReplayedTexts texts;
    if (checked) texts = TRY(replay_history(oplog, op_kinds));
    // The version the loaded state shows: the op log's with a state section (the one stored
    // with it says nothing more), else the shallow root's, else none at all.
    Frontiers version;
    if (!snapshot.shallow_root_state.empty()) {
        // Decoded first: the state's own store, decoded last, answers the arena's parent
        // questions.
        std::shared_ptr<ShallowRootStore> root = TRY(shallow_root_store_of(
            record, oplog.dag().shallow_root_frontiers(), snapshot.shallow_root_state));
        const std::optional<Frontiers> root_version = TRY(fill_over_shallow_root(state, snapshot));
        state.store().set_shallow_root_store(root);
        {
            std::lock_guard lock(oplog.history_mutex());
            oplog.history_cache().set_shallow_root(std::move(root));
        }
        if (snapshot.state) {
            version = oplog.frontiers();
        } else if (root_version) {
            version = *root_version;
        } else {
            return std::unexpected(
                decode_error("decode_snapshot: shallow root frontiers are missing"));
        }
    } else if (state_read) {
        (void)state.store().inner().install(TRY(state_read->take()));
        version = oplog.frontiers();
    }
    // Bytes made here decode as their document's states did: each is decoded when first read.
    if (checked) TRY(decode_loaded_state(state.store(), record.config.text_styles));
    // Without a state section the state shows an earlier version, or none.
    if (snapshot.state) {
        if (checked) TRY(check_replayed_texts(state, texts, op_kinds));
        // Also gives each counter its exact sum.
        TRY(check_counters(state, oplog, op_kinds));
        if (checked) TRY(check_unwritten(state, oplog, op_kinds, texts));
    }
    TRY(record_loaded_state(state, version, origin));
    state.set_frontiers(std::move(version));
    // Saving walks the containers from the roots and refuses one whose stored parent is not
    // the container that holds it: a state that cannot be saved again is refused here. The walk
    // is kept for the first save.
    // Bytes made here were saved just now; a save of the copy walks them when it comes.
    if (!checked) return {};
    if (Result<AliveContainers, VornError> alive = state.prepare_snapshot_state(); !alive)
        return std::unexpected(std::move(alive).error());
    return {};
}

// Parent lookups must go to the emptied store, not to the entries of the failed load.
void reset_state(DocState& state, SharedArena& arena) {
    state.reset_to_empty();
    arena.set_parent_resolver([kv = state.store().inner().kv()](const ContainerID& id) {
        return kv_parent_resolver(kv, id);
    });
}

}  // namespace

bool can_load_snapshot(const VornDoc& doc) {
    if (doc.is_detached()) return false;
    auto oplog = doc->op_log->lock();
    if (!oplog->vv().empty() || !oplog->pending_changes().empty()) return false;
    if (doc->arena->lengths().container_count != 0) return false;
    return doc->state->lock()->is_empty();
}

Result<ImportStatus, VornError> parse_fast_snapshot(const VornDoc& doc, ByteSpan body,
                                                    const InternalString& origin,
                                                    SnapshotSource source) {
    FastSnapshot snapshot = TRY(read_fast_snapshot_body(body));
    TRY(load_snapshot_state(doc, std::move(snapshot), origin, source));
    ImportStatus status;
    const VersionVector vv = doc->op_log->lock()->vv();
    for (const auto& [peer, counter] : vv) {
        if (counter > 0) status.success.insert_or_assign(peer, CounterSpan{0, counter});
    }
    return status;
}

Result<void, VornError> load_snapshot_state(const VornDoc& doc, FastSnapshot snapshot,
                                            const InternalString& origin, SnapshotSource source) {
    DocumentRecord& record = *doc;
    const bool computes_state = !snapshot.state;
    ArenaLengths savepoint;
    {
        auto oplog = record.op_log->lock();
        auto state = record.state->lock();
        TRY(check_empty(doc, *oplog, *state));
        savepoint = record.arena->lengths();
        if (Result<void, VornError> loaded =
                load_sections(record, *oplog, *state, std::move(snapshot), origin, source);
            !loaded) {
            reset_state(*state, *record.arena);
            oplog->reset_to_empty(savepoint);
            return loaded;
        }
    }
    if (!computes_state) return {};
    record.detached.store(true);
    if (Result<void, VornError> done =
            checkout_to_latest_locked(doc, origin.as_str(), EventTrigger::Checkout);
        !done) {
        record.detached.store(false);
        reset_state(*record.state->lock(), *record.arena);
        record.op_log->lock()->reset_to_empty(savepoint);
        return done;
    }
    return {};
}

}  // namespace vorn
