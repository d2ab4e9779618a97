// Entities: state owned by the application model and reached through handles. A strong handle
// (Entity<T>) keeps its entity alive; the entity is released when the last one goes. A weak
// handle (WeakEntity<T>) does not, and fails to upgrade or update once the entity is released.
// Updating an entity runs a callback with the state and a Context<T>; updating an entity that is
// already being updated is a broken invariant and ends the process. Main thread only; the
// update calls are defined in context.h, which app.h brings in.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "ui/core/fatal.h"

namespace ui {

class App;
template <class T>
class Context;

struct EntityId {
    uint64_t value = 0;
    auto operator<=>(const EntityId&) const = default;
};

// Marks an entity type as one that emits events of type E: emitting or subscribing to an event
// type that the entity does not declare fails to compile.
template <class E>
struct EventEmitter {};

template <class T, class E>
concept EmitsEvent = std::derived_from<T, EventEmitter<E>>;

class EntityError {
public:
    enum class Kind : uint8_t { Released };

    explicit EntityError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    std::string_view message() const {
        switch (kind_) {
            case Kind::Released:
                return "entity released";
        }
        return "entity released";
    }
    bool operator==(const EntityError&) const = default;

private:
    Kind kind_;
};

namespace detail {

template <class T>
struct EntityState {
    explicit EntityState(EntityId id) : id(id) {}
    EntityId id;
    // Set while the entity is built or updated.
    bool leased = true;
    std::optional<T> value;
};

}  // namespace detail

template <class T>
class WeakEntity;

template <class T>
class Entity {
public:
    explicit Entity(std::shared_ptr<detail::EntityState<T>> state) : state_(std::move(state)) {}

    EntityId id() const { return state_->id; }
    // The entity's state, valid until the entity is next updated or released. Reading an entity
    // from inside its own constructor is fatal.
    const T& read(const App&) const {
        if (!state_->value) fatal("an entity was read before it was built");
        return *state_->value;
    }
    // Runs `f(T&, Context<T>&)` as an update of the entity and answers what it answers. Effects
    // of the update (notifications, events, deferred calls) run when the outermost update ends.
    template <class F>
    decltype(auto) update(App& app, F&& f) const;
    WeakEntity<T> downgrade() const { return WeakEntity<T>(*this); }

    bool operator==(const Entity& other) const { return id() == other.id(); }

private:
    friend class WeakEntity<T>;
    std::shared_ptr<detail::EntityState<T>> state_;
};

template <class T>
class WeakEntity {
public:
    WeakEntity() = default;
    WeakEntity(const Entity<T>& entity) : state_(entity.state_), id_(entity.id()) {}

    EntityId id() const { return id_; }
    std::optional<Entity<T>> upgrade() const {
        if (auto state = state_.lock()) return Entity<T>(std::move(state));
        return std::nullopt;
    }
    // As Entity::update, or "entity released" once the entity is gone.
    template <class F>
    auto update(App& app, F&& f) const
        -> std::expected<std::invoke_result_t<F&, T&, Context<T>&>, EntityError>;

    bool operator==(const WeakEntity& other) const { return id_ == other.id_; }

private:
    std::weak_ptr<detail::EntityState<T>> state_;
    EntityId id_;
};

}  // namespace ui

template <>
struct std::hash<ui::EntityId> {
    size_t operator()(ui::EntityId id) const noexcept { return std::hash<uint64_t>{}(id.value); }
};
