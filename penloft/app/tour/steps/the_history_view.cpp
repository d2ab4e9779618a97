/*
 * Puts the history pane through a fixed series of checks that act by keys, pointer events or
 * direct calls on the shell, settle, and print what the shell and the drawn map then hold. The
 * checks share one window and build on each other: an early one writes the checkpoints and the
 * path whose rings later ones press and rest on. Pointer positions are worked out from map
 * snapshots, which are copies and go stale, so a new one is taken after steps that may move the
 * rings. The final check types with a short pause, then with a long one.
 */
#include "penloft/app/tour/steps/the_history_view.h"

#include <array>

#include "penloft/app/actions/actions.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/examples.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/app/tour/steps/the_menu_on_the_map.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/reading/reading.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_history_view {
namespace {

using namespace std::chrono_literals;
using history_pane::BandCommand;
using history_pane::DrawnGraph;
using history_pane::PaneLayout;
using ShellContext = ui::Context<app::shell::Shell>;

// Short enough to wait out in the run: pause_typing_and_follow sets it, types, then waits three
// times as long, 360 ms.
constexpr std::chrono::milliseconds kShortPause{120};

ui::Task<void> settle(const Run& r) {
    return pacing::settle(r.pace, r.window, r.app);
}

void press(const Run& r, std::string_view chord) {
    input::press(r.window, r.app, chord);
}

// Draws at once, without a wait. It stands between the events of a drag, so that each event meets
// a frame drawn after the one before it.
void draw(const Run& r) {
    pacing::draw_now(r.window, r.app);
}

// Returns a copy that may be kept across awaits but does not follow the map. It does not test that
// the application is alive; the callers do so first.
DrawnGraph snapshot(const Run& r) {
    const auto& app = r.app.app();
    return r.shell.read(app).history_pane().read(app).map_snapshot();
}

// Runs the job inside a window update before returning, so callers may capture by reference. With
// the application gone the job is skipped without a word, and a caller that needs to know must
// test for itself.
template <class F>
void in_shell(const Run& r, F f) {
    if (!r.app.is_alive()) return;
    (void)r.app.update_window(r.window, [&](ui::Window& window, ui::App& app) {
        r.shell.update(app, [&](app::shell::Shell& shell, ShellContext& cx) {
            f(shell, window, cx);
        });
    });
}

size_t checkpoint_count(const Run& r) {
    return r.app.is_alive() ? r.shell.read(r.app.app()).history().checkpoint_steps().size() : 0;
}

// A ring of the past that the pointer can reach: the snapshot also holds rings scrolled out of
// the graph.
bool pressable(const DrawnGraph& graph, const history_pane::DrawnRing& ring) {
    // Ring positions count from the graph's left edge, and both edges are left out: in a graph 600
    // wide, 599 can be pressed, 0 and 600 cannot.
    return !ring.filled && ring.x > 0 && ring.x < graph.bounds.size.width;
}

// From the graph's own coordinates to the window's, which pointer events use: a ring at (40, 25)
// in a graph placed at (300, 500) is pressed at (340, 525).
ui::Point ring_point(const DrawnGraph& graph, const history_pane::DrawnRing& ring) {
    return {ring.x + graph.bounds.origin.x, ring.y + graph.bounds.origin.y};
}

// The marker keys may have scrolled rings of the past out of the graph: the view is fitted to
// its frames again, so that the pointer can reach every ring.
ui::Task<void> bring_rings_into_view(const Run& r) {
    const DrawnGraph graph = snapshot(r);
    // Filled rings are passed over, as nothing will press them. A graph without rings counts as
    // reachable too, so no refit is made for it.
    const bool all_reachable = std::ranges::all_of(graph.rings, [&](const history_pane::DrawnRing& ring) {
        return ring.filled || pressable(graph, ring);
    });
    if (all_reachable) co_return;
    in_shell(r, [](app::shell::Shell& shell, ui::Window& window, ShellContext& cx) {
        shell.history_pane().update(cx.app(), [&](history_pane::HistoryPane& pane, auto& pcx) {
            pane.focus_and_follow(true, window, pcx);
        });
    });
    co_await settle(r);
}

std::string_view control_label(BandCommand command) {
    switch (command) {
    case BandCommand::Now: return "now";
    case BandCommand::Centre: return "centre";
    case BandCommand::Fit: return "fit";
    case BandCommand::ZoomIn: return "zoom +";
    case BandCommand::ZoomOut: return "zoom -";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new command has no label.
    return "";
}

ui::Task<void> no_history(const Run& r) {
    const auto frost = examples::first_frost_example_path(r.examples_source);
    report::print("drive: opening " + frost.string() + " · a penloft with no history");
    co_await files::open_example(frost, r);
    press(r, "secondary-3");
    co_await settle(r);
    for (const PaneLayout view : {PaneLayout::Overview, PaneLayout::Timeline}) {
        set_view(r, view);
        co_await settle(r);
        print_history(r, "frost");
        print_map(r, "frost");
    }
    // Leaves the pane on the Overview before going back, because views_scales_and_buttons reports
    // that layout without choosing it.
    set_view(r, PaneLayout::Overview);
    press(r, "secondary-2");
    co_await settle(r);
}

// Writes three steps in a row, goes back to the first and writes a fourth from there, which gives
// the history a second path. It then returns to the last of the three, so the later checks start
// from the original line.
ui::Task<void> a_history_with_a_path(const Run& r) {
    const auto orchard = examples::orchard_example_path(r.examples_source);
    report::print("drive: opening " + orchard.string() + " again");
    co_await files::open_example(orchard, r);
    std::optional<core::Ulid> first;
    std::optional<core::Ulid> last;
    const std::array<std::optional<std::string>, 3> names{"the opening", std::nullopt,
                                                          "the close"};
    for (size_t i = 0; i < names.size(); ++i) {
        const auto id = write_a_step(r, names[i]);
        // The first id counts only if the first write gave one, while the last is the latest write
        // that did: ids A, B, none leave first at A and last at B. Without a first there is no
        // fork to make, and the path is left out.
        if (i == 0) first = id;
        if (id) last = id;
    }
    if (first) {
        in_shell(r, [&](app::shell::Shell& shell, ui::Window& window, ShellContext& cx) {
            shell.continue_from_checkpoint(*first, std::nullopt, window, cx);
        });
        co_await settle(r);
        // The path gets its name only if the step was written, since until then the current path
        // need not be a new one.
        if (write_a_step(r, "a warmer voice")) {
            in_shell(r, [](app::shell::Shell& shell, ui::Window&, ShellContext& cx) {
                (void)shell.name_path(shell.history().current_path(), "warmer", cx);
            });
        }
        if (last) {
            in_shell(r, [&](app::shell::Shell& shell, ui::Window& window, ShellContext& cx) {
                shell.continue_from_checkpoint(*last, std::nullopt, window, cx);
            });
            co_await settle(r);
        }
    }
    co_await settle(r);
    report::print(fmt::format("drive: map    a history of {} checkpoints, one of them a path",
                              checkpoint_count(r)));
}

ui::Task<void> views_scales_and_buttons(const Run& r) {
    press(r, "secondary-3");
    co_await settle(r);
    print_history(r, "secondary-3");
    (void)tour::shell::keyboard_owner("secondary-3", r.window, r.app);
    print_map(r, "overview");
    co_await pacing::shot("the history view, open on the Overview", r.shots, r.app);
    // The Overview comes second, so that the zoom buttons below act on it.
    for (const PaneLayout view : {PaneLayout::Timeline, PaneLayout::Overview}) {
        set_view(r, view);
        co_await settle(r);
        print_history(r, "band");
        print_map(r, "band");
    }
    // Fit comes last: wheel_and_drags starts from the fitted map and prints it as "atfit".
    for (const BandCommand command : {BandCommand::ZoomIn, BandCommand::ZoomOut, BandCommand::Fit}) {
        emit(r, command);
        co_await settle(r);
        print_map(r, control_label(command));
    }
}

// Tries three ways to move the map, each followed by a printed line: the wheel, a drag with the
// middle button, and a drag with the left button while space is held. The points come from one
// snapshot taken at the start; they depend on the graph's bounds, not on what it shows, so the
// scrolling between them does no harm.
ui::Task<void> wheel_and_drags(const Run& r) {
    if (!r.app.is_alive()) co_return;
    const DrawnGraph graph = snapshot(r);
    if (!graph.drawn) {
        report::print("drive: wheel  the graph has not been drawn");
        co_return;
    }
    const ui::Point centre{graph.bounds.origin.x + graph.bounds.size.width * 0.5F,
                           graph.bounds.origin.y + graph.bounds.size.height * 0.5F};
    // Both drags run 100 to the right, so their printed results can be compared.
    const ui::Point aside{centre.x + 100, centre.y};
    print_map(r, "atfit");
    wheel_at(r, centre);
    co_await settle(r);
    print_map(r, "wheel");

    input::move_pointer(r.window, r.app, centre.x, centre.y);
    draw(r);
    input::mouse_button(r.window, r.app, ui::MouseDown{ui::MouseButton::middle, centre, {}, 1});
    draw(r);
    input::mouse_button(r.window, r.app, ui::MouseMove{aside, {}, ui::MouseButton::middle});
    draw(r);
    input::mouse_button(r.window, r.app, ui::MouseUp{ui::MouseButton::middle, aside, {}, 1});
    draw(r);
    co_await settle(r);
    print_map(r, "middle");

    (void)tour::shell::keyboard_owner("grab", r.window, r.app);
    // Space goes down before the button and comes up after it, so the whole drag happens with the
    // key held. The release must stay, or the keys of later checks would arrive with space still
    // down.
    input::space(r.window, r.app, true);
    input::move_pointer(r.window, r.app, centre.x, centre.y);
    draw(r);
    input::mouse_button(r.window, r.app, ui::MouseDown{ui::MouseButton::left, centre, {}, 1});
    draw(r);
    input::mouse_button(r.window, r.app, ui::MouseMove{aside, {}, ui::MouseButton::left});
    draw(r);
    input::mouse_button(r.window, r.app, ui::MouseUp{ui::MouseButton::left, aside, {}, 1});
    draw(r);
    input::space(r.window, r.app, false);
    co_await settle(r);
    print_map(r, "grab");
}

ui::Task<void> the_scales(const Run& r) {
    set_view(r, PaneLayout::Timeline);
    namespace map = shared::history_map;
    // Day comes last, so the Timeline is left on the scale that following_and_scrolling reckons
    // with when it pans by whole days.
    for (const auto scale : {map::TimeScale::Hour, map::TimeScale::Week, map::TimeScale::Year,
                             map::TimeScale::Day}) {
        if (r.app.is_alive()) {
            (void)r.app.update_window(r.window, [&](ui::Window&, ui::App& app) {
                r.shell.read(app).history_pane().update(
                    app, [&](history_pane::HistoryPane& pane, auto& cx) {
                        pane.choose_time_scale(map::TimeScale(scale), cx);
                    });
            });
        }
        co_await settle(r);
        print_history(r, "level");
        print_map(r, "level");
    }
}

ui::Task<void> the_marker(const Run& r) {
    set_view(r, PaneLayout::Overview);
    co_await settle(r);
    print_marker(r, "open");
    // The order matters: the marker first moves back from where it opened, which gives the later
    // keys steps on either side of it. Every key is printed by its own name.
    for (const char* key : {"left", "left", "alt-left", "up", "down", "right"}) {
        press(r, key);
        co_await settle(r);
        print_marker(r, key);
    }
    if (!r.app.is_alive()) co_return;
    co_await bring_rings_into_view(r);
    if (!r.app.is_alive()) co_return;
    // Taken again after the refit, which may have moved the rings. The iterator found below points
    // into this copy, so it must be used before the copy is replaced.
    DrawnGraph graph = snapshot(r);
    const auto open_ring = std::ranges::find_if(graph.rings, [&](const history_pane::DrawnRing& ring) {
        return pressable(graph, ring);
    });
    if (open_ring == graph.rings.end()) {
        report::print("drive: click  no ring was drawn to press");
    } else {
        const ui::Point at = ring_point(graph, *open_ring);
        press_at(r, at);
        release_at(r, at);
        co_await settle(r);
        print_marker(r, "click");
    }

    if (!r.app.is_alive()) co_return;
    // The click may have moved the map, so the rings to rest on are looked up afresh.
    graph = snapshot(r);
    std::vector<ui::Point> rests;
    for (const auto& ring : graph.rings) {
        // At most two rests, kept as window points, so the list does not depend on the snapshot.
        if (pressable(graph, ring) && rests.size() < 2) rests.push_back(ring_point(graph, ring));
    }
    if (rests.empty()) report::print("drive: hover  no ring was drawn to rest on");
    for (const ui::Point at : rests) {
        input::move_pointer(r.window, r.app, at.x, at.y);
        draw(r);
        co_await settle(r);
        print_pill(r, "hover");
    }
    if (!r.app.is_alive()) co_return;
    graph = snapshot(r);
    if (graph.drawn) {
        // A spot just inside the left edge and nine tenths of the way down: (304, 680) for a graph
        // at (300, 500) that is 200 high. The pointer stays in the graph but leaves the rings it
        // rested on.
        input::move_pointer(r.window, r.app, graph.bounds.origin.x + 4,
                            graph.bounds.origin.y + graph.bounds.size.height * 0.9F);
        draw(r);
        co_await settle(r);
        print_pill(r, "away");
    }
    co_await pacing::shot("the history view, the marker on a past checkpoint", r.shots, r.app);
}

// Relies on the marker standing on a past checkpoint, where the_marker left it. Text typed there
// must not reach the document: the session's version vector is taken before and after, and equal
// vectors mean that no operation was added.
ui::Task<void> typing_into_the_past(const Run& r) {
    if (!r.app.is_alive()) co_return;
    const auto version_vector = [&] {
        return r.shell.read(r.app.app())
            .document_view()
            .read(r.app.app())
            .session()
            .peer()
            .version_vector();
    };
    const auto before = version_vector();
    input::type_text(r.window, r.app, "nobody asked for this");
    co_await settle(r);
    if (!r.app.is_alive()) co_return;
    const auto& reading = r.shell.read(r.app.app()).reading();
    std::string reads;
    if (reading && reading->shown) {
        const std::string& text = reading->shown->text;
        size_t end = 0;
        for (size_t seen = 0; end < text.size(); ++end) {
            // Cuts the text to 28 characters without splitting one. Bytes of the form 10xxxxxx
            // continue a UTF-8 character and are not counted, and the loop stops at the first byte
            // of the 29th. One "é" and 27 plain letters thus give 29 bytes. A shorter text is
            // taken whole.
            if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
            if (seen++ == 28) break;
        }
        reads = text.substr(0, end);
    }
    // Line breaks escaped too: the report holds one line per check.
    report::print(fmt::format(
        "drive: typed  canvas {} · the session {} · the canvas still reads {}…",
        reading ? "read only" : "live",
        version_vector() == before ? "holds the operations it held" : "MOVED",
        report::quoted(reads)));
}

ui::Task<void> following_and_scrolling(const Run& r) {
    // Ends the visit to the past that the two checks before it needed; what follows is measured
    // from the present.
    emit(r, BandCommand::Now);
    co_await settle(r);
    print_marker(r, "now");
    print_map(r, "now");
    set_view(r, PaneLayout::Timeline);
    co_await settle(r);
    // The timeline spans whole days and its steps were made moments ago: pan to the end of the
    // day farther from them, so that none shows whatever the hour of the run.
    if (r.app.is_alive()) {
        const DrawnGraph graph = snapshot(r);
        // The present stands at now_x in the view, which starts `scroll` into the day.
        const bool made_early = graph.now_x.value_or(0) + graph.scroll < graph.content_width / 2;
        // With content 1200 wide, a scroll of 300 and the present at 200 in the view, the sum is
        // 500, below 600, so the pan is -1200; a sum of 700 gives +1200. A full content width is
        // as far as either end can be.
        scroll_by_hand(r, made_early ? -graph.content_width : graph.content_width);
    }
    co_await settle(r);
    print_marker(r, "pan");
    print_map(r, "pan");
    emit(r, BandCommand::Centre);
    co_await settle(r);
    print_marker(r, "centre");
    print_map(r, "centre");
    set_view(r, PaneLayout::Overview);
    co_await settle(r);
    // Pushes the Overview a whole content width away, so that the Fit after it has something to
    // bring back.
    if (r.app.is_alive()) scroll_by_hand(r, snapshot(r).content_width);
    co_await settle(r);
    print_map(r, "farpan");
    emit(r, BandCommand::Fit);
    co_await settle(r);
    print_map(r, "refit");
    print_pane(r, "height");
}

ui::Task<void> the_pane_edge(const Run& r) {
    if (!r.app.is_alive()) co_return;
    const DrawnGraph graph = snapshot(r);
    if (!graph.drawn) {
        report::print("drive: edge   the graph has not been drawn");
    } else {
        // The press lands kBand above the graph's top, halfway across it, since the snapshot gives
        // the graph's bounds and not the pane's.
        const ui::Point top{graph.bounds.origin.x + graph.bounds.size.width * 0.5F,
                            graph.bounds.origin.y - kBand};
        press_at(r, top);
        for (int i = 1; i <= 6; ++i) {
            input::mouse_button(r.window, r.app,
                                ui::MouseMove{{top.x, top.y + 60.0F * static_cast<float>(i) / 6},
                                              {},
                                              ui::MouseButton::left});
            draw(r);
        }
        release_at(r, {top.x, top.y + 60});
        co_await settle(r);
        print_pane(r, "edge");
        // Leaves the history view and comes back, so that the second print shows whether the
        // dragged height lasted.
        press(r, "secondary-2");
        co_await settle(r);
        press(r, "secondary-3");
        co_await settle(r);
        print_pane(r, "again");
    }
    // Two rounds, so that the toggle ends where it began; the loop below does the same with the
    // action in place of a key.
    for (int twice = 0; twice < 2; ++twice) {
        press(r, "ctrl-cmd-s");
        co_await settle(r);
        print_history(r, "outline");
    }
    for (int twice = 0; twice < 2; ++twice) {
        if (r.app.is_alive()) {
            (void)r.app.update_window(r.window, [](ui::Window& window, ui::App&) {
                (void)window.dispatch_action(app::ToggleHistory{});
            });
        }
        co_await settle(r);
        print_history(r, "clock");
    }
}

void set_pause(const Run& r, std::chrono::nanoseconds pause) {
    in_shell(r, [&](app::shell::Shell& shell, ui::Window&, ShellContext&) {
        shell.set_pause(pause);
    });
}

// A pause in typing makes a checkpoint; typing with the long pause moves the head; the window
// follows the head until the writer scrolls the map, and again after Now.
ui::Task<void> pause_typing_and_follow(const Run& r) {
    // Set before the typing, so that the short pause is the one in force when the text arrives.
    set_pause(r, kShortPause);
    const size_t before = checkpoint_count(r);
    in_shell(r, [](app::shell::Shell& shell, ui::Window&, ShellContext& cx) {
        input::type_x_at_start(shell, cx.app());
    });
    co_await settle(r);
    report::print(fmt::format("drive: pause  the writer stopped typing; the pause is {}ms",
                              kShortPause.count()));
    // Waits 360 ms for a pause of 120 ms, which leaves room for the checkpoint to be made before
    // the count is taken again.
    co_await r.app.app().foreground().timer(3 * kShortPause);
    co_await settle(r);
    report::print(fmt::format("drive: pause  checkpoints {} → {} · {}", before,
                              checkpoint_count(r), checkpoint_names(r)));
    if (r.app.is_alive()) {
        const auto& shell = r.shell.read(r.app.app());
        const auto& path = shell.document().path();
        const std::string file = path && path->has_filename() ? path->filename().string()
                                                              : std::string("no file");
        // Prints true when the shell holds no unsaved edits.
        report::print(fmt::format("drive: pause  written to {}: {}", file, !shell.is_edited()));
    }

    // Long enough that the typing below should make no checkpoint of its own: what the map and the
    // head then show comes from the typing alone.
    set_pause(r, 30s);
    print_map(r, "typing");
    print_head(r, "typing");
    type_at_start(r, "a line more ");
    co_await settle(r);
    print_map(r, "drawn");
    print_head(r, "drawn");

    print_notice(r, "follow");
    type_at_start(r, "and more ");
    co_await settle(r);
    print_map(r, "follow");
    print_notice(r, "follow");
    // The scroll by hand stands for the writer taking the map over. The same words are typed
    // before it, after it and after Now, so the three groups of lines differ only in who leads the
    // view.
    scroll_by_hand(r, 80);
    co_await settle(r);
    print_notice(r, "taken");
    type_at_start(r, "and more ");
    co_await settle(r);
    print_map(r, "taken");
    print_notice(r, "taken");
    emit(r, BandCommand::Now);
    co_await settle(r);
    print_notice(r, "given");
    type_at_start(r, "and more ");
    co_await settle(r);
    print_map(r, "given");
    print_notice(r, "given");
}

}  // namespace

// Holds the Run by value for the whole step; the checks take it by reference, which is sound
// because each is awaited here before the next begins. Their order is part of the test: the
// history must be written before its rings are pressed, and typing_into_the_past must come
// straight after the_marker.
ui::Task<void> run(Run r) {
    co_await no_history(r);
    co_await a_history_with_a_path(r);
    co_await views_scales_and_buttons(r);
    co_await wheel_and_drags(r);
    co_await the_scales(r);
    co_await the_marker(r);
    co_await typing_into_the_past(r);
    co_await following_and_scrolling(r);
    co_await the_pane_edge(r);
    co_await the_menu_on_the_map::run(r);
    co_await pause_typing_and_follow(r);
    press(r, "secondary-2");
    co_await settle(r);
    print_history(r, "secondary-2");
    (void)tour::shell::keyboard_owner("secondary-2", r.window, r.app);
}

}  // namespace penloft::app::tour::the_history_view
