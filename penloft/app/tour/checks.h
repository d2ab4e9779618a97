// The main script's own checks: each reads the window's document view or Shell after the
// script's input has settled and prints its report line(s). They never change the document
// (the two reread checks remove the output file they read, as the run's tidying). Main thread
// only, between the run's awaits.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "penloft/core/model/ulid.h"
#include "ui/core/entity.h"
#include "ui/core/geometry.h"
#include "ui/window/clipboard.h"

namespace penloft::app::shell {
class Shell;
}
namespace penloft::canvas::document {
class DocumentView;
}
namespace ui {
class App;
}

namespace penloft::app::tour::checks {

using View = penloft::canvas::document::DocumentView;
using ShellEntity = ui::Entity<app::shell::Shell>;

// Characters of the view's shown text.
uint64_t char_count(const View& view);
// Distinct variants and characters of the shown text.
std::pair<size_t, uint64_t> variants_and_chars(const View& view);
// The 1-based take in use of the alternative and its number of takes; zeros when no span shows it.
std::pair<size_t, size_t> take_in_use(const View& view, const core::Ulid& alternative);
// The middle of the first variant span, in characters; a view without one is a broken invariant.
uint64_t first_variant_middle(const View& view);
// A range one character wider on each side than the first variant with prose either side, and
// that variant.
std::pair<std::pair<uint64_t, uint64_t>, core::Ulid> variant_with_prose_either_side(
    const View& view);
// A third of the way into the last visual line of the first drawn block, in characters.
uint64_t last_line_third(const View& view);
// The window point halfway between two char offsets, in the middle of its line.
ui::Point span_midpoint(const View& view, uint64_t a, uint64_t b);
// The centre of the drawn caret; a view with none is a broken invariant.
ui::Point caret_centre(const View& view);
// The negated vertical scroll offset.
float scroll_position(const View& view);
uint64_t shaped_count(const View& view);
std::optional<ui::Bounds> drawn_caret(const View& view);

// "drive: <label> bar <notices> · count <word count>".
void print_bar_line(const ShellEntity& shell, std::string_view label, ui::App& app);
// "drive: <label> marker <the structure marker at or before the caret>".
void marker_before_caret(const View& view, std::string_view label);

void print_bundle(const ShellEntity& shell, const std::filesystem::path& bundle, ui::App& app);
void print_reopen_same_text(const ShellEntity& shell, const std::string& kept,
                            const std::filesystem::path& bundle, ui::App& app);
void reread_saved_file(const ShellEntity& shell, const std::filesystem::path& saved, ui::App& app);
void print_clipboard_copy(ui::App& app);
void print_entry(const View& view, const std::string& kept, std::optional<ui::Bounds> caret,
                 const ShellEntity& shell, ui::App& app);
void print_column_start(const View& view, const ShellEntity& shell, ui::App& app);
void print_probes(const View& view, std::string_view label, bool caret, bool marker);
void print_refuse_probes(const View& view, const ShellEntity& shell, ui::App& app);
// `rows_now` and `rows_before`: the fork's take rows in the outline pane after and before the key.
void print_alternative_shorter(const View& view, const std::string& kept, size_t rows_now,
                               size_t rows_before);
void print_text_back(const View& view, std::string_view what, const std::string& kept);
void print_typed_ending(const View& view);
void print_select_all(const View& view);
void print_chars_left(const View& view);
void print_fork_reflow(const View& view, const std::vector<std::pair<uint32_t, size_t>>& rows,
                       uint64_t shaped, const ShellEntity& shell, ui::App& app);
void print_settle_take(const View& view, size_t before);
void print_undo_variants(const View& view);
void print_paste_restores_take(const View& view, size_t variants_before_cut,
                               size_t variants_after_cut, uint64_t chars_before,
                               const core::Ulid& cut);
void print_undo_variants_dot_chars(const View& view);
void print_delete_forward(const View& view, std::string_view phrase, const core::Ulid& alternative);
void phrase_is_back(const View& view, std::string_view phrase);
void print_undo_variants_chars(const View& view);
void print_cycle_both_ways(size_t before, size_t after, size_t now);
void print_variant_selection(const View& view, std::string_view phrase);
void print_drag_selection(const View& view, std::string_view phrase);
void print_caret_menu(const View& view);
void print_variant_still_on(const View& view, const core::Ulid& alternative);
void print_word_backspace(const View& view, uint64_t before, const core::Ulid& alternative);
void print_delete_alternative(const View& view, const core::Ulid& alternative);
void print_undo_alternatives_chars(const View& view, const core::Ulid& alternative);
void print_alt_backspace(const View& view, uint64_t before);
void print_undo_chars_back(const View& view);
void print_last_row(const View& view, size_t moves);
void print_wheel_scroll(const View& view, float kept);

}  // namespace penloft::app::tour::checks
