/*
 * Opens a sample page of headings, copies the view's laid-out blocks into plain values and prints
 * one measured line for each. scale_lines works on those values alone, so it can be called without
 * a window. run then takes a shot and deletes the page it opened.
 */
#include "penloft/app/tour/steps/the_scale.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "penloft/app/tour/files.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/fixture/samples.h"
#include "ui/core/app.h"

namespace penloft::app::tour::the_scale {
namespace {

// The element's type sizes for headings of levels 1 to 3.
constexpr std::array<float, 3> kHeadingType{30, 24, 20};

}  // namespace

std::vector<std::string> scale_lines(const std::vector<Block>& blocks, float body_size) {
    std::vector<std::string> lines;
    float bottom = 0;
    for (const Block& block : blocks) {
        const int level = block.heading_level;
        const std::string label = level > 0 ? fmt::format("h{}", level) : "prose";
        // The table is indexed by level less one, so the range test guards the lookup: level 2
        // reads 24, while level 4 is labelled "h4" but takes the body size.
        const float type = level >= 1 && level <= 3 ? kHeadingType[static_cast<size_t>(level - 1)]
                                                    : body_size;
        lines.push_back(report::labelled(
            "scale", fmt::format("{:<5} {:>2.0}px type on {:>2.0}px rows · {:>3.0}px of air above "
                                 "it · top {:>4.0}",
                                 label, report::Number{type}, report::Number{block.row_height},
                                 report::Number{block.top - bottom}, report::Number{block.top})));
        // For example, a heading at top 0 with one 36px row ends at 36, so prose at top 48 has
        // 12px of air. The first block is measured from 0.
        bottom = block.top + block.row_height * static_cast<float>(std::max<size_t>(block.lines, 1));
    }
    return lines;
}

ui::Task<void> run(Run the_run) {
    // Refers to the coroutine's own parameter, which lives as long as the task does.
    const Run& r = the_run;
    const auto opened = co_await files::open_fixture(shared::fixture::four_headings(), "scale", r);
    if (!opened) co_return;
    const auto& view = opened->view.read(r.app.app());
    std::vector<Block> blocks;
    for (const auto& laid : view.geometry_cell()->main_blocks()) {
        blocks.push_back({.heading_level = laid.kind == 1 ? laid.level : 0,
                          .row_height = laid.shape.line_height,
                          .top = laid.top,
                          .lines = laid.shape.lines.size()});
    }
    for (const std::string& line : scale_lines(blocks, view.style().font_size))
        report::print(line);
    co_await pacing::shot(
        "the scale: a heading at each of the first four levels, with prose between them to read "
        "them against",
        r.shots, r.app);
    // The error is dropped, so a page that cannot be deleted does not fail the step.
    std::error_code ignored;
    std::filesystem::remove(opened->path, ignored);
}

}  // namespace penloft::app::tour::the_scale
