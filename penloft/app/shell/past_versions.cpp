// Past versions in a window: the document as it was at an earlier version, read from the
// window's detached history record and shown read-only by the reading pane until the writer
// returns to the present. The live document is never touched.
#include <memory>
#include <utility>

#include "penloft/app/shell/history_record.h"
#include "penloft/app/shell/shell.h"
#include "penloft/canvas/reading/reading.h"
#include "penloft/shared/alternatives/text_of.h"

namespace penloft::app::shell {

namespace {

std::shared_ptr<const canvas::reading::Reading> prepare(const core::Document& document) {
    return canvas::reading::Reading::build(
        std::make_shared<const shared::DocumentText>(shared::alternatives::text_of(
            document.root, document.configuration, document.marks)));
}

}  // namespace

void Shell::load_history_record(ui::Context<Shell>& cx) {
    if (!history_record_) {
        auto made = record_of_session(view_->read(cx.app()).session());
        if (made) {
            history_record_ = std::move(*made);
        } else {
            report_problem("the history cannot be read: " + made.error().message(), cx);
        }
    }
    show_version(std::nullopt, cx);
}

void Shell::show_version(const std::optional<vorn::Frontiers>& version, ui::Context<Shell>& cx) {
    if (!version) {
        show_reading(nullptr, cx);
        show_outline_at(nullptr, cx);
        return;
    }
    if (!history_record_) return;
    auto document = document_at(*history_record_, *version, view_->read(cx.app()).session());
    if (!document) {
        report_problem("that version cannot be read: " + document.error().message(), cx);
        return;
    }
    if (!reading_state_) reading_state_ = std::make_shared<canvas::reading::ReadingState>();
    auto past = std::make_shared<const core::Document>(std::move(*document));
    show_reading(prepare(*past), cx);
    // The outline lists the version the page shows, so its rows never point at text not there.
    show_outline_at(std::move(past), cx);
}

}  // namespace penloft::app::shell
