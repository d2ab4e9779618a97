// A document window driven as a writer drives it: keys and the pointer sent as the window system
// sends them, each followed by a frame, and what it shows found by accessible role and name or by
// element id.
#pragma once

#include <string>
#include <string_view>

#include "penloft/app/keymap/key_maps.h"
#include "shell_fixture.h"
#include "tests/app/support/qt_input.h"
#include "ui/element/accessibility.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {

class WindowInputTest : public ShellTest {
protected:
    // The program's keys, as start-up binds them.
    void SetUp() override {
        ShellTest::SetUp();
        app().bind_keys(keymap::application_bindings());
    }

    void show(shared::document::OpenDocument document) {
        entry_ = open_window(std::move(document));
        window().record_frames(true);
        frame();
        frame();
    }

    ui::Window& window() { return window_of(*entry_); }
    const shell::Shell& shell() { return shell_of(*entry_); }
    const shell::DocumentWindow& entry() { return *entry_; }
    QWindow& qt_window() { return ui::backend_qt::qt_window_of(window().platform_window()); }
    std::string text() { return text_of(shell().document_view().read(app()).session().document()); }
    bool document_has_keyboard() {
        return shell().document_view().read(app()).focus_handle().is_focused(window().focus());
    }

    void frame() {
        run_events();
        window().draw();
    }
    void press(const Key& key) {
        send_key(qt_window(), key);
        frame();
    }
    void type_keys(std::string_view text) {
        for (char c : text) press(typed(c));
    }
    void move_to(ui::Point point) {
        send_pointer(qt_window(), QEvent::MouseMove, point);
        frame();
    }
    // Moves the pointer there first, as a hand does, then presses and releases `button`.
    void click_at(ui::Point point, Qt::MouseButton button = Qt::LeftButton) {
        move_to(point);
        send_pointer(qt_window(), QEvent::MouseButtonPress, point, button, button);
        send_pointer(qt_window(), QEvent::MouseButtonRelease, point, button);
        frame();
    }

    // The middle of the element `id` in the last frame, or of the accessible node.
    std::optional<ui::Point> middle_of(std::string_view id) {
        const auto bounds = window().frame_record()->bounds_of(std::string(id));
        if (!bounds) return std::nullopt;
        return middle(*bounds);
    }
    const ui::AccessNode* find(ui::AccessRole role, std::string_view name) {
        return ui::find_accessible(window().access_tree(), role, name);
    }
    // Clicks the middle of the accessible node; false when there is none.
    bool click(ui::AccessRole role, std::string_view name, Qt::MouseButton button = Qt::LeftButton) {
        const ui::AccessNode* node = find(role, name);
        if (node == nullptr) return false;
        click_at(middle(node->bounds), button);
        return true;
    }
    // The names of the entries of the open menus, in the order they show.
    std::vector<std::string> menu_entries() {
        std::vector<std::string> names;
        collect(window().access_tree(), ui::AccessRole::menu_item, names);
        return names;
    }

    static ui::Point middle(ui::Bounds bounds) {
        return {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    }

private:
    static void collect(const ui::AccessNode& node, ui::AccessRole role,
                        std::vector<std::string>& into) {
        if (node.accessible.role == ui::AccessRole::menu) {
            for (const ui::AccessNode& child : node.children) {
                if (child.accessible.role == role) into.push_back(child.accessible.name);
            }
        }
        for (const ui::AccessNode& child : node.children) collect(child, role, into);
    }

    std::optional<shell::DocumentWindow> entry_;
};

}  // namespace penloft::app::testing
