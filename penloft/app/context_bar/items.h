// The Context Bar's row: the take buttons, the count of takes, separators, the More button and
// the hide button, and the row that a caret's place in a fork, a stack, a comparison or a
// selection gives, with its estimated width. Plain values; main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace penloft::app::context_bar {

enum class TakeButton : uint8_t {
    PreviousTake,
    NextTake,
    AddTake,
    StackTakes,
    Compare,
    SettleTake,
    DeleteTake,
    Select,
    Close,
};

struct ContextBarButton {
    TakeButton kind;
    // For Close: ends the comparison rather than the stack.
    bool closes_comparison = false;
    bool operator==(const ContextBarButton&) const = default;
};

// The fixed face of a button kind: its element id and its text (accessible name, tooltip and
// menu entry alike).
std::string_view element_id(TakeButton kind);
std::string_view text(TakeButton kind);

namespace item {
struct Button {
    bool enabled = true;
    ContextBarButton button;
    bool operator==(const Button&) const = default;
};
// Which take is in use, from 1, and how many there are: "2 of 3".
struct Count {
    size_t position = 0;
    size_t count = 0;
    bool operator==(const Count&) const = default;
};
struct Separator {
    bool operator==(const Separator&) const = default;
};
// The buttons that did not fit, in a menu.
struct More {
    std::vector<ContextBarButton> buttons;
    bool operator==(const More&) const = default;
};
struct Hide {
    bool operator==(const Hide&) const = default;
};
}  // namespace item

using ContextBarItem = std::variant<item::Button, item::Count, item::Separator, item::More,
                                    item::Hide>;
// The items and their estimated width in pixels.
using Row = std::pair<std::vector<ContextBarItem>, float>;

enum class RowMode : uint8_t { Stack, Compare, Fork, Selection };

struct RowState {
    RowMode mode = RowMode::Fork;
    // Stack: Select is enabled; Fork and Selection: Add Take is enabled.
    bool flag = false;
    size_t position = 0;
    size_t count = 0;
};

// The width of a text as the bar draws it.
using TextWidth = std::function<float(std::string_view)>;

// The row for `state` at fold level 0, 1 or 2 (a fork's Compare, then Stack Takes, move behind
// More); none when its estimate exceeds `available`.
std::optional<Row> button_row(const RowState& state, const TextWidth& width,
                              std::optional<float> available, int fold);
// A fork's row folds as far as it must to fit; other rows do not fold.
std::optional<Row> fitted_row(const RowState& state, const TextWidth& width,
                              std::optional<float> available);

// "2 of 3".
std::string count_text(const item::Count& count);

}  // namespace penloft::app::context_bar
