/*
 * Computes from stored text ops which character ids each text ends up with, and checks a loaded
 * text against that. replay_text_ids applies the ops in the order given to one IdRunText per text,
 * where style anchors take places too, and returns the character runs with the inserts sorted by
 * id. loaded_text_holds_ids walks the loaded chunks beside those runs and finds each id's insert
 * to compare the characters. The result points into the ops, so they must outlive it.
 */
#include "vorn/doc/text_id_replay.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "vorn/common/key_hasher.h"
#include "vorn/state/richtext/richtext_elem_delta.h"

namespace vorn {

namespace {

// A page holds a few dozen runs, so that an edit moves little, and the page an edit was last
// made on is where the next one is looked for first: edits mostly follow each other.
constexpr size_t kPageRuns = 32;

// A run of ids that are all characters, or all style anchors, which take places of their own.
struct IdRun {
    ID start;
    uint32_t len = 0;
    bool anchors = false;
};

bool follows(const TextIdRun& run, ID id) {
    return run.start.peer == id.peer && int64_t{run.start.counter} + run.len == id.counter;
}

// Anchors and characters stay in separate runs even when their ids are consecutive, so runs() can
// drop the anchors run by run.
bool follows(const IdRun& run, ID id, bool anchors) {
    return run.anchors == anchors && follows(TextIdRun{run.start, run.len}, id);
}

// A text as runs of ids, in pages.
class IdRunText {
public:
    IdRunText() : pages_(1) {}

    uint64_t len() const { return len_; }

    // False when `at` lies past the end.
    bool insert(uint64_t at, ID id, uint32_t len, bool anchors = false) {
        if (at > len_) return false;
        if (len == 0) return true;
        const uint64_t offset = at - find_page(at);
        std::vector<IdRun>& runs = pages_[page_].runs;
        auto run = runs.begin();
        uint64_t run_start = 0;
        while (run != runs.end() && run_start + run->len <= offset) {
            run_start += run->len;
            ++run;
        }
        // A place inside a run cuts it in two: counters 10 to 14 cut at offset 2 become 10 to 11
        // and 12 to 14. The new ids go before the second part, which run then points at.
        if (run != runs.end() && run_start < offset) {
            const auto kept = static_cast<uint32_t>(offset - run_start);
            const IdRun tail{{run->start.peer, run->start.counter + static_cast<Counter>(kept)},
                             run->len - kept,
                             run->anchors};
            run->len = kept;
            run = runs.insert(run + 1, tail);
        }
        if (run != runs.begin() && follows(*(run - 1), id, anchors)) {
            (run - 1)->len += len;
        } else {
            runs.insert(run, IdRun{id, len, anchors});
        }
        grown(len);
        return true;
    }

    // False when [at, at + len) runs past the end or holds other ids than those from `first` on.
    bool erase(uint64_t at, ID first, uint64_t len) {
        if (at + len > len_) return false;
        // Each pass takes what one run offers; `at` stays put because the later ids move down to
        // it. A mismatch in a later pass leaves the earlier ones erased, so a caller must drop the
        // text on false.
        while (len > 0) {
            const uint64_t offset = at - find_page(at);
            std::vector<IdRun>& runs = pages_[page_].runs;
            auto run = runs.begin();
            uint64_t run_start = 0;
            // Needs no end check: the ids from `at` on are known to exist, so the page found holds
            // a run that covers offset.
            while (run_start + run->len <= offset) {
                run_start += run->len;
                ++run;
            }
            const auto skip = static_cast<uint32_t>(offset - run_start);
            if (run->start.peer != first.peer ||
                int64_t{run->start.counter} + skip != first.counter)
                return false;
            const auto taken = static_cast<uint32_t>(std::min<uint64_t>(run->len - skip, len));
            if (skip == 0 && taken == run->len) {
                runs.erase(run);
            } else if (skip == 0) {
                run->start.counter += static_cast<Counter>(taken);
                run->len -= taken;
            } else if (skip + taken == run->len) {
                run->len = skip;
            } else {
                const IdRun tail{
                    {run->start.peer, run->start.counter + static_cast<Counter>(skip + taken)},
                    run->len - skip - taken,
                    run->anchors};
                run->len = skip;
                runs.insert(run + 1, tail);
            }
            pages_[page_].len -= taken;
            len_ -= taken;
            first.counter += static_cast<Counter>(taken);
            len -= taken;
            // An emptied page goes unless it is the only one, since find_page needs one to stand
            // on. The cursor restarts at the front, as page_ may now lie past the last page.
            if (runs.empty() && pages_.size() > 1) {
                pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(page_));
                page_ = 0;
                page_start_ = 0;
            }
        }
        return true;
    }

    // The characters' runs alone.
    std::vector<TextIdRun> runs() const {
        std::vector<TextIdRun> out;
        for (const Page& page : pages_) {
            for (const IdRun& run : page.runs) {
                if (run.anchors) continue;
                // Runs parted only by anchors or a page border join here: counters 4 to 6, an
                // anchor, then 7 to 9 of the same peer come out as 4 to 9.
                if (!out.empty() && follows(out.back(), run.start)) {
                    out.back().len += run.len;
                } else {
                    out.push_back({run.start, run.len});
                }
            }
        }
        return out;
    }

private:
    struct Page {
        std::vector<IdRun> runs;
        uint64_t len = 0;
    };

    // Makes page_ the page holding `at` (the last one for the end); answers its start.
    uint64_t find_page(uint64_t at) {
        while (page_ > 0 && at < page_start_) {
            --page_;
            page_start_ -= pages_[page_].len;
        }
        // A place on the border of two pages counts as the start of the later one, so that erase
        // finds its run there.
        while (page_ + 1 < pages_.size() && at >= page_start_ + pages_[page_].len) {
            page_start_ += pages_[page_].len;
            ++page_;
        }
        // An insert at a page's end stays on it; so does one at the end of the text.
        return page_start_;
    }

    void grown(uint32_t len) {
        Page& page = pages_[page_];
        page.len += len;
        len_ += len;
        // At 64 runs the page keeps its first 32 and the rest move to a new page behind it, so
        // page_ and page_start_ stay right. An erase can add a run without this check; the next
        // insert on the page catches up.
        if (page.runs.size() < 2 * kPageRuns) return;
        Page upper;
        upper.runs.assign(page.runs.begin() + kPageRuns, page.runs.end());
        page.runs.resize(kPageRuns);
        for (const IdRun& run : upper.runs)
            upper.len += run.len;
        page.len -= upper.len;
        pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(page_) + 1, std::move(upper));
    }

    std::vector<Page> pages_;
    size_t page_ = 0;
    // The summed lengths of the pages before page_. An edit changes nothing in front of page_, so
    // the sum holds across edits.
    uint64_t page_start_ = 0;
    uint64_t len_ = 0;
};

// The bytes of the first `n` characters of `text`.
size_t bytes_of_chars(std::string_view text, uint64_t n) {
    size_t at = 0;
    // A character is its lead byte and the continuation bytes after it.
    for (uint64_t seen = 0; at < text.size(); ++at) {
        // Stops on the lead byte of character n, counted from 0, or at the end when there are
        // fewer: in an a, a two-byte character and a b, n = 2 gives 3.
        if ((static_cast<uint8_t>(text[at]) & 0xC0) != 0x80 && seen++ == n) break;
    }
    return at;
}

std::string_view chars_of(std::string_view text, uint64_t from, uint64_t n) {
    const size_t start = bytes_of_chars(text, from);
    return text.substr(start, bytes_of_chars(text.substr(start), n));
}

}  // namespace

std::optional<std::vector<ReplayedTextIds>> replay_text_ids(const StoredTextOps& ops) {
    std::vector<IdRunText> texts(ops.texts.size());
    std::vector<ReplayedTextIds> out(ops.texts.size());
    // The styles begun, by their start op, with the text and the end of their range.
    HashMap<ID, std::pair<uint32_t, uint64_t>> style_ends;
    for (const StoredTextOp& op : ops.ops) {
        IdRunText& text = texts[op.text];
        if (op.kind == StoredTextOp::Kind::StyleStart) {
            if (op.pos < 0 || op.signed_len < 0 || op.signed_len > UINT32_MAX ||
                !text.insert(static_cast<uint64_t>(op.pos), op.id, 1, true))
                return std::nullopt;
            style_ends.insert_or_assign(
                op.id, std::pair{op.text, static_cast<uint64_t>(op.signed_len)});
            continue;
        }
        if (op.kind == StoredTextOp::Kind::StyleEnd) {
            // Its anchor goes right after the range; one without its start places nothing, as an
            // import does.
            const auto start = style_ends.find(ID{op.id.peer, op.id.counter - 1});
            // With a range ending at 5, the start anchor has pushed its last character from place
            // 4 to 5, so the end anchor goes in at 6. Clamped to the length, that insert cannot
            // fail.
            if (start == style_ends.end() || start->second.first != op.text) continue;
            (void)text.insert(std::min(text.len(), start->second.second + 1), op.id, 1, true);
            continue;
        }
        if (op.kind == StoredTextOp::Kind::Insert) {
            // A negative place becomes a huge one in the cast and is refused as past the end.
            if (!text.insert(static_cast<uint64_t>(op.pos), op.id, op.chars)) return std::nullopt;
            if (op.chars > 0) out[op.text].inserts.push_back(&op);
            continue;
        }
        // Places are never negative, and a length this long would overflow below.
        if (op.pos < 0 || op.signed_len == INT64_MIN) return std::nullopt;
        const int64_t len = op.signed_len < 0 ? -op.signed_len : op.signed_len;
        // A negative length deletes backwards from pos and includes it: pos 5 with -3 takes 3, 4
        // and 5, while +3 takes 5, 6 and 7. Either way deleted_start is matched against the id at
        // the lowest place.
        const int64_t first = op.signed_len > 0 ? op.pos : op.pos + op.signed_len + 1;
        if (first < 0) return std::nullopt;
        if (len > 0 &&
            !text.erase(static_cast<uint64_t>(first), op.deleted_start, static_cast<uint64_t>(len)))
            return std::nullopt;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        out[i].runs = texts[i].runs();
        std::ranges::sort(out[i].inserts, {}, [](const StoredTextOp* op) { return op->id; });
    }
    return out;
}

bool loaded_text_holds_ids(const richtext::LazyRichtextState* loaded,
                           const ReplayedTextIds& replayed, const StoredTextOps& ops) {
    const std::vector<const StoredTextOp*>& inserts = replayed.inserts;
    const std::string_view characters = ops.characters;
    auto run = replayed.runs.begin();
    uint32_t in_run = 0;
    bool same = true;
    if (loaded) {
        loaded->for_each_elem([&](const richtext::RichtextElem& elem) {
            const richtext::TextChunk* chunk = elem.as_text();
            if (!chunk || chunk->unicode_len() <= 0) return true;
            const ID chunk_id = chunk->id().id();
            const std::string_view chunk_text = chunk->text().as_str();
            const auto chunk_len = static_cast<uint32_t>(chunk->unicode_len());
            size_t chunk_byte = 0;
            // Chunks, runs and inserts are cut at different places, so each step compares the
            // shortest rest of the three: with 10 left in the chunk, 6 in the run and 4 in the
            // insert, n is 4. No rest is zero at that point, so the loop always moves on.
            for (uint32_t done = 0; done < chunk_len;) {
                if (run == replayed.runs.end()) return same = false;
                const ID id{chunk_id.peer, chunk_id.counter + static_cast<Counter>(done)};
                if (id != ID{run->start.peer, run->start.counter + static_cast<Counter>(in_run)})
                    return same = false;
                // The insert looked in is the last one starting at or before id: with inserts at 0
                // (5 chars) and 5 (3 chars), id 6 is character 1 of the second.
                const auto insert = std::ranges::upper_bound(
                    inserts, id, {}, [](const StoredTextOp* op) { return op->id; });
                if (insert == inserts.begin()) return same = false;
                const StoredTextOp& op = **(insert - 1);
                const int64_t into_op = int64_t{id.counter} - op.id.counter;
                if (op.id.peer != id.peer || into_op >= op.chars) return same = false;
                const uint32_t n = std::min({chunk_len - done, run->len - in_run,
                                             static_cast<uint32_t>(op.chars - into_op)});
                const std::string_view inserted =
                    characters.substr(op.byte_start, op.byte_end - op.byte_start);
                const std::string_view stored =
                    inserted.size() == op.chars
                        ? inserted.substr(static_cast<size_t>(into_op), n)
                        : chars_of(inserted, static_cast<uint64_t>(into_op), n);
                const std::string_view held = chunk->is_ascii()
                                                  ? chunk_text.substr(chunk_byte, n)
                                                  : chars_of(chunk_text.substr(chunk_byte), 0, n);
                if (stored != held) return same = false;
                chunk_byte += held.size();
                done += n;
                in_run += n;
                if (in_run == run->len) {
                    ++run;
                    in_run = 0;
                }
            }
            return true;
        });
    }
    // Runs left over, or one only partly matched, mean the loaded text lacks characters. A null
    // state therefore passes only when the replay left no runs.
    return same && run == replayed.runs.end();
}

}  // namespace vorn
