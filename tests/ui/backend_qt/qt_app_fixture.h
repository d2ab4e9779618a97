// An application with the component kit over the Qt platform, and one real offscreen window whose
// root view the test gives, for tests of what whole frames do.
#pragma once

#include <functional>
#include <memory>

#include "qt_platform_fixture.h"
#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace ui::backend_qt {

// Renders what the test gives, and counts its frames.
struct TestView {
    std::function<AnyElement(Window&, App&)> build;
    int frames = 0;

    AnyElement render(Window& window, Context<TestView>& cx) {
        ++frames;
        return build(window, cx.app());
    }
};

class QtAppTest : public QtPlatformTest {
protected:
    void SetUp() override {
        QtPlatformTest::SetUp();
        app_ = std::make_unique<App>(*platform_, 1);
        init(*app_);
    }
    void TearDown() override {
        view_.reset();
        app_.reset();
        QtPlatformTest::TearDown();
    }

    // Opens the window over `build` and waits for its first frame.
    Window& open(std::function<AnyElement(Window&, App&)> build, Size size = {400, 300}) {
        view_ = app_->new_entity<TestView>([&](Context<TestView>&) {
            return TestView{std::move(build), 0};
        });
        auto id = app_->open_window(WindowOptions{.bounds = Bounds{{0, 0}, size},
                                                  .title = "Test",
                                                  .app_id = "penloft",
                                                  .show = true,
                                                  .focus = true},
                                    [&](Window& window, App&) { window.set_root(*view_); });
        EXPECT_TRUE(id.has_value());
        id_ = *id;
        EXPECT_TRUE(run_until([&] { return frames() > 0; }));
        return *app_->find_window(id_);
    }

    Window& window() { return *app_->find_window(id_); }
    int frames() const { return view_->read(*app_).frames; }

    std::unique_ptr<App> app_;
    std::optional<Entity<TestView>> view_;
    WindowId id_{};
};

}  // namespace ui::backend_qt
