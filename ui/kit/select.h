// Select: a field showing the chosen one of a few strings; a click opens a searchable list of
// them below it (above, where the window has no room below), where confirming a row chooses it
// (SelectChanged) and Escape or a press outside closes the list. SelectState keeps the choice;
// Select draws it each frame. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/kit/list.h"

namespace ui {

struct SelectChanged {
    size_t index = 0;
};

class SelectState : public EventEmitter<SelectChanged> {
public:
    static Entity<SelectState> make(App& app, std::vector<std::string> items,
                                    std::optional<size_t> selected = std::nullopt);

    std::optional<size_t> selected_index() const { return selected_; }
    // The chosen string, or none.
    const std::string* selected_label(App& app) const;
    bool is_open() const { return open_; }
    // The field's: whoever focuses it gives the select the keyboard.
    const FocusHandle& field_focus() const { return field_focus_; }
    const Entity<List>& list() const { return list_; }

    void set_placeholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
    // Chooses item `index` (which must be one of the select's) from code, or none; no event.
    void set_selected(std::optional<size_t> index, Context<SelectState>& cx);
    const std::string& placeholder() const { return placeholder_; }

    // Opens the list in `window`, with the keyboard in its search line.
    void open(Window& window, Context<SelectState>& cx);
    // Closes the list and gives the keyboard back where it was.
    void close(Context<SelectState>& cx);

private:
    explicit SelectState(Entity<List> list) : list_(std::move(list)) {}

    Entity<List> list_;
    Subscription confirmed_;
    Subscription cancelled_;
    std::optional<size_t> selected_;
    std::string placeholder_;
    bool open_ = false;
    std::optional<WindowId> window_;
    std::optional<FocusId> focus_before_;
    FocusHandle field_focus_ = FocusHandle::create();
};

class Select {
public:
    using RequestLayoutState = std::optional<AnyElement>;
    using PrepaintState = bool;

    Select(ElementId id, Entity<SelectState> state)
        : id_(std::move(id)), state_(std::move(state)) {}

    std::optional<ElementId> id() const { return id_; }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app);
    PrepaintState prepaint(Bounds bounds, RequestLayoutState& field, Window& window, App& app);
    void paint(Bounds bounds, RequestLayoutState& field, PrepaintState&, Window& window, App& app);

private:
    ElementId id_;
    Entity<SelectState> state_;
};

}  // namespace ui
