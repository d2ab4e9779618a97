// Display texts of engine types: one finished piece of text, written unchanged. A width, fill
// or alignment that the caller asks for is not applied. A type takes part with a
// `std::string to_string(const T&)` and a fmt::formatter specialisation deriving from this.
#pragma once

#include <algorithm>

#include <fmt/format.h>

namespace vorn {

template <class T>
struct DisplayFormatter {
    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        while (it != ctx.end() && *it != '}')
            ++it;
        return it;
    }
    template <class Context>
    auto format(const T& value, Context& ctx) const {
        const auto text = to_string(value);
        return std::copy(text.begin(), text.end(), ctx.out());
    }
};

}  // namespace vorn
