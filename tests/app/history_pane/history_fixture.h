// A history pane drawn as the root of a kit window over a history of three paths: the main path
// (steps 1 to 5, "Draft" on 2, an unnamed checkpoint on 4, 5 current), "Ending B" forked from 2
// (steps 6 to 8, "Turn" on 7) and an unnamed path forked from 3 (steps 9 and 10), a minute apart
// from 09:00 on 5 January 2026. The pane's events are collected as they come.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "penloft/app/history_pane/history_pane.h"
#include "penloft/app/keymap/key_maps.h"
#include "penloft/canvas/actions/chord_table.h"
#include "tests/shared/history_map/map_support.h"
#include "tests/ui/kit/kit_fixture.h"

namespace penloft::app::history_pane::testing {

namespace map = shared::history_map;
using map::test::make_path;
using map::test::make_step;
using map::test::pid;
using map::test::sid;
using map::test::with_checkpoint;

inline core::Step step_at(uint64_t n, uint64_t path, std::optional<uint64_t> parent) {
    return make_step({n, path, parent, map::test::utc(2026, 1, 5, 9, static_cast<int>(n))});
}

inline std::shared_ptr<const core::HistoryView> three_paths() {
    std::vector<core::Step> steps{
        step_at(1, 1, {}),
        with_checkpoint(step_at(2, 1, 1), "Draft"),
        step_at(3, 1, 2),
        with_checkpoint(step_at(4, 1, 3)),
        step_at(5, 1, 4),
        step_at(6, 2, 2),
        with_checkpoint(step_at(7, 2, 6), "Turn"),
        step_at(8, 2, 7),
        step_at(9, 3, 3),
        step_at(10, 3, 9),
    };
    return std::make_shared<const core::HistoryView>(map::test::make_view(
        {make_path(1), make_path(2, 2, "Ending B"), make_path(3, 3)}, std::move(steps), 1, 5));
}

class HistoryPaneTest : public ui::testing::KitTest {
protected:
    HistoryPaneTest() {
        app().bind_keys(keymap::history_bindings(canvas::actions::platform_keystrokes));
        subscriptions_.push_back(app().subscribe<BandCommand>(
            pane_, [this](const auto&, const BandCommand& command, ui::App&) {
                commands_.push_back(command);
                // The window hands every command straight back.
                with_pane([&](HistoryPane& p, auto& cx) { p.run_band_command(command, cx); });
            }));
        subscriptions_.push_back(app().subscribe<MarkerPlaced>(
            pane_, [this](const auto&, const MarkerPlaced& placed, ui::App&) {
                placed_.push_back(placed);
            }));
        subscriptions_.push_back(app().subscribe<HistoryRequest>(
            pane_, [this](const auto&, const HistoryRequest& request, ui::App&) {
                requests_.push_back(request);
            }));
    }

    template <class F>
    decltype(auto) with_pane(F f) {
        return pane_.update(app(), [&](HistoryPane& p, ui::Context<HistoryPane>& cx) {
            return f(p, cx);
        });
    }
    const HistoryPane& pane() { return pane_.read(app()); }

    // Draws the pane twice: the first frame serves the view's request, the second shows it.
    void show() {
        draw([this](ui::Window&, ui::App&) { return ui::AnyElement(pane_); });
        draw([this](ui::Window&, ui::App&) { return ui::AnyElement(pane_); });
    }
    void push(std::shared_ptr<const core::HistoryView> view) {
        with_pane([&](HistoryPane& p, auto& cx) { p.receive_history(std::move(view), cx); });
    }
    void focus_pane() {
        with_pane([&](HistoryPane& p, auto& cx) { p.focus(window(), cx); });
        show();
    }
    std::optional<map::Cell> drawn_marker() {
        const auto marker = pane().map_snapshot().marker;
        return marker ? std::optional(marker->cell) : std::nullopt;
    }

    ui::Entity<HistoryPane> pane_ = HistoryPane::create(app());
    std::vector<ui::Subscription> subscriptions_;
    std::vector<BandCommand> commands_;
    std::vector<MarkerPlaced> placed_;
    std::vector<HistoryRequest> requests_;
};

}  // namespace penloft::app::history_pane::testing
