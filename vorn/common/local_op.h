// LocalOpContent: the content of an operation made on this peer, before it is stored. It has
// the kinds of OpContent, but a values insert owns its values and a text insert its text;
// SharedArena::convert_op_content moves them into the arena. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "vorn/common/list_op.h"
#include "vorn/common/op.h"
#include "vorn/common/value.h"

namespace vorn {

class LocalOpContent {
public:
    struct Insert {
        std::vector<VornValue> values;
        uint64_t pos = 0;
    };
    struct InsertText {
        std::string text;
        uint32_t unicode_len = 0;  // characters of text
        uint32_t pos = 0;
    };
    using Variant = std::variant<Insert, InsertText, ListOpContent::Delete, ListOpContent::Move,
                                 ListOpContent::Set, ListOpContent::StyleStart,
                                 ListOpContent::StyleEnd, MapSet, TreeOpRef, FutureContent>;

    template <class T>
    requires std::is_constructible_v<Variant, T> LocalOpContent(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const& { return value_; }
    Variant&& variant() && { return std::move(value_); }

private:
    Variant value_;
};

}  // namespace vorn
