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
        const KeyView view{&id, typeid(S), hash_of(id, typeid(S))};
        Map::node_type kept = take(view);
        std::optional<S> state;
        if (kept) state = std::move(static_cast<Typed<S>&>(*kept.mapped()).value);
        auto [result, next] = f(std::move(state));
        if (!kept) {
            current_.emplace(Key{id, view.type, view.hash},
                             std::make_unique<Typed<S>>(std::move(next)));
        } else {
            // The kept entry moves to this frame's map whole: its key is neither copied nor
            // hashed again.
            kept.mapped() = std::make_unique<Typed<S>>(std::move(next));
            current_.insert(std::move(kept));
        }
        return std::move(result);
    }
    // Keeps the state of type `type` at `id` as if an element touched it.
    void keep(const GlobalElementId& id, std::type_index type);
    // Drops the state no element touched since the last call.
    void end_frame();

private:
    // A key carries its hash: the map would otherwise hash a whole path again for every node it
    // steps over in a bucket and for every node moved from the last frame's map to this one's.
    struct Key {
        GlobalElementId id;
        std::type_index type;
        size_t hash;
        bool operator==(const Key&) const = default;
    };
    // Finds a key without copying its path.
    struct KeyView {
        const GlobalElementId* id;
        std::type_index type;
        size_t hash;
    };
    static size_t hash_of(const GlobalElementId& id, std::type_index type) {
        return std::hash<GlobalElementId>{}(id) ^ type.hash_code();
    }
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const Key& key) const noexcept { return key.hash; }
        size_t operator()(const KeyView& key) const noexcept { return key.hash; }
    };
    struct KeyEqual {
        using is_transparent = void;
        static KeyView view(const Key& key) { return {&key.id, key.type, key.hash}; }
        static KeyView view(const KeyView& key) { return key; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const noexcept {
            const KeyView x = view(a);
            const KeyView y = view(b);
            return x.hash == y.hash && x.type == y.type && *x.id == *y.id;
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
    using Map = std::unordered_map<Key, std::unique_ptr<Box>, KeyHash, KeyEqual>;

    // The entry of `key`, taken out of this frame's map or the last one's; empty when neither has
    // it.
    Map::node_type take(const KeyView& key);

    Map previous_;
    Map current_;
};

}  // namespace ui
