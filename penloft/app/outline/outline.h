// Outline: the outline pane of a document window. It shows the document's headings,
// paragraphs, lists, list items, choice points and takes as rows of the kit's tree list, keeps
// which rows are open, follows the document view's caret and edits (texts only in place while
// the writer types), and changes the document only through the document view: activating rows,
// its context menu, naming takes and dragging rows. At a past version it reads the document the
// window hands it, and every edit is refused with a notice. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "penloft/app/outline/drop_places.h"
#include "penloft/app/outline/menu_entries.h"
#include "penloft/app/outline/rows.h"
#include "penloft/app/outline/tree_rows.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/node_paths.h"
#include "ui/core/app.h"
#include "ui/input/focus.h"
#include "ui/kit/input_state.h"
#include "ui/kit/tree_list.h"

namespace penloft::app::outline {

inline constexpr std::string_view kReadOnlyNotice = "the penloft at a past version is read only";

// What the pane asks of its window: a notice to show, or (at a past version) the character
// offset of the shown text to scroll the past-version view to.
struct OutlineNotice {
    std::string text;
    bool operator==(const OutlineNotice&) const = default;
};
struct OutlinePosition {
    uint64_t offset = 0;
    bool operator==(const OutlinePosition&) const = default;
};
using OutlineEvent = std::variant<OutlineNotice, OutlinePosition>;

// What the kit carries under the pointer while a row is dragged.
struct DraggedRow {
    SharedText row;
    uint64_t pane = 0;
};

struct DragState {
    std::optional<size_t> target;
    std::vector<SharedText> carried;
    std::vector<DropPlace> places;
    SharedText carried_row;
    // The pointer's offset inside the pressed row, less the row's indent.
    float grab_offset = 0;
    // From the top of the tree area.
    float drop_line_y = 0;
    // The carried row's stored open flag before the press: none when it had none.
    std::optional<bool> open_before;
};

// For each row, by position, the part of its drawn row's key read from the row alone; empty
// until the row is first keyed. Rows made anew start anew; a row whose texts change is keyed again.
using RowOwnKeys = std::vector<std::string>;

struct NamingState {
    NameTarget target;
    ui::Entity<ui::InputState> field;
    ui::Subscription subscription;
    SharedText row;
};

class Outline : public ui::EventEmitter<OutlineEvent> {
public:
    using DocumentView = canvas::document::DocumentView;

    // Subscribes to the view's changes; `opening` is the document the window opened, whose
    // configuration problems the pane shows for its whole life; `made`, when given, holds its
    // rows, made already.
    static ui::Entity<Outline> create(
        ui::Entity<DocumentView> view, const core::Document& opening, ui::App& app,
        std::optional<shared::outline::EntriesWithLookups> made = std::nullopt);

    // --- Rows and tree ---
    void refresh_rows(ui::Context<Outline>& cx);
    void show_rows(shared::outline::EntriesWithLookups made, ui::Context<Outline>& cx);
    void rebuild_tree(ui::Context<Outline>& cx);
    // After an edit of texts only: the new labels of the rows at `changed`, and nothing else of
    // the tree, so that a keystroke costs the rows it touched rather than the whole outline.
    void relabel_rows(std::span<const size_t> changed, ui::Context<Outline>& cx);
    bool is_open(const OutlineEntry& row) const;
    const OutlineEntry* row_by_id(std::string_view id) const;
    void reveal_row(std::string_view id, ui::Context<Outline>& cx);
    void select_row(std::string_view id, ui::Context<Outline>& cx);
    void set_open(std::string_view id, bool open, ui::Context<Outline>& cx);
    // A document at a past version, or none back at the present.
    void take_projection(std::shared_ptr<const core::Document> document, ui::Context<Outline>& cx);
    bool at_past_version() const { return past_ != nullptr; }
    std::vector<SharedText> shown_row_ids() const;
    // The (id, label) of every row the tree list shows, in order.
    std::vector<std::pair<std::string, std::string>> tree_row_ids(ui::App& app) const;

    // --- Keys and activation ---
    void select_down(ui::Context<Outline>& cx);
    void select_up(ui::Context<Outline>& cx);
    void select_left(ui::Context<Outline>& cx);
    void select_right(ui::Context<Outline>& cx);
    void activate_selected(ui::Window& window, ui::Context<Outline>& cx);
    // False when the keystroke should go on (a name field is open).
    bool activate_in_place(ui::Context<Outline>& cx);
    void collapse_all(ui::Context<Outline>& cx);
    void expand_all(ui::Context<Outline>& cx);
    void activate_row(std::string_view id, ui::Window& window, ui::Context<Outline>& cx);
    void go_to_node(const core::Ulid& node, ui::Window& window, ui::Context<Outline>& cx);
    void add_take(const core::Ulid& alternative, ui::Context<Outline>& cx);
    void apply_name(const NameTarget& target, std::optional<std::string> name,
                    ui::Context<Outline>& cx);
    const OutlineEntry* selected_row(ui::App& app) const;

    // --- Context menu ---
    void run_menu_entry(const MenuEntry& entry, ui::Window& window, ui::Context<Outline>& cx);

    // --- Naming takes ---
    void start_naming(const NameTarget& target, ui::Window& window, ui::Context<Outline>& cx);
    // Closes the field; applies `name` (none removes the name) unless `apply` is false.
    void finish_naming(std::optional<std::string> name, ui::Context<Outline>& cx);
    void drop_naming(ui::Context<Outline>& cx);

    // --- Pointer and drag ---
    // A press on a row: remembers it with its stored open flag and focuses the pane.
    void note_press(std::string_view id, ui::Window& window, ui::Context<Outline>& cx);
    void set_hovered(std::string_view id, bool hovered, ui::Context<Outline>& cx);
    bool begin_drag(std::string_view id, float grab_offset, ui::Context<Outline>& cx);
    // `pointer` in window coordinates; `element_top` is the tree area's top.
    void drag_move(ui::Point pointer, float element_top, ui::App& app, ui::Context<Outline>& cx);
    void drop(ui::Window& window, ui::Context<Outline>& cx);
    void end_drag_outside(ui::Context<Outline>& cx);
    // Where the shown row lies in the window; none when it is not shown.
    std::optional<ui::Bounds> row_place(std::string_view id, ui::App& app) const;
    // The position in `rows()` of the shown row under `point` (window coordinates), as of the
    // last frame; none off the rows.
    std::optional<size_t> row_at(ui::Point point, ui::App& app) const;

    ui::AnyElement render(ui::Window& window, ui::Context<Outline>& cx);

    // --- For the render and the tests ---
    RowsView rows_view() const { return {*rows_, lookups_, open_}; }
    const std::shared_ptr<const Rows>& rows() const { return rows_; }
    const std::vector<bool>& branch_flags() const { return branch_; }
    // Whether each row is open, as `is_open` answers, kept as rows and flags change.
    const std::vector<bool>& open_rows() const { return open_rows_; }
    std::optional<size_t> caret_row() const { return caret_row_; }
    const std::optional<SharedText>& hovered() const { return hovered_; }
    const std::optional<NamingState>& naming() const { return naming_; }
    const std::optional<DragState>& drag() const { return drag_; }
    const std::shared_ptr<const std::vector<std::string>>& issues() const { return issues_; }
    const ui::FocusHandle& focus_handle() const { return focus_; }
    const ui::Entity<ui::TreeState>& tree() const { return tree_; }
    // What the tree list was last handed; none before the first rows.
    const std::shared_ptr<TreeRows>& tree_rows() const { return tree_rows_; }
    const ui::Entity<DocumentView>& view() const { return view_; }

private:
    Outline(ui::Entity<DocumentView> view, ui::Entity<ui::TreeState> tree,
            std::vector<std::string> issues);

    const core::Document& shown_document(ui::App& app) const;
    std::shared_ptr<const core::Projection> shown_projection(ui::App& app) const;
    void on_view_change(const canvas::document::ViewChange& change, ui::Context<Outline>& cx);
    void sync_caret_row(ui::Context<Outline>& cx);
    void record_toggle(const ui::TreeToggled& toggled, ui::Context<Outline>& cx);
    void select_index(size_t index, ui::Context<Outline>& cx);
    const OutlineEntry* row_at_tree_index(size_t index, ui::App& app) const;
    // Emits the read-only notice and answers true at a past version.
    bool refused(ui::Context<Outline>& cx);
    void emit_position_of(const core::Ulid& node, ui::Context<Outline>& cx);
    void restore_open_flag(const SharedText& id, std::optional<bool> flag,
                           ui::Context<Outline>& cx);
    void compute_branch_flags();

    ui::Entity<DocumentView> view_;
    ui::Entity<ui::TreeState> tree_;
    std::vector<ui::Subscription> subscriptions_;
    ui::FocusHandle focus_ = ui::FocusHandle::create();
    std::shared_ptr<const Rows> rows_ = std::make_shared<const Rows>();
    shared::outline::Lookups lookups_;
    std::shared_ptr<RowOwnKeys> own_keys_ = std::make_shared<RowOwnKeys>();
    // Recorded at the first text edit after the rows were taken, which leaves every node where
    // it was; none until then, so that opening a long document does not pay for them.
    std::optional<core::NodePaths> node_paths_;
    std::vector<bool> branch_;
    OpenFlags open_;
    std::vector<bool> open_rows_;
    std::shared_ptr<const std::vector<std::string>> issues_;
    std::optional<size_t> caret_row_;
    std::optional<SharedText> hovered_;
    std::optional<std::pair<SharedText, std::optional<bool>>> pressed_;
    std::optional<NamingState> naming_;
    std::optional<DragState> drag_;
    std::shared_ptr<TreeRows> tree_rows_;
    std::shared_ptr<const core::Document> past_;
};

}  // namespace penloft::app::outline
