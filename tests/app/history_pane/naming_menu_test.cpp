/*
 * Checks which entries a frame's menu offers, and follows the menu and its name field from a right
 * press to the request the pane sends. The first test works on hand-made cells without a pane; the
 * others right-click a drawn frame, since an action takes its target from the open menu. A naming
 * action closes the menu and opens a field, and applying that field sends a request. The fixture
 * only collects requests and does not carry them out, so the history keeps its old names
 * throughout a test.
 */
#include <gtest/gtest.h>

#include "history_fixture.h"
#include "ui/element/accessibility.h"

namespace penloft::app::history_pane::testing {
namespace PENLOFT_FILE_LOCAL {

// Makes a cell with just the parts the menu looks at. An empty path stands for the main path,
// which has no entry for naming it.
MapCell cell_of(std::optional<map::FrameCheckpoint> checkpoint, std::optional<core::Ulid> path,
                std::optional<std::string> path_name, bool current, bool can_continue) {
    MapCell cell;
    cell.frame.step = sid(1);
    cell.frame.checkpoint = std::move(checkpoint);
    cell.frame.path = path;
    cell.frame.track_name = std::move(path_name);
    cell.frame.current = current;
    cell.can_continue = can_continue;
    return cell;
}

// Joins the entries into one line, so that a case checks their order and separators as well as
// their labels.
std::string labels(const std::vector<HistoryMenuEntry>& entries) {
    std::string joined;
    for (const HistoryMenuEntry entry : entries) {
        if (!joined.empty()) joined += " | ";
        joined += entry == HistoryMenuEntry::Separator ? "---" : std::string(menu_label(entry));
    }
    return joined;
}

TEST(HistoryMenu, EntriesFollowWhatTheFrameCarries) {
    const map::FrameCheckpoint named{sid(1), "Draft"};
    const map::FrameCheckpoint unnamed{sid(1), std::nullopt};
    struct Case {
        const char* place;
        MapCell cell;
        const char* expected;
    };
    // Continue comes first, with a separator, when the cell allows it. A checkpoint or path gets
    // Rename if it has a name and Name if not. Add is offered on a step without a checkpoint, and
    // on the present even when it has one.
    const Case cases[] = {
        {"a plain step on the main path", cell_of({}, {}, {}, false, false),
         "Add a checkpoint\u2026"},
        {"the present, named checkpoint, unnamed path",
         cell_of(named, pid(2), {}, true, true),
         "Continue from here | --- | Rename this checkpoint\u2026 | Add a checkpoint\u2026 | "
         "Name this path\u2026"},
        {"a past unnamed checkpoint on a named path", cell_of(unnamed, pid(2), "B", false, false),
         "Name this checkpoint\u2026 | Rename this path\u2026"},
        {"a past plain step one can continue from", cell_of({}, {}, {}, false, true),
         "Continue from here | --- | Add a checkpoint\u2026"},
        {"the present unnamed checkpoint on the main path", cell_of(unnamed, {}, {}, true, false),
         "Name this checkpoint\u2026 | Add a checkpoint\u2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labels(HistoryPane::menu_entries(c.cell)), c.expected) << c.place;
}

// Draws the three paths before each test, because right_click takes its positions from the drawn
// graph.
class PaneMenuTest : public HistoryPaneTest {
protected:
    PaneMenuTest() {
        push(three_paths());
        show();
    }
    // A right press on the frame at `cell`, as the graph's listener sees it.
    void right_click(map::Cell cell) {
        // The frame gives the x and its track the y, both measured from the graph's corner, so the
        // graph's bounds are added to get a point in the window.
        const DrawnGraph graph = pane().map_snapshot();
        const map::MapFrame* frame = graph.frame_at(cell);
        ASSERT_NE(frame, nullptr);
        const float y = (*graph.shared_tracks)[cell.track].y;
        const ui::Point at{graph.bounds.left() + frame->x, graph.bounds.top() + y};
        send(ui::MouseDown{.button = ui::MouseButton::right, .position = at, .modifiers = {}});
        send(ui::MouseUp{.button = ui::MouseButton::right, .position = at, .modifiers = {}});
        show();
    }
    std::vector<std::string> menu_items() {
        std::vector<std::string> items;
        // No open menu gives an empty list, so a caller can compare the result without checking
        // first.
        if (!pane().menu_target()) return items;
        for (const auto& item : pane().menu_target()->menu.read(app()).items())
            items.push_back(item.kind == ui::PopupMenu::Item::Kind::separator ? "---" : item.label);
        return items;
    }
    // Opens the menu on `cell`, runs `open` (one of the three naming actions), types `text`
    // into the field and presses Enter.
    template <class Open>
    void name(map::Cell cell, Open open, std::string_view text) {
        // The menu must be open on the cell first, as that is where the naming action finds its
        // step and path.
        right_click(cell);
        ASSERT_TRUE(pane().menu_target());
        with_pane([&](HistoryPane& p, auto& cx) { (p.*open)(window(), cx); });
        show();
        ASSERT_TRUE(pane().naming());
        EXPECT_FALSE(pane().menu_target()) << "the field closes the menu";
        // Copied out of the naming state, which is gone once Enter has been handled.
        const auto input = pane().naming()->input;
        // Replaces the name the field opened with, so `text` is the whole content when Enter
        // comes.
        input.update(app(), [&](ui::InputState& state, auto& cx) { state.set_text(text, cx); });
        input.update(app(), [&](ui::InputState& state, auto& cx) { state.enter(cx); });
        show();
        EXPECT_FALSE(pane().naming());
    }
};

TEST_F(PaneMenuTest, ARightPressMovesTheMarkerAndOpensTheMenuThere) {
    // Step 7 is a past checkpoint on a named path, so its menu has both Rename entries and no Add.
    right_click({1, 1});
    EXPECT_EQ(pane().marker(), (map::Cell{1, 1}));
    ASSERT_FALSE(placed_.empty());
    EXPECT_EQ(placed_.back().step, sid(7));
    EXPECT_EQ(menu_items(), (std::vector<std::string>{"Continue from here", "---",
                                                      "Rename this checkpoint\u2026",
                                                      "Rename this path\u2026"}));
    // Sends the request for the menu's cell and closes the menu. The second call below therefore
    // has no target and must not add a request.
    with_pane([](HistoryPane& p, auto& cx) { p.continue_from_here(cx); });
    EXPECT_FALSE(pane().menu_target());
    ASSERT_EQ(requests_.size(), 1U);
    const auto* request = std::get_if<ContinueRequest>(&requests_[0].kind);
    ASSERT_TRUE(request && request->cell);
    EXPECT_EQ(request->cell->frame.step, sid(7));
    with_pane([](HistoryPane& p, auto& cx) { p.continue_from_here(cx); });
    EXPECT_EQ(requests_.size(), 1U) << "nothing without a menu";
}

// The menu of the frame nearest the window's right and bottom edges, and the name field it
// opens, stay whole inside the window.
TEST_F(PaneMenuTest, TheMenuAndTheNameFieldStayInsideTheWindow) {
    const DrawnGraph graph = pane().map_snapshot();
    std::optional<map::Cell> corner;
    float furthest = -1;
    for (uint32_t track = 0; track < graph.shared_tracks->size(); ++track) {
        const auto& frames = (*graph.shared_tracks)[track].frames;
        for (uint32_t frame = 0; frame < frames.size(); ++frame) {
            // The sum of x and y grows towards the right and bottom edges alike, so the largest
            // one marks the frame closest to that corner, where a menu has the least room.
            const float reach = frames[frame].x + (*graph.shared_tracks)[track].y;
            if (reach > furthest) {
                // Starting from -1 lets even a frame at 0, 0 be taken.
                furthest = reach;
                corner = map::Cell{track, frame};
            }
        }
    }
    ASSERT_TRUE(corner);
    const auto inside = [&](ui::AccessRole role, std::string_view what) {
        // Walks the whole accessibility tree with a stack of nodes still to visit. The pointers
        // refer into the window's tree, so no frame may be drawn during the walk.
        std::vector<const ui::AccessNode*> open{&window().access_tree()};
        bool found = false;
        while (!open.empty()) {
            const ui::AccessNode* node = open.back();
            open.pop_back();
            for (const auto& child : node->children) open.push_back(&child);
            if (node->accessible.role != role) continue;
            // Without this flag a menu or field missing from the tree would pass, since no bounds
            // would be compared.
            found = true;
            const ui::Size viewport = window().viewport_size();
            EXPECT_GE(node->bounds.left(), 0) << what;
            EXPECT_GE(node->bounds.top(), 0) << what;
            EXPECT_LE(node->bounds.right(), viewport.width) << what;
            EXPECT_LE(node->bounds.bottom(), viewport.height) << what;
        }
        EXPECT_TRUE(found) << what;
    };
    right_click(*corner);
    ASSERT_TRUE(pane().menu_target());
    inside(ui::AccessRole::menu, "the menu");
    // Opens the field from the same corner menu, so the field is tried in the tightest place too.
    with_pane([&](HistoryPane& p, auto& cx) { p.add_a_checkpoint(window(), cx); });
    show();
    ASSERT_TRUE(pane().naming());
    inside(ui::AccessRole::text_input, "the name field");
}

TEST_F(PaneMenuTest, ChoosingAnEntryDispatchesItsActionToThePane) {
    focus_pane();
    right_click({0, 1});
    ASSERT_EQ(menu_items().front(), "Continue from here");
    // Down moves to the first entry, "Continue from here", and Enter chooses it.
    press("down");
    press("enter");
    show();
    EXPECT_FALSE(pane().menu_target());
    ASSERT_EQ(requests_.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<ContinueRequest>(requests_[0].kind));
}

TEST_F(PaneMenuTest, NamesAreTrimmedAndABlankPathNameSendsNothing) {
    // Five namings give four requests, because the blank path name on the next line sends none. A
    // blank checkpoint name is still sent, with no name in it. Requests 1 to 3 therefore belong to
    // the last three calls.
    name({1, 1}, &HistoryPane::name_this_path, "  Second ending  ");
    name({1, 1}, &HistoryPane::name_this_path, "   ");
    name({1, 1}, &HistoryPane::name_this_checkpoint, " ");
    name({0, 2}, &HistoryPane::add_a_checkpoint, "");
    name({0, 2}, &HistoryPane::add_a_checkpoint, " Middle ");
    ASSERT_EQ(requests_.size(), 4U);
    // std::get throws when the request is of another kind, so the order of the requests is checked
    // along with their content.
    const auto& path = std::get<NamePathRequest>(requests_[0].kind);
    EXPECT_EQ(path.name, "Second ending");
    EXPECT_EQ(path.path, pid(2));
    const auto& checkpoint = std::get<NameCheckpointRequest>(requests_[1].kind);
    EXPECT_EQ(checkpoint.name, std::nullopt);
    EXPECT_EQ(checkpoint.step, sid(7));
    const auto& blank = std::get<AddCheckpointRequest>(requests_[2].kind);
    EXPECT_EQ(blank.name, std::nullopt);
    EXPECT_EQ(blank.cell->frame.step, sid(3));
    EXPECT_EQ(std::get<AddCheckpointRequest>(requests_[3].kind).name, "Middle");
}

TEST_F(PaneMenuTest, TheFieldOpensOnTheCurrentNameSelected) {
    right_click({1, 1});
    with_pane([&](HistoryPane& p, auto& cx) { p.name_this_checkpoint(window(), cx); });
    const auto& input = pane().naming()->input.read(app());
    EXPECT_EQ(input.text(), "Turn");
    // With the whole name selected, typing replaces it.
    EXPECT_EQ(input.selected_text(), "Turn");
    EXPECT_EQ(input.placeholder(), "name this checkpoint");
}

TEST_F(PaneMenuTest, StoppingOrReplacingAFieldAppliesNothing) {
    // Stopping with no field open must do nothing.
    with_pane([](HistoryPane& p, auto& cx) { p.stop_naming(cx); });
    right_click({1, 1});
    with_pane([&](HistoryPane& p, auto& cx) { p.name_this_checkpoint(window(), cx); });
    show();
    press("escape");
    EXPECT_FALSE(pane().naming());
    right_click({1, 1});
    with_pane([&](HistoryPane& p, auto& cx) { p.name_this_checkpoint(window(), cx); });
    show();
    // A right press while the field is open drops it, moves the marker and opens the menu.
    right_click({1, 2});
    EXPECT_FALSE(pane().naming());
    EXPECT_TRUE(pane().menu_target());
    EXPECT_EQ(pane().marker(), (map::Cell{1, 2}));
    // Covers the whole test: neither Escape nor the right press on another frame may apply the
    // field it closes.
    EXPECT_TRUE(requests_.empty());
}

TEST_F(PaneMenuTest, EnterThenLosingTheKeyboardSendsOneRequest) {
    // Step 4, a checkpoint without a name.
    right_click({0, 3});
    with_pane([&](HistoryPane& p, auto& cx) { p.name_this_checkpoint(window(), cx); });
    show();
    const auto input = pane().naming()->input;
    input.update(app(), [&](ui::InputState& state, auto& cx) { state.set_text("Four", cx); });
    input.update(app(), [&](ui::InputState& state, auto& cx) { state.enter(cx); });
    // Enter has already applied the field, so losing the keyboard right after must not send the
    // name again.
    window().focus().blur();
    show();
    show();
    ASSERT_EQ(requests_.size(), 1U);
    EXPECT_EQ(std::get<NameCheckpointRequest>(requests_[0].kind).name, "Four");
    // Leaving an open field applies it too.
    right_click({0, 3});
    with_pane([&](HistoryPane& p, auto& cx) { p.name_this_checkpoint(window(), cx); });
    show();
    window().focus().blur();
    show();
    show();
    // The second field was left without typing and still sends its request, since a checkpoint may
    // go without a name.
    EXPECT_EQ(requests_.size(), 2U);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::history_pane::testing
