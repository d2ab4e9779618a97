// The status bar's word count: "1,204 words", or "37 of 1,204 words" over a selection. It keeps
// each block's count between frames, so that a frame after an edit recounts only the blocks
// whose text changed and an unchanged frame recounts nothing. One per window; main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "penloft/shared/text/document_text.h"

namespace penloft::app::shell::status_bar {

// [lo, hi) in characters of the counted text; lo < hi.
struct CountedSelection {
    uint64_t lo = 0;
    uint64_t hi = 0;
    bool operator==(const CountedSelection&) const = default;
};

class WordCount {
public:
    // The label for `text` (immutable once published, so kept by identity) and the selection
    // in it, if any; none when the text holds no word.
    std::optional<std::string> label(const std::shared_ptr<const shared::DocumentText>& text,
                                     std::optional<CountedSelection> selection);
    // How many blocks the last label counted anew: for tests and benchmarks.
    size_t blocks_recounted() const { return recounted_; }

private:
    void recount(const std::shared_ptr<const shared::DocumentText>& text);

    std::shared_ptr<const shared::DocumentText> kept_text_;
    std::vector<uint64_t> block_counts_;
    uint64_t total_ = 0;
    size_t recounted_ = 0;
    std::optional<CountedSelection> kept_selection_;
    uint64_t selection_count_ = 0;
};

}  // namespace penloft::app::shell::status_bar
