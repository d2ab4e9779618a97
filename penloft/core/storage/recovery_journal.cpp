/*
 * Writes and reads a journal as a header followed by framed records. The record functions build a
 * payload and pass it through framed; StreamedUpdates makes the same bytes in the file itself,
 * leaving room for what it learns last. read_journal walks the frames and stops at the first that
 * does not fit or fails its check, keeping what came before. read_origin and read_history_payload
 * take the fields in the order in which origin_record and history_record put them, so each pair
 * must change together.
 */
#include "penloft/core/storage/recovery_journal.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <limits>

#include "penloft/core/fatal.h"
#include "penloft/core/format/codec.h"
#include "penloft/core/format/file.h"
#include "penloft/core/format/history_chunks.h"
#include "vorn/common/result.h"

namespace penloft::core::storage {

namespace journal_detail {

using namespace format;

constexpr std::array<uint8_t, 9> kJournalMagic = {0x89, 'P', 'L', 'R', 'J', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kJournalFormat = 1;
constexpr uint8_t kOrigin = 'O';
constexpr uint8_t kUpdates = 'U';
constexpr uint8_t kHistory = 'H';
// Length, kind and check around each payload.
constexpr size_t kFrame = 9;
// Of the nine frame bytes the length takes four, the kind one and the check four, so a payload
// starts five bytes into its record.
constexpr size_t kLengthSize = 4;
// What a streamed record claims until it is finished: more than any journal holds.
constexpr uint32_t kUnfinishedLength = std::numeric_limits<uint32_t>::max();
// The streamed payload is read back for its check in pieces of this size.
constexpr uint64_t kReadBackPiece = uint64_t{1} << 20;

// Lowest byte first, whatever the machine: 0x01020304 goes out as 04 03 02 01.
void put_u32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Needs at least four bytes and does not test for them. Each byte is widened to unsigned before
// its shift, since shifting a promoted int by 24 could reach the sign bit.
uint32_t get_u32(ByteSpan bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

// The kind is hashed along with the payload, so damage to it shows as well. Feeding the two in
// turn gives the same sum as one pass over them side by side, which is how read_journal checks a
// record.
uint32_t check_of(uint8_t kind, ByteSpan payload) {
    XXH32_state_t* check = XXH32_createState();
    if (!check) penloft::fatal("the check of a journal record has room");
    XXH32_reset(check, 0);
    XXH32_update(check, &kind, 1);
    XXH32_update(check, payload.data(), payload.size());
    const uint32_t sum = XXH32_digest(check);
    XXH32_freeState(check);
    return sum;
}

// Precondition: the payload's size fits the 32-bit length field.
Bytes framed(uint8_t kind, ByteSpan payload) {
    Bytes out;
    out.reserve(payload.size() + kFrame);
    put_u32(out, static_cast<uint32_t>(payload.size()));
    out.push_back(kind);
    out.insert(out.end(), payload.begin(), payload.end());
    put_u32(out, check_of(kind, payload));
    return out;
}

// The view borrows the string, which must outlive it.
std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return *text;
}

Decoded<JournalOrigin> read_origin(ByteSpan payload) {
    Cursor in(payload);
    JournalOrigin origin;
    origin.path = TRY(read_string(in));
    origin.import_source = TRY(read_string(in));
    origin.name = TRY(read_string(in));
    origin.untitled_number = TRY(read_varint(in));
    const uint64_t peers = TRY(read_varint(in));
    // No room is set aside for the claimed number of peers.
    for (uint64_t i = 0; i < peers; ++i) {
        const uint64_t peer = TRY(read_fixed64(in));
        const uint64_t counter = TRY(read_varint(in));
        // Tested before the cast, which would otherwise turn a larger number into a different
        // counter.
        if (counter > static_cast<uint64_t>(std::numeric_limits<vorn::Counter>::max()))
            return std::unexpected(reason::counter_out_of_range);
        origin.base.set(peer, static_cast<vorn::Counter>(counter));
    }
    return origin;
}

Decoded<History> read_history_payload(ByteSpan payload) {
    Cursor in(payload);
    const Ulid current_path = TRY(read_id(in));
    std::optional<vorn::Frontiers> detached;
    // Any number but 0 means that a version follows; history_record writes 1.
    if (TRY(read_varint(in)) != 0) detached = vorn::Frontiers::from_ids(TRY(read_version(in)));
    const ByteSpan path = TRY(read_block(in));
    const ByteSpan step = TRY(read_block(in));
    // The path block is stored before the step block, but read_history takes the step first.
    return read_history(step, path, current_path, std::move(detached));
}

}  // namespace journal_detail

using namespace journal_detail;

Bytes journal_header() {
    Bytes out(kJournalMagic.begin(), kJournalMagic.end());
    out.push_back(kJournalFormat);
    return out;
}

Bytes origin_record(const JournalOrigin& origin) {
    Bytes payload;
    write_bytes(payload, as_view(origin.path));
    write_bytes(payload, as_view(origin.import_source));
    write_bytes(payload, as_view(origin.name));
    write_varint(payload, origin.untitled_number);
    write_varint(payload, origin.base.size());
    for (const auto& [peer, counter] : origin.base) {
        write_fixed64(payload, peer);
        write_varint(payload, static_cast<uint64_t>(counter));
    }
    return framed(kOrigin, payload);
}

Bytes updates_record(ByteSpan updates) {
    return framed(kUpdates, updates);
}

// Remembers where the record starts, then appends a frame start with a placeholder length and an
// empty blob header. From here until finish, nothing else may be appended to the journal: finish
// works out the payload's extent from the start and the bytes counted by add.
std::expected<StreamedUpdates, std::error_code> StreamedUpdates::begin(JournalFile& journal) {
    const uint64_t start = TRY(journal.size());
    Bytes room;
    put_u32(room, kUnfinishedLength);
    room.push_back(kUpdates);
    room.resize(room.size() + vorn::kBlobHeaderLen);
    TRY(journal.append(room));
    return StreamedUpdates(journal, start);
}

std::expected<void, std::error_code> StreamedUpdates::add(ByteSpan body) {
    TRY(journal_->append(body));
    body_size_ += body.size();
    return {};
}

// The order matters. The header goes in before the payload is read back, because the check covers
// it; the real length follows once the reading has succeeded, and the check comes last. Stopped
// between the last two, a payload of 100 leaves 105 bytes of record, and read_journal finds 105 -
// 9 = 96 below 100 and stops there.
std::expected<void, std::error_code> StreamedUpdates::finish(const vorn::BlobHeader& header) {
    const uint64_t payload = vorn::kBlobHeaderLen + body_size_;
    // A payload of exactly this length would look like an unfinished record, and a longer one does
    // not fit the field.
    if (payload >= kUnfinishedLength) return std::unexpected(std::make_error_code(std::errc::file_too_large));
    Bytes length;
    put_u32(length, static_cast<uint32_t>(payload));
    TRY(journal_->write_at(start_ + kLengthSize + 1, header));
    XXH32_state_t* check = XXH32_createState();
    if (!check) penloft::fatal("the check of a journal record has room");
    XXH32_reset(check, 0);
    XXH32_update(check, &kUpdates, 1);
    Bytes piece(std::min<uint64_t>(payload, kReadBackPiece));
    // A failed read is kept here and ends the loop, instead of returning at once, so that the hash
    // state is freed before the error is passed on.
    std::expected<void, std::error_code> read;
    // A payload of 2.5 MiB is read as 1, 1 and 0.5 MiB; the step uses the size that the piece was
    // just given.
    for (uint64_t done = 0; read && done < payload; done += piece.size()) {
        piece.resize(std::min<uint64_t>(payload - done, kReadBackPiece));
        read = journal_->read_at(start_ + kLengthSize + 1 + done, piece);
        if (read) XXH32_update(check, piece.data(), piece.size());
    }
    Bytes after;
    put_u32(after, XXH32_digest(check));
    XXH32_freeState(check);
    TRY(read);
    TRY(journal_->write_at(start_, length));
    return journal_->append(after);
}

Bytes history_record(const History& history) {
    Bytes payload;
    write_id(payload, history.current_path());
    if (const auto& detached = history.detached_version()) {
        write_varint(payload, 1);
        write_version(payload, *detached);
    } else {
        write_varint(payload, 0);
    }
    const HistoryPayloads parts = write_history(history);
    write_block(payload, parts.path);
    write_block(payload, parts.step);
    return framed(kHistory, payload);
}

std::string_view message(JournalError error) {
    switch (error) {
        case JournalError::NotAJournal:
            return "it is not a recovery file";
    }
    return "it is not a recovery file";
}

// A known magic with another format number is refused just like a foreign file. After the header,
// damage is no error: the result holds the records before it.
std::expected<ReadJournal, JournalError> read_journal(ByteSpan bytes) {
    const size_t header = kJournalMagic.size() + 1;
    if (bytes.size() < header || !std::equal(kJournalMagic.begin(), kJournalMagic.end(), bytes.begin()) ||
        bytes[kJournalMagic.size()] != kJournalFormat)
        return std::unexpected(JournalError::NotAJournal);
    ReadJournal journal;
    size_t at = header;
    while (at < bytes.size()) {
        if (bytes.size() - at < kFrame) break;
        // Held in 64 bits, so that adding to the largest 32-bit length does not wrap to 0.
        const uint64_t n = get_u32(bytes.subspan(at));
        // The frame is subtracted first, which cannot go below zero after the test above. With 20
        // bytes left, a length of 11 is a whole record and 12 is cut short.
        if (bytes.size() - at - kFrame < n) break;
        // The kind and the payload, n + 1 bytes; the stored check follows at 5 + n.
        const ByteSpan checked = bytes.subspan(at + 4, n + 1);
        if (XXH32(checked.data(), checked.size(), 0) != get_u32(bytes.subspan(at + 5 + n))) break;
        const ByteSpan payload = checked.subspan(1);
        switch (checked[0]) {
            case kOrigin:
                // A record that passes its check but does not decode leaves the earlier origin in
                // place, and the walk goes on. The history below is treated the same way.
                if (auto origin = read_origin(payload)) journal.origin = std::move(*origin);
                break;
            case kUpdates:
                journal.updates.emplace_back(payload.begin(), payload.end());
                break;
            case kHistory:
                if (auto history = read_history_payload(payload)) journal.history = std::move(*history);
                break;
            // An unknown kind is stepped over by its length, so the records after it are still
            // read.
            default:
                break;
        }
        at += kFrame + n;
    }
    // A break leaves `at` on the first byte that was not taken; a walk to the very end leaves it
    // equal to the size.
    journal.cut_short = at < bytes.size();
    return journal;
}

}  // namespace penloft::core::storage
