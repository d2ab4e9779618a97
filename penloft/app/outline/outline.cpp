// The pane's rows and tree: building them from the shown document, keeping texts in step while
// the writer types, the open flags, the caret row and the past-version mode.
#include "penloft/app/outline/outline.h"

#include <algorithm>

#include "penloft/core/model/tree_queries.h"
#include "penloft/shared/outline/configuration_texts.h"
#include "penloft/shared/outline/refresh_texts.h"
#include "ui/window/window.h"

namespace penloft::app::outline {

Outline::Outline(ui::Entity<DocumentView> view, ui::Entity<ui::TreeState> tree,
                 std::vector<std::string> issues)
    : view_(std::move(view)),
      tree_(std::move(tree)),
      issues_(std::make_shared<const std::vector<std::string>>(std::move(issues))) {}

// The tree's state is made first because the pane holds it and subscribes to it. Both
// subscriptions stand before the first rows are shown. Rows passed in `made` are moved in and
// spare the pane from building them from the document.
ui::Entity<Outline> Outline::create(ui::Entity<DocumentView> view, const core::Document& opening,
                                    ui::App& app,
                                    std::optional<shared::outline::EntriesWithLookups> made) {
    auto tree = app.new_entity<ui::TreeState>([](ui::Context<ui::TreeState>&) {
        return ui::TreeState();
    });
    return app.new_entity<Outline>([&](ui::Context<Outline>& cx) {
        Outline pane(view, tree, shared::outline::configuration_error_text(opening));
        pane.subscriptions_.push_back(cx.template subscribe<canvas::document::ViewChange>(
            view, [](Outline& self, const auto&, const canvas::document::ViewChange& change,
                     ui::Context<Outline>& c) { self.on_view_change(change, c); }));
        pane.subscriptions_.push_back(cx.template subscribe<ui::TreeToggled>(
            tree, [](Outline& self, const auto&, const ui::TreeToggled& toggled,
                     ui::Context<Outline>& c) { self.record_toggle(toggled, c); }));
        if (made) {
            pane.show_rows(std::move(*made), cx);
        } else {
            pane.refresh_rows(cx);
        }
        return pane;
    });
}

// The reference is good only while past_ or the session keeps that document, so callers use it at
// once and do not store it.
const core::Document& Outline::shown_document(ui::App& app) const {
    return past_ ? *past_ : view_.read(app).session().document();
}

// At a past version each call builds the projection anew, so a caller that needs it more than once
// should keep the result.
std::shared_ptr<const core::Projection> Outline::shown_projection(ui::App& app) const {
    if (!past_) return view_.read(app).session().projection();
    return std::make_shared<const core::Projection>(
        core::Projection::build(past_->root, past_->configuration));
}

// Reads parents through rows_view(), so rows_ and lookups_ must already belong together.
void Outline::compute_branch_flags() {
    // A row is a branch when a choice point lies somewhere under it: parents come before their
    // children, so one backward pass carries the flag up.
    const Rows& rows = *rows_;
    branch_.assign(rows.size(), false);
    // With a heading at 0, a list at 1 and a choice point at 2, position 2 flags 1, and then 1
    // flags 0. The choice point itself stays unflagged unless another lies under it.
    for (size_t at = rows.size(); at-- > 0;) {
        const bool own = rows[at].kind.is<EntryKind::Alternative>() || branch_[at];
        if (!own) continue;
        // Only a parent at a smaller position is flagged, as the backward pass still has to visit
        // it to carry the flag on.
        if (const auto parent = rows_view().parent(at); parent && *parent < at) branch_[*parent] = true;
    }
}

void Outline::refresh_rows(ui::Context<Outline>& cx) {
    show_rows(shared::outline::entries_with_lookups(shown_document(cx.app())), cx);
}

// The order matters. Lookups and rows are replaced together before anything reads them as a pair,
// and the node paths, which belonged to the old rows, are dropped. The tree is rebuilt before the
// caret is synced, because the caret's row is searched for among the tree's entries.
void Outline::show_rows(shared::outline::EntriesWithLookups made, ui::Context<Outline>& cx) {
    lookups_ = std::move(made.lookups);
    node_paths_.reset();
    rows_ = std::make_shared<Rows>(std::move(made.entries));
    own_keys_ = std::make_shared<RowOwnKeys>(rows_->size());
    compute_branch_flags();
    // An open name field outlives the rebuild as long as a row with its id still exists.
    if (naming_ && !rows_view().position(naming_->row.view())) naming_.reset();
    rebuild_tree(cx);
    sync_caret_row(cx);
}

bool Outline::is_open(const OutlineEntry& row) const { return outline::is_open(rows_view(), row); }

// The pointer leads into *rows_ and must not be kept across a call that may replace the rows.
const OutlineEntry* Outline::row_by_id(std::string_view id) const {
    const auto at = rows_view().position(id);
    return at ? &(*rows_)[*at] : nullptr;
}

// Works out every row's open flag, then either updates what the list holds in place or hands it a
// new set of items. Call it after any change to rows_, open_ or the carried rows of a drag.
void Outline::rebuild_tree(ui::Context<Outline>& cx) {
    const RowsView view = rows_view();
    open_rows_.clear();
    open_rows_.reserve(view.rows.size());
    for (const OutlineEntry& row : view.rows) open_rows_.push_back(is_open(row));
    std::vector<size_t> carried;
    if (drag_) {
        for (size_t at = 0; at < view.rows.size(); ++at) {
            if (std::ranges::find(drag_->carried, view.rows[at].id) != drag_->carried.end()) {
                carried.push_back(at);
            }
        }
    }
    auto handed = std::make_shared<TreeRows>(rows_, carried);
    // The list keeps the writer's toggles and the selection when nothing it shows has changed.
    const ui::TreeState& shown = tree_.read(cx.app());
    // The list counts items and open_rows_ counts rows. The two numbers can differ, so position()
    // translates between them.
    const auto same_flags = [&] {
        for (size_t item = 0; item < handed->size(); ++item) {
            if (shown.is_expanded(item) != open_rows_[handed->position(item)]) return false;
        }
        return true;
    };
    // The test for equal rows comes first, so the list is asked about its items only when the new
    // ones match them.
    if (tree_rows_ && handed->shows_as(*tree_rows_) && same_flags()) {
        // In place: the list holds these very items.
        *tree_rows_ = std::move(*handed);
        cx.notify();
        return;
    }
    std::vector<bool> expanded(handed->size());
    for (size_t item = 0; item < handed->size(); ++item) {
        expanded[item] = open_rows_[handed->position(item)];
    }
    tree_rows_ = std::move(handed);
    tree_.update(cx.app(), [&](ui::TreeState& tree, ui::Context<ui::TreeState>& tcx) {
        // The selection is kept by id, since the same index may be another row among the new
        // items. The id is copied because set_items replaces the entries it was read from.
        std::optional<std::string> selected;
        if (const auto index = tree.selected_index(); index && *index < tree.entries().size()) {
            selected = std::string(tree.id(tree.entries()[*index]));
        }
        tree.set_items(tree_rows_, std::move(expanded), tcx);
        if (selected) tree.select_id(*selected, tcx);
    });
    cx.notify();
}

// Climbs from the row to its topmost ancestor and marks each one open; the row's own flag stays as
// it is. For row 5 under 3 under 0, it opens 3 and then 0. An unknown id changes nothing.
void Outline::reveal_row(std::string_view id, ui::Context<Outline>& cx) {
    auto at = rows_view().position(id);
    if (!at) return;
    while (const auto parent = rows_view().parent(*at)) {
        // A parent must come before its child. Stopping otherwise means the position falls with
        // each step, so the climb always ends.
        if (*parent >= *at) break;
        open_[(*rows_)[*parent].id] = true;
        at = parent;
    }
    rebuild_tree(cx);
}

void Outline::select_row(std::string_view id, ui::Context<Outline>& cx) {
    tree_.update(cx.app(), [&](ui::TreeState& tree, ui::Context<ui::TreeState>& tcx) {
        tree.select_id(id, tcx);
    });
    cx.notify();
}

// An unknown id is ignored, so no flag is stored for a row that does not exist.
void Outline::set_open(std::string_view id, bool open, ui::Context<Outline>& cx) {
    const OutlineEntry* row = row_by_id(id);
    if (!row) return;
    open_[row->id] = open;
    rebuild_tree(cx);
}

// At a past version there is no caret row, because the session's caret belongs to the present
// document.
void Outline::sync_caret_row(ui::Context<Outline>& cx) {
    std::optional<size_t> caret;
    if (!past_) {
        if (const auto& at = view_.read(cx.app()).session().caret()) {
            caret = lookups_.by_node.find(*rows_, at->node);
        }
    }
    // While the caret stays in the same row the list is not scrolled, so the writer can look
    // elsewhere in the outline.
    if (caret == caret_row_) return;
    caret_row_ = caret;
    if (caret_row_ && *caret_row_ < rows_->size()) {
        // The list scrolls to the row that shows the caret, as the writer moves through the text.
        const SharedText shown = nearest_shown_row(rows_view(), *caret_row_);
        const ui::TreeState& tree = tree_.read(cx.app());
        const auto& entries = tree.entries();
        for (size_t index = 0; index < entries.size(); ++index) {
            if (tree.id(entries[index]) != shown.view()) continue;
            ui::ListScrollHandle scroll = tree.scroll_handle();
            scroll.scroll_to_row(index);
            break;
        }
    }
    cx.notify();
}

// Takes one of three ways: a change that is not to the document only moves the caret row, a change
// without a list of text edits rebuilds all rows, and text edits refresh just the rows they touch.
// At a past version any document change takes the second way.
void Outline::on_view_change(const canvas::document::ViewChange& change,
                             ui::Context<Outline>& cx) {
    const auto* changed = std::get_if<canvas::document::DocumentChanged>(&change);
    if (!changed) {
        sync_caret_row(cx);
        return;
    }
    if (past_ || !changed->batch || !changed->batch->edits) {
        refresh_rows(cx);
        return;
    }
    // Texts only: the rows keep their structure and only the edited rows' texts are read again.
    const core::Document& document = view_.read(cx.app()).session().document();
    // The tree list's hold would make every keystroke copy every row.
    if (tree_rows_) tree_rows_->set_rows(nullptr);
    // With no other holder the rows are changed in place, otherwise a copy is changed and the
    // other holder keeps the old texts. Casting const away is sound because show_rows and this
    // line both create the object as plain Rows.
    auto rows = rows_.use_count() == 1 ? std::const_pointer_cast<Rows>(rows_)
                                       : std::make_shared<Rows>(*rows_);
    if (tree_rows_) tree_rows_->set_rows(rows);
    std::vector<size_t> relabelled;
    core::UlidSet seen;
    for (const core::EditRecord& edit : *changed->batch->edits) {
        // Several edits to one node need a single refresh, as the texts are read from the finished
        // document.
        if (!seen.insert(edit.node).second) continue;
        // An edited node without a row means the rows no longer match the document. The full
        // rebuild replaces whatever this loop has already refreshed.
        if (!lookups_.by_node.contains(*rows, edit.node)) {
            refresh_rows(cx);
            return;
        }
        if (!node_paths_) node_paths_.emplace(document.root);
        for (const size_t index :
             shared::outline::refresh_texts(*rows, lookups_, *node_paths_, document, edit.node))
            relabelled.push_back(index);
    }
    rows_ = std::move(rows);
    for (const size_t index : relabelled) {
        if (index < own_keys_->size()) (*own_keys_)[index].clear();
    }
    if (!relabelled.empty()) relabel_rows(relabelled, cx);
    sync_caret_row(cx);
}

// Open flags, selection and items stay untouched, so this is right only when no row was added,
// removed or moved.
void Outline::relabel_rows(std::span<const size_t> changed, ui::Context<Outline>& cx) {
    if (changed.empty() || !tree_rows_) return;
    // The list reads its labels from the rows, where the edit left the new texts.
    tree_rows_->set_rows(rows_);
    tree_.update(cx.app(), [](ui::TreeState&, ui::Context<ui::TreeState>& tcx) { tcx.notify(); });
    cx.notify();
}

// The list has already opened or closed the row itself, so only the pane's record follows and the
// tree is not rebuilt. The flag is stored first because is_open reads it. Without the update to
// open_rows_, that record would disagree with the list until the next rebuild.
void Outline::record_toggle(const ui::TreeToggled& toggled, ui::Context<Outline>& cx) {
    const OutlineEntry* row = row_by_id(toggled.id);
    if (!row) return;
    open_[row->id] = toggled.expanded;
    if (const auto at = rows_view().position(toggled.id)) open_rows_[*at] = is_open(*row);
    cx.notify();
}

// Being told of the present while already there does nothing. Otherwise past_ is set before the
// refresh, which reads the document through it, and the drag is dropped before too, since
// rebuild_tree would still use its carried rows.
void Outline::take_projection(std::shared_ptr<const core::Document> document,
                              ui::Context<Outline>& cx) {
    if (!document && !past_) return;
    past_ = std::move(document);
    naming_.reset();
    drag_.reset();
    refresh_rows(cx);
}

std::vector<SharedText> Outline::shown_row_ids() const {
    // A named empty vector lets the conditional below yield a reference in both cases, so the
    // carried rows are not copied for it.
    static const std::vector<SharedText> none;
    return outline::shown_row_ids(rows_view(), drag_ ? drag_->carried : none);
}

std::vector<std::pair<std::string, std::string>> Outline::tree_row_ids(ui::App& app) const {
    std::vector<std::pair<std::string, std::string>> ids;
    const ui::TreeState& tree = tree_.read(app);
    for (const ui::TreeEntry& entry : tree.entries()) {
        ids.emplace_back(std::string(tree.id(entry)), tree.label(entry));
    }
    return ids;
}

bool Outline::refused(ui::Context<Outline>& cx) {
    if (!past_) return false;
    cx.emit(OutlineEvent(OutlineNotice{std::string(kReadOnlyNotice)}));
    return true;
}

// Searches markers, then texts, then choice points, and emits one position at most. A node found
// both as a marker and as a text gives the marker's start. A node in none of them emits nothing.
void Outline::emit_position_of(const core::Ulid& node, ui::Context<Outline>& cx) {
    const auto projection = shown_projection(cx.app());
    for (const auto& marker : projection->markers) {
        if (marker.node == node) {
            cx.emit(OutlineEvent(OutlinePosition{marker.global.start}));
            return;
        }
    }
    for (const auto& text : projection->texts) {
        if (text.node == node) {
            cx.emit(OutlineEvent(OutlinePosition{text.global.start}));
            return;
        }
    }
    for (const auto& alt : projection->alts) {
        if (alt.alt == node) {
            cx.emit(OutlineEvent(OutlinePosition{alt.global.start}));
            return;
        }
    }
}

}  // namespace penloft::app::outline
