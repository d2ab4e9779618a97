// The recovery journal's bytes: what a window keeps of a document with unsaved changes, so that
// a program that stops without closing can bring it back. Records are only ever appended, each
// framed and checked on its own, so that a journal cut anywhere (the program killed in the middle
// of a write) still reads up to its last whole record. Pure functions, any thread, but for the
// streamed record, which writes through its journal's file.
//
//   header:  0x89 "PLRJ" 0x0D 0x0A 0x1A 0x0A | format u8 (1)
//   record:  n u32 LE | kind u8 | n payload bytes | check u32 LE (xxHash32, seed 0, of the kind
//            and the payload)
//
//   'O' origin:   optional strings path, import source and name | varint untitled number |
//                 varint count; per peer fixed64 peer, varint counter (the base version)
//   'U' updates:  an engine updates blob
//   'H' history:  id current path | varint 0, or 1 and a version (varint count; per ID fixed64
//                 peer, signed counter) | block "Path" payload | block "Step" payload
//
// The last origin and the last history that decode are the ones that count; every updates
// record counts, in order.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "penloft/core/history/history.h"
#include "penloft/core/storage/journal_file.h"
#include "vorn/common/bytes.h"
#include "vorn/common/version.h"
#include "vorn/encoding/blob_header.h"

namespace penloft::core::storage {

// Which document the journal belongs to, and what of its engine history lies outside it.
struct JournalOrigin {
    std::optional<std::string> path;
    std::optional<std::string> import_source;
    std::optional<std::string> name;
    uint64_t untitled_number = 1;
    // The engine history the document's file holds, which the journal's updates follow; empty
    // when the journal holds the whole history.
    vorn::VersionVector base;
    bool operator==(const JournalOrigin&) const = default;
};

// The journal's header, the first bytes of every journal.
vorn::Bytes journal_header();
vorn::Bytes origin_record(const JournalOrigin& origin);
vorn::Bytes updates_record(vorn::ByteSpan updates);
vorn::Bytes history_record(const History& history);

// An updates record appended while its blob is still being written, so that the first keep of
// a large document never holds its whole history: the bytes of updates_record(header + body).
// The body goes to the file as it comes; the length and the header go in place once known, and
// the check is read back from the file. Until it is finished the record claims more bytes than
// the journal holds, which a reader passes over as it does a record cut short. Thread of the
// journal's owner; the journal outlives it.
class StreamedUpdates {
public:
    // Appends the frame's start and room for the blob's header.
    [[nodiscard]] static std::expected<StreamedUpdates, std::error_code> begin(JournalFile& journal);
    [[nodiscard]] std::expected<void, std::error_code> add(vorn::ByteSpan body);
    [[nodiscard]] std::expected<void, std::error_code> finish(const vorn::BlobHeader& header);

private:
    StreamedUpdates(JournalFile& journal, uint64_t start) : journal_(&journal), start_(start) {}

    JournalFile* journal_;
    // Where the record's length stands.
    uint64_t start_;
    uint64_t body_size_ = 0;
};

struct ReadJournal {
    std::optional<JournalOrigin> origin;
    std::vector<vorn::Bytes> updates;
    std::optional<History> history;
    // Bytes after the last whole record: a write the program did not finish, or damage.
    bool cut_short = false;
};

enum class JournalError : uint8_t { NotAJournal };
std::string_view message(JournalError error);

[[nodiscard]] std::expected<ReadJournal, JournalError> read_journal(vorn::ByteSpan bytes);

}  // namespace penloft::core::storage
