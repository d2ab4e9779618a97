/*
 * Exercises the values an App holds by type: setting, reading, updating in place, removing and
 * observing them. Tests run on a fresh App from the fixture, so they start with no global set. A
 * change reaches observers through the same App, and a Subscription, or the entity that holds it,
 * decides how long that lasts. The last test shows that misuse ends the process with a message
 * instead of returning an error.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/core/app.h"
#include "ui/core/manual_dispatcher.h"

namespace ui {
namespace PENLOFT_FILE_LOCAL {

struct Theme {
    std::string appearance;
};

struct Marker {};

class GlobalsTest : public ::testing::Test {
protected:
    ManualDispatcher dispatcher;
    // Built after the dispatcher it is given and destroyed before it, by the order of declaration.
    App app{dispatcher, 1};
};

TEST_F(GlobalsTest, SetGetUpdateAndRemove) {
    EXPECT_FALSE(app.has_global<Theme>());
    EXPECT_EQ(app.try_global<Theme>(), nullptr);
    app.set_global(Theme{"light"});
    EXPECT_TRUE(app.has_global<Theme>());
    EXPECT_FALSE(app.has_global<Marker>());
    EXPECT_EQ(app.global<Theme>().appearance, "light");
    auto length = app.update_global<Theme>([](Theme& theme, App&) {
        theme.appearance = "dark";
        return theme.appearance.size();
    });
    // update_global hands back what the callback returns: "dark" has 4 characters.
    EXPECT_EQ(length, 4u);
    app.set_global(Theme{"system"});
    EXPECT_EQ(app.global<Theme>().appearance, "system");
    auto removed = app.remove_global<Theme>();
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->appearance, "system");
    EXPECT_FALSE(app.has_global<Theme>());
    EXPECT_FALSE(app.remove_global<Theme>().has_value());
}

TEST_F(GlobalsTest, ObserversHearEachChangeAfterItsUpdate) {
    std::vector<std::string> heard;
    auto observation = app.observe_global<Theme>([&](App& app) {
        auto* theme = app.try_global<Theme>();
        heard.push_back(theme ? theme->appearance : "none");
    });
    app.set_global(Theme{"light"});
    app.update_global<Theme>([&](Theme& theme, App&) {
        theme.appearance = "dark";
        heard.push_back("inside");
    });
    app.remove_global<Theme>();
    // A value of another type must not wake the Theme observer; otherwise "none" would be heard
    // twice.
    app.set_global(Marker{});
    // Dropping the subscription ends the observation, so the "light" set next is not heard.
    observation = Subscription();
    app.set_global(Theme{"light"});
    EXPECT_EQ(heard, (std::vector<std::string>{"light", "inside", "dark", "none"}));
}

struct Pane {
    int theme_changes = 0;
    Subscription observation;
};

TEST_F(GlobalsTest, AnEntityObservesAGlobalWhileItLives) {
    int changes_after_release = 0;
    {
        auto pane = app.new_entity<Pane>([](Context<Pane>& cx) {
            // The pane keeps its own Subscription, so releasing the pane ends the observation with
            // it.
            return Pane{0, cx.observe_global<Theme>(
                               [](Pane& self, Context<Pane>&) { ++self.theme_changes; })};
        });
        app.set_global(Theme{"light"});
        app.set_global(Theme{"dark"});
        EXPECT_EQ(pane.read(app).theme_changes, 2);
    }
    auto observation = app.observe_global<Theme>([&](App&) { ++changes_after_release; });
    app.set_global(Theme{"light"});
    EXPECT_EQ(changes_after_release, 1);
}

// The application's pool thread is running: the child re-runs the test rather than fork.
class GlobalsDeathTest : public GlobalsTest {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GlobalsDeathTest, MisusesAreFatal) {
    EXPECT_DEATH(app.global<Theme>(), "ui: a global was read before it was set");
    EXPECT_DEATH(app.update_global<Theme>([](Theme&, App&) {}),
                 "ui: a global was updated before it was set");
    // In the threadsafe style the child runs the test body again up to its death statement, so it
    // sets the theme here too.
    app.set_global(Theme{"light"});
    EXPECT_DEATH(app.update_global<Theme>(
                     [](Theme&, App& inner) { inner.update_global<Theme>([](Theme&, App&) {}); }),
                 "ui: a global was updated inside its own update");
    EXPECT_DEATH(app.update_global<Theme>([](Theme&, App& inner) { inner.remove_global<Theme>(); }),
                 "ui: a global was removed inside its own update");
}

}  // namespace
}  // namespace ui
