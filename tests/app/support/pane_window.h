// A real offscreen window with the program's key bindings, for the side panes: the test gives
// the root view, presses keys and clicks as the window system sends them (each followed by a
// frame), and renders the last frame to a PNG.
#pragma once

#include <QCoreApplication>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/picture_path.h"
#include "penloft/app/keymap/key_maps.h"
#include "penloft/app/startup/theme.h"
#include "tests/app/support/qt_input.h"
#include "tests/ui/backend_qt/qt_platform_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/core/app.h"
#include "ui/element/accessibility.h"
#include "ui/kit/init.h"
#include "ui/kit/theme.h"
#include "ui/text/text_system.h"
#include "ui/window/window.h"

namespace penloft::app::testing {

class PaneWindowTest : public ui::backend_qt::QtPlatformTest {
protected:
    // As large as the first window of the program.
    static constexpr ui::Size kWindow{1100, 760};

    void SetUp() override {
        QtPlatformTest::SetUp();
        app_ = std::make_unique<ui::App>(*platform_, 1);
        ui::init(*app_);
        app_->bind_keys(keymap::application_bindings());
    }
    void TearDown() override {
        app_.reset();
        QtPlatformTest::TearDown();
    }

    ui::App& app() { return *app_; }
    ui::Window& window() { return *app_->find_window(id_); }

    // Opens the window; `root(window, app)` builds and sets its root view.
    template <class F>
    void open(F root) {
        auto id = app_->open_window(ui::WindowOptions{.bounds = ui::Bounds{{0, 0}, kWindow},
                                                      .title = "Panes",
                                                      .app_id = "penloft",
                                                      .show = true,
                                                      .focus = true},
                                    [&](ui::Window& window, ui::App& app) {
                                        load_font(window);
                                        root(window, app);
                                    });
        ASSERT_TRUE(id.has_value());
        id_ = *id;
        frame();
        frame();
    }

    void set_dark(bool dark) {
        startup::theme::apply(dark, *app_);
        frame();
    }

    void frame() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        window().draw();
    }

    void press(const Key& key) {
        send_key(ui::backend_qt::qt_window_of(window().platform_window()), key);
        frame();
    }
    void type(std::string_view text) {
        for (char c : text)
            press(typed(c));
    }

    // The first node of the window's accessibility tree with that role and name, or null.
    const ui::AccessNode* find(ui::AccessRole role, std::string_view name) {
        return ui::find_accessible(window().access_tree(), role, name);
    }
    size_t count(ui::AccessRole role, std::string_view name) {
        return count_in(window().access_tree(), role, name);
    }

    // Moves the pointer there first, as a hand does, then presses and releases.
    void click_at(ui::Point point) {
        move_to(point);
        QWindow& qt_window = ui::backend_qt::qt_window_of(window().platform_window());
        send_pointer(qt_window, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
        send_pointer(qt_window, QEvent::MouseButtonRelease, point, Qt::LeftButton);
        frame();
    }
    void move_to(ui::Point point) {
        send_pointer(ui::backend_qt::qt_window_of(window().platform_window()), QEvent::MouseMove,
                     point);
        frame();
    }
    // Clicks the middle of the accessible node; false when there is none.
    bool click(ui::AccessRole role, std::string_view name) {
        const ui::AccessNode* node = find(role, name);
        if (node == nullptr) return false;
        click_at({node->bounds.origin.x + node->bounds.size.width / 2,
                  node->bounds.origin.y + node->bounds.size.height / 2});
        return true;
    }

    // Lets the kit's transitions end, draws, renders the frame to `name` in the test's
    // temporary folder and reads it back.
    ui::ImageData picture(const std::string& name) {
        run_for(std::chrono::milliseconds(300));
        window().refresh();
        frame();
        const auto* fonts = ui::backend_qt::glyph_fonts_of(*platform_);
        const auto path = penloft::test_pictures::picture_path(name);
        EXPECT_TRUE(
            ui::backend_qt::render_scene_png(window().scene(), kWindow, 1, path.string(), fonts)
                .has_value());
        std::cout << "drew " << path.string() << '\n';
        return ui::backend_qt::render_scene_pixels(window().scene(), kWindow, 1, fonts)
            .value_or(ui::ImageData{});
    }

    static void load_font(ui::Window& window) {
        for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
            std::ifstream file(path, std::ios::binary);
            if (!file) continue;
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
            const std::span<const uint8_t> one(bytes);
            (void)window.text_system().add_fonts({&one, 1});
        }
    }

    std::unique_ptr<ui::App> app_;
    ui::WindowId id_{};

private:
    static size_t count_in(const ui::AccessNode& node, ui::AccessRole role, std::string_view name) {
        size_t found = node.accessible.role == role && node.accessible.name == name ? 1 : 0;
        for (const ui::AccessNode& child : node.children)
            found += count_in(child, role, name);
        return found;
    }
};

}  // namespace penloft::app::testing
