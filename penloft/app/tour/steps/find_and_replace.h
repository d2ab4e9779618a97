// The scripted run's find and replace step: on a page where "count" stands four times it opens
// the find bar, types a needle, steps through the matches with the keys, flips the bar's two
// options, shows and hides the replace row, replaces one match and then all, undoes in the bar
// and in the document, and checks what escape and find-next leave selected once the bar is
// closed or empty. One line per action. Main thread only; one task of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::canvas::document {
class DocumentView;
}

namespace penloft::app::tour::find_and_replace {

// [low, high) in characters of the view's text.
using Range = std::pair<uint64_t, uint64_t>;

// What one find line shows, read in one update of the window.
struct BarState {
    bool bar_shown = false;
    bool row_shown = false;
    // The bar's count label; none for an empty needle.
    std::optional<std::string> says;
    size_t search_finds = 0;
    std::string keyboard;
    size_t counts = 0;
    size_t tallies = 0;
    std::optional<Range> selection;
};

// "None", or "Some(<low>..<high>)".
std::string range_text(const std::optional<Range>& range);

// "drive: find   <label padded to 13> bar shown|away · row shown|away · says "…" · search finds
// <n> · keyboard <holder> · count <n> · tally <n> · selection <range><suffix>".
std::string bar_line(std::string_view label, const BarState& state, std::string_view suffix);

// The view's selection from its lower to its higher end; none when empty or absent.
std::optional<Range> selection(const penloft::canvas::document::DocumentView& view);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::find_and_replace
