#include "penloft/shared/document/open_document.h"

namespace penloft::shared::document {

bool OpenDocument::is_modified(const core::Document& current, const vorn::Frontiers& version) {
    if (memo_ && memo_->version == version) return memo_->modified;
    const bool modified = differs_from_start(current);
    memo_ = Memo{version, modified};
    return modified;
}

bool OpenDocument::differs_from_start(const core::Document& current) {
    if (import_source_) return true;
    ++comparison_count_;
    const core::Document& stored = stored_.document;
    // Configurations of equal size agree both ways when one agrees with the other.
    return !(current.root == stored.root && current.configuration == stored.configuration &&
             current.comments == stored.comments && current.anchors == stored.anchors &&
             current.marks == stored.marks);
}

}  // namespace penloft::shared::document
