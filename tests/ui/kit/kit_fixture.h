// A window on the headless platform with the kit set up, and what kit tests send and read: keys
// typed as the keymap names them, and the text a frame painted (the fake text system draws each
// character as a glyph numbered by its code).
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "../element/element_fixture.h"
#include "ui/kit/init.h"
#include "ui/kit/root.h"
#include "ui/kit/theme.h"

namespace ui::testing {

class KitTest : public ElementTest {
protected:
    KitTest() { init(app()); }

    // Sends the key press `keys` ("escape", "shift-tab", "a") as the platform would, and draws
    // the frame it asked for.
    void press(std::string_view keys) {
        auto keystroke = Keystroke::parse(keys);
        ASSERT_TRUE(keystroke.has_value()) << keys;
        send(KeyDown{.key = keystroke->key,
                     .modifiers = keystroke->modifiers,
                     .text = keystroke->key_char.value_or(""),
                     .is_repeat = false});
        redraw_if_asked();
    }
    // Types `text` as one key press that types it, and draws the frame it asked for.
    void type(std::string_view text) {
        send(KeyDown{.key = std::string(text),
                     .modifiers = {},
                     .text = std::string(text),
                     .is_repeat = false});
        redraw_if_asked();
    }
    void click_and_redraw(Point at) {
        click(at);
        redraw_if_asked();
    }

    // A point inside the first glyph of the last frame's run that reads `painted`.
    std::optional<Point> text_at(std::string_view painted) const {
        for (const auto& primitive : app_->find_window(id_)->scene().primitives) {
            const auto* run = std::get_if<GlyphRun>(&primitive);
            if (!run || run->glyphs.size() != painted.size()) continue;
            std::string text;
            for (const auto& glyph : run->glyphs)
                text += static_cast<char>(glyph.glyph);
            if (text != painted) continue;
            const Point origin = run->glyphs.front().position;
            return Point{origin.x + 2, origin.y - 4};
        }
        return std::nullopt;
    }
    void click_text(std::string_view painted) {
        const auto at = text_at(painted);
        ASSERT_TRUE(at.has_value()) << painted << " is not painted in " << painted_text();
        click_and_redraw(*at);
    }

    // The box of the focus ring the last frame drew round the control holding the keyboard.
    std::optional<Bounds> focus_ring() const {
        const Hsla ring = theme(*app_).colors.ring;
        for (const auto& primitive : app_->find_window(id_)->scene().primitives) {
            const auto* quad = std::get_if<Quad>(&primitive);
            if (quad && quad->border_color == ring && quad->border_widths == Edges<float>::all(2) &&
                quad->background.is_transparent()) {
                return quad->bounds;
            }
        }
        return std::nullopt;
    }
    // What the control in the focus ring shows: its first run of text with a glyph inside the
    // ring (other characters than ASCII as "?"), "[icon]" for an icon alone, or "" when no ring
    // is drawn.
    std::string focused_control() const {
        const auto ring = focus_ring();
        if (!ring) return "";
        bool icon = false;
        for (const auto& primitive : app_->find_window(id_)->scene().primitives) {
            if (const auto* svg = std::get_if<SvgPrimitive>(&primitive)) {
                icon |= ring->contains(
                    {svg->bounds.left() + svg->bounds.size.width / 2,
                     svg->bounds.top() + svg->bounds.size.height / 2});
            }
            const auto* run = std::get_if<GlyphRun>(&primitive);
            if (!run || std::ranges::none_of(run->glyphs, [&](const GlyphInstance& glyph) {
                    return ring->contains(glyph.position);
                })) {
                continue;
            }
            std::string text;
            for (const auto& glyph : run->glyphs)
                text += glyph.glyph < 128 ? static_cast<char>(glyph.glyph) : '?';
            return text;
        }
        return icon ? "[icon]" : "?";
    }

    // The text of each glyph run of the last frame, in painting order, joined by "|".
    std::string painted_text() const {
        std::string painted;
        for (const auto& primitive : app_->find_window(id_)->scene().primitives) {
            const auto* run = std::get_if<GlyphRun>(&primitive);
            if (!run) continue;
            if (!painted.empty()) painted += '|';
            for (const auto& glyph : run->glyphs)
                painted += static_cast<char>(glyph.glyph);
        }
        return painted;
    }

    // The nodes with `role` in the last frame's accessible tree under the first node with
    // `within` and `name`, depth first, joined by " ": each its name followed by "=on" or "=off"
    // when checkable, "+" or "-" when it expands, "*" when selected; "?" when no such node.
    std::string accessible_items(AccessRole within, std::string_view name, AccessRole role) {
        const AccessNode* root = find_accessible(platform_window().access_tree(), within, name);
        if (!root) return "?";
        std::string items;
        auto add = [&](const auto& self, const AccessNode& node) -> void {
            if (node.accessible.role == role) {
                const AccessState& state = node.accessible.state;
                if (!items.empty()) items += ' ';
                items += node.accessible.name;
                if (state.checked) items += *state.checked ? "=on" : "=off";
                if (state.expanded) items += *state.expanded ? "+" : "-";
                if (state.selected) items += '*';
            }
            for (const AccessNode& child : node.children)
                self(self, child);
        };
        add(add, *root);
        return items;
    }
};

// A kit window: its root view is a Root around the test's tree.
class RootTest : public KitTest {
protected:
    RootTest() {
        auto opened = app().open_window(
            WindowOptions{.bounds = Bounds{{}, kViewport},
                          .title = "Kit",
                          .app_id = "penloft",
                          .show = false,
                          .focus = false},
            [this](Window& window, App& cx) {
                view_ = cx.new_entity<TreeView>([](Context<TreeView>&) { return TreeView{}; });
                window.set_root(Root::wrap(cx, *view_));
            });
        id_ = *opened;
    }
};

}  // namespace ui::testing
