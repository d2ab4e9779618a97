/*
 * Compares two runs of text chunks character by character, ids included, though the two sides may
 * be cut into chunks differently. Both are gathered as borrowed chunk pointers, then read in step,
 * so the loaded state and the replayed diff must stay unchanged during the call.
 */
#include "vorn/doc/loaded_text_check.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace vorn {

namespace {

using richtext::RichtextElem;
using richtext::TextChunk;

// A place in a run of text chunks, which it reads forwards once.
class ChunkReader {
public:
    explicit ChunkReader(std::vector<const TextChunk*> chunks) : chunks_(std::move(chunks)) {}

    bool at_end() const { return at_ == chunks_.size(); }
    uint32_t left_in_chunk() const {
        // Needs a current chunk, so callers test at_end() first; the same holds for id() and
        // take().
        return static_cast<uint32_t>(chunks_[at_]->unicode_len()) - offset_;
    }
    ID id() const { return richtext::id_plus(chunks_[at_]->id(), offset_).id(); }

    // The bytes of the next `n` characters of this chunk, n <= left_in_chunk(); moves past them.
    std::string_view take(uint32_t n) {
        const TextChunk& chunk = *chunks_[at_];
        const std::string_view text = chunk.text().as_str();
        size_t end = byte_ + n;
        if (!chunk.is_ascii()) {
            end = byte_;
            // A character is its lead byte and the continuation bytes after it.
            for (uint32_t seen = 0; end < text.size(); ++end) {
                // Stops at the lead byte of character n + 1: for "éa" (C3 A9 61) and n = 1, C3 is
                // counted, A9 skipped, and 61 ends the run at two bytes.
                if ((static_cast<uint8_t>(text[end]) & 0xC0) != 0x80 && seen++ == n) break;
            }
        }
        const std::string_view taken = text.substr(byte_, end - byte_);
        offset_ += n;
        byte_ = end;
        // Steps on at once, so at_end() is true right after the last character is taken.
        if (offset_ == static_cast<uint32_t>(chunk.unicode_len())) {
            ++at_;
            offset_ = 0;
            byte_ = 0;
        }
        return taken;
    }

private:
    std::vector<const TextChunk*> chunks_;
    size_t at_ = 0;
    uint32_t offset_ = 0;
    size_t byte_ = 0;
};

void push_text(std::vector<const TextChunk*>& into, const RichtextElem& elem) {
    const TextChunk* chunk = elem.as_text();
    // An empty chunk left at the end of one side would keep the two readers from finishing
    // together.
    if (chunk && chunk->unicode_len() > 0) into.push_back(chunk);
}

}  // namespace

bool loaded_text_matches(const richtext::LazyRichtextState* loaded,
                         const richtext::RichtextDiff& replayed) {
    std::vector<const TextChunk*> stored;
    if (loaded) {
        loaded->for_each_elem([&](const RichtextElem& elem) {
            push_text(stored, elem);
            return true;
        });
    }
    std::vector<const TextChunk*> history;
    history.reserve(replayed.size());
    for (const richtext::RichtextDiffItem& item : replayed) {
        const auto* insert = item.as_replace();
        if (!insert) return false;
        push_text(history, insert->value);
    }
    ChunkReader a(std::move(stored));
    ChunkReader b(std::move(history));
    while (!a.at_end() && !b.at_end()) {
        if (a.id() != b.id()) return false;
        // The shorter remainder sets the step, so 5 characters against chunks of 3 and 2 compare
        // as 3, then 2. Ids count up within a chunk, so comparing the first id covers the whole
        // step.
        const uint32_t n = std::min(a.left_in_chunk(), b.left_in_chunk());
        if (a.take(n) != b.take(n)) return false;
    }
    return a.at_end() && b.at_end();
}

}  // namespace vorn
