// The history view walked as a writer walks it: a penloft with no history, then the orchard
// given steps, checkpoints and a second path; the pane's two views, scales and buttons, the
// wheel and two drags, the marker keys, a ring pressed and rested on, typing while the marker
// stands on the past, following the head, the pane's edge dragged, the menu on the map, and a
// pause in typing that makes a checkpoint. The probes below read the window's Shell and its
// history pane between the walk's waits and print their lines; the gestures hand pointer input
// to the window. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/app/history_pane/drawn_graph.h"
#include "penloft/app/history_pane/pane_events.h"
#include "penloft/app/history_pane/history_pane.h"
#include "penloft/app/tour/run.h"
#include "penloft/core/history/history.h"
#include "ui/core/task.h"

namespace penloft::app::tour::the_history_view {

// The band of the pane's controls above its graph, px.
inline constexpr float kBand = 39;

// Leaves the window on the orchard with the history it wrote, the pane shown, the keyboard in
// the document and the typing pause at 30 s.
ui::Task<void> run(Run run);

// --- Window updates ---
// Types "x" at the start three times, makes sure the history holds a step for the version and,
// given a name, names its checkpoint; the step, or none when the window had none to give.
std::optional<core::Ulid> write_a_step(const Run& run, std::optional<std::string> name);
// Types `text` at the document's start as one piece of typing.
void type_at_start(const Run& run, std::string_view text);
// The pane emits the band's event as its button would.
void emit(const Run& run, history_pane::BandCommand command);
void set_view(const Run& run, history_pane::PaneLayout layout);
// The writer scrolls the map towards its start by `by` px, taking the window from the head.
void scroll_by_hand(const Run& run, float by);

// --- Probes, each printing its lines under the label ---
void print_history(const Run& run, std::string_view label);
void print_map(const Run& run, std::string_view label);
void print_marker(const Run& run, std::string_view label);
void print_pane(const Run& run, std::string_view label);
void print_pill(const Run& run, std::string_view label);
void print_head(const Run& run, std::string_view label);
void print_notice(const Run& run, std::string_view label);
std::string checkpoint_names(const Run& run);

// --- Gestures: pointer input with a frame drawn after each ---
void press_at(const Run& run, ui::Point point);
void wheel_at(const Run& run, ui::Point point);
void release_at(const Run& run, ui::Point point);

// --- What the probes print, from what they read ---
// "the map has no head", or "the head is … at … · the marker is …".
std::string head_text(const history_pane::DrawnGraph& graph);
// Whether the window is the writer's: scrolled by hand, or the marker off the head.
bool window_is_writers(bool moved, const history_pane::DrawnGraph& graph);
// The pane's room for the map: at least one path's.
float pane_fits(size_t paths, bool timeline);
// The checkpoints' names in order, the app's own and unnamed ones described, joined by ", ".
std::string names_of(const std::vector<core::Step>& checkpoints);
// The marker's label as the marker line prints it.
std::string marker_label(const std::optional<history_pane::MarkerPill>& pill);

}  // namespace penloft::app::tour::the_history_view
