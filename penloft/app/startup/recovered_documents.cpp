/*
 * Carries documents from old recovery journals into new windows, keeping the old journals until
 * new ones can replace them. The folder is taken up first, then one document may be matched to the
 * file asked for, and each is opened and journalled again before its old journals go.
 */
#include "penloft/app/startup/recovered_documents.h"

#include <utility>

#include "penloft/app/shell/recovery_folder.h"
#include "penloft/app/shell/window_opening.h"
#include "penloft/shared/document/same_file.h"
#include "penloft/shared/recovery/keeper.h"

namespace penloft::app::startup {

std::vector<shared::recovery::LeftBehind> take_up_recovery(
    const std::optional<std::filesystem::path>& folder, ui::App& app) {
    if (!folder) return {};
    app.set_global(shell::RecoveryFolder{*folder});
    return shared::recovery::claim_left_behind(*folder);
}

std::optional<size_t> recovered_in_place_of(const std::vector<shared::recovery::LeftBehind>& recovered,
                                            const std::optional<std::filesystem::path>& named) {
    if (!named) return recovered.empty() ? std::nullopt : std::optional<size_t>(0);
    const auto is_named = [&](const std::optional<std::filesystem::path>& file) {
        return file && shared::document::same_file(*file, *named);
    };
    for (size_t i = 0; i < recovered.size(); ++i) {
        const auto& document = recovered[i].document;
        // Either path may be absent, and an absent one does not match; the lowest matching index
        // wins.
        if (is_named(document.path()) || is_named(document.import_source())) return i;
    }
    return std::nullopt;
}

std::expected<shell::DocumentWindow, std::string> open_recovered(
    ui::App& app, shared::recovery::LeftBehind recovered, shell::Opening opening) {
    opening.notice = std::string(shell::kRecoveredNotice);
    opening.recovery_base = std::move(recovered.base);
    // Only the document and its base are moved out; the journals stay in `recovered` for the steps
    // below.
    auto window = shell::open_document_window(app, std::move(recovered.document), std::move(opening));
    // Returns before any discard, so a window that fails to open costs no journal.
    if (!window) return window;
    // Stays false if the update does not run or either step in it fails, and the old journals then
    // survive.
    bool kept = false;
    (void)app.update_window(window->window, [&](ui::Window&, ui::App& cx) {
        window->shell.update(cx, [&](shell::Shell& shell, ui::Context<shell::Shell>& scx) {
            kept = shell.keep_for_recovery(scx) && shell.make_recovery_durable(scx);
        });
    });
    if (kept) {
        for (auto& journal : recovered.journals) journal.discard();
    }
    return window;
}

}  // namespace penloft::app::startup
