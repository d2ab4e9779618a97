/*
 * Replaces by null the values of styles that have no text between their anchors, entry by entry in
 * a key-value store. For each text key prefix the entries are first copied out under the store's
 * mutex, then each one is decoded, its spans are walked once to pair style starts with their ends,
 * and it is written back only if a value changed. The set of redacted IDs from the first store
 * serves as the filter for the second, so the first must be finished before the second begins.
 */
#include "vorn/encoding/redact_dead_styles.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vorn/columnar/records.h"
#include "vorn/common/leb128.h"
#include "vorn/state/locked_kv.h"
#include "vorn/state/peer_table.h"
#include "vorn/state/store/container_entry.h"

namespace vorn {

namespace {

constexpr std::string_view kContext = "Redact dead style values failed";
// First key bytes of text containers: a normal id, then a root id.
constexpr std::array<uint8_t, 2> kTextKeyFirstBytes = {0x02, 0x82};
// Styles growing on both sides stay alive with nothing between their anchors.
constexpr uint8_t kExpandBoth = 2 | 4;

std::unexpected<VornEncodeError> failure(std::string_view what) {
    return std::unexpected(
        encode_error_from_vorn_error(VornError::DecodeError{fmt::format("{}{}", kContext, what)}));
}

// Copies the whole range out before returning, so the iterator is gone and the mutex free by the
// time the caller decodes entries and writes some of them back. The range covers keys whose first
// byte equals `first`: 0x02 scans from 0x02 up to, but without, 0x03. `first` must be below 0xFF,
// or the upper bound would wrap to 0.
std::vector<kv::KvPair> entries_from(const kv::SharedKvStore& store, uint8_t first) {
    const uint8_t from[1] = {first};
    const uint8_t to[1] = {static_cast<uint8_t>(first + 1)};
    std::vector<kv::KvPair> out;
    std::lock_guard lock(store->mutex);
    std::unique_ptr<kv::KvIterator> it =
        store->store->scan(kv::Bound::included(from), kv::Bound::excluded(to));
    while (std::optional<kv::KvPair> pair = it->next())
        out.push_back(std::move(*pair));
    return out;
}

// A style whose end has not been met yet: its index in the record's marks, the counter of its
// start op, and how many text spans came before it.
struct OpenStyle {
    size_t mark = 0;
    Counter start = 0;
    uint64_t position = 0;
};

// The redacted styles of one entry, and its new bytes when there are any.
struct EntryRedaction {
    std::vector<ID> redacted;
    Bytes value;
};

// The entry is read as header, length-prefixed text, peer table and then the span record, which
// runs to the end of the value. A span's length tells its role: positive is text, 0 a style start,
// -1 a style end. An empty `redacted` means that `value` was not filled and the entry needs no
// rewrite.
Result<EntryRedaction, VornEncodeError> redact_entry(ByteSpan value,
                                                     const std::optional<StyleIdSet>& filter) {
    EntryRedaction out;
    Result<EntryHeader, VornError> header = decode_entry_header(value);
    if (!header) return std::unexpected(encode_error_from_vorn_error(std::move(header.error())));
    ByteReader in(value.subspan(header->value_offset));
    if (!read_len_prefixed_str(in)) return failure(": invalid text value");
    Result<std::vector<PeerID>, VornError> peers = decode_peer_table(in, kContext);
    if (!peers) return std::unexpected(encode_error_from_vorn_error(std::move(peers.error())));
    const ByteSpan body = in.rest();
    SerialResult<columnar::RichtextRecord> record = columnar::decode_richtext_record(body);
    if (!record) {
        return failure(
            fmt::format(": invalid spans: {}", columnar::ColumnarError(record.error()).message()));
    }
    if (record->marks.empty()) return out;

    std::map<std::pair<uint64_t, Counter>, OpenStyle> open;
    uint64_t position = 0;
    size_t next_mark = 0;
    for (const columnar::TextSpanRow& span : record->spans) {
        if (span.length > 0) {
            // Counts text spans, not characters; only equality between a start and its end
            // matters.
            ++position;
        } else if (span.length < -1) {
            return failure(": invalid text span length");
        } else if (span.length == 0) {
            if (next_mark >= record->marks.size()) return failure(": missing style mark");
            if (span.counter == std::numeric_limits<Counter>::max())
                return failure(": counter overflow");
            // Keyed by the ID its end must have, one counter after the start: a start at counter 7
            // is stored under 8, and the end span with counter 8 finds it. Marks belong to starts
            // in span order, hence the running `next_mark`.
            const auto [at, added] = open.try_emplace({span.peer_index, span.counter + 1},
                                                      OpenStyle{next_mark, span.counter, position});
            if (!added) return failure(": duplicated style start");
            ++next_mark;
        } else {
            const auto at = open.find({span.peer_index, span.counter});
            if (at == open.end()) return failure(": unmatched style end");
            const OpenStyle style = at->second;
            open.erase(at);
            // An unchanged count means no text span lies between the anchors; other anchors in
            // between do not keep a style alive.
            if (style.position != position) continue;
            columnar::StyleMarkEntry& mark = record->marks[style.mark];
            // A value that is already null is not reported, so a pass without a filter over an
            // already redacted store finds nothing to change.
            if ((mark.info & kExpandBoth) == kExpandBoth || mark.value.is_null()) continue;
            if (span.peer_index >= peers->size()) return failure(": peer index out of range");
            const ID id{(*peers)[span.peer_index], style.start};
            if (filter && !filter->contains(id)) continue;
            mark.value = VornValue::null();
            out.redacted.push_back(id);
        }
    }
    if (!open.empty()) return failure(": unclosed style mark");
    if (next_mark != record->marks.size()) return failure(": unused style mark");
    if (out.redacted.empty()) return out;

    // Everything before the record is copied unchanged: a value of 100 bytes with a body of 60
    // keeps its first 40. Only the record after it is encoded anew.
    out.value.assign(value.begin(), value.end() - static_cast<ptrdiff_t>(body.size()));
    const Bytes encoded =
        columnar::encode_richtext_record(record->spans, record->keys, record->marks);
    out.value.insert(out.value.end(), encoded.begin(), encoded.end());
    return out;
}

}  // namespace

Result<std::optional<StyleIdSet>, VornEncodeError> redact_dead_style_values_in(
    const kv::SharedKvStore& store, const std::optional<StyleIdSet>& filter) {
    StyleIdSet result;
    bool changed = false;
    for (const uint8_t first : kTextKeyFirstBytes) {
        for (const auto& [key, value] : entries_from(store, first)) {
            if (value.empty()) continue;
            EntryRedaction redaction = TRY(redact_entry(value.span(), filter));
            if (redaction.redacted.empty()) continue;
            lock_kv_set(store, key.span(), kv::SharedBytes(std::move(redaction.value)));
            result.insert(redaction.redacted.begin(), redaction.redacted.end());
            changed = true;
        }
    }
    if (!changed) return std::nullopt;
    return result;
}

Result<bool, VornEncodeError> redact_dead_style_values(
    const kv::SharedKvStore& root, const std::optional<kv::SharedKvStore>& second) {
    // No filter here, so each dead style counts. An error in `second` further down is returned
    // after `root` has already been rewritten.
    std::optional<StyleIdSet> redacted = TRY(redact_dead_style_values_in(root, std::nullopt));
    if (!redacted) return false;
    if (second) TRY(redact_dead_style_values_in(*second, redacted));
    return true;
}

}  // namespace vorn
