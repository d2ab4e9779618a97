/*
 * Draws one line of editable text as a canvas and answers the input method's questions about it.
 * Prepaint shapes the text or the placeholder, adjusts the scroll so that the caret stays visible,
 * and writes the result into the layout shared through the state; paint works from the copy that
 * prepaint returned. The input method's handler reads the shared layout to place a range on
 * screen, so its answers follow the last prepaint. Paint registers a new handler each time,
 * holding the state weakly.
 */
#include "ui/kit/input_text.h"

#include <algorithm>
#include <memory>

#include "ui/kit/theme.h"
#include "ui/text/text_system.h"

namespace ui::detail {
namespace {

// What the input method reaches: the state, while it lives.
class StateInputHandler final : public InputHandler {
public:
    explicit StateInputHandler(WeakEntity<InputState> state) : state_(std::move(state)) {}

    std::optional<ByteRange> selected_range(Window&, App& app) override {
        auto state = state_.upgrade();
        if (!state) return std::nullopt;
        return state->read(app).selection();
    }
    std::optional<ByteRange> marked_range(Window&, App& app) override {
        auto state = state_.upgrade();
        if (!state) return std::nullopt;
        return state->read(app).marked_range();
    }
    // Both ends are pulled into the text, because substr throws when its start lies past the end.
    // In a text of 5 bytes, 3..9 gives bytes 3 and 4, while 7..9 becomes 5..5 and gives an empty
    // string, as does a reversed range.
    std::string text_for_range(ByteRange range, Window&, App& app) override {
        auto state = state_.upgrade();
        if (!state) return {};
        const std::string& text = state->read(app).text();
        const size_t start = std::min(range.start, text.size());
        const size_t end = std::clamp(range.end, start, text.size());
        return text.substr(start, end - start);
    }
    void replace_text_in_range(std::optional<ByteRange> range, std::string_view text, Window&,
                               App& app) override {
        (void)state_.update(app, [&](InputState& state, Context<InputState>& cx) {
            state.replace(range, text, cx);
        });
    }
    void replace_and_mark_text_in_range(std::optional<ByteRange> range, std::string_view text,
                                        std::optional<ByteRange> selected, Window&,
                                        App& app) override {
        (void)state_.update(app, [&](InputState& state, Context<InputState>& cx) {
            state.replace_and_mark(range, text, selected, cx);
        });
    }
    void unmark_text(Window&, App& app) override {
        (void)state_.update(app,
                            [&](InputState& state, Context<InputState>& cx) { state.unmark(cx); });
    }
    // Offsets are capped at the length of the shaped line, since the text can have changed after
    // it was shaped. The origin already has the scroll taken off. An empty range still gets a
    // width of 1, so that a bare caret position yields a visible rectangle.
    std::optional<Bounds> bounds_for_range(ByteRange range, Window&, App& app) override {
        auto state = state_.upgrade();
        if (!state) return std::nullopt;
        const auto& layout = *state->read(app).layout();
        if (!layout.line) return std::nullopt;
        const float start = layout.line->x_for_index(std::min(range.start, layout.line->len()));
        const float end = layout.line->x_for_index(std::min(range.end, layout.line->len()));
        return Bounds{{layout.origin.x + start, layout.origin.y},
                      {std::max(end - start, 1.0f), layout.line_height}};
    }

private:
    WeakEntity<InputState> state_;
};

}  // namespace

Canvas input_text(Entity<InputState> state) {
    auto prepaint = [state](Bounds bounds, Window& window, App& app) -> std::any {
        const InputState& input = state.read(app);
        const ThemeColors& colors = theme(app).colors;
        const bool empty = input.text().empty();
        const std::string& shown = empty ? input.placeholder() : input.text();
        TextStyle style = window.text_style();
        style.color = empty ? colors.muted_foreground : style.color;
        const float rem = window.rem_size();
        const TextRun run = style.run(shown.size());
        // An empty string is shaped with no runs at all rather than with one run of length zero.
        auto line = window.text_system().shape_line(
            shown, style.font_size_pixels(rem),
            shown.empty() ? std::span<const TextRun>() : std::span<const TextRun>(&run, 1));
        InputState::Layout& layout = *input.layout();
        layout.line = line ? std::optional<ShapedLine>(std::move(*line)) : std::nullopt;
        layout.line_height = style.line_height_pixels(rem);
        // While the placeholder is shown, the shaped line is not the text, so the caret is not
        // looked up in it and stays at 0.
        const float caret_x =
            !empty && layout.line ? layout.line->x_for_index(input.caret()) : 0.0f;
        const float width = bounds.size.width;
        const float text_width = !empty && layout.line ? layout.line->width() : 0.0f;
        // Moves the scroll no further than the caret demands. With width 100 and scroll 0, a caret
        // at 150 raises the scroll to 52 and is drawn at 98; moving it back to 30 lowers the
        // scroll to 30, which puts it at the left edge.
        layout.scroll = std::clamp(layout.scroll, std::max(caret_x - width + 2, 0.0f), caret_x);
        // Stops blank space from staying on the right once text is deleted: with width 100 and
        // text now 120 wide, a scroll of 52 falls to 22. The caret stays in sight, as it never
        // lies beyond the text's end.
        layout.scroll = std::min(layout.scroll, std::max(text_width - width + 2, 0.0f));
        layout.origin = {bounds.left() - layout.scroll,
                         bounds.top() + (bounds.size.height - layout.line_height) / 2};
        // Painted from this copy: another input drawing the same state may change the shared one.
        return std::any(layout);
    };
    auto paint = [state](Bounds bounds, std::any& prepainted, Window& window, App& app) {
        const InputState& input = state.read(app);
        const ThemeColors& colors = theme(app).colors;
        const auto& layout = std::any_cast<const InputState::Layout&>(prepainted);
        const bool focused = input.focus_handle().is_focused(window.focus());
        const bool empty = input.text().empty();
        window.with_content_mask(ContentMask{bounds}, [&] {
            SceneBuilder& scene = window.scene_builder();
            // Turns a byte offset into a window position; it falls back to the line's origin when
            // the placeholder is shown or shaping failed.
            auto x_of = [&](size_t offset) {
                return layout.origin.x +
                       (!empty && layout.line ? layout.line->x_for_index(offset) : 0.0f);
            };
            const ByteRange selection = input.selection();
            // Painted before the text, so that the glyphs lie on top of the selection's fill.
            if (focused && selection.start != selection.end) {
                scene.paint_quad(Quad{
                    .bounds = {{x_of(selection.start), layout.origin.y},
                               {x_of(selection.end) - x_of(selection.start), layout.line_height}},
                    .mask = {},
                    .background = colors.selection,
                    .border_color = {},
                    .border_widths = {},
                    .corner_radii = {}});
            }
            if (layout.line) layout.line->paint(layout.origin, layout.line_height, scene);
            if (auto marked = input.marked_range()) {
                scene.paint_underline(Underline{
                    .origin = {x_of(marked->start), layout.origin.y + layout.line_height - 2},
                    .width = x_of(marked->end) - x_of(marked->start),
                    .thickness = 1,
                    .color = colors.foreground,
                    .wavy = false,
                    .mask = {}});
            }
            // The caret is 1.5 wide, which fits in the 2 that the scroll limits keep free at the
            // right edge.
            if (focused) {
                scene.paint_quad(Quad{
                    .bounds = {{x_of(input.caret()), layout.origin.y}, {1.5f, layout.line_height}},
                    .mask = {},
                    .background = colors.caret,
                    .border_color = {},
                    .border_widths = {},
                    .corner_radii = {}});
            }
        });
        window.handle_input(input.focus_handle(),
                            std::make_shared<StateInputHandler>(state.downgrade()));
    };
    return canvas(prepaint, paint);
}

}  // namespace ui::detail
