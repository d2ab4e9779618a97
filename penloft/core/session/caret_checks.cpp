// Checks of a caret after a structural edit: whether it still fits its text, where a stable
// cursor stands now, and where the projection shows it.
#include "penloft/core/session/session.h"

namespace penloft::core {

std::optional<uint64_t> Session::shown_caret(const Projection& projection) const {
    if (!caret_) return std::nullopt;
    const TextEntry* entry = projection.text_entry_at(*caret_);
    if (!entry) return std::nullopt;
    return caret_->offset - entry->local.start + entry->global.start;
}

bool Session::caret_fits(const Ulid& node, uint64_t offset) const {
    const auto path = node_path(node);
    if (!path) return false;
    const DocNode* current = &document_.root;
    for (const size_t index : *path) {
        const auto* children = current->children();
        if (!children || index >= children->size()) return false;
        current = &(*children)[index];
    }
    const auto* text = current->get<TextNode>();
    return text && text->text.char_count() >= offset;
}

std::optional<CaretPosition> Session::resolve_cursor(const std::optional<NodeCursor>& cursor) {
    if (!cursor) return std::nullopt;
    auto position = peer_.cursor_position(*cursor);
    if (!position) return std::nullopt;
    return *position;
}

}  // namespace penloft::core
