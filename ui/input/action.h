// An action is a command as a value: a type with a qualified name ("namespace::Name") that key
// bindings, menus and code create and the dispatcher delivers to the listeners of its type.
// Action values are plain data; they may be made and compared on any thread.
#pragma once

#include <memory>
#include <string_view>

namespace ui {

// Distinct for every action type of the process and stable while it runs.
using ActionTypeId = const void*;

template <class A>
ActionTypeId action_type_id() {
    static constexpr char tag = 0;
    return &tag;
}

class Action {
public:
    virtual ~Action() = default;
    virtual ActionTypeId type_id() const = 0;
    virtual std::string_view name() const = 0;
    virtual std::unique_ptr<Action> boxed_clone() const = 0;
    // True when `other` is of the same type and carries equal parameters.
    virtual bool equals(const Action& other) const = 0;

    template <class A>
    const A* as() const {
        return type_id() == action_type_id<A>() ? static_cast<const A*>(this) : nullptr;
    }
};

// Base of a concrete action: `Derived` gives `static constexpr std::string_view kName` and an
// `operator==` over its parameters (a defaulted one for an action without fields).
template <class Derived>
class ActionOf : public Action {
public:
    ActionTypeId type_id() const final { return action_type_id<Derived>(); }
    std::string_view name() const final { return Derived::kName; }
    std::unique_ptr<Action> boxed_clone() const final {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    bool equals(const Action& other) const final {
        const Derived* same = other.as<Derived>();
        return same != nullptr && *same == static_cast<const Derived&>(*this);
    }
    // Lets a derived type default its own comparison.
    bool operator==(const ActionOf&) const { return true; }
};

}  // namespace ui
