/*
 * Keeps a running total of words and updates it when the text object changes. label compares the
 * new text with the kept one by pointer and calls recount if they differ, then counts the
 * selection if that is new too. recount has two ways: replace the counts of a known range of
 * edited blocks, or walk through all blocks and compare their bytes. Both end by keeping the new
 * text and forgetting the counted selection.
 */
#include "penloft/app/shell/status_bar/word_count.h"

#include <algorithm>
#include <string_view>

#include "penloft/shared/words/block_range.h"
#include "penloft/shared/words/count.h"

namespace penloft::app::shell::status_bar {

namespace {

// The view points into `text` and is valid only while that text lives and stays unchanged.
std::string_view block_text(const shared::DocumentText& text, size_t block) {
    const shared::words::ByteRange range = shared::words::block_range(text, block);
    return std::string_view(text.text).substr(range.start, range.end - range.start);
}

}  // namespace

void WordCount::recount(const std::shared_ptr<const shared::DocumentText>& text) {
    recounted_ = 0;
    // Edited from the text counted last: only the edited blocks are read.
    if (kept_text_ && !text->blocks.empty() && block_counts_.size() == text->blocks.size()) {
        // With no range to be had from the edit record, control falls through to the comparison
        // below.
        if (const auto changed = text->edited.changed_since(*kept_text_)) {
            for (size_t block = changed->first; block < changed->second; ++block) {
                const shared::words::ByteRange range = shared::words::block_range(*text, block);
                // The old count leaves the total before it is overwritten. With counts 5, 3, 4 and
                // a total of 12, an edit that brings the middle block to 6 gives 12 - 3 + 6 = 15.
                total_ -= block_counts_[block];
                block_counts_[block] = shared::words::count_range(text->text, range.start, range.end);
                total_ += block_counts_[block];
                ++recounted_;
            }
            kept_text_ = text;
            // The same character range may now cover other words, so its count cannot be reused.
            kept_selection_.reset();
            return;
        }
    }
    // A block whose bytes are those it had keeps its count; the comparison is far cheaper
    // than counting. A changed number of blocks counts everything anew.
    const bool patch = kept_text_ && block_counts_.size() == text->blocks.size();
    if (!patch) block_counts_.assign(text->blocks.size(), 0);
    total_ = 0;
    for (size_t block = 0; block < text->blocks.size(); ++block) {
        const shared::words::ByteRange range = shared::words::block_range(*text, block);
        // `patch` is tested first because the kept text may be null without it. With it, both
        // texts have the same number of blocks, so the index fits both.
        if (!patch || block_text(*kept_text_, block) != block_text(*text, block)) {
            block_counts_[block] = shared::words::count_range(text->text, range.start, range.end);
            ++recounted_;
        }
        total_ += block_counts_[block];
    }
    // Without blocks the loop adds nothing, so the whole text is counted as one piece.
    if (text->blocks.empty()) {
        total_ = shared::words::count(text->text);
        recounted_ = 1;
    }
    kept_text_ = text;
    kept_selection_.reset();
}

std::optional<std::string> WordCount::label(
    const std::shared_ptr<const shared::DocumentText>& text,
    std::optional<CountedSelection> selection) {
    // Holding the shared pointer keeps the old text alive, so a new text cannot turn up at the
    // same address and pass for it.
    if (text != kept_text_) {
        recount(text);
    } else {
        recounted_ = 0;
    }
    if (!selection) return shared::words::count_label(total_, false, 0);
    // A selection that goes away does not clear the kept one, so selecting the same range again in
    // the same text costs no count.
    if (selection != kept_selection_) {
        const uint64_t chars = text->utf8.chars;
        // Ends past the text are cut to its length: in 50 characters, [40, 60) is counted as [40,
        // 50). The character positions are then converted, because substr needs offsets into the
        // stored string.
        const uint64_t from = text->utf8.units_of(std::min(selection->lo, chars));
        const uint64_t to = text->utf8.units_of(std::min(selection->hi, chars));
        selection_count_ = shared::words::count(std::string_view(text->text).substr(from, to - from));
        kept_selection_ = selection;
    }
    return shared::words::count_label(total_, true, selection_count_);
}

}  // namespace penloft::app::shell::status_bar
