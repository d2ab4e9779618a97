// How the Context Bar step writes a bar row: each kind of item, a disabled button kept in its
// place, the buttons folded behind More, and no row at all.
#include "penloft/app/tour/steps/the_context_bar.h"

#include <gtest/gtest.h>

namespace PENLOFT_FILE_LOCAL {

using namespace penloft::app::context_bar;
using penloft::app::tour::the_context_bar::bar_text;

item::Button button(TakeButton kind, bool enabled = true) {
    return item::Button{.enabled = enabled, .button = {.kind = kind}};
}

TEST(TheContextBarStep, WritesEachRowAsTheWindowLaysItOut) {
    struct Case {
        const char* name;
        std::optional<Row> row;
        const char* text;
    };
    const Case cases[] = {
        {"no row", std::nullopt, "no bar"},
        {"a fork",
         Row{{button(TakeButton::PreviousTake), item::Count{1, 2}, button(TakeButton::NextTake),
              item::Separator{}, button(TakeButton::AddTake), item::Hide{}},
             312.6f},
         "Previous Take 1 of 2 Next Take | Add Take \u00d7 (313px)"},
        {"a disabled button keeps its place",
         Row{{button(TakeButton::Select, false), button(TakeButton::Close)}, 90.f},
         "[Select] Close (90px)"},
        {"folded buttons",
         Row{{button(TakeButton::SettleTake),
              item::More{{{.kind = TakeButton::StackTakes}, {.kind = TakeButton::Compare}}}},
             200.f},
         "Settle Take \u22ef(Stack Takes, Compare) (200px)"},
        {"an empty row", Row{{}, 0.f}, " (0px)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bar_text(c.row), c.text) << c.name;
}

}  // namespace PENLOFT_FILE_LOCAL
