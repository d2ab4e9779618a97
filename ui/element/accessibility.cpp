/*
 * Searches an accessible tree parent before children; the answer points into the caller's tree and
 * lives only as long.
 */
#include "ui/element/accessibility.h"

namespace ui {

const AccessNode* find_accessible(const AccessNode& root, AccessRole role, std::string_view name) {
    if (root.accessible.role == role && root.accessible.name == name) return &root;
    for (const AccessNode& child : root.children) {
        if (const AccessNode* found = find_accessible(child, role, name)) return found;
    }
    return nullptr;
}

}  // namespace ui
