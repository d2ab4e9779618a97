// A decoded text's styled runs read straight off its elements and closed style ranges, so that
// a first read after a load leaves the state unbuilt. They must match what the built state's
// style range map gives: per key, the op of the greatest (lamport, peer) in force, the first
// one annotated among ops of an equal pair.
#include <algorithm>
#include <map>

#include "vorn/common/fatal.h"
#include "vorn/handler/text_state_access.h"

namespace vorn::text_access {

namespace {

using richtext::ClosedStyle;
using richtext::RichtextElem;
using richtext::StyleOp;

// The attributes of the styles in force; `active` holds indices into `styles`, ascending.
std::optional<StyleMap> attributes_in_force(const std::vector<ClosedStyle>& styles,
                                            const std::vector<size_t>& active) {
    std::map<std::string_view, const StyleOp*> winners;
    for (const size_t index : active) {
        const StyleOp& op = *styles[index].style;
        const auto [at, fresh] = winners.try_emplace(op.key.as_str(), &op);
        if (!fresh && at->second->idlp() < op.idlp()) at->second = &op;
    }
    StyleMap out;
    for (const auto& [key, op] : winners)
        if (!op->value.is_null()) out.emplace(key, op->value);
    if (out.empty()) return std::nullopt;
    return out;
}

// The text of a loader that holds no style: one run, or none when empty.
std::vector<TextDeltaInsert> unstyled_runs(const richtext::RichtextStateLoader& loader) {
    size_t bytes = 0;
    for (const RichtextElem& elem : loader.elements())
        if (const richtext::TextChunk* text = elem.as_text()) bytes += text->text().as_str().size();
    if (bytes == 0) return {};
    std::string content;
    content.reserve(bytes);
    for (const RichtextElem& elem : loader.elements())
        if (const richtext::TextChunk* text = elem.as_text()) content += text->text().as_str();
    std::vector<TextDeltaInsert> runs;
    runs.push_back({std::move(content), std::nullopt});
    return runs;
}

std::vector<TextDeltaInsert> loader_runs(const richtext::RichtextStateLoader& loader) {
    const std::vector<ClosedStyle>& styles = loader.style_ranges();
    if (styles.empty()) return unstyled_runs(loader);
    // By start, ties in the order held.
    std::vector<size_t> by_start(styles.size());
    for (size_t i = 0; i < styles.size(); ++i)
        by_start[i] = i;
    std::ranges::sort(by_start, [&](size_t a, size_t b) {
        return styles[a].start != styles[b].start ? styles[a].start < styles[b].start : a < b;
    });

    std::vector<TextDeltaInsert> runs;
    std::vector<size_t> active;
    std::optional<StyleMap> attributes;
    size_t next_start = 0;
    uint64_t index = 0;
    for (const RichtextElem& elem : loader.elements()) {
        const richtext::TextChunk* text = elem.as_text();
        if (text == nullptr) {
            ++index;
            continue;
        }
        if (text->unicode_len() == 0) continue;
        bool changed = false;
        changed |= std::erase_if(active, [&](size_t i) { return styles[i].end <= index; }) > 0;
        for (; next_start < by_start.size() && styles[by_start[next_start]].start <= index;
             ++next_start) {
            const size_t i = by_start[next_start];
            if (styles[i].end <= index) continue;
            active.insert(std::ranges::upper_bound(active, i), i);
            changed = true;
        }
        if (changed) attributes = attributes_in_force(styles, active);
        const std::string_view piece = text->text().as_str();
        // Unchanged styles continue the last run.
        if (!runs.empty() && (!changed || runs.back().attributes == attributes)) {
            runs.back().insert.append(piece);
        } else {
            runs.push_back({std::string(piece), attributes});
        }
        index += static_cast<uint64_t>(text->unicode_len());
    }
    return runs;
}

}  // namespace

std::vector<TextDeltaInsert> styled_runs_as_held(RichtextState& text) {
    if (const richtext::RichtextStateLoader* loader = text.inner().loader())
        return loader_runs(*loader);
    return styled_runs(text.built());
}

std::vector<TextDelta> delta_as_held(RichtextState& text) {
    std::vector<TextDeltaInsert> runs = styled_runs_as_held(text);
    std::vector<TextDelta> out;
    out.reserve(runs.size());
    for (TextDeltaInsert& run : runs)
        out.emplace_back(std::move(run));
    return out;
}

RichtextState* stored_text(DocState& state, ContainerIdx idx) {
    Result<ContainerState*, VornError> found = state.store().decoded_state_if_exists(idx);
    if (!found) fatal("a stored text state should decode");
    if (!*found) return nullptr;
    RichtextState* text = (*found)->get<RichtextState>();
    if (!text) fatal("a text handler's container should hold a text state");
    return text;
}

}  // namespace vorn::text_access
