// LazyRichtextState: a text container's inner state, kept as decoded (a loader) until it is
// first used and built into a RichtextState then, for good. Reading the text, finding an id and
// encoding work on either form without building. Owned by its container; no lock of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/common/value.h"
#include "vorn/state/richtext/richtext_state.h"
#include "vorn/state/richtext/richtext_state_loader.h"

namespace vorn::richtext {

class LazyRichtextState {
public:
    // Built and empty.
    LazyRichtextState() : inner_(std::make_unique<RichtextState>()) {}
    explicit LazyRichtextState(RichtextStateLoader loader) : inner_(std::move(loader)) {}
    explicit LazyRichtextState(RichtextState state)
        : inner_(std::make_unique<RichtextState>(std::move(state))) {}

    bool is_built() const { return std::holds_alternative<Built>(inner_); }
    // The built state, building it first when it is still a loader.
    RichtextState& get();
    // Null while still a loader.
    const RichtextState* built() const {
        const Built* held = std::get_if<Built>(&inner_);
        return held ? held->get() : nullptr;
    }
    // Null unless still a loader.
    const RichtextStateLoader* loader() const { return std::get_if<RichtextStateLoader>(&inner_); }
    RichtextStateLoader* loader() { return std::get_if<RichtextStateLoader>(&inner_); }

    // Calls `visit` (const RichtextElem&) -> bool, "go on", for the elements in order.
    template <class Visit>
    void for_each_elem(Visit&& visit) const;

    // The whole text as a string value.
    VornValue get_text_value() const;
    // Characters and style anchors: read off a built state at once, counted in a loader.
    uint64_t entity_len() const;

private:
    // Boxed: a document of many short texts keeps most of them as loaders, each as long as the
    // larger form.
    using Built = std::unique_ptr<RichtextState>;
    std::variant<Built, RichtextStateLoader> inner_;
};

// Each builds the state first, then asks it.
uint64_t lazy_richtext_index_to_event_index(LazyRichtextState& state, uint64_t pos, PosUnit unit);
// False at once when no style was ever applied.
bool lazy_richtext_has_key_in_range(LazyRichtextState& state, uint64_t start, uint64_t end,
                                    std::string_view key);
bool lazy_richtext_range_has_value(LazyRichtextState& state, uint64_t start, uint64_t end,
                                   std::string_view key, const VornValue& value);
MarkRange lazy_richtext_entity_range_for_mark(LazyRichtextState& state, uint64_t start,
                                              uint64_t end, PosUnit unit);

// The Unicode index of the character (or the style's Start anchor) with this id, without
// building the state.
std::optional<uint64_t> richtext_find_index_of_id(const LazyRichtextState& state, PeerID peer,
                                                  Counter counter);
// The same for each of `ids` (none where the text does not hold it), in one walk of the text.
std::vector<std::optional<uint64_t>> richtext_find_indexes_of_ids(const LazyRichtextState& state,
                                                                  std::span<const ID> ids);

template <class Visit>
void LazyRichtextState::for_each_elem(Visit&& visit) const {
    if (const RichtextStateLoader* unbuilt = loader()) {
        for (const RichtextElem& elem : unbuilt->elements())
            if (!visit(elem)) return;
        return;
    }
    for (const RichtextElem& elem : std::get<Built>(inner_)->elems())
        if (!visit(elem)) return;
}

}  // namespace vorn::richtext
