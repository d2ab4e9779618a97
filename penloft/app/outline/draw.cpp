// The outline pane's element tree: the root with its keys, the structure-issues line, the
// tree list with one row element per shown row, and the drop line of a carried row.
#include <algorithm>
#include <memory>

#include "penloft/app/actions/actions.h"
#include "penloft/app/outline/draw.h"
#include "penloft/app/outline/fit_text.h"
#include "penloft/app/outline/outline.h"
#include "penloft/canvas/list_marker.h"
#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/kit/button.h"
#include "ui/kit/context_menu.h"
#include "ui/kit/icons.h"
#include "ui/kit/input.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltip.h"
#include "ui/window/window.h"

namespace penloft::app::outline {

namespace {

using ui::Pixels;

// What every row of one frame reads, made once per render.
struct Frame {
    // Shared, so the rows stay alive as long as the row callbacks hold this frame, even after the
    // pane has replaced its own.
    std::shared_ptr<const Rows> rows;
    // What the tree list's entries index.
    std::shared_ptr<const TreeRows> tree_rows;
    // Points into the pane itself, so unlike the shared members it is valid only as long as the
    // pane is.
    const shared::outline::Lookups* lookups = nullptr;
    // The pane's, filled in as rows are first keyed.
    std::shared_ptr<RowOwnKeys> own_keys;
    // Indexed by a row's position in `rows`, as `branch` is.
    std::vector<bool> open;
    std::vector<bool> branch;
    std::optional<SharedText> caret_row;
    std::optional<SharedText> hovered;
    std::optional<SharedText> naming;
    // Set together with `naming`; a row shows the field only when both are there and the id is its
    // own.
    std::optional<ui::Entity<ui::InputState>> name_field;
    bool focused = false;
    bool dark = false;
    ui::Hsla foreground;
    // The tree's width in the last frame; 0 before the first.
    float width = 0;
    // What every row's key reads of the frame beside its rows: the width and the theme.
    std::string look;
    // Weak, so callbacks stored in elements do not keep the pane alive.
    ui::WeakEntity<Outline> pane;
};

// The result of the update is dropped, so a callback that fires after the pane has gone passes
// without effect.
template <class F>
void with_pane(const ui::WeakEntity<Outline>& pane, ui::App& app, F f) {
    (void)pane.update(app, [&](Outline& outline, ui::Context<Outline>& cx) { f(outline, cx); });
}

ui::IconName kind_icon(const OutlineEntry& row) {
    if (const auto* heading = row.kind.get<EntryKind::Heading>()) {
        static constexpr ui::IconName kLevels[] = {ui::IconName::Heading1, ui::IconName::Heading2,
                                                   ui::IconName::Heading3, ui::IconName::Heading4,
                                                   ui::IconName::Heading5};
        // Level 1 takes slot 0 and level 5 slot 4; any other level, 0 included, gets the sixth
        // icon.
        return heading->level >= 1 && heading->level <= 5 ? kLevels[heading->level - 1]
                                                          : ui::IconName::Heading6;
    }
    if (const auto* list = row.kind.get<EntryKind::List>()) {
        return list->ordered ? ui::IconName::ListOrdered : ui::IconName::List;
    }
    if (row.kind.is<EntryKind::Alternative>()) return ui::IconName::GitBranch;
    if (const auto* take = row.kind.get<EntryKind::Take>()) {
        return take->in_use ? ui::IconName::CircleDot : ui::IconName::Circle;
    }
    // Paragraphs and list items end here. An item's own row draws its marker instead, so it shows
    // this icon only on the copy carried in a drag.
    return ui::IconName::Pilcrow;
}

// Opacities by use: 'd' for muted text, 'e' for the chevron and branch mark, 'f' for a row's icon
// or marker. Any other letter, such as the 'g' that `row_element` passes for row text, takes the
// default. The dark theme uses the lower value each time.
float alpha_factor(bool dark, char which) {
    switch (which) {
        case 'd': return dark ? 0.4f : 0.55f;
        case 'e': return dark ? 0.3f : 0.4f;
        case 'f': return dark ? 0.35f : 0.45f;
        default: return dark ? 0.6f : 0.7f;
    }
}

ui::AnyElement row_element(const Frame& frame, size_t position, bool selected, bool has_children,
                           ui::Window& window, ui::App& app);

// Goes from the tree entry to its id and from there to the row's position, checking each index on
// the way. None makes `tree_row` draw an empty box and `row_key` give no key.
std::optional<size_t> row_position(const Frame& frame, const ui::TreeEntry& entry) {
    if (!frame.tree_rows || entry.item >= frame.tree_rows->size()) return std::nullopt;
    const auto found = frame.lookups->by_id.find(*frame.rows, frame.tree_rows->id(entry.item));
    if (!found || *found >= frame.rows->size() || *found >= frame.open.size()) return std::nullopt;
    return found;
}

ui::AnyElement tree_row(const std::shared_ptr<const Frame>& frame, const ui::TreeEntry& entry,
                        bool selected, ui::Window& window, ui::App& app) {
    const auto position = row_position(*frame, entry);
    if (!position) return ui::AnyElement(ui::div());
    return row_element(*frame, *position, selected, entry.expandable, window, app);
}

// Appends values to a row's key, each texts' length first so that no two rows' values run
// together into one key.
class KeyWriter {
public:
    KeyWriter& text(std::string_view value) {
        // Without the lengths "ab" then "c" would give the same key as "a" then "bc".
        number(value.size());
        key_.append(value);
        return *this;
    }
    // Appends the value's bytes as they lie in memory. Pass plain numbers and bools only: a
    // struct's padding could differ between equal values, and a pointer would compare addresses
    // instead of contents.
    template <class T>
    KeyWriter& number(T value) {
        key_.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    KeyWriter& colour(const ui::Hsla& value) {
        return number(value.h).number(value.s).number(value.l).number(value.a);
    }
    // Empties the writer, so it can be called only on one that is being given up.
    std::string take() && { return std::move(key_); }

private:
    std::string key_;
};

void write_kind(KeyWriter& key, const EntryKind& kind) {
    // The kind's index goes first, so the same numbers under two kinds still give different keys.
    // A paragraph writes nothing more. A field added to a kind and drawn by `row_element` must be
    // written here too, or a kept row would show the old value.
    key.number(kind.variant().index());
    if (const auto* heading = kind.get<EntryKind::Heading>()) key.number(heading->level);
    if (const auto* list = kind.get<EntryKind::List>()) key.number(list->ordered).number(list->items);
    if (const auto* item = kind.get<EntryKind::Item>()) {
        key.number(item->number).number(item->list_depth).number(item->ordered);
    }
    if (const auto* alternative = kind.get<EntryKind::Alternative>()) {
        key.number(alternative->node.hi).number(alternative->node.lo);
    }
    if (const auto* take = kind.get<EntryKind::Take>()) {
        key.number(take->in_use).number(take->alternative.hi).number(take->alternative.lo);
    }
}

// What `row_element` reads of the row alone and of its place at the top.
std::string own_key(const OutlineEntry& row, size_t position) {
    KeyWriter key;
    key.text(row.id.view()).text(first_text(row).view()).text(second_text(row).view());
    write_kind(key, row.kind);
    key.number(row.depth).number(row.named).number(row.node.hi).number(row.node.lo);
    // Only being first matters, since it decides the separator line. A row that moves from
    // position 5 to 6 keeps the same key.
    key.number(position == 0);
    return std::move(key).take();
}

// All that `row_element` reads of the row and of the frame, so that a row keeps its element
// while they stay the same; none for a row holding a component (the name field, the add-take
// button), which is built anew each frame.
std::optional<std::string> row_key(const Frame& frame, const ui::TreeEntry& entry, bool selected) {
    const auto found = row_position(frame, entry);
    if (!found) return std::nullopt;
    const size_t position = *found;
    const OutlineEntry& row = (*frame.rows)[position];
    const bool hovered = frame.hovered && *frame.hovered == row.id;
    const bool naming = frame.naming && *frame.naming == row.id && frame.name_field;
    // Hover matters to the key only for an alternative, whose row then shows the add-take button.
    // Other rows change their background through the element's hover style and can keep their
    // element.
    if (naming || (hovered && row.kind.is<EntryKind::Alternative>())) return std::nullopt;
    KeyWriter key;
    if (frame.own_keys && position < frame.own_keys->size()) {
        std::string& own = (*frame.own_keys)[position];
        // An empty string means not made yet; a finished key is never empty, since it holds at
        // least the lengths of its texts. Slots go by position, so the list fits only the rows it
        // was made for.
        if (own.empty()) own = own_key(row, position);
        key.text(own);
    } else {
        key.text(own_key(row, position));
    }
    // These values can change while the row itself stays the same, so they are written for each
    // frame and not stored in `own_keys`. Selection and focus count as one value because the ring
    // is drawn only when both hold.
    key.number(entry.expandable)
        .number(static_cast<bool>(frame.open[position]))
        .number(static_cast<bool>(frame.branch[position]))
        .number(frame.caret_row && *frame.caret_row == row.id)
        .number(selected && frame.focused)
        .text(frame.look);
    return std::move(key).take();
}

// Builds a row as a fixed-height box inside a frame that takes the presses, hovers and drags.
// Texts are cut to fit by hand: `room` starts as the free width and shrinks as the count and the
// name take their share, and the second text gets what is left. Whatever is read here from the row
// or the frame must also be part of `row_key`, or a kept row goes stale.
ui::AnyElement row_element(const Frame& frame, size_t position, bool selected, bool has_children,
                           ui::Window& window, ui::App& app) {
    const OutlineEntry& row = (*frame.rows)[position];
    const bool top = row.depth == 0;
    const bool shows_caret = frame.caret_row && *frame.caret_row == row.id;
    const bool hovered = frame.hovered && *frame.hovered == row.id;
    const bool naming = frame.naming && *frame.naming == row.id && frame.name_field;
    const bool open = frame.open[position];
    // Top-level rows and the caret's row are drawn at full strength, the others paler.
    const bool full = top || shows_caret;
    const ui::Hsla fg = frame.foreground;
    const ui::Hsla muted = fg.opacity(alpha_factor(frame.dark, 'd'));
    const float icon_alpha = full ? 1.0f : alpha_factor(frame.dark, 'f');
    // For the width worked out next: with x 20, a tree 300 wide and a chevron, it is 300 - 48 - 16
    // - 24 = 212. The 24 is the chevron's 16 and its margin of 8; the 18 is the branch mark's 12
    // and its margin of 6.
    const float x = indent_x(row.depth);
    // What the texts may take: the row less its indent, padding, chevron and branch mark.
    float room = (frame.width > 0 ? frame.width : 300) - (x + 28) - 16 -
                 (has_children ? 24.0f : 0.0f) - (!open && frame.branch[position] ? 18.0f : 0.0f);

    ui::Div box = ui::div()
                      .flex_row()
                      .items_center()
                      .w(ui::Fraction{1})
                      .h(Pixels{32})
                      .padding({Pixels{0}, Pixels{16}, Pixels{0}, Pixels{x + 28}})
                      .text_size(Pixels{13})
                      .whitespace_nowrap()
                      .overflow_hidden()
                      .text_color(full ? fg : fg.opacity(alpha_factor(frame.dark, 'g')));
    // The caret's row has a fixed tint and gets no hover style, which would replace it with a
    // fainter one.
    if (shows_caret) {
        std::move(box).bg(fg.opacity(0.05f));
    } else {
        std::move(box).hover([hover = fg.opacity(0.03f)](ui::Style& style) { style.background = hover; });
    }
    // One vertical guide for each level above the row: at 20 for level 0, 44 for level 1. They
    // reach from the row's top to its bottom, so guides in neighbouring rows line up, and they
    // darken while the pointer is over the pane.
    for (uint64_t level = 0; level < row.depth; ++level) {
        std::move(box).child(
            ui::div()
                .absolute(Pixels{0}, Pixels{24 * static_cast<float>(level) + 20})
                .with_style([](ui::Style& style) { style.inset.bottom = Pixels{0}; })
                .w(Pixels{1})
                .bg(fg.opacity(0.08f))
                .group_hover("outline-tree", [c = fg.opacity(0.14f)](ui::Style& style) {
                    style.background = c;
                }));
    }
    if (const auto* item = row.kind.get<EntryKind::Item>()) {
        const SharedText marker =
            canvas::list_marker_text({item->number, item->list_depth, item->ordered});
        // The marker's box is 26 wide from x - 6 and so ends at x + 20, the right edge of the
        // icons other rows draw 16 wide at x + 4. Longer numbers grow to the left, and the row's
        // text still begins at x + 28.
        ui::Div mark = ui::div()
                           .absolute(Pixels{0}, Pixels{x - 6})
                           .with_style([](ui::Style& style) { style.inset.bottom = Pixels{0}; })
                           .w(Pixels{26})
                           .flex_row()
                           .items_center()
                           .justify(ui::JustifyContent::End)
                           .text_color(fg.opacity(icon_alpha))
                           .text_size(Pixels{item->ordered ? 12.0f : 15.0f})
                           .child(ui::text(marker.str()));
        // The three units on the right pull a bullet in to end at x + 17, nearer the middle of the
        // icon column.
        if (!item->ordered) std::move(mark).padding({Pixels{0}, Pixels{3}, Pixels{0}, Pixels{0}});
        std::move(box).child(std::move(mark));
    } else {
        // Placed itself, centred in the row's 32, rather than in a box of its own.
        std::move(box).child(ui::icon(kind_icon(row))
                                 .color(fg.opacity(icon_alpha))
                                 .size(Pixels{16})
                                 .absolute(Pixels{8}, Pixels{x + 4}));
    }
    // The name field takes the place of the name, count, chevron and words, and fills the width
    // that is left.
    if (naming) {
        std::move(box).child(ui::div()
                                 .id("outline-name-field")
                                 .flex_grow(1)
                                 .flex_shrink(1)
                                 .flex_basis(Pixels{0})
                                 .min_w(Pixels{0})
                                 .on_mouse_down(ui::MouseButton::left,
                                                [](const ui::MouseDown&, ui::Window& w, ui::App&) {
                                                    // Otherwise the press would reach the row, whose
                                                    // `note_press` ends the naming, and a click inside
                                                    // the field would close it.
                                                    w.stop_propagation();
                                                })
                                 .child(ui::AnyElement(ui::Input(*frame.name_field))));
    } else {
        const auto count = count_label(row);
        // The count is measured before the name, so the name is cut to leave space for it. With
        // room 212 and a count 14 wide, 192 is left; a name 100 wide then leaves 192 - 108 = 84
        // for the words.
        if (count) room -= 6 + fit_text(*count, room, 13, false, window, app).width;
        // The size 13 and `row.named` follow the text size and the italics drawn below, so the
        // measured width fits the drawn one.
        const FittedText fitted = fit_text(first_text(row).view(), room, 13, row.named, window, app);
        const std::string& first = fitted.text;
        room -= fitted.width + 8;
        ui::Div name = ui::div().min_w(Pixels{0}).overflow_hidden();
        if (row.named) {
            std::move(name).italic().flex_shrink(0).child(ui::text(first));
        } else if (!first.empty()) {
            std::move(name).child(ui::text(first));
        } else {
            // A row with neither name nor text shows a muted "empty" instead of a blank line.
            std::move(name).italic().flex_shrink(0).text_color(muted).child(ui::text("empty"));
        }
        std::move(box).child(std::move(name));
        if (count) {
            // The huge shrink factor makes the count give way long before the name when the line
            // is too narrow.
            std::move(box).child(ui::div()
                                     .flex_shrink(10000)
                                     .min_w(Pixels{0})
                                     .overflow_hidden()
                                     .margin({Pixels{0}, Pixels{0}, Pixels{0}, Pixels{6}})
                                     .text_color(muted)
                                     .child(ui::text(*count)));
        }
        // Shown only while the row is closed; the same condition reserves its 18 units in `room`.
        if (!open && frame.branch[position]) {
            std::move(box).child(ui::div()
                                     .flex_shrink(0)
                                     .margin({Pixels{0}, Pixels{0}, Pixels{0}, Pixels{6}})
                                     .child(ui::icon(ui::IconName::GitBranch)
                                                .color(fg.opacity(alpha_factor(frame.dark, 'e')))
                                                .size(Pixels{12})));
        }
        if (has_children) {
            // Copies for the handler, which runs after this function has returned.
            const ui::WeakEntity<Outline> owner = frame.pane;
            const SharedText toggled = row.id;
            // A press on the chevron opens or closes the row and goes no further.
            std::move(box).child(
                ui::div()
                    .id("disclosure")
                    .accessible(ui::AccessRole::button, open ? "Collapse" : "Expand")
                    .on_mouse_down(ui::MouseButton::left,
                                   [owner, toggled, open](const ui::MouseDown&, ui::Window& w,
                                                          ui::App& a) {
                                       // Without this the press would also reach the row's
                                       // handler, which could activate the row and move the caret.
                                       w.stop_propagation();
                                       with_pane(owner, a, [&](Outline& o, ui::Context<Outline>& c) {
                                           // Sets the opposite of what was drawn. That holds for a
                                           // kept element too, because the open flag is part of
                                           // the row's key.
                                           o.set_open(toggled.view(), !open, c);
                                       });
                                   })
                    .size(Pixels{16})
                    .flex_shrink(0)
                    .margin({Pixels{0}, Pixels{0}, Pixels{0}, Pixels{8}})
                    .child(ui::icon(open ? ui::IconName::ChevronDown : ui::IconName::ChevronRight)
                               .color(fg.opacity(alpha_factor(frame.dark, 'e')))
                               .size(Pixels{16})));
        }
        // Gets the width left after the name, the count and the margins, so this text is the first
        // to be cut.
        std::string words = fit_text(second_text(row).view(), room, 13, false, window, app).text;
        ui::Div words_box = ui::div()
                                .flex_grow(1)
                                .flex_shrink(1)
                                .flex_basis(Pixels{0})
                                .min_w(Pixels{0})
                                .overflow_hidden()
                                .text_color(muted);
        // A named row keeps its name in the first place, so the note that it has no text goes here
        // instead.
        if (row.named && words.empty()) {
            words = "empty";
            std::move(words_box).italic();
        }
        if (!words.empty()) {
            std::move(words_box)
                .margin({Pixels{0}, Pixels{0}, Pixels{0}, Pixels{8}})
                .child(ui::text(std::move(words)));
        }
        const auto* alternative = row.kind.get<EntryKind::Alternative>();
        const bool adds_take = alternative && hovered;
        // An empty box only pushes what follows it to the end.
        if (!words.empty() || adds_take) std::move(box).child(std::move(words_box));
        if (adds_take) {
            // Copied, since the click comes after this call and `alternative` points into the
            // rows.
            const core::Ulid node = alternative->node;
            // The negative right margin lets the button reach 8 units into the row's right padding
            // of 16.
            std::move(box).child(
                ui::div()
                    .id("outline-add-take")
                    .flex_shrink(0)
                    .margin({Pixels{0}, Pixels{-8}, Pixels{0}, Pixels{8}})
                    .on_mouse_down(ui::MouseButton::left,
                                   [](const ui::MouseDown&, ui::Window& w, ui::App&) {
                                       // Keeps the press from the row, which would otherwise
                                       // activate the alternative while the writer only wants a
                                       // new take.
                                       w.stop_propagation();
                                   })
                    .child(ui::AnyElement(
                        ui::icon_button("add-" + node.to_string(), ui::IconName::Plus)
                            .tooltip([](ui::Window&, ui::App&) {
                                return ui::AnyElement(ui::Tooltip("Add Take"));
                            })
                            .on_click([pane = frame.pane, node](ui::Window&, ui::App& a) {
                                with_pane(pane, a, [&](Outline& outline, ui::Context<Outline>& cx) {
                                    // `add_take` checks for itself whether edits are refused, so
                                    // the button needs no state of its own.
                                    outline.add_take(node, cx);
                                });
                            }))));
        }
    }
    // The ring lies over the row, pinned to all four sides, so selecting a row does not shift its
    // contents.
    if (selected && frame.focused) {
        std::move(box).child(ui::div()
                                 .absolute(Pixels{0}, Pixels{0})
                                 .with_style([](ui::Style& style) {
                                     style.inset.right = Pixels{0};
                                     style.inset.bottom = Pixels{0};
                                 })
                                 .border(Pixels{1})
                                 .border_color(ui::theme(app).colors.ring));
    }

    // Each row has the top border, transparent unless the row is at the top level and not the
    // first. The heights stay equal, which the `kRowPitch` arithmetic of dragging and hit testing
    // relies on.
    const bool separated = top && position != 0;
    const ui::WeakEntity<Outline> pane = frame.pane;
    const SharedText row_id = row.id;
    const bool is_take = row.kind.is<EntryKind::Take>();
    const auto* take = row.kind.get<EntryKind::Take>();
    // For other kinds this stays a default value, which the press handler does not use because it
    // tests `is_take` first.
    const NameTarget take_target =
        take ? NameTarget{true, take->alternative, row.node} : NameTarget{};
    ui::Div row_frame =
        ui::div()
            .id(row.id.str())
            .w(ui::Fraction{1})
            .h(Pixels{kRowPitch})
            .with_style([](ui::Style& style) { style.border_widths.top = Pixels{1}; })
            .border_color(separated ? fg.opacity(0.08f) : fg.opacity(0))
            .on_hover([pane, row_id](bool over, ui::Window&, ui::App& a) {
                with_pane(pane, a, [&](Outline& outline, ui::Context<Outline>& cx) {
                    outline.set_hovered(row_id.view(), over, cx);
                });
            })
            .on_mouse_down(ui::MouseButton::left, [pane, row_id, is_take, take_target, has_children,
                                                   open](const ui::MouseDown& down, ui::Window& w,
                                                         ui::App& a) {
                with_pane(pane, a, [&](Outline& outline, ui::Context<Outline>& cx) {
                    // Must come before the rest: it ends a naming in progress and records the open
                    // flag that a drag starting from this press will restore.
                    outline.note_press(row_id.view(), w, cx);
                    // The first press of a double click has a count of 1 and so activates the
                    // take; the second starts naming it.
                    if (is_take && down.click_count >= 2) {
                        outline.start_naming(take_target, w, cx);
                        // The pane around the row would take the keyboard back from the field.
                        w.prevent_default();
                        return;
                    }
                    // An open row with children only takes the press and the keyboard focus. A
                    // closed or childless row is activated, which moves the caret or selects the
                    // take.
                    if (!(has_children && open)) outline.activate_row(row_id.view(), w, cx);
                });
            })
            .child(std::move(box));
    // Rows without a block kind get no drag handler; `begin_drag` turns them away as well.
    if (block_kind(row)) {
        const uint64_t depth = row.depth;
        const ui::IconName icon = kind_icon(row);
        // Cut only when a drag starts, not for every row of every frame.
        const SharedText text = first_text(row);
        const bool named = row.named;
        // The payload names its pane as well as its row, so that another outline's drag and drop
        // handlers can tell it is not theirs.
        std::move(row_frame).on_drag(
            DraggedRow{row.id, pane.id().value},
            [pane, depth, icon, text, named](const DraggedRow& dragged, ui::Window& w, ui::App& a) {
                // The label on the carried copy: the row's first text cut by `cut_to` with a limit
                // of 80, or "empty" if it has neither text nor name.
                std::string label =
                    text.empty() && !named ? std::string("empty") : cut_to(text.view(), 80);
                // Stays false if the pane has gone or `begin_drag` refuses, and the carried copy
                // then draws nothing.
                bool started = false;
                with_pane(pane, a, [&](Outline& outline, ui::Context<Outline>& cx) {
                    const ui::Bounds area = outline.tree().read(a).list_area();
                    // How far right of the row's indent it was grabbed. With the list's left at
                    // 10, an indent of 24 and the pointer at 94 this is 60; moved to 118,
                    // `drag_move` gets 118 - 10 - 60 = 48, which is 24 deeper than at the start.
                    const float grab = w.mouse_position().x - area.left() - indent_x(depth);
                    started = outline.begin_drag(dragged.row.view(), grab, cx);
                });
                return a.new_entity<Carried>([&](ui::Context<Carried>&) {
                    return Carried{label, icon, started};
                });
            });
    }
    return ui::AnyElement(std::move(row_frame));
}

// The menu of the row under the pointer, made when the writer asks for it rather than for every
// row of every frame.
ui::PopupMenu row_menu(const ui::WeakEntity<Outline>& pane, ui::PopupMenu menu, ui::Window& window,
                       ui::App& app) {
    std::vector<MenuEntry> entries;
    if (const auto shown = pane.upgrade()) {
        const Outline& outline = shown->read(app);
        // The pointer is read now, while the menu is being built. Off the rows there are no
        // entries and the menu comes back as it was given.
        if (const auto position = outline.row_at(window.mouse_position(), app)) {
            entries = context_menu_entries((*outline.rows())[*position]);
        }
    }
    for (const MenuEntry& entry : entries) {
        // The entry is copied into the handler, because `entries` is gone by the time one is
        // chosen.
        std::move(menu).entry(menu_label(entry), [pane, entry](ui::Window& w, ui::App& a) {
            with_pane(pane, a, [&](Outline& outline, ui::Context<Outline>& cx) {
                outline.run_menu_entry(entry, w, cx);
            });
        });
    }
    return menu;
}

}  // namespace

ui::AnyElement Carried::render(ui::Window&, ui::Context<Carried>& cx) {
    // A refused drag still has a carried entity in the kit, so it is drawn as an empty box.
    if (!started) return ui::AnyElement(ui::div());
    const ui::Theme& theme = ui::theme(cx.app());
    return ui::AnyElement(
        ui::div()
            .id("outline-drag-copy")
            .flex_row()
            .items_center()
            .h(Pixels{32})
            .padding({Pixels{0}, Pixels{8}, Pixels{0}, Pixels{8}})
            .gap(Pixels{4})
            .rounded(Pixels{4})
            .bg(theme.colors.popover_background)
            .text_color(theme.colors.popover_foreground)
            .text_size(Pixels{13})
            .whitespace_nowrap()
            .shadow({ui::BoxShadow{.color = ui::Hsla{0, 0, 0, 0.1f},
                                   .offset = {0, 4},
                                   .blur_radius = 6,
                                   .spread_radius = -1},
                     ui::BoxShadow{.color = ui::Hsla{0, 0, 0, 0.1f},
                                   .offset = {0, 2},
                                   .blur_radius = 4,
                                   .spread_radius = -2}})
            .child(ui::icon(icon).color(theme.colors.popover_foreground).size(Pixels{16}))
            .child(ui::text(text)));
}

// Singular for exactly 1. `render` does not call this for 0, as it leaves out the whole line when
// there are no issues.
std::string issues_label(size_t count) {
    if (count == 1) return "⚠ 1 invariant issue";
    return "⚠ " + std::to_string(count) + " invariant issues";
}

// Gathers what the rows need into one shared Frame, then builds the element tree from the inside
// out: tree list, context menu, drag area with its drop line, and the root that holds the keys.
// Rows are made by callbacks that read the frame, not the pane, so one pass draws them from the
// same state.
ui::AnyElement Outline::render(ui::Window& window, ui::Context<Outline>& cx) {
    ui::App& app = cx.app();
    const ui::Theme& theme = ui::theme(app);
    const ui::Hsla background = theme.colors.sidebar_background;
    const ui::Hsla foreground = theme.colors.sidebar_foreground;
    // Deferred because ending the drag rebuilds the tree that this pass is about to draw. If it is
    // queued twice, the second call finds `drag_` empty.
    if (drag_ && !window.active_drag_value<DraggedRow>()) {
        // The kit's drag ended where no drop took it.
        cx.defer([](Outline& outline, ui::Context<Outline>& c) { outline.end_drag_outside(c); });
    }

    auto frame = std::make_shared<Frame>();
    frame->rows = rows_;
    frame->tree_rows = tree_rows_;
    frame->lookups = &lookups_;
    frame->own_keys = own_keys_;
    // Copied, while the rows are shared: a flag that changes after this shows in the next frame.
    frame->open = open_rows_;
    frame->branch = branch_;
    // The caret's row may be hidden under a closed one, so the nearest shown row carries the mark.
    // The bound guards against an index beyond the present rows.
    if (caret_row_ && *caret_row_ < rows_->size()) {
        frame->caret_row = nearest_shown_row(rows_view(), *caret_row_);
    }
    frame->hovered = hovered_;
    if (naming_) {
        frame->naming = naming_->row;
        frame->name_field = naming_->field;
    }
    frame->focused = focus_.is_focused(window.focus());
    frame->dark = theme.is_dark();
    frame->foreground = foreground;
    // Known only from the last layout. It is 0 in the first frame, where `row_element` reckons
    // with 300 instead.
    frame->width = tree_.read(app).list_area().size.width;
    // Holds whatever changes the look of all rows at once. The ring colour and the font are here
    // because rows read them from the theme, the font through the measured widths. Another theme
    // value used in `row_element` must be added, or kept rows would go on showing the old theme.
    KeyWriter look;
    look.number(frame->width)
        .number(frame->dark)
        .colour(foreground)
        .colour(theme.colors.ring)
        .text(theme.font_family);
    frame->look = std::move(look).take();
    frame->pane = cx.weak_entity();

    const ui::WeakEntity<Outline> pane = cx.weak_entity();
    ui::Div tree_area =
        ui::div()
            .id("outline-tree")
            .size_full()
            .flex_col()
            .on_mouse_move([pane](const ui::MouseMove& move, ui::Window& w, ui::App& a) {
                const DraggedRow* dragged = w.active_drag_value<DraggedRow>();
                // Drags that started in another outline are ignored here, and again on the drop.
                if (!dragged || dragged->pane != pane.id().value) return;
                with_pane(pane, a, [&](Outline& outline, ui::Context<Outline>& c) {
                    // The tree list fills the tree area, so both share their top.
                    const float top = outline.tree().read(a).list_area().top();
                    outline.drag_move(move.position, top, a, c);
                });
            })
            .on_drop<DraggedRow>([pane](const DraggedRow& dragged, ui::Window& w, ui::App& a) {
                if (dragged.pane != pane.id().value) return;
                with_pane(pane, a, [&](Outline& outline, ui::Context<Outline>& c) {
                    // The drop takes no position: it uses the target that the last `drag_move`
                    // chose.
                    outline.drop(w, c);
                });
            })
            .child(ui::AnyElement(
                ui::ContextMenu(
                    "outline-tree-list",
                    ui::AnyElement(ui::TreeList("outline-tree-list", tree_)
                                       .accessible_name("Outline")
                                       .whole_rows(
                                           [frame](const ui::TreeEntry& entry, bool selected,
                                                   ui::Window& w, ui::App& a) {
                                               return tree_row(frame, entry, selected, w, a);
                                           },
                                           kRowPitch)
                                       .keep_rows([frame](const ui::TreeEntry& entry, bool selected,
                                                          ui::Window&, ui::App&) {
                                           // While the key stays the same the list keeps the
                                           // element together with its handlers, so values those
                                           // handlers captured, such as the node and the open
                                           // flag, have to be in the key as well.
                                           return row_key(*frame, entry, selected);
                                       })),
                    [pane](ui::PopupMenu menu, ui::Window& w, ui::App& a) {
                        return row_menu(pane, std::move(menu), w, a);
                    })
                    .size_full()));
    // The target is an index into the places, hence the bound. The line is 2 high and drawn 1
    // above the gap, so it sits centred on it, and its left end at the place's indent shows the
    // depth at which the block would land.
    if (drag_ && drag_->target && *drag_->target < drag_->places.size()) {
        std::move(tree_area).child(
            ui::div()
                .id("outline-drop-line")
                .absolute(Pixels{drag_->drop_line_y - 1},
                          Pixels{indent_x(drag_->places[*drag_->target].depth)})
                .with_style([](ui::Style& style) { style.inset.right = Pixels{0}; })
                .h(Pixels{2})
                .rounded(Pixels{9999})
                .bg(foreground));
    }

    // The root tracks the pane's focus and has the key context, so the actions below reach it
    // while the pane has the keyboard. The handlers hold only the weak pane.
    ui::Div root =
        ui::div()
            .id("outline")
            .flex_col()
            .key_context(ui::KeyContext("Outline"))
            .track_focus(focus_)
            .size_full()
            .bg(background)
            .text_color(foreground)
            .group("outline-tree")
            .on_action<SelectDown>([pane](const SelectDown&, ui::Window&, ui::App& a) {
                with_pane(pane, a, [](Outline& o, ui::Context<Outline>& c) { o.select_down(c); });
            })
            .on_action<SelectUp>([pane](const SelectUp&, ui::Window&, ui::App& a) {
                with_pane(pane, a, [](Outline& o, ui::Context<Outline>& c) { o.select_up(c); });
            })
            .on_action<SelectLeft>([pane](const SelectLeft&, ui::Window&, ui::App& a) {
                with_pane(pane, a, [](Outline& o, ui::Context<Outline>& c) { o.select_left(c); });
            })
            .on_action<SelectRight>([pane](const SelectRight&, ui::Window&, ui::App& a) {
                with_pane(pane, a, [](Outline& o, ui::Context<Outline>& c) { o.select_right(c); });
            })
            .on_action<ActivateRow>([pane](const ActivateRow&, ui::Window& w, ui::App& a) {
                with_pane(pane, a,
                          [&](Outline& o, ui::Context<Outline>& c) { o.activate_selected(w, c); });
            })
            .on_action<ActivateInPlace>([pane](const ActivateInPlace&, ui::DispatchContext& d,
                                               ui::Window&, ui::App& a) {
                with_pane(pane, a, [&](Outline& o, ui::Context<Outline>& c) {
                    // During naming the key is passed on instead of being used up here.
                    if (!o.activate_in_place(c)) d.propagate();
                });
            })
            .on_action<FocusPenloft>([pane](const FocusPenloft&, ui::DispatchContext& d,
                                            ui::Window&, ui::App& a) {
                with_pane(pane, a, [&](Outline& o, ui::Context<Outline>& c) {
                    // During naming this action only drops the name being typed and goes no
                    // further; otherwise it passes on to whoever handles it outside the pane.
                    if (o.naming()) {
                        o.drop_naming(c);
                    } else {
                        d.propagate();
                    }
                });
            });
    if (!issues_->empty()) {
        std::string joined;
        // One issue to a line, without a line break at the end: "a" and "b" give "a\nb". The
        // tooltip keeps its own copy of the text.
        for (const std::string& issue : *issues_) joined += (joined.empty() ? "" : "\n") + issue;
        std::move(root).child(
            ui::div()
                .id("structure-issues")
                .flex_shrink(0)
                .padding({ui::Rems{0.25f}, Pixels{8}, ui::Rems{0.25f}, Pixels{8}})
                .with_style([](ui::Style& style) { style.border_widths.bottom = Pixels{1}; })
                .border_color(foreground.opacity(0.08f))
                .text_size(ui::Rems{0.75f})
                .text_color(theme.colors.warning)
                .tooltip([joined](ui::Window&, ui::App&) {
                    return ui::AnyElement(ui::Tooltip(joined));
                })
                .child(ui::text(issues_label(issues_->size()))));
    }
    // Takes the height the issues line leaves. The zero basis and minimum let it become smaller
    // than its rows, so a long outline does not push the pane beyond its size.
    std::move(root).child(ui::div()
                              .flex_grow(1)
                              .flex_shrink(1)
                              .flex_basis(Pixels{0})
                              .min_h(Pixels{0})
                              .child(ui::AnyElement(std::move(tree_area))));
    return ui::AnyElement(std::move(root));
}

}  // namespace penloft::app::outline
