// Arbitrary bytes imported into a document, chosen by the first byte: a whole blob or an
// updates body under a correct header into a document that already holds history; a snapshot
// body under a correct header into an empty document or into one with history; a good snapshot
// body with bytes patched by the input (offset, value pairs); or a good snapshot body whose
// stored entries are patched and stored again with sound checksums, so that the damage reaches
// the decoders behind the key-value store's checks. The import succeeds or fails with an error;
// a failed one leaves the document's version as it was (an empty document empty); a document
// that took the bytes reads every value, saves and loads back the same, and, unless a snapshot
// brought its state along, shows what a fresh replay of its history shows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "blob_damage.h"
#include "import_check.h"
#include "vorn/common/fatal.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/encoding/blob_header.h"
#include "vorn/encoding/snapshot_codec.h"
#include "vorn/state/locked_kv.h"

namespace {

using vorn::Bytes;
using vorn::VornDoc;

VornDoc empty_doc() {
    VornDoc doc = VornDoc::new_doc();
    doc->peer->store(1);
    vorn::start_auto_commit_txn(doc);
    return doc;
}

VornDoc doc_with_history() {
    VornDoc doc = empty_doc();
    (void)vorn::get_map(doc, "m").insert("k", vorn::VornValue::from_i64(1));
    (void)vorn::get_text(doc, "t").insert(0, "ab", vorn::richtext::PosUnit::Unicode);
    vorn::commit_with(doc, vorn::CommitOptions{});
    return doc;
}

// A snapshot body of every container kind, made once.
const Bytes& good_snapshot_body() {
    static const Bytes body = [] {
        VornDoc doc = VornDoc::new_doc();
        doc->peer->store(7);
        vorn::start_auto_commit_txn(doc);
        const auto map = vorn::get_map(doc, "m");
        (void)map.insert("k", vorn::VornValue::from_str("v"));
        (void)map.insert_container("inner", vorn::Handler::new_detached(vorn::ContainerType::List));
        (void)vorn::get_list(doc, "l").insert(0, vorn::VornValue::from_i64(3));
        const auto text = vorn::get_text(doc, "t");
        (void)text.insert(0, "hello", vorn::richtext::PosUnit::Unicode);
        (void)text.mark(0, 3, "bold", vorn::VornValue::from_bool(true),
                        vorn::richtext::PosUnit::Unicode);
        (void)vorn::get_counter(doc, "c").increment(2);
        const auto movable = vorn::get_movable_list(doc, "ml");
        (void)movable.insert(0, vorn::VornValue::from_i64(1));
        (void)movable.insert(1, vorn::VornValue::from_i64(2));
        (void)movable.move(0, 1);
        const auto tree = vorn::get_tree(doc, "tr");
        if (const auto node = tree.create_under(vorn::TreeParent::root())) {
            if (const auto meta = tree.meta_map(*node))
                (void)meta->insert("n", vorn::VornValue::from_i64(1));
        }
        vorn::commit_with(doc, vorn::CommitOptions{});
        const auto blob = vorn::export_(doc, vorn::ExportMode::snapshot());
        if (!blob) vorn::fatal("a snapshot export failed");
        return Bytes(blob->begin() + vorn::kBlobHeaderLen, blob->end());
    }();
    return body;
}

Bytes under_header(vorn::EncodeMode mode, const uint8_t* data, size_t size) {
    return *vorn::encode_blob_with_header(
        mode, vorn::kBlobHeaderLen, [&](Bytes& out) -> vorn::Result<void, vorn::VornEncodeError> {
            out.insert(out.end(), data, data + size);
            return {};
        });
}

// The good body with bytes patched inside the entries of its op log or state section (the
// first input byte picks which), the section then stored again with sound checksums, so that
// the change-block and container-state decoders see the damage.
Bytes patched_entries(const uint8_t* data, size_t size, vorn::blob_damage::Section section) {
    const auto edit = [&](std::vector<vorn::kv::KvPair>& entries) {
        for (size_t i = 1; i + 3 < size; i += 4)
            vorn::blob_damage::set_value_byte(entries[data[i] % entries.size()],
                                              size_t{data[i + 1]} << 8 | data[i + 2], data[i + 3]);
        // A remainder cuts the last entry touched.
        if (size % 4 == 2) {
            vorn::kv::KvPair& entry = entries[data[size - 1] % entries.size()];
            entry.second = entry.second.slice(0, entry.second.size() / 2);
        }
    };
    std::optional<Bytes> body =
        vorn::blob_damage::with_entries_edited(good_snapshot_body(), section, edit);
    if (!body) vorn::fatal("the good snapshot body reads back");
    return *body;
}

bool brings_state(const Bytes& blob) {
    const auto body = vorn::read_fast_snapshot_body(vorn::ByteSpan(blob).subspan(vorn::kBlobHeaderLen));
    return body && body->state;
}

bool holds_nothing(const VornDoc& doc) {
    if (!doc->op_log->lock()->vv().empty()) return false;
    {
        auto state = doc->state->lock();
        if (!state->frontiers().empty() || !vorn::lock_kv_is_empty(state->store().inner().kv()))
            return false;
    }
    return doc->arena->is_empty() && doc->arena->lengths().container_count == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0] % 6;
    ++data;
    --size;
    const bool into_empty = choice >= 3;
    const VornDoc doc = into_empty ? empty_doc() : doc_with_history();
    const vorn::VersionVector before = doc->op_log->lock()->vv();
    Bytes input;
    switch (choice) {
        case 0:
            input.assign(data, data + size);
            break;
        case 1:
            input = under_header(vorn::EncodeMode::UpdatesBody, data, size);
            break;
        case 2:
        case 3:
            input = under_header(vorn::EncodeMode::SnapshotBody, data, size);
            break;
        case 4: {
            Bytes body = good_snapshot_body();
            for (size_t i = 0; i + 2 < size; i += 3) {
                const size_t at = (size_t{data[i]} << 8 | data[i + 1]) % body.size();
                body[at] = data[i + 2];
            }
            // An odd length also cuts the body.
            if (size % 3 == 1) {
                const size_t cut = data[size - 1] % body.size();
                body.erase(body.end() - static_cast<std::ptrdiff_t>(cut), body.end());
            }
            input = under_header(vorn::EncodeMode::SnapshotBody, body.data(), body.size());
            break;
        }
        default: {
            const auto section = size > 0 && (data[0] & 1) ? vorn::blob_damage::Section::State
                                                           : vorn::blob_damage::Section::OpLog;
            const Bytes body = patched_entries(data, size, section);
            input = under_header(vorn::EncodeMode::SnapshotBody, body.data(), body.size());
        }
    }
    const auto imported = vorn::import(doc, input);
    if (!imported) {
        if (!(doc->op_log->lock()->vv() == before))
            vorn::fatal("a failed import changed the op log");
        if (into_empty && !holds_nothing(doc)) vorn::fatal("a failed load left something behind");
        return 0;
    }
    if (into_empty && !doc.is_detached() && doc.state_frontiers() != doc.oplog_frontiers())
        vorn::fatal("a loaded snapshot shows another version than its history");
    // A snapshot loaded into an empty document brings its state along; any other state was
    // computed from the history.
    const bool state_from_history = !into_empty || !brings_state(input);
    if (const std::optional<std::string> fault = vorn::import_check::check(doc, state_from_history))
        vorn::fatal("an imported document: " + *fault);
    return 0;
}
