/*
 * Connects a Link for an identifier and hands it to an Exchange, which either starts a share with
 * it or attaches it to join one.
 */
#include "penloft/app/sharing/share_commands.h"

#include "penloft/app/sharing/shared_id.h"
#include "penloft/core/model/clock.h"

namespace penloft::app::sharing {

std::string share_document(const ui::Entity<Exchange>& exchange, ui::App& app) {
    std::string id = shared_id_text(core::clock::system_ulid());
    // Passes a copy, since the identifier is still needed as the return value.
    share_under_id(id, exchange, app);
    return id;
}

void share_under_id(std::string id, const ui::Entity<Exchange>& exchange, ui::App& app) {
    auto link = Link::connect(std::move(id), app);
    exchange.update(app, [&](Exchange& state, ui::Context<Exchange>& cx) { state.start_share(link, cx); });
}

std::expected<std::string, std::string_view> shared_id_from_clipboard(std::string_view text) {
    if (auto id = parse_shared_id(text)) return std::move(*id);
    // The message is a view of a constant, so it outlives the clipboard text.
    return std::unexpected(no_id_on_clipboard);
}

void join_share(std::string id, const ui::Entity<Exchange>& exchange, ui::App& app) {
    auto link = Link::connect(std::move(id), app);
    exchange.update(app, [&](Exchange& state, ui::Context<Exchange>& cx) {
        state.attach_link(link, std::nullopt, cx);
    });
}

}  // namespace penloft::app::sharing
