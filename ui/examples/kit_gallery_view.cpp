/*
 * Builds a window of sample controls from state kept between frames. The constructor creates the
 * entities behind the inputs, list, select, panels and tree once, and render makes a fresh element
 * tree over them: four columns under a title bar. Checkbox and switch handlers reach the view
 * through a weak handle, store the new value and notify, so the next render shows it. The popup
 * menu exists only after make_menu, which the Edit button and show_menu call, and is drawn until
 * dismissed. Given a report, locators record positions in prepaint and reporter writes them in
 * paint.
 */
#include "ui/examples/kit_gallery_view.h"

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/element/canvas.h"
#include "ui/element/div.h"
#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/input/action_registry.h"
#include "ui/input/key_binding.h"
#include "ui/input/keystroke.h"
#include "ui/kit/alert.h"
#include "ui/kit/button.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/icons.h"
#include "ui/kit/input.h"
#include "ui/kit/kbd.h"
#include "ui/kit/link.h"
#include "ui/kit/menu_bar.h"
#include "ui/kit/progress_bar.h"
#include "ui/kit/string_list.h"
#include "ui/kit/switch.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"
#include "ui/kit/tooltip.h"
#include "ui/window/window.h"

namespace examples {
namespace {

using ui::AnyElement;
using ui::Pixels;

// With no fields, the defaulted comparison rests on the base's operator==, which returns true, so
// one Copy equals another. The value bound to a key and the one held by the popup menu therefore
// compare as the same command.
struct Copy : ui::ActionOf<Copy> {
    // The registry finds an action by this name and treats a second registration under the same
    // name as fatal; the prefix keeps it apart from another Copy elsewhere.
    static constexpr std::string_view kName = "kit_gallery::Copy";
    bool operator==(const Copy&) const = default;
};
struct Paste : ui::ActionOf<Paste> {
    static constexpr std::string_view kName = "kit_gallery::Paste";
    bool operator==(const Paste&) const = default;
};

// The heading is already the first child, so whatever a caller chains on with child lands below
// it, ten pixels apart.
ui::Div section(std::string title) {
    return ui::div()
        .flex_col()
        .gap(Pixels{10})
        .child(ui::div().font_weight(600).whitespace_nowrap().child(ui::text(std::move(title))));
}

// The four columns fill the gallery's width exactly: 300 + 250 + 300 + 230 is 1080, three gaps of
// 24 add 72 and the padding on both sides 48, which makes 1200. Widening one column means
// narrowing another or changing kKitGallerySize.
ui::Div column(float width) {
    return ui::div().flex_col().gap(Pixels{22}).w(Pixels{width});
}

// A box over the whole of its parent that tells `report` where the parent lies.
AnyElement locator(const std::shared_ptr<StateReport>& report, std::string name) {
    // The work is done in the prepaint callback, the first one, because the bounds are known by
    // then and the report is written later, in paint. The callback owns copies of the pointer and
    // the name, since it runs after this function has returned.
    return AnyElement(
        ui::canvas(
            [report, name = std::move(name)](ui::Bounds bounds, ui::Window&, ui::App&) {
                // The canvas fills its parent, so its own bounds are the parent's. A parent at
                // left 100, top 50, sized 40 by 30, is stored as "120 65".
                report->set_centre(name, bounds);
                return std::any();
            },
            nullptr)
            .absolute(Pixels{0}, Pixels{0})
            .size_full());
}

// `element`, and when there is a report, a locator of it under `name`.
AnyElement located(AnyElement element, const std::shared_ptr<StateReport>& report,
                   std::string name) {
    // Without a report the element goes back unwrapped, so an ordinary run has neither the extra
    // box nor the canvas in its layout.
    if (!report) return element;
    return AnyElement(ui::div()
                          .with_style([](ui::Style& style) {
                              // The locator is positioned absolutely, and this makes the wrapper
                              // the box it is measured against. Otherwise it could cover some
                              // outer element and report the wrong centre.
                              style.position = ui::Position::Relative;
                          })
                          .child(std::move(element))
                          .child(locator(report, std::move(name))));
}

// The expanded flags decide which rows show at first: "draft" and "frost" are open, "harvest" is
// closed, which gives six rows with "Apples" hidden. The constructor selects "take-2" by its id,
// so that id has to stay here, and its ancestors open, for the selection to be seen.
std::vector<ui::TreeItem> draft_tree() {
    using ui::TreeItem;
    return {TreeItem{.id = "draft",
                     .label = "Orchard draft",
                     .children = {TreeItem{.id = "frost",
                                           .label = "First frost",
                                           .children = {TreeItem{.id = "take-1",
                                                                 .label = "Take 1",
                                                                 .children = {},
                                                                 .expanded = false},
                                                        TreeItem{.id = "take-2",
                                                                 .label = "Take 2",
                                                                 .children = {},
                                                                 .expanded = false}},
                                           .expanded = true},
                                  TreeItem{.id = "harvest",
                                           .label = "Harvest notes",
                                           .children = {TreeItem{.id = "apples",
                                                                 .label = "Apples",
                                                                 .children = {},
                                                                 .expanded = false}},
                                           .expanded = false}},
                     .expanded = true},
            TreeItem{.id = "winter", .label = "Winter", .children = {}, .expanded = false}};
}

// These are objects at namespace scope, so their constructors run when this file's statics are
// initialised and no call from the gallery is needed.
const ui::ActionRegistration<Copy> register_copy;
const ui::ActionRegistration<Paste> register_paste;

}  // namespace

// The context name has to match the one render gives the editor area, or the bindings never apply
// there. The results of make are dereferenced directly, so both keystroke strings must be ones it
// accepts.
void bind_kit_gallery_keys(ui::App& app) {
    app.bind_keys({*ui::KeyBinding::make("secondary-c", std::make_unique<Copy>(), "Editor"),
                   *ui::KeyBinding::make("secondary-v", std::make_unique<Paste>(), "Editor")});
}

// State that must outlast a frame is made here, since render rebuilds the elements each time. The
// dialog's focus handles belong to it too: handles made anew in render would lose the focus at
// every redraw.
KitGallery::KitGallery(ui::App& app, std::shared_ptr<StateReport> report)
    : report_(std::move(report)),
      name_(app.new_entity<ui::InputState>([](ui::Context<ui::InputState>& cx) {
          ui::InputState input;
          // The characters outside ASCII are spelled as UTF-8 bytes. A hex escape swallows any hex
          // digits that follow it, so a letter from a to f straight after one would change the
          // byte; here a space, a "t" or a hyphen ends each sequence.
          input.set_text("Orchard draft \xE2\x80\x94 t\xC3\xAAte-\xC3\xA0-t\xC3\xAAte", cx);
          return input;
      })),
      empty_(app.new_entity<ui::InputState>([](ui::Context<ui::InputState>&) {
          ui::InputState input;
          // Only the placeholder is set, so the input starts without text. This is the input whose
          // text reporter sends out as "search".
          input.set_placeholder("Find in document");
          return input;
      })),
      take_(app.new_entity<ui::InputState>([](ui::Context<ui::InputState>& cx) {
          ui::InputState input;
          input.set_text("Take 2", cx);
          return input;
      })),
      list_(ui::List::make(app, std::make_unique<ui::StringListDelegate>(std::vector<std::string>{
                                    "First frost", "Orchard", "Harvest notes", "Winter"}))),
      font_(ui::SelectState::make(app, {"Serif", "Sans", "Mono"}, 0)),
      panels_(app.new_entity<ui::PanelGroupState>([](ui::Context<ui::PanelGroupState>&) {
          // The panels pair up by position with the three children dialog_column gives the group,
          // so adding or reordering one here needs the same change there. The outer two start at
          // 80, and the middle one states no size of its own.
          ui::PanelGroupState state(ui::Axis::horizontal);
          state.add_panel({.size = 80, .min = 40, .max = std::nullopt});
          state.add_panel({.size = std::nullopt, .min = 40, .max = std::nullopt});
          state.add_panel({.size = 80, .min = 40, .max = std::nullopt});
          return state;
      })),
      tree_(app.new_entity<ui::TreeState>([](ui::Context<ui::TreeState>& cx) {
          ui::TreeState tree;
          // The items go in first, because the selection on the next line names one of them.
          tree.set_items(draft_tree(), cx);
          tree.select_id("take-2", cx);
          return tree;
      })),
      slot_{.id = 0,
            .focus = ui::FocusHandle::create(),
            .cancel_focus = ui::FocusHandle::create(),
            .confirm_focus = ui::FocusHandle::create(),
            .close_focus = ui::FocusHandle::create()} {
    list_.update(app, [](ui::List& list, ui::Context<ui::List>&) {
        // Indexes count from zero, so 1 selects "Orchard". The select made above starts at 0,
        // "Serif".
        list.delegate().set_selected_index(1);
        list.set_max_height(140);
    });
}

AnyElement KitGallery::render(ui::Window& window, ui::Context<KitGallery>& cx) {
    ui::App& app = cx.app();
    // The menu is empty until first opened, and a dismissed one stays in the member. Both tests
    // are needed, and the first keeps the second from dereferencing an empty optional.
    const bool menu_open = menu_ && !menu_->read(app).is_dismissed();
    const ui::ThemeColors& colors = ui::theme(app).colors;
    // The area holding the columns tracks editor_ and carries the "Editor" context, while
    // make_menu names the same handle as its action context. This ties the menu's Copy and Paste
    // to the keys bound for that area.
    return AnyElement(
        ui::div()
            .size_full()
            .flex_col()
            .child(reporter(app, menu_open))
            .child(ui::TitleBar("Kit gallery")
                       .left(AnyElement(ui::icon_button("panes", ui::IconName::Menu)))
                       .child(AnyElement(ui::div()
                                             .text_color(colors.muted_foreground)
                                             .child(ui::text("Orchard draft, 1,204 words"))))
                       .right(AnyElement(
                           ui::Button("share").label("Share").size(ui::ButtonSize::small))))
            .child(ui::div()
                       .flex_grow()
                       .flex_row()
                       .gap(Pixels{24})
                       .p(Pixels{24})
                       .track_focus(editor_)
                       .key_context(ui::KeyContext("Editor"))
                       .child(controls_column(cx))
                       .child(lists_column(window, cx))
                       .child(dialog_column(app))
                       .child(navigation_column(app))));
}

AnyElement KitGallery::controls_column(ui::Context<KitGallery>& cx) {
    // One factory serves all four toggles: it takes a pointer to the bool member to change and
    // returns the click handler for it. The weak handle keeps a handler left in an old element
    // tree from holding the gallery alive.
    auto flip = [self = cx.weak_entity()](bool KitGallery::*field) {
        // Both captures are copies because the handler runs long after flip and this function have
        // returned. The inner lambda may capture by reference, as it is used within the update
        // call.
        return [self, field](bool checked, ui::Window&, ui::App& a) {
            (void)self.update(a, [&](KitGallery& gallery, ui::Context<KitGallery>& gallery_cx) {
                // The control passes its new state and that is stored as it is, not inverted. A
                // click on "Show marks" while marks_ is false brings true; notify then leads to a
                // render in which checked(marks_) draws the tick.
                gallery.*field = checked;
                gallery_cx.notify();
            });
        };
    };
    // Only the toggles have handlers; the buttons are there to be looked at, and their key badges
    // are plain text that binds nothing. The keystrokes for the Kbd samples are dereferenced
    // straight from parse, so their strings must be valid.
    return AnyElement(
        column(300)
            .child(section("Buttons")
                       .child(ui::div()
                                  .flex_row()
                                  .gap(Pixels{8})
                                  .child(ui::Button("primary").label("Save").variant(
                                      ui::ButtonVariant::primary))
                                  .child(ui::Button("secondary").label("Cancel"))
                                  .child(ui::Button("danger").label("Delete").variant(
                                      ui::ButtonVariant::danger)))
                       .child(ui::div()
                                  .flex_row()
                                  .items_center()
                                  .gap(Pixels{8})
                                  .child(ui::Button("badge")
                                             .label("Find")
                                             .icon(ui::IconName::Search)
                                             .key_badge("Ctrl+F"))
                                  .child(ui::Button("off").label("Disabled").disabled(true)))
                       .child(ui::div()
                                  .flex_row()
                                  .items_center()
                                  .gap(Pixels{8})
                                  .child(ui::icon_button("add", ui::IconName::Plus))
                                  .child(ui::icon_button("menu", ui::IconName::Menu).selected(true))
                                  .child(ui::icon_button("close", ui::IconName::Close))))
            .child(section("Toggles")
                       .child(ui::Checkbox("spelling")
                                  .label("Check spelling")
                                  .checked(spelling_)
                                  .on_click(flip(&KitGallery::spelling_)))
                       .child(ui::Checkbox("marks")
                                  .label("Show marks")
                                  .checked(marks_)
                                  .on_click(flip(&KitGallery::marks_)))
                       .child(ui::Switch("outline")
                                  .label("Outline pane")
                                  .checked(outline_)
                                  .on_click(flip(&KitGallery::outline_)))
                       .child(ui::Switch("history")
                                  .label("History pane")
                                  .checked(history_)
                                  .on_click(flip(&KitGallery::history_))))
            .child(section("Keys and tooltip")
                       .child(ui::div()
                                  .flex_row()
                                  .gap(Pixels{6})
                                  .child(ui::Kbd(*ui::Keystroke::parse("secondary-shift-s")))
                                  .child(ui::Kbd(*ui::Keystroke::parse("alt-escape"))))
                       .child(ui::div().flex_row().child(ui::Tooltip("Add Take")
                                                             .key_hint("Ctrl+Enter")
                                                             .detail("A new take of the paragraph"))))
            .child(section("Inputs")
                       .child(ui::Input(name_))
                       .child(located(AnyElement(ui::Input(empty_).prefix(ui::IconName::Search)),
                                      report_, "search_at"))));
}

AnyElement KitGallery::lists_column(ui::Window&, ui::Context<KitGallery>& cx) {
    ui::App& app = cx.app();
    // This must remain the same test as in render, whose result goes to the report, or the report
    // could say "open" for a menu that is not drawn.
    const bool menu_open = menu_ && !menu_->read(app).is_dismissed();
    // Each click builds a new menu and replaces the one held before, even if that was dismissed.
    // The notify is what gets the new menu drawn, since lists_column looks at menu_ only while
    // rendering.
    auto open_menu = [self = cx.weak_entity()](ui::Window& w, ui::App& a) {
        (void)self.update(a, [&](KitGallery& shown, ui::Context<KitGallery>& gallery_cx) {
            shown.make_menu(w, gallery_cx.app());
            gallery_cx.notify();
        });
    };
    // The optional is dereferenced only in the branch where menu_open has proved it full. The
    // empty div in the other branch gives both a value and keeps the number of children the same.
    return AnyElement(
        column(250)
            .child(section("Searchable list")
                       .child(ui::div()
                                  .rounded(Pixels{6})
                                  .border(Pixels{1})
                                  .border_color(ui::theme(app).colors.border)
                                  .child(AnyElement(list_))))
            .child(section("Select").child(ui::Select("font", font_)))
            .child(section("Popup menu")
                       .child(ui::div().flex_row().child(
                           located(AnyElement(ui::Button("edit-menu")
                                                  .label("Edit")
                                                  .size(ui::ButtonSize::small)
                                                  .on_click(open_menu)),
                                   report_, "edit_at")))
                       .child(menu_open ? AnyElement(ui::div().flex_row().child(AnyElement(*menu_)))
                                        : AnyElement(ui::div()))));
}

AnyElement KitGallery::dialog_column(ui::App& app) {
    const ui::ThemeColors& colors = ui::theme(app).colors;
    // Capturing the colours by reference is fine here because the lambda is called only while this
    // function runs and is not stored in an element.
    auto panel = [&colors](std::string name, ui::Hsla fill) {
        return AnyElement(ui::div()
                              .size_full()
                              .p(Pixels{8})
                              .bg(fill)
                              .text_color(colors.muted_foreground)
                              .whitespace_nowrap()
                              .child(ui::text(std::move(name))));
    };
    // The dialog sits in the column like any other element and keeps its focus handles in slot_.
    // Its confirm button has no callback, and its checkbox is passed true on every frame with no
    // handler to change it. The panels come in the order the constructor added them.
    return AnyElement(
        column(300)
            .child(section("Dialog").child(
                ui::Dialog(slot_)
                    .title("Delete Take")
                    .width(Pixels{300})
                    .child(AnyElement(ui::text("Type the take's name to delete it.")))
                    .child(AnyElement(ui::Input(take_)))
                    .child(AnyElement(
                        ui::Checkbox("all").label("Delete its comments too").checked(true)))
                    .cancel("Cancel")
                    .confirm("Delete", nullptr)
                    .danger(true)))
            .child(section("Alert, progress and link")
                       .child(ui::Alert("The settings file has an error on line 4.")
                                  .title("Settings not applied")
                                  .variant(ui::AlertVariant::warning))
                       .child(ui::ProgressBar(62))
                       .child(ui::div().flex_row().child(
                           ui::Link("help", "Open the writing guide"))))
            .child(section("Resizable panels")
                       .child(ui::div().h(Pixels{70}).child(
                           ui::ResizablePanelGroup(panels_)
                               .child(panel("Outline", colors.sidebar_background))
                               .child(panel("Draft", colors.background))
                               .child(panel("History", colors.sidebar_background))))));
}

AnyElement KitGallery::navigation_column(ui::App& app) {
    const ui::ThemeColors& colors = ui::theme(app).colors;
    // Rows wrap at the column's 230 pixels. Nine icons of 16 with eight gaps of 10 take 224; a
    // tenth would need 250.
    ui::Div icons = ui::div().flex_row().flex_wrap().gap(Pixels{10});
    // The std::move is only a cast to reach the chaining call, which adds to icons in place. The
    // object stays whole for the next turn and is really given away only at the end of the
    // function.
    for (ui::IconName name : ui::all_icons())
        std::move(icons).child(ui::icon(name).color(colors.foreground).size(Pixels{16}));
    // Turns a list of labels into a builder for a menu whose entries do nothing when chosen. The
    // builder keeps its own copy of the labels, so it can be called after entries has returned,
    // and more than once.
    auto entries = [](std::vector<std::string> labels) {
        return [labels](ui::PopupMenu menu, ui::Window&, ui::App&) {
            for (const auto& label : labels)
                std::move(menu).entry(label, [](ui::Window&, ui::App&) {});
            return menu;
        };
    };
    return AnyElement(
        column(230)
            .child(section("Menu bar")
                       .child(ui::div().flex_row().child(
                           ui::MenuBar("menu-bar")
                               .menu("File", entries({"New", "Open\xE2\x80\xA6", "Save"}))
                               .menu("Edit", entries({"Undo", "Redo", "Find"}))
                               .menu("View", entries({"Outline", "History"})))))
            .child(section("Tree list")
                       .child(ui::div()
                                  .rounded(Pixels{6})
                                  .border(Pixels{1})
                                  .border_color(colors.border)
                                  .child(ui::TreeList("tree", tree_).max_height(160))))
            .child(section("Icons").child(std::move(icons))));
}

// Writes the report once the frame is laid out and the locators know where they are: all of a
// frame prepaints before any of it paints.
AnyElement KitGallery::reporter(ui::App& app, bool menu_open) {
    // An empty div stands in when there is no report, so render can add the result as a child
    // either way.
    if (!report_) return AnyElement(ui::div());
    // Everything the paint callback needs is captured by value at render time, so the text and
    // menu state belong to the same frame as the centres. Being absolute, the canvas takes no room
    // in the window's column.
    return AnyElement(
        ui::canvas(nullptr, [report = report_, search = empty_.read(app).text(), menu_open](
                                ui::Bounds, std::any&, ui::Window&, ui::App&) {
            // The lines come out in name order: edit_at, menu, search, search_at. With nothing
            // typed, the search line is the name and a space.
            report->set("search", search);
            report->set("menu", menu_open ? "open" : "closed");
            report->write_if_changed();
        }).absolute(Pixels{0}, Pixels{0}));
}

void KitGallery::make_menu(ui::Window& window, ui::App& app) {
    // Positions in this chain matter to show_menu, which opens "Insert" by index, so an entry or
    // separator added before it shifts that number. Each checked call follows the entry it marks,
    // and its value is fixed, not read from marks_.
    menu_ = ui::PopupMenu::make(window, app, [this](ui::PopupMenu menu, ui::Window&, ui::App&) {
        return std::move(menu)
            .action_context(editor_)
            .entry("Copy", Copy{})
            .entry("Paste", Paste{})
            .separator()
            .entry("Show Marks", [](ui::Window&, ui::App&) {})
            .checked(true)
            .entry("Wrap Lines", [](ui::Window&, ui::App&) {})
            .checked(false)
            .submenu("Insert",
                     [](ui::PopupMenu inserted, ui::Window&, ui::App&) {
                         return std::move(inserted)
                             .entry("Comment", [](ui::Window&, ui::App&) {})
                             .entry("Take", [](ui::Window&, ui::App&) {})
                             .entry("Choice Point", [](ui::Window&, ui::App&) {});
                     })
            .separator()
            .disabled_entry("No Guesses Found")
            .entry("Select All", [](ui::Window&, ui::App&) {});
    });
}

void KitGallery::show_menu(ui::Window& window, ui::Context<KitGallery>& cx) {
    // This comes first because it fills menu_, which is dereferenced below.
    make_menu(window, cx.app());
    constexpr size_t kInsert = 5;
    menu_->update(cx.app(), [&](ui::PopupMenu& menu, ui::Context<ui::PopupMenu>& menu_cx) {
        menu.open_submenu(kInsert, true, window, menu_cx);
    });
    // The gallery itself has to render again, as it is the gallery that places the menu in its
    // tree.
    cx.notify();
}

}  // namespace examples
