// The history view's probes, window updates and gestures.
#include <algorithm>

#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/shell/status_bar/word_count.h"
#include "penloft/app/tour/in_window.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/steps/the_history_view.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/reading/reading.h"
#include "penloft/shared/history_map/paths.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_history_view {
namespace {

using history_pane::DrawnGraph;
using history_pane::HistoryPane;
using View = penloft::canvas::document::DocumentView;
using ShellContext = ui::Context<app::shell::Shell>;
using PaneContext = ui::Context<HistoryPane>;

// Does no liveness check itself. The probes return early on a dead app before they come here or to
// pane_of, and a new caller has to do the same.
const app::shell::Shell& shell_of(const Run& run) {
    return run.shell.read(run.app.app());
}
const HistoryPane& pane_of(const Run& run) {
    return shell_of(run).history_pane().read(run.app.app());
}

// Runs f inside one window update with the shell open for change. On a dead app, or when the
// window can't be updated, f doesn't run and nothing is reported, so callers that need an answer
// start from an empty one. write_a_step reads what f stored as soon as this returns, so f has to
// run within the call.
template <class F>
void shell_update(const Run& run, F f) {
    if (!run.app.is_alive()) return;
    (void)run.app.update_window(run.window, [&](ui::Window& window, ui::App& app) {
        run.shell.update(app, [&](app::shell::Shell& shell, ShellContext& cx) {
            f(shell, window, cx);
        });
    });
}

// Works as shell_update does, one level down: the pane is looked up through the shell on each
// call, so no handle to it is kept between steps. The window is dropped because none of the
// callers need it.
template <class F>
void in_pane(const Run& run, F f) {
    if (!run.app.is_alive()) return;
    update_in_window(run, run.shell.read(run.app.app()).history_pane(),
                     [&](HistoryPane& pane, ui::Window&, PaneContext& cx) { f(pane, cx); });
}

// The label padded to `width` characters; a longer one whole.
std::string padded(std::string_view label, size_t width) {
    // Counts characters and not bytes, so that columns line up for labels outside ASCII. UTF-8
    // continuation bytes have 10 as their top bits and are passed over: "é" is C3 A9, and A9 & C0
    // is 80, so it counts once.
    size_t chars = 0;
    for (const char byte : label)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++chars;
    // The widths are unsigned; without the comparison a label longer than the column would wrap to
    // a huge count of spaces.
    return std::string(label) + std::string(chars < width ? width - chars : 0, ' ');
}

// Labels share a six-character column, so "map" gets three spaces after it. print_marker builds
// its own lines because its column is nine wide.
void say(std::string_view label, std::string_view text) {
    report::print("drive: " + padded(label, 6) + " " + std::string(text));
}

// Rounds to the nearest whole number, with exact halves going to the even one: 2.5 prints 2 and
// 3.5 prints 4. A small negative such as -0.4 prints -0.
std::string whole(float value) {
    return fmt::format("{:.0f}", value);
}

// Cuts text to at most `chars` characters without splitting one. The loop stops on the lead byte
// of the first character too many, so `end` is a whole boundary: "aéb" cut to 2 stops at byte 3
// and gives "aé". A shorter text comes back whole.
std::string first_chars(std::string_view text, size_t chars) {
    size_t end = 0;
    for (size_t seen = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
        if (seen++ == chars) break;
    }
    return std::string(text.substr(0, end));
}

// The index of the track that draws this path. When no track has it the answer is the track count,
// one past the last index, so with three tracks a printed t3 means that no match was found.
size_t track_of(const DrawnGraph& graph, const core::Ulid& path) {
    for (size_t index = 0; index < graph.tracks.size(); ++index)
        if (graph.tracks[index].path == path) return index;
    return graph.tracks.size();
}

// Calls `write` once for each item, in order; the track numbers in print_map rest on that. An
// empty list gives empty text. The separator goes in once something has been written, so a first
// item that writes nothing is followed by none.
template <class Item, class Write>
std::string joined(const std::vector<Item>& items, Write write) {
    std::string out;
    for (const Item& item : items) {
        if (!out.empty()) out += " · ";
        out += write(item);
    }
    return out;
}

std::string notices(const app::shell::Shell& shell) {
    return shell.notice().value_or("");
}

}  // namespace

// --- What the probes print ---

std::string head_text(const DrawnGraph& graph) {
    const auto& tracks = *graph.shared_tracks;
    // The pair of indexes t and f is itself the cell that the marker is compared with, so both
    // loops have to walk the shared tracks and not the drawn ones. The first current frame found
    // ends the search.
    for (uint32_t t = 0; t < tracks.size(); ++t) {
        for (uint32_t f = 0; f < tracks[t].frames.size(); ++f) {
            const auto& frame = tracks[t].frames[f];
            if (!frame.current) continue;
            // Three cases in an order that matters: the checkpoint is tested before its name is
            // looked at, and the name before it is quoted.
            const std::string what =
                !frame.checkpoint               ? "a step the writer took"
                : !frame.checkpoint->name       ? "a checkpoint the app made"
                                                : "the checkpoint " +
                                                      report::quoted(*frame.checkpoint->name);
            // A map without a marker is told apart from a marker on some other frame, and the test
            // for none has to come first because the next one reads the cell.
            const std::string_view marker =
                !graph.marker                                     ? "nowhere"
                : graph.marker->cell == shared::history_map::Cell{t, f} ? "on it"
                                                                  : "elsewhere";
            return fmt::format("the head is {} at {} · the marker is {}", what, whole(frame.x),
                               marker);
        }
    }
    return "the map has no head";
}

// A hand scroll decides at once. Otherwise the marker does: none at all leaves the window with the
// head, and a marker on the current frame does too.
bool window_is_writers(bool moved, const DrawnGraph& graph) {
    if (moved) return true;
    if (!graph.marker) return false;
    // The marker's cell may have no frame in this graph. That counts as being off the head, so the
    // null test stands before the read of `current`.
    const auto* frame = graph.frame_at(graph.marker->cell);
    return frame == nullptr || !frame->current;
}

// Adds 72 px for each path, 76 for the timeline or 40 for the other view, a fixed 84 and the band.
// Three paths on the timeline need 216 + 76 + 84 + 39 = 415. No paths count as one, so the other
// view never asks for less than 72 + 40 + 84 + 39 = 235.
float pane_fits(size_t paths, bool timeline) {
    return static_cast<float>(std::max<size_t>(paths, 1)) * 72 + (timeline ? 76 : 40) + 84 +
           kBand;
}

// A name wins over the automatic mark, so an automatic checkpoint that has been named prints its
// name. What is left, a step without a checkpoint included, prints as having no message.
std::string names_of(const std::vector<core::Step>& checkpoints) {
    std::string out;
    for (const core::Step& step : checkpoints) {
        if (!out.empty()) out += ", ";
        if (step.checkpoint && step.checkpoint->name) {
            out += report::quoted(*step.checkpoint->name);
        } else if (step.checkpoint && step.checkpoint->automatic) {
            out += "(the app's own)";
        } else {
            out += "(no message)";
        }
    }
    return out;
}

// The position is rounded but the width and height are printed as they are held, so a fraction in
// the label's size shows up here. The second line and its slash appear when the label has one.
std::string marker_label(const std::optional<history_pane::MarkerPill>& pill) {
    if (!pill) return "no label";
    return fmt::format("{}{} {}x{} at {},{} {}", report::quoted(pill->line1),
                       pill->line2 ? " / " + report::quoted(*pill->line2) : std::string(),
                       pill->width, pill->height, whole(pill->x), whole(pill->y),
                       pill->above ? "over the marker" : "under it");
}

// --- Window updates ---

void type_at_start(const Run& run, std::string_view text) {
    // The caret goes back to 0 before the text is typed, so later calls land in front of earlier
    // ones: "a" and then "b" leaves "ba". Both happen in one update of the view, nested in the
    // shell's.
    shell_update(run, [&](app::shell::Shell& shell, ui::Window&, ShellContext& cx) {
        shell.document_view().update(cx.app(), [&](View& view, ui::Context<View>& vcx) {
            // The caret is moved when set_caret answers true; otherwise typing goes straight on.
            if (view.set_caret(0, true)) view.move_caret_to(0, true, false, false, vcx);
            view.type_text(std::nullopt, std::string(text), vcx);
        });
    });
}

// The typing comes first, then the sync that yields the step, then the naming, which needs the
// step's id.
std::optional<core::Ulid> write_a_step(const Run& run, std::optional<std::string> name) {
    for (int times = 0; times < 3; ++times)
        type_at_start(run, "x");
    // Stays empty when the app is gone or sync_history gives no step, and the naming is then
    // skipped.
    std::optional<core::Ulid> id;
    shell_update(run, [&](app::shell::Shell& shell, ui::Window&, ShellContext& cx) {
        if (auto step = shell.sync_history(cx)) id = step->id;
    });
    if (id && name) {
        // Naming is a second update, after the sync has finished. Its result is dropped, so the
        // caller gets the step's id even when the name wasn't taken.
        shell_update(run, [&](app::shell::Shell& shell, ui::Window&, ShellContext& cx) {
            (void)shell.name_checkpoint(*id, name, cx);
        });
    }
    return id;
}

// Sent through the pane's own context, so it reaches whoever listens to the pane. The pane's state
// isn't touched here.
void emit(const Run& run, history_pane::BandCommand command) {
    in_pane(run, [&](HistoryPane&, PaneContext& cx) { cx.emit(command); });
}

void set_view(const Run& run, history_pane::PaneLayout layout) {
    in_pane(run, [&](HistoryPane& pane, PaneContext& cx) { pane.set_layout(layout, cx); });
}

void scroll_by_hand(const Run& run, float by) {
    if (!run.app.is_alive()) return;
    // pan_back needs the width of the whole map and of the part in view. Both are taken from the
    // pane's snapshot before its update opens, so after a change of size or content a frame should
    // be drawn before scrolling.
    const DrawnGraph graph = pane_of(run).map_snapshot();
    in_pane(run, [&](HistoryPane& pane, PaneContext& cx) {
        pane.pan_back(by, graph.content_width, graph.bounds.size.width, cx);
    });
}

// --- Probes ---

std::string checkpoint_names(const Run& run) {
    // A dead app and a history without checkpoints both give empty text.
    if (!run.app.is_alive()) return {};
    return names_of(shell_of(run).history().checkpoint_steps());
}

// Reads state and not the drawn graph, so unlike the map and pane probes it has an answer before
// the first frame.
void print_history(const Run& run, std::string_view label) {
    if (!run.app.is_alive()) return;
    const auto& shell = shell_of(run);
    const auto& pane = pane_of(run);
    say(label,
        fmt::format("history {} · {} · {} · canvas {} · outline {} · {} checkpoints · bar {}",
                    shell.history_shown() ? "open" : "closed",
                    pane.layout() == history_pane::PaneLayout::Timeline ? "Timeline" : "Overview",
                    pane.selected_scale(run.app.app()).name(),
                    shell.reading() ? "read only" : "live",
                    shell.outline_shown() ? "showing" : "away",
                    shell.history().checkpoint_steps().size(), report::quoted(notices(shell))));
}

void print_map(const Run& run, std::string_view label) {
    if (!run.app.is_alive()) return;
    const DrawnGraph graph = pane_of(run).map_snapshot();
    // Before the first frame the graph's figures mean nothing, so one line says so in place of a
    // row of zeros.
    if (!graph.drawn) {
        say(label, "the graph has not been drawn");
        return;
    }
    using history_pane::StrokeKind;
    const auto count = [&](StrokeKind kind) {
        return history_pane::strokes_of_kind(graph.strokes, kind).size();
    };
    const size_t filled = static_cast<size_t>(std::ranges::count(graph.rings, true, &history_pane::DrawnRing::filled));
    // A signed distance from the middle of the view: a marker at 310 in a graph 600 wide prints
    // +10px, one at 290 prints -10px.
    const std::string marker =
        graph.marker ? fmt::format("{:+.0f}px of the centre",
                                   graph.marker->x - graph.bounds.size.width / 2)
                     : "nowhere";
    const std::string now = graph.now_x ? "now at " + whole(*graph.now_x) : "no present moment";
    say(label, fmt::format("{} rings ({} filled) · {} dots · {} tracks · {} curves · {} rules · "
                           "gap {} · step {:.1f} · scroll {} of {} · {} left out · marker {} · {}",
                           graph.rings.size(), filled, graph.dots.size(), count(StrokeKind::Track),
                           count(StrokeKind::Curve), count(StrokeKind::Rule), whole(graph.gap),
                           graph.step, whole(graph.scroll), whole(graph.content_width),
                           graph.labels_left_out, marker, now));
    // Counts up as joined calls the writer, in the order of graph.tracks. track_of gives indexes
    // into the same list, so t1 here and t1 on the rings line are the same track.
    size_t number = 0;
    say(label, "tracks " + joined(graph.tracks, [&](const history_pane::DrawnTrack& track) {
            return fmt::format("t{}{}@y{} {}→{}", number++, track.main ? " main" : " path",
                               whole(track.y), whole(track.first_x), whole(track.last_x));
        }));
    say(label, "rings " + joined(graph.rings, [&](const history_pane::DrawnRing& ring) {
            return fmt::format("t{}@{},{}Ø{:.1f}{}", track_of(graph, ring.path), whole(ring.x),
                               whole(ring.y), ring.outer, ring.filled ? " head" : "");
        }));
    // The ink is the colour's alpha as a percentage: 0.4 prints 40%.
    say(label, "it says " + joined(graph.texts, [](const history_pane::DrawnText& text) {
            return fmt::format("{}@{},{} {}px at ink {}%", report::quoted(text.text),
                               whole(text.x), whole(text.y), whole(text.size),
                               whole(text.colour.a * 100));
        }));
}

// Prints two lines: where the marker stands, then what the rest of the window shows for it. The
// second starts with an empty label padded to the same nine characters, so that it sits under the
// first.
void print_marker(const Run& run, std::string_view label) {
    if (!run.app.is_alive()) return;
    const DrawnGraph graph = pane_of(run).map_snapshot();
    const std::string head = "drive: " + padded(label, 9) + " ";
    if (!graph.drawn) {
        report::print(head + "the graph has not been drawn");
        return;
    }
    if (!graph.marker) {
        report::print(head + "the map holds nowhere to stand");
        return;
    }
    report::print(head + fmt::format("line {} frame {} at {},{} · label {}",
                                     graph.marker->cell.track, graph.marker->cell.frame,
                                     whole(graph.marker->x), whole(graph.marker->y),
                                     marker_label(graph.marker_pill)));

    const auto& shell = shell_of(run);
    const auto& view = shell.document_view().read(run.app.app());
    const auto& reading = shell.reading();
    // Takes the past version's text while the canvas is reading one, and the document's own
    // otherwise. At most 28 characters are kept; the ellipsis in the line is added even when
    // nothing was cut.
    const std::string reads = first_chars(
        reading && reading->shown ? std::string_view(reading->shown->text)
                                  : std::string_view(view.shown()->text),
        28);
    const auto& state = shell.reading_state();
    // The state must belong to the reading now open and have been painted. Without the comparison,
    // figures left by an earlier reading would be printed for this one.
    const bool drawn = reading && state && state->reading == reading && state->last_paint.drawn;
    // One branch is a temporary, so the expression makes a copy and the reference keeps that copy
    // alive to the end of the function.
    const auto& paint = state ? state->last_paint : penloft::canvas::reading::ReadingPaint{};
    // The graph begins under the band, so its top less kBand is the pane's top edge: a graph at
    // 639 means a pane at 600. Printed beside the reading's bottom, it shows whether the two meet.
    const std::string held =
        drawn ? fmt::format("held to {}..{}, pane at {}", whole(paint.bounds.top()),
                            whole(paint.bounds.bottom()),
                            whole(pane_of(run).map_snapshot().bounds.top() - kBand))
              : "the reading has not been drawn";
    const auto words = app::shell::status_bar::WordCount().label(view.shown(), std::nullopt);
    // Without an outline these stay at no rows and not read only, so the line keeps its shape.
    size_t outline_rows = 0;
    bool outline_past = false;
    if (const auto& outline = shell.outline()) {
        outline_rows = outline->read(run.app.app()).rows()->size();
        outline_past = outline->read(run.app.app()).at_past_version();
    }
    report::print(fmt::format(
        "drive: {} bar {} · words {} · canvas {} · {} blocks, scroll {} of {}, reads {}… · {} · "
        "outline {} rows{}",
        padded("", 9), report::quoted(notices(shell)), report::quoted(words.value_or("")),
        reading ? "read only" : "live", drawn ? paint.rows.size() : 0,
        whole(shell.reading_scroll()), whole(drawn ? paint.content_height : 0),
        report::quoted(reads), held, outline_rows, outline_past ? " (read only)" : ""));
}

void print_pane(const Run& run, std::string_view label) {
    if (!run.app.is_alive()) return;
    const auto& pane = pane_of(run);
    const DrawnGraph graph = pane.map_snapshot();
    if (!graph.drawn) {
        say(label, "the graph has not been drawn");
        return;
    }
    // Counted from the history and not from the drawn tracks, so the height wanted and the tracks
    // drawn can be compared on one line. A pane without a history gives 0, which pane_fits raises
    // to one path.
    const size_t paths = pane.history() ? shared::history_map::path_count(*pane.history()) : 0;
    // This is the graph alone; the band is added when printing. A graph of 376 makes a pane of
    // 415, the room three paths need on the timeline.
    const float height = graph.bounds.size.height;
    say(label, fmt::format("pane {}px · band {} + graph {} · fits {} · {} tracks at a {}px gap",
                           whole(height + kBand), whole(kBand), whole(height),
                           whole(pane_fits(paths, pane.layout() ==
                                                      history_pane::PaneLayout::Timeline)),
                           graph.tracks.size(), whole(graph.gap)));
}

void print_pill(const Run& run, std::string_view label) {
    if (!run.app.is_alive()) return;
    const DrawnGraph graph = pane_of(run).map_snapshot();
    if (!graph.drawn) {
        say(label, "the graph has not been drawn");
        return;
    }
    // A graph that has been drawn but has no pill is a result in its own right, and gets a
    // different line from one never drawn.
    if (!graph.hover_pill) {
        say(label, "the pointer is on no ring and nothing is told");
        return;
    }
    const auto& pill = *graph.hover_pill;
    say(label, fmt::format("the ring tells {} {} in a pill {}x{} at {},{}",
                           pill.name ? report::quoted(*pill.name) + " over" : "no name and",
                           report::quoted(pill.time), whole(pill.width), whole(pill.height),
                           whole(pill.x), whole(pill.y)));
}

void print_head(const Run& run, std::string_view label) {
    if (!run.app.is_alive()) return;
    say(label, head_text(pane_of(run).map_snapshot()));
}

void print_notice(const Run& run, std::string_view label) {
    if (!run.app.is_alive()) return;
    const auto& pane = pane_of(run);
    // Worked out from the pane's scrolled flag and the marker's place; the probe doesn't look at
    // the notice as drawn.
    say(label, window_is_writers(pane.moved(), pane.map_snapshot())
                   ? "the window is the writer's; the notice offers the head"
                   : "the window follows the head; no notice");
}

// --- Gestures ---

void press_at(const Run& run, ui::Point point) {
    // The pointer arrives and a frame is drawn before the button goes down, so the press meets a
    // window that has already taken in the hover. The button stays down until release_at is
    // called.
    input::move_pointer(run.window, run.app, point.x, point.y);
    pacing::draw_now(run.window, run.app);
    input::mouse_button(run.window, run.app, ui::MouseDown{ui::MouseButton::left, point, {}, 1});
    pacing::draw_now(run.window, run.app);
}

// As with a press, the pointer is placed and drawn first, so the wheel turns over what lies at
// `point`.
void wheel_at(const Run& run, ui::Point point) {
    input::move_pointer(run.window, run.app, point.x, point.y);
    pacing::draw_now(run.window, run.app);
    input::mouse_button(run.window, run.app, ui::Wheel{point, {true, 0, 120}, {}});
    pacing::draw_now(run.window, run.app);
}

// Sends no pointer move of its own, so the moves of a drag have to be sent before this.
void release_at(const Run& run, ui::Point point) {
    input::mouse_button(run.window, run.app, ui::MouseUp{ui::MouseButton::left, point, {}, 1});
    pacing::draw_now(run.window, run.app);
}

}  // namespace penloft::app::tour::the_history_view
