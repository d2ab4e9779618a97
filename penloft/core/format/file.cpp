/*
 * Turns a document with its optional history and snapshot into file bytes, and file bytes back
 * into contents. Writing drops the history when it cannot stand, then appends chunks in a fixed
 * order that the reader uses to recognise a shortened file. Reading splits the bytes, sorts the
 * known chunks into slots, then decodes the engine history ahead of the head and the text, because
 * its success decides whether damage in those two is recorded or ends the read. Failures in the
 * steps or the engine history leave a mark in the contents instead. The functions share no state
 * and hand everything on by value.
 */
#include "penloft/core/format/file.h"

#include <limits>

#include "penloft/core/format/document.h"
#include "penloft/core/format/history_chunks.h"
#include "penloft/core/model/peer.h"
#include "vorn/common/result.h"
#include "vorn/encoding/snapshot_codec.h"

namespace penloft::core::format {

namespace {

// One slot per tag the reader knows, where an empty slot means the file has no such chunk. slot()
// gives a pointer to the optional itself, so the caller can test for a duplicate and fill it
// through the same pointer; null means the tag is unknown.
struct KnownChunks {
    std::optional<Chunk> head, read, path, step, hist;

    std::optional<Chunk>* slot(uint32_t tag) {
        switch (tag) {
            case tag_head:
                return &head;
            case tag_read:
                return &read;
            case tag_path:
                return &path;
            case tag_step:
                return &step;
            case tag_hist:
                return &hist;
            default:
                return nullptr;
        }
    }
};

// The first offending chunk in file order decides; unknown optional chunks are never looked at.
std::expected<KnownChunks, FormatError> check_chunk_set(const std::vector<Chunk>& chunks) {
    KnownChunks known;
    for (const Chunk& chunk : chunks) {
        if (auto* slot = known.slot(chunk.tag)) {
            if (*slot) return std::unexpected(FormatError::DuplicateChunk{tag_text(chunk.tag)});
            *slot = chunk;
        } else if (is_critical(chunk.tag)) {
            // A critical chunk that is unknown ends the read, even when every chunk the reader
            // needs is there.
            return std::unexpected(FormatError::LaterChunk{tag_text(chunk.tag)});
        }
    }
    return known;
}

// Fields may come in any order, and a later field 2 or 3 replaces an earlier one. The first
// failing field fails the whole head.
Decoded<Head> read_head(const Chunk& chunk) {
    const Payload payload = TRY(check_chunk(chunk));
    Cursor in(payload.bytes());
    Head head;
    while (!in.at_end()) {
        const uint64_t field = TRY(read_varint(in));
        // The bytes are taken before the number is looked at, so an unknown field is stepped over
        // whole and the next one starts at the right place.
        const ByteSpan bytes = TRY(read_block(in));
        switch (field) {
            case 1:
                // The writer's name is only checked; nothing of it is kept in Head.
                if (!vorn::is_utf8(bytes)) return std::unexpected(reason::writer_not_utf8);
                break;
            case 2: {
                // A cursor over this field's bytes alone keeps a short id from reading on into the
                // next field; bytes left after the id are ignored.
                Cursor id(bytes);
                head.current_path = TRY(read_id(id));
                break;
            }
            case 3: {
                Cursor version(bytes);
                head.detached_version = TRY(read_version(version));
                break;
            }
            default:
                break;
        }
    }
    return head;
}

Decoded<Document> read_document(const Chunk& chunk) {
    const Payload payload = TRY(check_chunk(chunk));
    return document::decode(payload.bytes());
}

// None when either chunk is missing or fails; the reason is not kept.
std::optional<History> read_history_chunks(const KnownChunks& known, const Head& head) {
    if (!known.path || !known.step) return std::nullopt;
    const auto path = check_chunk(*known.path);
    const auto step = check_chunk(*known.step);
    if (!path || !step) return std::nullopt;
    std::optional<vorn::Frontiers> detached;
    // A damaged "Head" arrives here as a default one, so read_history then gets neither a current
    // path nor a detached version.
    if (head.detached_version) detached = vorn::Frontiers::from_ids(*head.detached_version);
    auto history = read_history(step->bytes(), path->bytes(), head.current_path, detached);
    if (!history) return std::nullopt;
    return std::move(*history);
}

Decoded<EngineHistory> read_hist(const Chunk& chunk) {
    Payload payload = TRY(check_chunk(chunk));
    Cursor in(payload.bytes());
    std::string version(TRY(read_str(in)));
    // What the cursor has consumed is where the snapshot starts: a 100-byte payload with 93 bytes
    // remaining gives 7. It has to be worked out before the payload is moved from.
    const size_t snapshot_at = payload.bytes().size() - in.remaining();
    // A decompressed snapshot keeps its buffer rather than being copied out of it.
    return EngineHistory{std::move(version), std::move(payload).take_from(snapshot_at)};
}

// The engine history in what the file's end left of a "Hist" chunk, when its op log came
// whole; the restore checks it against the readable text like any other.
std::optional<EngineHistory> rebuild_hist(const CutChunk& cut) {
    // Without a codec the cut came too early to tell how the stored bytes are to be read.
    if (cut.tag != tag_hist || !cut.codec) return std::nullopt;
    Bytes payload;
    if (*cut.codec == codec_zstd) {
        payload = decompress_prefix(cut.stored);
    } else if (*cut.codec == codec_raw) {
        payload.assign(cut.stored.begin(), cut.stored.end());
    } else {
        return std::nullopt;
    }
    Cursor in(payload);
    const auto version = read_str(in);
    if (!version) return std::nullopt;
    // Only the bytes after the version text go in, the same layout read_hist takes apart. A prefix
    // that yields no snapshot gives no history at all.
    auto snapshot = vorn::snapshot_from_prefix(ByteSpan(payload).subspan(payload.size() - in.remaining()));
    if (!snapshot) return std::nullopt;
    return EngineHistory{std::string(*version), std::move(*snapshot), true};
}

// The writer puts the steps beside a "Head" that names a current path, and "Hist" beside the
// steps; a file without them lost its end at a chunk's boundary.
bool lacks_written_chunks(const KnownChunks& known, const Head& head) {
    if (head.current_path && (!known.path || !known.step)) return true;
    // With "Path" and "Step" but no "Hist" this is true. A file of just "Head" and "Read" that
    // names no current path counts as complete, since that is what the writer puts out without a
    // snapshot.
    return (known.path || known.step) && !known.hist;
}

}  // namespace

void write_version(Bytes& out, const vorn::Frontiers& version) {
    const std::vector<vorn::ID> ids = frontiers_ids(version);
    write_varint(out, ids.size());
    for (const vorn::ID& id : ids) {
        write_fixed64(out, id.peer);
        write_signed(out, id.counter);
    }
}

Decoded<std::vector<vorn::ID>> read_version(Cursor& in) {
    const uint64_t count = TRY(read_varint(in));
    // The count is the file's own claim, so the list grows as IDs are read and nothing is reserved
    // by it.
    std::vector<vorn::ID> ids;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t peer = TRY(read_fixed64(in));
        const int64_t counter = TRY(read_signed(in));
        // Checked on the wide value before the cast, which could otherwise turn an outsize number
        // into a different counter.
        if (counter < std::numeric_limits<vorn::Counter>::min() ||
            counter > std::numeric_limits<vorn::Counter>::max())
            return std::unexpected(reason::counter_out_of_range);
        ids.push_back(vorn::ID{peer, static_cast<vorn::Counter>(counter)});
    }
    return ids;
}

void write_head(Bytes& out, uint8_t field, ByteSpan bytes) {
    // A single byte is a whole varint only below 128; 200 would have its top bit set, and
    // read_head would take the next byte as part of the number.
    out.push_back(field);
    write_block(out, bytes);
}

std::expected<Bytes, PayloadTooLarge> write(const Document& doc, std::string_view writer,
                                            std::optional<ByteSpan> snapshot,
                                            const History* history) {
    // From here on a non-null history implies a snapshot and at least one step, so the later
    // blocks test history alone. A history passed without a snapshot gives a file of "Head" and
    // "Read".
    if (!snapshot || (history && history->steps().empty())) history = nullptr;
    Bytes out = write_header(written_major, written_minor);
    const auto append = [&out](uint32_t tag, ByteSpan payload) -> bool {
        return append_chunk(out, tag, payload).has_value();
    };
    Bytes head;
    write_head(head, 1, vorn::as_bytes(writer));
    if (history) {
        Bytes path;
        write_id(path, history->current_path());
        write_head(head, 2, path);
        if (const auto& detached = history->detached_version()) {
            Bytes version;
            write_version(version, *detached);
            write_head(head, 3, version);
        }
    }
    // These two come first, so a file that loses its end can still open as long as both are whole.
    if (!append(tag_head, head) || !append(tag_read, document::encode(doc)))
        return std::unexpected(PayloadTooLarge{});
    if (history) {
        const HistoryPayloads payloads = write_history(*history);
        if (!append(tag_path, payloads.path) || !append(tag_step, payloads.step))
            return std::unexpected(PayloadTooLarge{});
    }
    // Last of all, so "Path" or "Step" without "Hist" tells lacks_written_chunks that the end is
    // gone.
    if (snapshot) {
        Bytes hist;
        write_str(hist, engine_version);
        // The snapshot has no length of its own: it runs to the end of the payload.
        hist.insert(hist.end(), snapshot->begin(), snapshot->end());
        if (!append(tag_hist, hist)) return std::unexpected(PayloadTooLarge{});
    }
    return out;
}

std::expected<Contents, FormatError> read(ByteSpan file) {
    const Split split = TRY(split_whole_chunks(file));
    const KnownChunks known = TRY(check_chunk_set(split.chunks));
    // A cut before the readable text leaves nothing to open.
    const auto missing = [&](std::string_view tag) -> FormatError {
        if (split.cut) return FormatError::Truncated{};
        return FormatError::MissingChunk{tag};
    };

    if (!known.head) return std::unexpected(missing("Head"));
    // "Hist" first: whether a damaged "Head" or "Read" ends the read depends on it.
    std::optional<Decoded<EngineHistory>> hist;
    if (known.hist) hist = read_hist(*known.hist);
    // True only when the chunk is there and read_hist took it apart; the snapshot's content has
    // not been looked at.
    const bool hist_stands = hist && hist->has_value();

    Contents contents;
    if (auto head = read_head(*known.head)) {
        contents.head = std::move(*head);
    } else {
        FormatError::Damaged damage{"Head", head.error()};
        if (!hist_stands) return std::unexpected(std::move(damage));
        // contents.head keeps its defaults, and the steps below are read with those.
        contents.head_damage = std::move(damage);
    }
    // A missing "Read" ends the read even when "Hist" stands; only a damaged one is tolerated.
    if (!known.read) return std::unexpected(missing("Read"));
    if (auto doc = read_document(*known.read)) {
        contents.document = std::move(*doc);
    } else {
        FormatError::Damaged damage{"Read", doc.error()};
        if (!hist_stands) return std::unexpected(std::move(damage));
        contents.text_damage = std::move(damage);
    }

    contents.history = read_history_chunks(known, contents.head);
    // A file with neither chunk has no history and is not unreadable; one with "Path" alone is.
    contents.history_unreadable = (known.path || known.step) && !contents.history;
    if (hist) {
        if (*hist)
            contents.engine_history = std::move(**hist);
        else
            contents.engine_history = EngineHistoryUnreadable{};
    } else if (split.cut) {
        // Tried only when no whole "Hist" was found. A failed rebuild leaves the variant at
        // monostate, not EngineHistoryUnreadable; ends_early still reports the cut.
        if (auto rebuilt = rebuild_hist(*split.cut)) contents.engine_history = std::move(*rebuilt);
    }
    contents.ends_early = split.cut || lacks_written_chunks(known, contents.head);
    return contents;
}

}  // namespace penloft::core::format
