// ExportPane: the Export All pane of a document window. It lists the document's choice points
// and takes with a check box per take, keeps the format, the base folder and the export name,
// and runs an export that writes one file per combination of checked takes, in waves of
// background jobs (export_run.h). It never reaches into its window: it emits ExportPaneEvent
// and the window answers. Main thread only; its tasks hold weak handles and end quietly once the
// pane is gone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include <gmpxx.h>

#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/export/format.h"
#include "penloft/shared/export/summary.h"
#include "penloft/shared/outline/outline_model.h"
#include "penloft/shared/shared_text.h"
#include "ui/core/app.h"
#include "ui/element/element.h"
#include "ui/input/focus.h"
#include "ui/kit/select.h"

namespace penloft::app::export_pane {

using shared::export_::ExportFormat;

// What the pane asks of its window.
struct ExportPaneEvent {
    // The Export button: the window answers with export_files at its current history step.
    struct Export {
        bool operator==(const Export&) const = default;
    };
    // A line for the window's notice: how a run ended, or why it could not start.
    struct Notice {
        std::string text;
        bool operator==(const Notice&) const = default;
    };
    // The idle pane's close button, or ToggleExportAll while it shows.
    struct Hide {
        bool operator==(const Hide&) const = default;
    };
    std::variant<Export, Notice, Hide> value;
    bool operator==(const ExportPaneEvent&) const = default;
};

struct RunningExport {
    // Made for this run; every file of the run goes into it.
    std::filesystem::path folder;
    mpz_class files_total;
    uint64_t run = 0;
    // Files written by the waves completed so far.
    uint64_t files_done = 0;
    bool cancel_requested = false;
    // Set 500 ms into the run: the progress bar may show.
    bool progress_shown = false;
    ExportFormat format = ExportFormat::Markdown;
};

// The labels of the format choice, in its order.
inline constexpr const char* kFormatLabels[] = {"Markdown", "Text", "Word (.docx)"};
// The format a label chooses: Markdown for any label but the other two, or for none.
ExportFormat format_of_label(const std::string* label);

// "Export", "Export 1 File" or "Export 1,234 Files"; the button is enabled with a count only.
std::string export_button_label(const std::optional<mpz_class>& file_count);
// The bar's percent: done of total, at most 100; 0 when the total is not positive.
float progress_percent(uint64_t files_done, const mpz_class& files_total);

class ExportPane : public ui::EventEmitter<ExportPaneEvent> {
public:
    // Every take checked; base folder and destination "."; `worker_count` the most jobs of a
    // wave. `home` is the folder the destination is shown relative to. A pane made hidden
    // reads the document only once shown: until then it lists no rows and counts no files.
    ExportPane(ui::Entity<canvas::document::DocumentView> document_view, uint64_t worker_count,
               std::optional<std::filesystem::path> home, bool shown,
               ui::Context<ExportPane>& cx);
    ExportPane(ExportPane&&) noexcept = default;
    ExportPane& operator=(ExportPane&&) noexcept = default;

    // The processor count the system reports, 4 when it reports none.
    static uint64_t system_worker_count();

    ui::AnyElement render(ui::Window& window, ui::Context<ExportPane>& cx);

    // --- What the window calls ---
    // Another document view: a fresh model (every take checked, read once the pane shows), a
    // new subscription.
    void set_document_view(ui::Entity<canvas::document::DocumentView> view,
                           ui::Context<ExportPane>& cx);
    // When the window shows the hidden pane: idle, a fresh model and `folder` as base; in any
    // state the name and the destination it gives.
    void prepare(std::filesystem::path folder, std::string name, ui::Context<ExportPane>& cx);
    // Whether the window shows the pane. A hidden pane follows no change of the document; shown
    // again, it takes up the changes it let pass at once.
    void set_shown(bool shown, ui::Context<ExportPane>& cx);
    // A new title: the export name and the destination it gives; the checks stay.
    void set_export_name(std::string name, ui::Context<ExportPane>& cx);
    // Each time the window shows the pane: the current row stays or becomes the first
    // selectable one, and the list takes the keyboard.
    void focus_list(ui::Window& window, ui::Context<ExportPane>& cx);
    // The close button and ToggleExportAll: Hide while idle, else a cancel request.
    void close_clicked(ui::Context<ExportPane>& cx);

    // --- Buttons ---
    void select_all(ui::Context<ExportPane>& cx);
    void export_clicked(ui::Context<ExportPane>& cx);
    void cancel_clicked(ui::Context<ExportPane>& cx);
    // The folder prompt; its answer arrives through set_base_folder.
    void choose_clicked(ui::Context<ExportPane>& cx);
    void set_base_folder(std::filesystem::path folder, ui::Context<ExportPane>& cx);
    ExportFormat chosen_format(ui::App& app) const;
    // File ▸ Export All To ▸ a format: that format chosen, while idle.
    void choose_format(ExportFormat format, ui::Context<ExportPane>& cx);

    // --- The list ---
    void step_row(int offset, ui::Context<ExportPane>& cx);
    // CheckRow: toggles the current row's take while idle.
    void check_row(ui::Context<ExportPane>& cx);
    // ShowRow: shows the current row's choice point.
    void show_row(ui::Context<ExportPane>& cx);
    void show_choice_point(const core::Ulid& alternative, ui::Context<ExportPane>& cx);
    // A check box asking for `checked`.
    void check_take(const core::Ulid& take, bool checked, ui::Context<ExportPane>& cx);
    void take_row_clicked(const core::Ulid& take, ui::Context<ExportPane>& cx);

    // --- The run (export_run.cpp) ---
    bool is_running() const { return running_.has_value(); }
    const std::optional<RunningExport>& running() const { return running_; }
    void set_files_done(uint64_t files_done, ui::Context<ExportPane>& cx);
    void show_progress(uint64_t run, ui::Context<ExportPane>& cx);
    void finish_export(const shared::export_::ExportOutcome& outcome, ui::Context<ExportPane>& cx);

    // --- What it holds ---
    const shared::outline::OutlineModel& model() const { return model_; }
    const std::filesystem::path& base_folder() const { return base_folder_; }
    const std::string& export_name() const { return export_name_; }
    const std::filesystem::path& destination() const { return destination_; }
    const std::optional<mpz_class>& file_count() const { return file_count_; }
    const std::optional<shared::SharedText>& current_row() const { return current_row_; }
    uint64_t run_number() const { return run_number_; }
    uint64_t worker_count() const { return worker_count_; }
    uint64_t files_per_job() const { return files_per_job_; }
    const ui::Entity<canvas::document::DocumentView>& document_view() const {
        return document_view_;
    }
    const ui::Entity<ui::SelectState>& format_choice() const { return format_choice_; }
    const ui::FocusHandle& pane_focus() const { return pane_focus_; }
    const ui::FocusHandle& list_focus() const { return list_focus_; }
    const std::optional<std::filesystem::path>& home() const { return home_; }
    bool shown() const { return shown_; }

private:
    friend void export_files(ExportPane&, const core::Ulid&, ui::Context<ExportPane>&);

    void subscribe_to_document(ui::Context<ExportPane>& cx);
    // A fresh model of the document, every take checked, and its count.
    void read_document(ui::App& app);
    // The rows anew when the document's rows changed; the checks stay.
    void on_document_event(ui::Context<ExportPane>& cx);
    void recount(ui::App& app);
    const core::Document& document(ui::App& app) const;
    // After a toggle the model took.
    void toggled(ui::Context<ExportPane>& cx);

    shared::outline::OutlineModel model_;
    std::filesystem::path base_folder_ = ".";
    std::string export_name_;
    std::filesystem::path destination_ = ".";
    std::optional<RunningExport> running_;
    std::optional<mpz_class> file_count_;
    ui::FocusHandle pane_focus_;
    ui::FocusHandle list_focus_;
    ui::Entity<canvas::document::DocumentView> document_view_;
    ui::Entity<ui::SelectState> format_choice_;
    std::optional<shared::SharedText> current_row_;
    uint64_t run_number_ = 0;
    uint64_t worker_count_ = 4;
    uint64_t files_per_job_ = 32;
    std::optional<std::filesystem::path> home_;
    ui::Subscription document_subscription_;
    bool shown_ = true;
    // The model is of the current document view (not yet, for a pane made hidden).
    bool document_read_ = false;
    // A change of the document came while the pane was hidden.
    bool behind_document_ = false;
};

}  // namespace penloft::app::export_pane
