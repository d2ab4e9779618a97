#include "penloft/shared/outline/entry.h"

namespace penloft::shared::outline {

SharedText display_text(const OutlineEntry& entry) {
    static const SharedText empty("empty");
    if (entry.text.empty() && !entry.named) return empty;
    return entry.text;
}

}  // namespace penloft::shared::outline
