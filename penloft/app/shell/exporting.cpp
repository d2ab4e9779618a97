// Export To (one file through the save dialog) and Copy Markdown.
#include <cstdio>
#include <string>

#include "penloft/app/shell/dialogs.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/telemetry/counting.h"
#include "penloft/app/telemetry/events.h"
#include "penloft/core/export/export.h"
#include "penloft/core/export/entry_name.h"
#include "penloft/core/history/version_code.h"
#include "penloft/core/history/versions_numbering.h"
#include "penloft/core/markdown/write.h"
#include "penloft/core/plain_text/chars.h"
#include "penloft/core/storage/file_name.h"
#include "penloft/core/storage/write_replacing.h"
#include "penloft/shared/export/format.h"
#include "ui/window/dialogs.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

constexpr std::string_view kNoStep = "the penloft stands at no step of its history";

// 1 is plain text and 2 is Docx; every other number falls back to Markdown, so an unknown one is
// not an error.
core::export_::Format format_of(uint8_t format) {
    return format == 1 ? core::export_::Format::PlainText
           : format == 2 ? core::export_::Format::Docx
                         : core::export_::Format::Markdown;
}

}  // namespace

// Forms the suggested name as title, space, version code, dot and extension. It fails with a
// message when no step is current even after a pull, or when the version cannot be numbered.
std::expected<std::string, std::string> Shell::export_name(uint8_t format, ui::App& app) {
    const core::Step* step = history_.current_step();
    if (step == nullptr) {
        pull_session_steps(app);
        step = history_.current_step();
    }
    if (step == nullptr) return std::unexpected(std::string(kNoStep));
    const core::Document& document = view_->read(app).session().document();
    auto shape = core::versions::shape(document.root);
    if (!shape) return std::unexpected(shape.error().message());
    auto number = core::versions::number_of(*shape, document.configuration);
    if (!number) return std::unexpected(number.error().message());
    std::string tail = " ";
    // The top 48 bits of a ULID are its millisecond timestamp; shifting the high 64 bits right by
    // 16 leaves just these.
    tail += core::versions::Code{step->id.hi >> 16, *number}.to_string();
    tail += '.';
    tail += shared::export_::format_extension(format_of(format));
    // The length of the tail is handed over along with the title, so the tail has to be complete
    // before this line.
    return core::export_::entry_name(document_.title(), tail.size()) + tail;
}

void Shell::export_to(uint8_t format, ui::Window& window, ui::Context<Shell>& cx) {
    auto name = export_name(format, cx.app());
    // The name is formed before the dialog opens, so a failure is reported without asking the
    // writer for a path.
    if (!name) {
        report_problem(name.error(), cx);
        return;
    }
    ui::Platform* platform = cx.app().platform();
    if (platform == nullptr) return;
    const ui::NewPathOptions options{.directory = dialogs::start_folder(document_),
                                     .suggested_name = *name,
                                     .filters = {},
                                     .parent = window.id()};
    platform->dialogs().prompt_for_new_path(
        options, [self = cx.weak_entity(), app = cx.app().to_async(),
                  format](std::optional<std::string> path) {
            // A cancelled dialog ends here without a notice, as does an answer that comes once the
            // application is gone.
            if (!path || !app.is_alive()) return;
            app.update([&](ui::App& acx) {
                (void)self.update(acx, [&](Shell& shell, ui::Context<Shell>& scx) {
                    // Only an export that was written is counted; export_to_path has already
                    // reported any failure.
                    if (shell.export_to_path(format, std::filesystem::path(*path), scx)) {
                        telemetry::count_event(scx.app(), telemetry::export_event(
                                                              telemetry::TelemetryEvent::ExportMarkdown, format));
                    }
                });
            });
        });
}

// Exports the document as it stands when called, which for export_to is after the dialog's answer.
// Returns true only once the file is written; both failures leave a problem on show and return
// false.
bool Shell::export_to_path(uint8_t format, const std::filesystem::path& path,
                           ui::Context<Shell>& cx) {
    const core::Document& document = view_->read(cx.app()).session().document();
    const auto bytes =
        core::export_::export_(format_of(format), document.root, document.configuration, document);
    if (!bytes) {
        report_problem(bytes.error().message(), cx);
        return false;
    }
    const std::string file = core::storage::path_file_name(path);
    // Through a sibling renamed over the file: a crash never leaves half an export behind.
    if (auto written = core::storage::write_replacing(path, *bytes); !written) {
        report_problem("could not export " + file + ": " + written.error().message(), cx);
        return false;
    }
    notice_ = "Exported " + file;
    notice_is_good_ = true;
    cx.notify();
    return true;
}

// Copies the selection as Markdown, or the whole document when there is only a caret or no
// selection at all. The range starts out as 0 to the largest uint64_t, which stands for
// everything, and is narrowed only by a real selection.
void Shell::copy_markdown(ui::Context<Shell>& cx) {
    const core::Session& session = view_->read(cx.app()).session();
    const core::Document& document = session.document();
    uint64_t start = 0;
    uint64_t end = std::numeric_limits<uint64_t>::max();
    if (const auto& selection = session.selection(); selection && selection->anchor != selection->head) {
        // A selection made backwards has its head before its anchor, so the two ends are put in
        // order.
        start = std::min(selection->anchor, selection->head);
        end = std::max(selection->anchor, selection->head);
        // Spaces at the ends of a selection would be kept in the Markdown as "&#32;"; what is
        // pasted from it starts and ends at words.
        const std::u32string chars = core::to_chars(session.selected_text());
        const auto blank = [](char32_t c) { return c == U' ' || c == U'\t'; };
        // Blanks are counted in characters and taken off the positions one for one. With 10 to 20
        // selected over " two word ", lead and trail are both 1 and the range becomes 11 to 19.
        size_t lead = 0;
        while (lead < chars.size() && blank(chars[lead])) ++lead;
        // The bound leaves out what `lead` already counted. For three selected spaces at 10 to 13,
        // lead is 3 and trail 0, giving the empty range 13 to 13; without it both would be 3 and
        // the end would fall before the start.
        size_t trail = 0;
        while (trail < chars.size() - lead && blank(chars[chars.size() - 1 - trail])) ++trail;
        start += lead;
        end -= trail;
    }
    auto markdown = core::markdown::write(document.root, document.configuration, document.marks, start, end);
    if (!markdown) {
        report_problem(markdown.error().message(), cx);
        return;
    }
    // A successful copy says nothing itself but takes down the notice of whatever came before,
    // problems included.
    notice_.reset();
    notice_is_good_ = false;
    if (ui::Platform* platform = cx.app().platform())
        platform->write_clipboard(ui::ClipboardItem{.text = std::move(*markdown), .formats = {}});
    telemetry::count_event(cx.app(), telemetry::TelemetryEvent::ExportCopied);
    cx.notify();
}

}  // namespace penloft::app::shell
