/*
 * Checks which addresses count as web addresses, and that clicking a link either opens its address
 * or reports why not. The first test calls the predicate directly; the second goes through a drawn
 * link, so the click handler, the platform's list of opened addresses and the error callback are
 * tested together.
 */
#include "ui/kit/open_link.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/kit/link.h"
#include "ui/window/web_address.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

using OpenLinkTest = KitTest;

TEST(WebAddress, OnlyHttpHttpsAndMailtoAddressesAreWebAddresses) {
    struct Case {
        const char* url;
        bool web;
    };
    for (const Case& c : {
             Case{"https://example.org/fonts?family=mono#top", true},
             Case{"http://example.org", true},
             Case{"HTTPS://EXAMPLE.ORG", true},
             Case{"mailto:writer@example.org", true},
             Case{"file:///etc/passwd", false},
             Case{"javascript:alert(1)", false},
             Case{"JavaScript:alert(1)", false},
             Case{"data:text/html,<b>hi</b>", false},
             Case{"ftp://example.org", false},
             Case{"https:example.org", false},
             Case{"https:///etc/passwd", false},
             Case{"https://", false},
             Case{"mailto:", false},
             Case{"example.org", false},
             Case{"", false},
             Case{" https://example.org", false},
             Case{"https://example.org/a b", false},
             Case{"https://example.org/\n", false},
             Case{"https://exämple.org", false},
         }) {
        EXPECT_EQ(is_web_address(c.url), c.web) << c.url;
    }
}

TEST_F(OpenLinkTest, ClickOpensWebAddressAndRefusesOthersWithTheReason) {
    struct Case {
        const char* href;
        std::vector<std::string> opened;
        std::optional<OpenUrlError> failure;
    };
    for (const Case& c : {
             Case{"https://example.org/fonts", {"https://example.org/fonts"}, std::nullopt},
             Case{"file:///home/writer/notes.txt", {}, OpenUrlError::not_a_web_address},
             Case{"javascript:alert(1)", {}, OpenUrlError::not_a_web_address},
         }) {
        // The platform object serves all passes, so the list is emptied to hold this link's result
        // alone.
        platform_.opened_urls.clear();
        // Fresh for each case: it stays empty unless the callback runs, which tells an opened
        // address from a refused one.
        std::optional<OpenUrlError> failure;
        draw([&](Window&, App&) {
            return AnyElement(
                div().child(Link("more", "More")
                                .on_click(open_link(c.href, [&](OpenUrlError error, Window&, App&) {
                                    failure = error;
                                }))));
        });
        click_text("More");
        EXPECT_EQ(platform_.opened_urls, c.opened) << c.href;
        EXPECT_EQ(failure, c.failure) << c.href;
    }
    EXPECT_EQ(message(OpenUrlError::not_a_web_address),
              "only http, https and mailto addresses can be opened");
}

}  // namespace
}  // namespace ui::testing
