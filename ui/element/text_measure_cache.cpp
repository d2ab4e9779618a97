#include "ui/element/text_measure_cache.h"

#include <functional>
#include <string_view>

namespace ui {

size_t TextMeasureCache::KeyHash::operator()(const TextMeasureKey& key) const noexcept {
    // Runs seldom tell two texts apart; their count and the sizes are enough beside the text.
    size_t hash = std::hash<std::string_view>{}(key.text);
    hash = hash * 31 + key.runs.size();
    hash = hash * 31 + std::hash<float>{}(key.font_size);
    return hash * 31 + std::hash<float>{}(key.line_height);
}

std::shared_ptr<TextSizes> TextMeasureCache::sizes_for(const TextMeasureKey& key) {
    if (auto found = current_.find(key); found != current_.end()) return found->second;
    if (auto kept = previous_.find(key); kept != previous_.end()) {
        // Moves the entry, key and all, without copying the text again.
        auto node = previous_.extract(kept);
        return current_.insert(std::move(node)).position->second;
    }
    return current_.emplace(key, std::make_shared<TextSizes>()).first->second;
}

void TextMeasureCache::end_frame() {
    previous_ = std::move(current_);
    current_.clear();
}

}  // namespace ui
