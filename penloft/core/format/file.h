// The binary document file as a whole: the writer puts out the header and the chunks "Head",
// "Read" and, with an engine snapshot, "Hist"; the reader checks the chunk set, decodes "Head"
// and "Read" (either failing ends the read) and takes "Hist" apart, which may fail without
// ending it. Pure functions, any thread.
//
// "Head" is a list of fields (number, varint byte count, bytes): 1 the writer's name (UTF-8),
// 2 the current path's 16-byte id, 3 the detached version (count; per ID an 8-byte peer and a
// zigzag counter). "Hist" is the engine's version text as a str, then the snapshot bytes.
//
// "Path" and "Step" (history_chunks.h) are written only together with a snapshot, since their
// steps name versions of the engine history that "Hist" holds.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "penloft/core/format/chunk.h"
#include "penloft/core/format/errors.h"
#include "penloft/core/history/history.h"
#include "penloft/core/model/document.h"
#include "vorn/common/ids.h"

namespace penloft::core::format {

// The engine version written beside the snapshot.
inline constexpr std::string_view engine_version = "1.16.0";

namespace reason {
inline constexpr Reason writer_not_utf8 = "the writer is not UTF-8";
inline constexpr Reason counter_out_of_range = "a counter is out of range";
}  // namespace reason

struct Head {
    std::optional<Ulid> current_path;
    // The IDs of the version the engine document was detached at, in file order.
    std::optional<std::vector<vorn::ID>> detached_version;
};

// The "Hist" chunk failed its check, its codec or its version text.
struct EngineHistoryUnreadable {
    bool operator==(const EngineHistoryUnreadable&) const = default;
};
struct EngineHistory {
    std::string version;
    Bytes snapshot;
    // Rebuilt from the part of a "Hist" chunk that came before the file's end: its op log
    // whole, its state to be computed again.
    bool rebuilt = false;
    bool operator==(const EngineHistory&) const = default;
};

struct Contents {
    Document document;
    Head head;
    std::optional<History> history;
    // The file holds a "Path" or a "Step" chunk and no history came out of them.
    bool history_unreadable = false;
    // Monostate when the file has no "Hist" chunk.
    std::variant<std::monostate, EngineHistoryUnreadable, EngineHistory> engine_history;
    // The file ends early: inside a chunk after "Read", or without chunks the writer always
    // writes beside those it holds (the steps when "Head" names a current path, "Hist" beside
    // the steps). What the whole chunks hold is read all the same.
    bool ends_early = false;
};

// Appends one "Head" field; `field` is below 128.
void write_head(Bytes& out, uint8_t field, ByteSpan bytes);

// The history is written only with a snapshot and at least one step. Fails only for a chunk
// payload above max_payload.
std::expected<Bytes, PayloadTooLarge> write(const Document& doc, std::string_view writer,
                                            std::optional<ByteSpan> snapshot,
                                            const History* history = nullptr);

// A file that ends inside "Head" or "Read" is Truncated; one that ends after them reads with
// `ends_early`.
std::expected<Contents, FormatError> read(ByteSpan file);

}  // namespace penloft::core::format
