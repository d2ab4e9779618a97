/*
 * Keeps the checker's answers under a key of text hash and generation, and compares the text
 * itself before it hands one out. A text not yet filed goes to the checker: an immediate answer is
 * filed at once, a pending one is put in the queue and its text in the waiting table. The queue's
 * owner takes it with take_queue and brings each result back through apply_answer, which moves the
 * text from waiting to filed. retain then drops the answers that the current texts no longer use.
 */
#include "penloft/canvas/spelling/spelling_cache.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace penloft::canvas {
namespace {

// One buffer is one text without reading it: most blocks are filed as the very buffer asked.
bool same_text(const shared::SharedText& a, const shared::SharedText& b) {
    return (a.view().data() == b.view().data() && a.view().size() == b.view().size()) || a == b;
}

}  // namespace

// A key match alone is not enough: two texts can share a hash, and the second must not get the
// first one's ranges.
const SpellingCache::Filed* SpellingCache::find(const TextKey& key, std::string_view text) const {
    const auto found = results_.find(key);
    if (found == results_.end() || found->second.text.view() != text) return nullptr;
    return &found->second;
}

std::vector<std::optional<SharedRanges>> SpellingCache::answers(
    std::span<const shared::SharedText> texts, const WordChecker& checker, bool background) {
    const uint64_t generation = checker.generation();
    std::vector<std::optional<SharedRanges>> out;
    out.reserve(texts.size());
    for (const auto& text : texts) {
        const TextKey key = text_key(text.view(), generation);
        if (const Filed* filed = find(key, text.view())) {
            out.emplace_back(filed->ranges);
            continue;
        }
        if (auto waiting = waiting_.find(key); waiting != waiting_.end()) {
            // Once set, shown stays set: a later background request does not take back that a
            // frame on screen is waiting.
            waiting->second.shown = waiting->second.shown || !background;
            out.emplace_back();
            continue;
        }
        ++checks_;
        auto answer = checker.check_if_ready(text.view());
        if (auto* ready = std::get_if<SpellRanges>(&answer)) {
            auto ranges = std::make_shared<const SpellRanges>(sound_ranges(text.view(), *ready));
            // Stamped with the current retain count, so the answer lasts until the next retain,
            // which drops it unless its text is among those passed.
            results_.insert_or_assign(key, Filed{text, ranges, retained_});
            out.emplace_back(std::move(ranges));
        } else {
            waiting_.insert_or_assign(key, Waiting{text, !background});
            queue_.emplace_back(std::move(std::get<PendingAnswer>(answer)), key);
            out.emplace_back();
        }
    }
    return out;
}

std::vector<std::optional<SharedRanges>> SpellingCache::retain(
    std::span<const shared::SharedText> texts, uint64_t generation) {
    // Marked where they stand rather than copied into a new table: every frame after an edit
    // asks about every block.
    ++retained_;
    std::vector<std::optional<SharedRanges>> out;
    out.reserve(texts.size());
    std::vector<RetainedText> kept;
    kept.reserve(texts.size());
    const bool same_generation = retained_generation_ == generation;
    for (size_t i = 0; i < texts.size(); ++i) {
        const shared::SharedText& text = texts[i];
        // One buffer, not merely equal bytes: equal without reading them.
        const bool known = same_generation && i < retained_texts_.size() &&
                           retained_texts_[i].text.view().data() == text.view().data() &&
                           retained_texts_[i].text.view().size() == text.view().size();
        if (!known) ++hashed_;
        const TextKey key = known ? TextKey{retained_texts_[i].hash, generation}
                                  : text_key(text.view(), generation);
        kept.push_back({text, key.hash});
        auto found = results_.find(key);
        if (found != results_.end() && same_text(found->second.text, text)) {
            found->second.retained = retained_;
            out.emplace_back(found->second.ranges);
        } else {
            out.emplace_back();
        }
    }
    // The waiting table is left alone: a text that has gone keeps its place there until its answer
    // comes, and that answer is filed until the next retain.
    std::erase_if(results_, [&](const auto& entry) { return entry.second.retained != retained_; });
    // Replaced only now, since the loop above reads the previous list while it builds the new one.
    retained_texts_ = std::move(kept);
    retained_generation_ = generation;
    return out;
}

std::optional<SharedRanges> SpellingCache::lookup(std::string_view text, uint64_t generation) const {
    return lookup(text_key(text, generation), text);
}

std::optional<SharedRanges> SpellingCache::lookup(const TextKey& key, std::string_view text) const {
    if (const Filed* filed = find(key, text)) return filed->ranges;
    return std::nullopt;
}

bool SpellingCache::apply_answer(Answer answer) {
    auto waiting = waiting_.find(answer.key);
    // Without the text it was asked for, an answer could not be told from another text's.
    if (waiting == waiting_.end()) return false;
    // Moved out before the erase, which destroys the entry; the text is needed below to check the
    // ranges and to file them.
    Waiting asked = std::move(waiting->second);
    waiting_.erase(waiting);
    auto ranges = std::make_shared<const SpellRanges>(sound_ranges(asked.text.view(), answer.ranges));
    results_.insert_or_assign(answer.key, Filed{std::move(asked.text), std::move(ranges), retained_});
    // False here means that only background requests asked for it; the answer is filed all the
    // same.
    return asked.shown;
}

AnswerQueue SpellingCache::take_queue() {
    // The keys stay in the waiting table, so a text whose pending answer was taken is not asked
    // for again.
    return std::exchange(queue_, {});
}

bool SpellingCache::is_queued(const TextKey& key) const {
    return std::ranges::any_of(queue_, [&](const auto& queued) { return queued.second == key; });
}

}  // namespace penloft::canvas
