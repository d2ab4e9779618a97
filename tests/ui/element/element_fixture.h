// A window on the headless platform whose root view draws whatever tree the test gives it.
#pragma once

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/window/window.h"

namespace ui::testing {

// The view holds no build at first, and calling an empty std::function throws, so draw() has to
// supply one before the view is rendered.
struct TreeView {
    std::function<AnyElement(Window&, App&)> build;
    AnyElement render(Window& window, Context<TreeView>& cx) { return build(window, cx.app()); }
};

class ElementTest : public ::testing::Test {
protected:
    static constexpr Size kViewport{400, 300};

    ElementTest() : app_(std::make_unique<App>(platform_, 1)) {
        // The callback creates the view and makes it the window's root; the window itself is kept
        // by id and looked up when needed.
        auto opened = app_->open_window(
            WindowOptions{.bounds = Bounds{{}, kViewport},
                          .title = "Elements",
                          .app_id = "penloft",
                          .show = false,
                          .focus = false},
            [this](Window& window, App& app) {
                view_ = app.new_entity<TreeView>([](Context<TreeView>&) { return TreeView{}; });
                window.set_root(*view_);
            });
        id_ = *opened;
    }
    ~ElementTest() override {
        // The entity handle goes while its App still exists, and the App before the platform it
        // was built on.
        view_.reset();
        app_.reset();
    }

    Window& window() { return *app_->find_window(id_); }
    FakeWindow& platform_window() { return *platform_.fake_window(id_); }
    App& app() { return *app_; }

    // Draws a frame of the tree `build` answers.
    void draw(std::function<AnyElement(Window&, App&)> build) {
        // The view keeps a copy, and redraw_if_asked() may run it again later, so whatever `build`
        // captures by reference must live that long.
        view_->update(*app_, [&](TreeView& view, Context<TreeView>&) { view.build = build; });
        // Goes straight to the Window and not through run_frame(), so a frame already asked for
        // stays pending in the platform window.
        window().draw();
    }
    // Draws a frame of the same tree when one was asked for.
    bool redraw_if_asked() { return platform_window().run_frame(); }
    void send(const InputEvent& event) { platform_window().send(event); }
    // The count is sent as given: the second press of a double click is click(at, 2).
    void click(Point at, int click_count = 1) {
        send(MouseDown{.button = MouseButton::left,
                       .position = at,
                       .modifiers = {},
                       .click_count = click_count});
        send(MouseUp{.button = MouseButton::left,
                     .position = at,
                     .modifiers = {},
                     .click_count = click_count});
    }
    void move_to(Point at, std::optional<MouseButton> pressed = std::nullopt) {
        send(MouseMove{.position = at, .modifiers = {}, .pressed_button = pressed});
    }

    FakePlatform platform_;
    std::unique_ptr<App> app_;
    std::optional<Entity<TreeView>> view_;
    WindowId id_;
};

// The quads of the last frame, in painting order.
inline std::vector<Quad> quads(const Scene& scene) {
    std::vector<Quad> found;
    for (const auto& primitive : scene.primitives) {
        // Other primitives are skipped, so an index into the result counts quads alone.
        if (const auto* quad = std::get_if<Quad>(&primitive)) found.push_back(*quad);
    }
    return found;
}

}  // namespace ui::testing
