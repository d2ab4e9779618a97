// The scripted run's probes of the document view: where a phrase stands and which variant holds
// it, block ranges, variant counts, the geometry and caret lines, and the two selections the
// run makes over a phrase or part of a variant. Offsets are characters of the view's shown text.
// Main thread only, between the run's awaits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "penloft/core/model/ulid.h"
#include "ui/core/entity.h"
#include "ui/core/geometry.h"

namespace penloft::canvas::document {
class DocumentView;
}
namespace ui {
class App;
}

namespace penloft::app::tour::canvas {

using View = penloft::canvas::document::DocumentView;

// The char offset just after the phrase's first character, and the variant holding its first
// byte. A phrase not shown, or shown outside every variant, is a broken invariant.
std::pair<uint64_t, core::Ulid> find_phrase(const View& view, std::string_view phrase);
// The char offsets of the block's start and end.
std::pair<uint64_t, uint64_t> block_chars(const View& view, size_t block);
// Distinct variants among the shown text's variant spans.
size_t count_variants(const View& view);
// The caret's char offset in the shown text.
uint64_t caret_offset(const View& view);
// The centre of the first rectangle drawn for the variant that holds the phrase.
ui::Point phrase_span(const View& view, std::string_view phrase);
// "<n> plain · <n> varied · <n> ghost": the runs of the block that holds the caret.
std::string runs_summary(const View& view);
// Each drawn block's top edge (its bit pattern) and line count, at least 1.
std::vector<std::pair<uint32_t, size_t>> layout_rows(const View& view);

// Selects the phrase with the caret at its end.
void caret_to_phrase(const ui::Entity<View>& view, ui::App& app, std::string_view phrase);
// Selects the first half of the variant that holds the phrase (the middle character included);
// nothing when the phrase is not shown inside a variant.
void caret_to_phrase_early(const ui::Entity<View>& view, ui::App& app, std::string_view phrase);
// Selects [from, to) with the caret at `to`.
void select(const ui::Entity<View>& view, ui::App& app, uint64_t from, uint64_t to);
// Types the text where the view's keyboard is, as one typing edit rather than keystrokes.
void type_into_view(const ui::Entity<View>& view, ui::App& app, std::string_view text);
// Moves the caret to the char offset, with no selection.
void caret_to(const ui::Entity<View>& view, ui::App& app, uint64_t offset);

// "drive: <label> blocks .. · drawn .. · column ..x..px · viewport ..px · air ..px · scroll
// ..px · shaped .. · caret in view|OFF SCREEN", or the not-drawn line.
void print_geometry(const View& view, std::string_view label);
// "drive: <label> offset .. · p<block> <row> · <place> · <ink><selection>" and the block's text.
void caret_report(const View& view, std::string_view label);

}  // namespace penloft::app::tour::canvas
