/*
 * Keeps the state behind the export pane: an outline of the document with its checked takes, the
 * number of files they give, and the path they will go to. When one of these changes, the count or
 * the path is worked out again and the pane is told to redraw. Outline work is put off while the
 * pane is hidden and caught up in set_shown. export_clicked emits an event instead of running the
 * export itself, cancelling sets a flag in running_, and clicks on check marks are refused while
 * running_ is set.
 */
#include "penloft/app/export_pane/export_pane.h"

#include <thread>
#include <utility>

#include "penloft/app/export_pane/row_stepping.h"
#include "penloft/core/export/free_names.h"
#include "penloft/core/history/versions_numbering.h"
#include "ui/window/dialogs.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::export_pane {

using shared::outline::ExportRow;
using shared::outline::OutlineModel;

// No label, or one that matches neither of the other two, gives Markdown.
ExportFormat format_of_label(const std::string* label) {
    if (label && *label == kFormatLabels[1]) return ExportFormat::PlainText;
    if (label && *label == kFormatLabels[2]) return ExportFormat::Docx;
    return ExportFormat::Markdown;
}

std::string export_button_label(const std::optional<mpz_class>& file_count) {
    if (!file_count) return "Export";
    if (*file_count == 1) return "Export 1 File";
    return "Export " + shared::export_::group_digits(*file_count) + " Files";
}

float progress_percent(uint64_t files_done, const mpz_class& files_total) {
    // The total as its decimal text read back, as a total past any machine word still reads.
    const double total = std::strtod(files_total.get_str().c_str(), nullptr);
    // Keeps a zero total out of the division. 3 of 8 files gives 37.5; a total too large for a
    // double reads as infinity and gives 0.
    if (!(total > 0)) return 0;
    const double percent = static_cast<double>(files_done) / total * 100;
    return static_cast<float>(percent > 100 ? 100 : percent);
}

uint64_t ExportPane::system_worker_count() {
    const unsigned count = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number cannot be told.
    return count == 0 ? 4 : count;
}

ExportPane::ExportPane(ui::Entity<canvas::document::DocumentView> document_view,
                       uint64_t worker_count, std::optional<std::filesystem::path> home,
                       bool shown, ui::Context<ExportPane>& cx)
    : pane_focus_(ui::FocusHandle::create()),
      list_focus_(ui::FocusHandle::create()),
      document_view_(std::move(document_view)),
      format_choice_(ui::SelectState::make(
          cx.app(), {kFormatLabels[0], kFormatLabels[1], kFormatLabels[2]}, 0)),
      worker_count_(worker_count),
      home_(std::move(home)),
      shown_(shown) {
    subscribe_to_document(cx);
    // A pane that starts hidden does not pay for an outline here.
    if (shown_) read_document(cx.app());
}

// Makes a new model instead of rebuilding the old one, so earlier unchecks are dropped; select_all
// relies on that. The two flags record that the outline is current, so set_shown does not repeat
// the work.
void ExportPane::read_document(ui::App& app) {
    model_ = OutlineModel(document(app));
    document_read_ = true;
    behind_document_ = false;
    recount(app);
}

const core::Document& ExportPane::document(ui::App& app) const {
    return document_view_.read(app).session().document();
}

void ExportPane::subscribe_to_document(ui::Context<ExportPane>& cx) {
    // Assigning replaces the subscription to the former view, so document_view_ must already hold
    // the new one when this is called.
    document_subscription_ = cx.template subscribe<canvas::document::ViewChange>(
        document_view_, [](ExportPane& pane, const auto&, const canvas::document::ViewChange& change,
                           ui::Context<ExportPane>& pcx) {
            if (std::holds_alternative<canvas::document::DocumentChanged>(change))
                pane.on_document_event(pcx);
        });
}

void ExportPane::set_document_view(ui::Entity<canvas::document::DocumentView> view,
                                   ui::Context<ExportPane>& cx) {
    document_view_ = std::move(view);
    subscribe_to_document(cx);
    if (shown_) {
        read_document(cx.app());
    } else {
        // The old document's rows would only hold its memory until the pane shows.
        model_ = OutlineModel();
        file_count_.reset();
        // Makes set_shown read the new document in full whatever behind_document_ says, since it
        // tests this flag first.
        document_read_ = false;
    }
    cx.notify();
}

void ExportPane::set_shown(bool shown, ui::Context<ExportPane>& cx) {
    shown_ = shown;
    if (!shown_) return;
    if (!document_read_) {
        read_document(cx.app());
        cx.notify();
    } else if (behind_document_) {
        // shown_ is already true here; otherwise on_document_event would only mark the pane as
        // behind again.
        on_document_event(cx);
    }
}

void ExportPane::on_document_event(ui::Context<ExportPane>& cx) {
    // A whole outline per change is what a hidden pane must not cost while the writer types.
    behind_document_ = !shown_;
    if (behind_document_) return;
    // The rebuild is done on a copy so that old and new rows can be compared. A change that leaves
    // the rows equal then costs no recount and no redraw.
    OutlineModel rebuilt = model_;
    rebuilt.rebuild(document(cx.app()));
    if (rebuilt.rows() == model_.rows()) return;
    model_ = std::move(rebuilt);
    recount(cx.app());
    cx.notify();
}

void ExportPane::recount(ui::App& app) {
    auto shape = core::versions::shape(document(app).root);
    if (!shape) {
        file_count_.reset();
        return;
    }
    file_count_ = core::versions::count_without(*shape, model_.unchecked());
}

void ExportPane::prepare(std::filesystem::path folder, std::string name,
                         ui::Context<ExportPane>& cx) {
    // During a run the outline and the folder stay as they are, while the name and destination
    // below are still replaced.
    if (!running_) {
        read_document(cx.app());
        base_folder_ = std::move(folder);
    }
    export_name_ = std::move(name);
    // Depends on both folder and name, so set_export_name and set_base_folder work it out again
    // too.
    destination_ = core::export_::free_path(base_folder_, export_name_);
    cx.notify();
}

void ExportPane::set_export_name(std::string name, ui::Context<ExportPane>& cx) {
    export_name_ = std::move(name);
    destination_ = core::export_::free_path(base_folder_, export_name_);
    cx.notify();
}

void ExportPane::focus_list(ui::Window& window, ui::Context<ExportPane>& cx) {
    const auto& rows = model_.rows();
    // The remembered row may have left the outline since it was chosen. One that is still there
    // and selectable is kept; otherwise step_row chooses a row with no current one to start from.
    const bool current_shown =
        current_row_ && std::any_of(rows.begin(), rows.end(), [&](const ExportRow& row) {
            return is_selectable(row) && row_key(row) == *current_row_;
        });
    if (!current_shown) current_row_ = export_pane::step_row(rows, std::nullopt, 0);
    list_focus_.focus(window.focus());
    cx.notify();
}

void ExportPane::close_clicked(ui::Context<ExportPane>& cx) {
    if (!running_) {
        // The pane does not hide itself here; shown_ changes when set_shown is called.
        cx.emit(ExportPaneEvent{ExportPaneEvent::Hide{}});
        return;
    }
    running_->cancel_requested = true;
    cx.notify();
}

void ExportPane::select_all(ui::Context<ExportPane>& cx) {
    if (running_ || model_.unchecked().empty()) return;
    read_document(cx.app());
    cx.notify();
}

void ExportPane::export_clicked(ui::Context<ExportPane>& cx) {
    if (running_ || !file_count_) return;
    cx.emit(ExportPaneEvent{ExportPaneEvent::Export{}});
}

void ExportPane::cancel_clicked(ui::Context<ExportPane>& cx) {
    if (!running_ || running_->cancel_requested) return;
    running_->cancel_requested = true;
    cx.notify();
}

void ExportPane::choose_clicked(ui::Context<ExportPane>& cx) {
    ui::Platform* platform = cx.app().platform();
    if (running_ || platform == nullptr) return;
    const ui::PathPromptOptions options{.files = false,
                                        .directories = true,
                                        .multiple = false,
                                        .prompt = "Choose",
                                        .filters = {},
                                        .parent = std::nullopt};
    platform->dialogs().prompt_for_paths(
        options, [self = cx.weak_entity(),
                  app = cx.app().to_async()](std::optional<std::vector<std::string>> paths) {
            // The dialog answers later. No paths means nothing was chosen, and the app or the pane
            // may be gone by then, hence the liveness test and the weak handle.
            if (!paths || paths->empty() || !app.is_alive()) return;
            app.update([&](ui::App& acx) {
                (void)self.update(acx, [&](ExportPane& pane, ui::Context<ExportPane>& pcx) {
                    pane.set_base_folder(std::filesystem::path(paths->front()), pcx);
                });
            });
        });
}

void ExportPane::set_base_folder(std::filesystem::path folder, ui::Context<ExportPane>& cx) {
    base_folder_ = std::move(folder);
    destination_ = core::export_::free_path(base_folder_, export_name_);
    cx.notify();
}

ExportFormat ExportPane::chosen_format(ui::App& app) const {
    return format_of_label(format_choice_.read(app).selected_label(app));
}

void ExportPane::choose_format(ExportFormat format, ui::Context<ExportPane>& cx) {
    if (running_) return;
    // The labels are listed in the formats' own order.
    format_choice_.update(cx.app(), [&](ui::SelectState& choice, ui::Context<ui::SelectState>& ccx) {
        // format_of_label takes label 1 as PlainText and label 2 as Docx, so the enumerators'
        // values have to match those positions.
        choice.set_selected(static_cast<size_t>(format), ccx);
    });
    cx.notify();
}

void ExportPane::step_row(int offset, ui::Context<ExportPane>& cx) {
    // Qualified because the member of the same name hides the free function.
    current_row_ = export_pane::step_row(model_.rows(), current_row_, offset);
    cx.notify();
}

// Called after toggle_take reports a change, to bring file_count_ into line with the new set of
// unchecked takes.
void ExportPane::toggled(ui::Context<ExportPane>& cx) {
    recount(cx.app());
    cx.notify();
}

void ExportPane::check_row(ui::Context<ExportPane>& cx) {
    if (running_ || !current_row_) return;
    for (const ExportRow& row : model_.rows()) {
        const auto* take = row.get<ExportRow::Take>();
        // The current row is remembered by the row's id, while the model toggles by the take's
        // node. If the current row is an alternative, no take matches and nothing happens;
        // show_row handles that case.
        if (take && take->id == *current_row_) {
            if (model_.toggle_take(take->node)) toggled(cx);
            return;
        }
    }
}

void ExportPane::show_row(ui::Context<ExportPane>& cx) {
    if (!current_row_) return;
    for (const ExportRow& row : model_.rows()) {
        const auto* alternative = row.get<ExportRow::Alternative>();
        if (alternative && alternative->id == *current_row_) {
            show_choice_point(alternative->node, cx);
            return;
        }
    }
}

void ExportPane::show_choice_point(const core::Ulid& node, ui::Context<ExportPane>& cx) {
    // Cleared first, so a node without a row leaves no row current. If several rows share the
    // node, the first becomes current.
    current_row_.reset();
    for (const ExportRow& row : model_.rows()) {
        const auto* alternative = row.get<ExportRow::Alternative>();
        if (alternative && alternative->node == node) {
            current_row_ = alternative->id;
            break;
        }
    }
    cx.notify();
    document_view_.update(cx.app(), [&](canvas::document::DocumentView& view, auto& vcx) {
        view.flash_node(node, vcx);
    });
}

void ExportPane::check_take(const core::Ulid& take, bool checked, ui::Context<ExportPane>& cx) {
    if (running_) return;
    // The model holds the takes that are left out, so one absent from the set counts as checked.
    // Asking for the state a take already has changes nothing, whereas take_row_clicked asks for a
    // flip at each click.
    const bool is_checked = !model_.unchecked().contains(take);
    if (is_checked == checked) return;
    if (model_.toggle_take(take)) toggled(cx);
}

void ExportPane::take_row_clicked(const core::Ulid& take, ui::Context<ExportPane>& cx) {
    if (running_) return;
    if (model_.toggle_take(take)) toggled(cx);
}

}  // namespace penloft::app::export_pane
