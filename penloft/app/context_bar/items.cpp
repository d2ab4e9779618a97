/*
 * Turns a RowState into the items the bar shows, with an estimate of their width, so that a row
 * can be refused before it is drawn. fitted_row tries one fold level after another; for each,
 * button_row has items_of lay out the items and estimate add up their widths, then compares the
 * sum with the room available. Nothing is kept between calls, so the result depends on the
 * arguments alone.
 */
#include "penloft/app/context_bar/items.h"

#include <string>

namespace penloft::app::context_bar {

namespace {

// Both views point at the string literals in face, so element_id and text can hand them out with
// no owner to keep alive.
struct Face {
    std::string_view id;
    std::string_view text;
};

Face face(TakeButton kind) {
    switch (kind) {
    case TakeButton::PreviousTake: return {"context-bar-previous-take", "Previous Take"};
    case TakeButton::NextTake: return {"context-bar-next-take", "Next Take"};
    case TakeButton::AddTake: return {"context-bar-add-take", "Add Take"};
    case TakeButton::StackTakes: return {"context-bar-stack-takes", "Stack Takes"};
    case TakeButton::Compare: return {"context-bar-compare", "Compare"};
    case TakeButton::SettleTake: return {"context-bar-settle-take", "Settle Take"};
    case TakeButton::DeleteTake: return {"context-bar-delete-take", "Delete Take"};
    case TakeButton::Select: return {"context-bar-select", "Select"};
    case TakeButton::Close: return {"context-bar-close", "Close"};
    }
    // Reached only by a value outside the enumerators, since every named kind returns above; a new
    // kind needs its own case.
    return {"", ""};
}

// The row as drawn: 4 px padding each side, 4 px gaps, small buttons 24 px with an icon only
// and their label plus 16 px otherwise, separators 1 px with 2 px margins.
float estimate(const std::vector<ContextBarItem>& items, const TextWidth& width) {
    float sum = 8;
    // There is one gap fewer than there are items, and an empty list is kept out because size() -
    // 1 would wrap round. A selection's Add Take, separator and hide button come to 8 + 8 + (label
    // + 16) + 5 + 24, which is the label's width plus 61.
    if (!items.empty()) sum += 4 * static_cast<float>(items.size() - 1);
    for (const ContextBarItem& entry : items) {
        if (const auto* button = std::get_if<item::Button>(&entry)) {
            const TakeButton kind = button->button.kind;
            sum += kind == TakeButton::PreviousTake || kind == TakeButton::NextTake
                       ? 24
                       : width(text(kind)) + 16;
        } else if (const auto* count = std::get_if<item::Count>(&entry)) {
            sum += width(count_text(*count)) + 4;
        } else if (std::holds_alternative<item::Separator>(entry)) {
            sum += 5;
        } else {
            sum += 24;
        }
    }
    return sum;
}

// Leaves closes_comparison false, which is why items_of writes its Close button out in full.
item::Button on(TakeButton kind, bool enabled = true) {
    return {.enabled = enabled, .button = {.kind = kind}};
}

std::vector<ContextBarItem> items_of(const RowState& state, int fold) {
    const item::Count count{state.position, state.count};
    switch (state.mode) {
    case RowMode::Selection:
        return {on(TakeButton::AddTake, state.flag), item::Separator{}, item::Hide{}};
    case RowMode::Stack:
    case RowMode::Compare: {
        // Select is enabled in a comparison whatever the flag says; in a stack the flag decides.
        // Close appears in both rows, and closes_comparison tells which of the two it ends.
        const bool comparing = state.mode == RowMode::Compare;
        return {on(TakeButton::PreviousTake),
                count,
                on(TakeButton::NextTake),
                item::Separator{},
                on(TakeButton::Select, comparing || state.flag),
                item::Button{.enabled = true,
                             .button = {.kind = TakeButton::Close, .closes_comparison = comparing}},
                item::Separator{},
                item::Hide{}};
    }
    case RowMode::Fork: break;
    }
    std::vector<ContextBarItem> items = {on(TakeButton::PreviousTake), count,
                                         on(TakeButton::NextTake), item::Separator{},
                                         on(TakeButton::AddTake, state.flag)};
    // Fold 1 trades Compare and its gap (label + 20) for a separator, More and two gaps (37 px),
    // so it saves the label's width less 17. Fold 2 also drops Stack Takes with a separator, which
    // saves that label's width plus 29.
    if (fold == 0) {
        items.insert(items.end(),
                     {item::Separator{}, on(TakeButton::StackTakes), on(TakeButton::Compare)});
    } else if (fold == 1) {
        items.insert(items.end(), {item::Separator{}, on(TakeButton::StackTakes)});
    }
    items.insert(items.end(),
                 {item::Separator{}, on(TakeButton::SettleTake), on(TakeButton::DeleteTake)});
    if (fold == 1) {
        items.insert(items.end(), {item::Separator{},
                                   item::More{{ContextBarButton{.kind = TakeButton::Compare}}}});
    } else if (fold >= 2) {
        items.insert(items.end(),
                     {item::Separator{},
                      item::More{{ContextBarButton{.kind = TakeButton::StackTakes},
                                  ContextBarButton{.kind = TakeButton::Compare}}}});
    }
    items.insert(items.end(), {item::Separator{}, item::Hide{}});
    return items;
}

}  // namespace

std::string_view element_id(TakeButton kind) { return face(kind).id; }
std::string_view text(TakeButton kind) { return face(kind).text; }

std::string count_text(const item::Count& count) {
    return std::to_string(count.position) + " of " + std::to_string(count.count);
}

std::optional<Row> button_row(const RowState& state, const TextWidth& width,
                              std::optional<float> available, int fold) {
    std::vector<ContextBarItem> items = items_of(state, fold);
    const float estimated = estimate(items, width);
    // An estimate equal to the room still fits, and with no limit given any row does.
    if (available && estimated > *available) return std::nullopt;
    return Row{std::move(items), estimated};
}

std::optional<Row> fitted_row(const RowState& state, const TextWidth& width,
                              std::optional<float> available) {
    // The first fold that fits is returned, so no more buttons go behind More than the width
    // demands. A fork that does not fit at fold 2 either gets no row at all.
    const int folds = state.mode == RowMode::Fork ? 3 : 1;
    for (int fold = 0; fold < folds; ++fold) {
        if (auto row = button_row(state, width, available, fold)) return row;
    }
    return std::nullopt;
}

}  // namespace penloft::app::context_bar
