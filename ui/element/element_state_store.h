// The state elements keep across frames, keyed by their global id and the state's type. State
// that an element touched in a frame is kept for the next; state that no element touched in a
// frame is dropped when the frame ends. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "ui/element/element_id.h"

namespace ui {

class ElementStateStore {
public:
    // Calls `f(std::optional<S>)`, which answers `std::pair<R, S>`: the state it was given (or
    // none the first time) becomes the answered S, and `with_state` answers R.
    template <class S, class F>
    auto with_state(const GlobalElementId& id, F&& f) {
        const Key key{id, typeid(S)};
        std::optional<S> state;
        if (auto taken = take(key)) state = std::move(static_cast<Typed<S>&>(*taken).value);
        auto [result, next] = f(std::move(state));
        current_[key] = std::make_unique<Typed<S>>(std::move(next));
        return std::move(result);
    }
    // Drops the state no element touched since the last call.
    void end_frame();

private:
    struct Key {
        GlobalElementId id;
        std::type_index type;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const noexcept {
            return std::hash<GlobalElementId>{}(key.id) ^ key.type.hash_code();
        }
    };
    struct Box {
        virtual ~Box() = default;
    };
    template <class S>
    struct Typed final : Box {
        explicit Typed(S value) : value(std::move(value)) {}
        S value;
    };
    using Map = std::unordered_map<Key, std::unique_ptr<Box>, KeyHash>;

    std::unique_ptr<Box> take(const Key& key);

    Map previous_;
    Map current_;
};

}  // namespace ui
