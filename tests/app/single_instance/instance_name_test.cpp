// The name a session's one program listens under, and the requests a later start hands it.
#include <gtest/gtest.h>

#include "penloft/app/single_instance/hand_off.h"
#include "penloft/app/single_instance/instance_name.h"

namespace penloft::app::single_instance {
namespace PENLOFT_FILE_LOCAL {

// The name joins the runtime folder, the program and the display. Slashes and colons in the
// display become underscores while dots and hyphens stay, so "host/unix:1.0" gives
// "host_unix_1.0". The offscreen and minimal platforms give no name even with a display set, and
// neither does a missing display.
TEST(SingleInstance, OneNamePerUserAndDisplayAndNoneWithoutADesktop) {
    const struct {
        SessionEnvironment environment;
        std::optional<std::string> name;
    } cases[] = {
        {{"/run/user/1000", ":0", std::nullopt, 1000}, "/run/user/1000/penloft-_0.socket"},
        {{"/run/user/1000", "wayland-0", "wayland", 1000}, "/run/user/1000/penloft-wayland-0.socket"},
        {{"/run/user/1000", "host/unix:1.0", "xcb", 1000}, "/run/user/1000/penloft-host_unix_1.0.socket"},
        {{"/run/user/1000", ":0", "offscreen", 1000}, std::nullopt},
        {{"/run/user/1000", ":0", "minimal", 1000}, std::nullopt},
        {{"/run/user/1000", std::nullopt, std::nullopt, 1000}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(instance_name(c.environment), c.name);
    // Without a runtime folder, the temporary folder, with the user in the name.
    const auto shared = instance_name({std::nullopt, ":1", std::nullopt, 42});
    ASSERT_TRUE(shared);
    // Only the end is compared, because the temporary folder differs between machines.
    EXPECT_TRUE(shared->ends_with("/penloft-42-_1.socket")) << *shared;
}

TEST(SingleInstance, RequestsRoundTripAndAnythingElseIsRefused) {
    for (const Request& request : {Request{}, Request{"/home/ann/Story.penloft"},
                                   Request{"/home/ann/with space/é.penloft"}}) {
        EXPECT_EQ(decode(encode(request)), request);
    }
    EXPECT_EQ(request_for(std::nullopt), Request{});
    const Request relative = request_for("notes/Story.penloft");
    ASSERT_TRUE(relative.path);
    // A relative path is made absolute before it is sent, since the program that receives it may
    // run in another folder.
    EXPECT_TRUE(relative.path->starts_with('/'));
    EXPECT_TRUE(relative.path->ends_with("/notes/Story.penloft"));
    // Decoding is strict: an empty message, a missing or relative path, a trailing space after
    // "new" and an unknown word are refused, not repaired.
    for (const std::string_view refused : {"", "open ", "open relative.penloft", "opens /a",
                                           "new ", "close /a"}) {
        EXPECT_FALSE(decode(refused)) << refused;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::single_instance
