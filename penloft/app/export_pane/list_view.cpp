/*
 * Draws the model's rows as headings, choice points and takes, and routes clicks and keys to the
 * pane. render_list reads the theme and the pane's state once, then passes over the rows, giving
 * each a row_frame and the content of its kind, and puts them into one scrolling, focusable
 * column. Nothing here changes the pane directly: handlers hold it weakly and call its methods.
 * Whether a take is blocked, checked or the last one checked is derived from the model on each
 * call and not stored.
 */
#include "penloft/app/export_pane/list_view.h"

#include <utility>
#include <vector>

#include "penloft/app/actions/actions.h"
#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/input/key_context.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/icons.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltip.h"
#include "ui/window/window.h"

namespace penloft::app::export_pane {

namespace {

using shared::outline::ExportRow;

// One step of depth. Both the row's left padding and its guide lines are computed from it, so they
// shift together.
constexpr float kIndent = 24;
// Also the height of a guide line, which lets the guides of neighbouring rows meet without a gap.
constexpr float kRowHeight = 26;

// One unchecked take among the enclosing ones is enough to block a row. An empty list gives false,
// so an outermost row is never blocked.
bool any_unchecked(const core::UlidSet& unchecked, const std::vector<core::Ulid>& takes) {
    for (const core::Ulid& take : takes)
        if (unchecked.contains(take)) return true;
    return false;
}

// Runs `f(ExportPane&, Context&)` on the pane from an element's handler.
template <class F>
auto on_row(ui::WeakEntity<ExportPane> pane, F f) {
    return [pane = std::move(pane), f = std::move(f)](auto&&... args) {
        // Takes the last argument as the App, whatever comes before it, so one wrapper serves
        // handlers of different signatures: with (event, window, app) the index is 2. The other
        // arguments are dropped, and `f` does not run if the pane is gone.
        ui::App& app = std::get<sizeof...(args) - 1>(std::forward_as_tuple(args...));
        (void)pane.update(app, f);
    };
}

// The colours of one render, worked out once by render_list and shared by its rows.
struct RowLook {
    ui::Hsla text;
    ui::Hsla muted;
    ui::Hsla guide;
    ui::Hsla current;
    ui::Hsla hover;
    ui::Hsla separator;
    ui::Hsla ring;
    bool dark = false;
};

// What the three kinds of row have in common. `idle` decides only whether the row may show a
// hover; click handlers are added by render_list.
ui::Div row_frame(const ExportRow& row, uint64_t depth, bool current, bool focused, bool idle,
                  bool first, const RowLook& look) {
    auto frame = ui::div()
                     .id(ui::ElementId(std::string(row_key(row).view())))
                     .flex_row()
                     .items_center()
                     .gap(ui::Pixels{6})
                     .flex_shrink(0)
                     .h(ui::Pixels{kRowHeight})
                     // A row is one line high: a long label is cut at the pane's edge, never
                     // wrapped over the rows below.
                     .whitespace_nowrap()
                     .overflow_hidden()
                     .padding({.top = ui::Pixels{0},
                               .right = ui::Pixels{8},
                               .bottom = ui::Pixels{0},
                               .left = ui::Pixels{8 + kIndent * static_cast<float>(depth)}});
    // One guide per enclosing level, at 24 * level + 20 from the left: a row at depth 2 starts its
    // content at 56 and has guides at 20 and 44. They are placed absolutely and so take no room
    // among the row's children.
    for (uint64_t level = 0; level < depth; ++level) {
        (void)std::move(frame).child(ui::AnyElement(
            ui::div()
                .absolute(ui::Pixels{0}, ui::Pixels{kIndent * static_cast<float>(level) + 20})
                .w(ui::Pixels{1})
                .h(ui::Pixels{kRowHeight})
                .bg(look.guide)));
    }
    // A line above a heading divides it from the rows before it, so a heading at the very top has
    // none. The builder calls change `frame` in place, which is why their result can be dropped
    // and `frame` used again after std::move.
    if (row.get<ExportRow::Heading>() && !first)
        (void)std::move(frame).child(ui::AnyElement(ui::div()
                                                          .absolute(ui::Pixels{0}, ui::Pixels{0})
                                                          .w(ui::relative(1))
                                                          .h(ui::Pixels{1})
                                                          .bg(look.separator)));
    if (current) (void)std::move(frame).bg(look.current);
    // The ring shows only while the list has the keyboard; without it the current row keeps just
    // its background.
    if (current && focused) (void)std::move(frame).border(ui::Pixels{1}).border_color(look.ring);
    // The current row gets no hover, since the hover colour would replace its stronger background,
    // 0.03 against 0.05 opacity.
    if (idle && !current)
        (void)std::move(frame).hover([hover = look.hover](ui::Style& style) {
            style.background = hover;
        });
    return frame;
}

}  // namespace

std::string check_box_id(const core::Ulid& take) {
    return "check-" + take.to_string();
}

ui::AnyElement render_list(const ExportPane& pane, ui::Window& window,
                           ui::Context<ExportPane>& cx) {
    const ui::Theme& theme = ui::theme(cx.app());
    const bool dark = theme.is_dark();
    const ui::Hsla text = theme.colors.foreground;
    const RowLook look{.text = text,
                       .muted = theme.colors.muted_foreground,
                       .guide = text.opacity(0.08F),
                       .current = text.opacity(0.05F),
                       .hover = text.opacity(0.03F),
                       .separator = theme.colors.border.opacity(0.08F),
                       .ring = theme.colors.ring,
                       .dark = dark};
    const auto& model = pane.model();
    const auto& unchecked = model.unchecked();
    const bool idle = !pane.is_running();
    const bool focused = pane.list_focus().is_focused(window.focus());
    // Handlers may be called after this frame is built, so they capture a weak handle instead of
    // the `pane` reference.
    const auto self = cx.weak_entity();

    std::vector<ui::AnyElement> rows;
    bool first = true;
    for (const ExportRow& row : model.rows()) {
        // Compared by key and not by position, so the mark does not depend on where the row now
        // stands in the list.
        const bool current = pane.current_row() && row_key(row) == *pane.current_row();
        if (const auto* heading = row.get<ExportRow::Heading>()) {
            // A heading is never drawn as current, has no hover and gets no click handler,
            // whatever the state of the pane.
            rows.emplace_back(row_frame(row, 0, false, focused, false, first, look)
                                  .child(ui::AnyElement(ui::icon(ui::IconName::Heading).color(text)))
                                  .child(ui::AnyElement(ui::text(heading->label.str()))));
        } else if (const auto* alternative = row.get<ExportRow::Alternative>()) {
            // Blocked means the choice point lies inside an unchecked take. It is then drawn
            // fainter and without its count, as its takes reach no file.
            const bool blocked = any_unchecked(unchecked, alternative->enclosing);
            uint64_t total = 0;
            // Counts the takes that belong to this choice point, checked or not, matching by node
            // so that rows of a nested choice point are left out. With three takes and one
            // unchecked the row reads "2 of 3".
            for (const ExportRow& other : model.rows())
                if (const auto* take = other.get<ExportRow::Take>();
                    take && take->alternative == alternative->node)
                    ++total;
            auto label = ui::div().child(ui::AnyElement(ui::text(alternative->label.str())));
            if (alternative->named) (void)std::move(label).italic();
            if (blocked) (void)std::move(label).text_color(text.opacity(dark ? 0.40F : 0.55F));
            auto element =
                row_frame(row, alternative->depth, current, focused, idle, first, look)
                    .child(ui::AnyElement(ui::icon(ui::IconName::GitBranch)
                                              .color(text.opacity(dark ? 0.35F : 0.45F))))
                    .child(ui::AnyElement(std::move(label)));
            if (!blocked)
                (void)std::move(element).child(ui::AnyElement(
                    ui::div().text_color(look.muted).child(ui::AnyElement(ui::text(
                        std::to_string(model.checked_take_count(alternative->node)) + " of " +
                        std::to_string(total))))));
            (void)std::move(element).on_click(
                on_row(self, [node = alternative->node](ExportPane& p, ui::Context<ExportPane>& pcx) {
                    // This handler is attached even when the row is blocked or a run is going,
                    // because it shows the choice point and does not alter a check.
                    p.show_choice_point(node, pcx);
                }));
            rows.emplace_back(std::move(element));
        } else if (const auto* take = row.get<ExportRow::Take>()) {
            const bool blocked = any_unchecked(unchecked, take->enclosing);
            const bool checked = !unchecked.contains(take->node);
            // Keeps one take checked per choice point: with three takes and two unchecked, the
            // third has a count of 1 and its box is disabled. Checking another raises the count to
            // 2 and frees it. An unchecked take is never the last one, so it can be checked again.
            const bool last_checked = checked && model.checked_take_count(take->alternative) == 1;
            // A run in progress disables the boxes too, so the checks on screen stay those the run
            // started with.
            const bool disabled = blocked || last_checked || !idle;
            // The id keeps the tooltip that a last checked take shows.
            auto box = ui::div().id(ui::ElementId("box-" + take->node.to_string())).child(ui::AnyElement(
                ui::Checkbox(ui::ElementId(check_box_id(take->node)))
                    .checked(checked)
                    .disabled(disabled)
                    .on_click([self, node = take->node](bool wanted, ui::Window&, ui::App& app) {
                        (void)self.update(app, [&](ExportPane& p, ui::Context<ExportPane>& pcx) {
                            // Passes on the state the box asks for, whereas a click on the row
                            // names only the take.
                            p.check_take(node, wanted, pcx);
                        });
                    })));
            // Left out when the take is blocked, since the enclosing take is then a reason of its
            // own for the disabled box.
            if (last_checked && !blocked) (void)std::move(box).tooltip(ui::tooltip(kLastTakeTooltip));
            // Only a blocked take fades, to the same strength as a blocked choice point. One
            // disabled as the last checked, or by a run, keeps the normal strength.
            const float alpha = blocked ? (dark ? 0.40F : 0.55F) : (dark ? 0.6F : 0.7F);
            auto element = row_frame(row, take->depth, current, focused, idle, first, look)
                               .child(ui::AnyElement(std::move(box)))
                               .child(ui::AnyElement(ui::div()
                                                         .text_color(text.opacity(alpha))
                                                         .child(ui::AnyElement(ui::text(take->label.str())))));
            // The row uses the same condition as its box, so clicking the label cannot change a
            // take whose box is disabled.
            if (!disabled)
                (void)std::move(element).on_click(
                    on_row(self, [node = take->node](ExportPane& p, ui::Context<ExportPane>& pcx) {
                        p.take_row_clicked(node, pcx);
                    }));
            rows.emplace_back(std::move(element));
        }
        // Cleared after a row of any kind, so only the very first row of the list counts as first.
        first = false;
    }

    // Adapts a call on the pane to an action handler. The action itself is ignored, as these
    // methods work from the pane's current row and need no row passed in.
    auto run = [self](auto method) {
        return [self, method](const auto&, ui::Window&, ui::App& app) {
            (void)self.update(app, [&](ExportPane& p, ui::Context<ExportPane>& pcx) { method(p, pcx); });
        };
    };
    // The tracked handle is the one `focused` was read from, so the ring and the keyboard follow
    // the same focus. The key context names this element for key bindings.
    return ui::AnyElement(
        ui::div()
            .id(kListElementId)
            .key_context(ui::KeyContext(kListKeyContext))
            .track_focus(pane.list_focus())
            .flex_col()
            .flex_grow()
            .overflow_y_scroll()
            .children(std::move(rows))
            .on_action<RowUp>(run([](ExportPane& p, auto& pcx) { p.step_row(-1, pcx); }))
            .on_action<RowDown>(run([](ExportPane& p, auto& pcx) { p.step_row(1, pcx); }))
            .on_action<CheckRow>(run([](ExportPane& p, auto& pcx) { p.check_row(pcx); }))
            .on_action<ShowRow>(run([](ExportPane& p, auto& pcx) { p.show_row(pcx); })));
}

}  // namespace penloft::app::export_pane
