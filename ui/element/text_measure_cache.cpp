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

std::shared_ptr<TextSizes> TextMeasureCache::sizes_for(TextMeasureKey key) {
    if (auto found = current_.find(key); found != current_.end()) return found->second;
    std::shared_ptr<TextSizes> sizes;
    if (auto kept = previous_.find(key); kept != previous_.end()) {
        sizes = std::move(kept->second);
        previous_.erase(kept);
    } else {
        sizes = std::make_shared<TextSizes>();
    }
    current_.emplace(std::move(key), sizes);
    return sizes;
}

void TextMeasureCache::end_frame() {
    previous_ = std::move(current_);
    current_.clear();
}

}  // namespace ui
